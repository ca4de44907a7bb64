/*
 * Starts Radicale or Xandikos as a child process for the tests, on a loopback port from
 * free_loopback_port, with its HOME, config and storage inside the server's TempFolder. A subclass
 * constructor hands start() a callback that builds argv for a given port. start() forks and execs
 * the program found on PATH, sends its output to server.log and polls until the port accepts
 * connections; it retries on a new port if the child exits first. stop(), run by the destructor,
 * ends the child, and shared_dav_server keeps one server per kind in a static map until
 * stop_shared_dav_servers clears it.
 */
#include "sync/dav_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

#include "sync/dav_xml.h"
#include "sync/http_client.h"

extern char** environ;

namespace qf::test {

namespace {

using Clock = std::chrono::steady_clock;

// Options with a user and password, the rest as they come.
HttpOptions signed_in(const std::string& user, const std::string& password) {
    HttpOptions options;
    options.user = user;
    options.password = password;
    return options;
}


// Returns the first folder of PATH (or /usr/bin:/bin when PATH is unset, with /usr/bin always
// tried last) that holds an executable `name`, and skips empty entries. Example: PATH "/opt/x:"
// becomes "/opt/x::/usr/bin", so /opt/x/radicale is checked, the empty entry is skipped, then
// /usr/bin/radicale is checked.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    folders += ":/usr/bin";
    size_t start = 0;
    // `<=` lets the last entry be read: it has no ':' after it, so find gives npos, which is
    // clamped to size().
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (!folders.substr(start, end - start).empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/setup.sh installs it)");
}

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// The environment of the test with HOME in the server's folder, so no
// setting of the user's own reaches the server.
std::vector<std::string> server_environment(const std::string& home) {
    // Every entry but HOME= is kept in order; PYTHONDONTWRITEBYTECODE=1 stops Python from writing
    // .pyc files.
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("HOME=", 0) != 0) out.emplace_back(*entry);
    out.push_back("HOME=" + home);
    out.push_back("PYTHONDONTWRITEBYTECODE=1");
    return out;
}

// Borrows each string's buffer and adds the null terminator that execve needs; `texts` must
// outlive the result and must not change size.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

class Radicale : public DavServer {
public:
    Radicale() : DavServer("alice", "correct horse:7", "/alice/", "/alice/") {
        folder_.write("users", user() + ":" + password() + "\n");
        // The callback runs once per attempt, so the config is rewritten with each new port before
        // Radicale reads it.
        start([this](int port) {
            folder_.write("config", "[server]\nhosts = 127.0.0.1:" + std::to_string(port) +
                                        "\n[auth]\ntype = htpasswd\nhtpasswd_filename = " + folder_.path("users") +
                                        "\nhtpasswd_encryption = plain\ndelay = 0\n"
                                        "[storage]\nfilesystem_folder = " + folder_.path("collections") +
                                        "\n[rights]\ntype = owner_only\n[web]\ntype = none\n"
                                        "[logging]\nlevel = warning\n");
            return std::vector<std::string>{"radicale", "--config", folder_.path("config")};
        });
        // Radicale makes the user's principal on the first request the user
        // sends; a book can be made under it only afterwards.
        HttpClient http(signed_in(user(), password()));
        // The answer is not checked; the request only has to reach the server.
        HttpResponse response;
        http.send({"PROPFIND", origin() + principal_path(), {{"Depth", "0"}, {"Content-Type", "application/xml"}},
                   propfind_body({"d:resourcetype"})},
                  response);
    }
    const char* name() const override { return "Radicale"; }
};

class Xandikos : public DavServer {
public:
    // --defaults makes the principal /user/ with the home set
    // /user/contacts/ and an address book "addressbook" in it.
    Xandikos() : DavServer("", "", "/user/", "/user/contacts/") {
        // The account carries an empty user and password.
        start([this](int port) {
            return std::vector<std::string>{"xandikos", "--defaults", "-d", folder_.path("store"),
                                            "-l", "127.0.0.1", "-p", std::to_string(port)};
        });
    }
    const char* name() const override { return "Xandikos"; }
};

// A function-local static, so the map is built on first use; destroying it at exit stops any
// server still running.
std::map<DavServerKind, std::unique_ptr<DavServer>>& shared_servers() {
    static std::map<DavServerKind, std::unique_ptr<DavServer>> servers;
    return servers;
}

}  // namespace

// Binds port 0 so the kernel picks a free port, reads it back with getsockname, then closes the
// socket. Another process may take the port before the server binds it, which start() handles by
// retrying.
int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

DavServer::DavServer(std::string user, std::string password, std::string principal, std::string home)
    : user_(std::move(user)), password_(std::move(password)), principal_(std::move(principal)), home_(std::move(home)) {}

DavServer::~DavServer() { stop(); }

void DavServer::start(const std::function<std::vector<std::string>(int port)>& command) {
    // Up to three attempts, each with a new port. An attempt whose child exits before accepting
    // moves on to the next one; a child still running but silent after 60 seconds is stopped and
    // ends the loop. Either way the final throw carries server.log.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_loopback_port();
        std::vector<std::string> argv = command(port_);
        const std::string program = find_program(argv[0]);
        std::vector<std::string> environment = server_environment(folder_.path());
        std::vector<char*> args = pointers(argv), env = pointers(environment);
        // Append mode keeps every attempt's output in one log. Both descriptors are close-on-exec,
        // but the copies dup2 makes are not, so of these only 0, 1 and 2 reach the server.
        const int log = ::open(folder_.path("server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Taken before fork so the child can tell whether its parent has already died.
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server ends with the tests, even when they crash.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent ended before prctl ran, no death signal would come, so the child gives
            // up with 127.
            if (::getppid() != parent) ::_exit(127);
            ::dup2(nothing, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execve(program.c_str(), args.data(), env.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(nothing);
        // The descriptors were closed first, so a failed fork leaks neither.
        if (pid_ < 0) throw std::runtime_error("cannot start " + program);
        // A deadline for coming up, not a measurement: a loaded machine may
        // take long to start Python.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            int status = 0;
            // The child is reaped here and pid_ becomes -1, so stop() is skipped for it and the
            // next attempt begins.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (accepts_connections(port_)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The child is still running after the deadline, so another port would not help.
        if (pid_ > 0) {
            stop();
            break;
        }
    }
    throw std::runtime_error(std::string(name()) + " did not start; its log:\n" + log());
}

void DavServer::stop() {
    // pid_ is -1 before start, after a reaped exit and after a stop, so repeated calls and the
    // destructor do nothing more.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // Polls every 20 ms for up to 10 s; waitpid returning the pid, or -1 on error, ends the wait.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

std::string DavServer::log() const { return folder_.read("server.log"); }

DavAccount DavServer::account(const std::string& url) const { return DavAccount{url, user_, password_, false, {}}; }

// `made` is shared by all servers, so numbers never repeat within a run. Only the letters and
// digits of the test name are kept, with no separator. Example: prefix "Test" on the third call in
// test "Syncs_Twice" gives segment "test-3SyncsTwice" and display name "Test 3". A test must be
// running for current_test_info().
std::string DavServer::make_test_address_book(const std::string& prefix) const {
    static int made = 0;
    const std::string number = std::to_string(++made);
    std::string segment;
    for (const char c : prefix) segment += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    segment += "-" + number;
    for (const char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
        if (std::isalnum(static_cast<unsigned char>(c))) segment += c;
    return make_address_book(segment, prefix + " " + number);
}

std::string DavServer::make_address_book(const std::string& segment, const std::string& display_name) const {
    const std::string url = origin() + home_ + segment + "/";
    HttpClient http(signed_in(user_, password_));
    HttpResponse response;
    const ServerResult result =
        http.send({"MKCOL", url, {{"Content-Type", "application/xml; charset=utf-8"}}, mkcol_addressbook_body(display_name)},
                  response);
    // Only 201 Created counts as success; any other status throws with the server's body.
    if (result.status != 201)
        throw std::runtime_error(std::string(name()) + " did not make the address book " + url + ": " +
                                 std::to_string(result.status) + " " + result.message + "\n" + response.body);
    return url;
}

DavServer& shared_dav_server(DavServerKind kind) {
    // operator[] adds an empty slot on first use. If starting throws, the slot stays empty, so the
    // next call tries again.
    auto& server = shared_servers()[kind];
    if (!server) server = kind == DavServerKind::radicale ? start_radicale() : start_xandikos();
    return *server;
}

// Destroying each server stops its process.
void stop_shared_dav_servers() { shared_servers().clear(); }

std::unique_ptr<DavServer> start_radicale() { return std::make_unique<Radicale>(); }
std::unique_ptr<DavServer> start_xandikos() { return std::make_unique<Xandikos>(); }

}  // namespace qf::test
