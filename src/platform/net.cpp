/*
 * Opens TCP connections in which every wait is cut into slices of net_idle_slice_ms, and the
 * caller's idle function runs between slices. open splits the host text with split_host and
 * resolves it through resolve, whose getaddrinfo call runs on a detached thread that shares a
 * Lookup with the caller. It then tries each address with a non-blocking connect, all within one
 * time budget counted from the start of open. send_all and receive loop on the non-blocking socket
 * and, whenever it would block, wait through wait_sliced and poll_one. start_detached_thread runs
 * a function on a pthread with a chosen stack size.
 */
#include "platform/net.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

namespace {

using Clock = std::chrono::steady_clock;

// One getaddrinfo result copied by value, so it outlives freeaddrinfo; length is how many bytes of
// bytes hold the address.
struct Address {
    int family = 0, type = 0, protocol = 0;
    sockaddr_storage bytes{};
    socklen_t length = 0;
};

// The answer of one name lookup, shared with the thread that asks for it:
// whoever lets go last frees it.
struct Lookup {
    // lock guards done and addresses; done_signal is notified once, when run_lookup stores the
    // answer.
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    std::vector<Address> addresses;
};

// Runs on the lookup thread, whose shared_ptr copy keeps the Lookup alive after resolve has given
// up and returned. A failed lookup stores an empty list and still sets done, so a waiter wakes
// either way.
void run_lookup(const std::shared_ptr<Lookup>& lookup, const std::string& name, const std::string& port) {
    addrinfo hints{};
    // Either IPv4 or IPv6, stream sockets only.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<Address> addresses;
    if (getaddrinfo(name.c_str(), port.c_str(), &hints, &found) == 0) {
        for (addrinfo* a = found; a; a = a->ai_next) {
            // An address longer than sockaddr_storage is skipped, so the memcpy below stays in
            // bounds.
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            Address address;
            address.family = a->ai_family;
            address.type = a->ai_socktype;
            address.protocol = a->ai_protocol;
            std::memcpy(&address.bytes, a->ai_addr, a->ai_addrlen);
            address.length = a->ai_addrlen;
            addresses.push_back(address);
        }
        freeaddrinfo(found);
    }
    std::lock_guard<std::mutex> hold(lookup->lock);
    lookup->addresses = std::move(addresses);
    lookup->done = true;
    lookup->done_signal.notify_all();
}

// Waits in short slices until `ready` holds, the time is up or idle gives up.
template <typename Ready>
bool wait_sliced(int timeout_ms, const NetIdle& idle, Ready ready) {
    // The end is fixed once, so the slices together never outlast timeout_ms; a timeout of zero or
    // less returns false before ready is called.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        // Each slice is the smaller of the time left and net_idle_slice_ms: with 50 ms left, the
        // slices are 20, 20, then 10.
        const int slice = static_cast<int>(std::min<long long>(left, net_idle_slice_ms));
        // ready returns 1 when done, 0 when the slice passed and -1 on an error.
        int outcome = ready(slice);
        if (outcome > 0) return true;
        if (outcome < 0) return false;
        // An empty idle function is not called, so the wait then runs to its time-out.
        if (idle && !idle()) return false;
    }
}

bool resolve(const std::string& name, const std::string& port, int timeout_ms, const NetIdle& idle,
             std::vector<Address>& addresses) {
    auto lookup = std::make_shared<Lookup>();
    // std::thread copies lookup, name and port, so the thread keeps its own copies when this
    // function returns before the answer.
    std::thread(run_lookup, lookup, name, port).detach();
    const bool answered = wait_sliced(timeout_ms, idle, [&](int slice) {
        std::unique_lock<std::mutex> hold(lookup->lock);
        // The predicate covers spurious wakeups and an answer that came before the wait began.
        lookup->done_signal.wait_for(hold, std::chrono::milliseconds(slice), [&] { return lookup->done; });
        return lookup->done ? 1 : 0;
    });
    // On time-out, or when idle gives up, the thread goes on alone and the last shared_ptr frees
    // the Lookup when it ends.
    if (!answered) return false;
    std::lock_guard<std::mutex> hold(lookup->lock);
    addresses = lookup->addresses;
    // A lookup that answered with no address counts as a failure.
    return !addresses.empty();
}

// 1 when the socket is ready for `events`, 0 when the slice passed, -1 on error.
int poll_one(int fd, short events, int slice_ms) {
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, slice_ms);
    // A signal interrupting poll counts as a passed slice, so the wait goes on.
    if (n < 0) return errno == EINTR ? 0 : -1;
    if (n == 0) return 0;
    // Any returned event counts, POLLERR and POLLHUP too; the caller learns of the error from
    // SO_ERROR, send or recv.
    return 1;
}

bool digits_only(const std::string& s) {
    // At most five digits, so std::stoi in split_host cannot overflow.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool split_host(const std::string& host, const std::string& default_port, std::string& name, std::string& port) {
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '/' || c == '@') return false;
    port = default_port;
    // Bracketed form: the name is what stands between the brackets, and only ":port" may follow
    // them.
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return false;
        // "[::1]:8080" gives close 4, name "::1" and port "8080".
        name = host.substr(1, close - 1);
        std::string rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':' || !digits_only(rest.substr(1))) return false;
            port = rest.substr(1);
        }
    } else {
        // Unbracketed: a single colon splits name and port, and a second colon (a bare IPv6
        // address) is refused. Without a colon rfind gives npos, and substr keeps the whole text
        // as the name.
        const size_t colon = host.rfind(':');
        name = host.substr(0, colon);
        if (colon != std::string::npos) {
            if (host.find(':') != colon || !digits_only(host.substr(colon + 1))) return false;
            port = host.substr(colon + 1);
        }
    }
    if (name.empty()) return false;
    // The range is checked only for a numeric port, so a default_port that is a service name
    // passes as it is; 0 and values above 65535 are refused.
    if (digits_only(port) && (std::stoi(port) == 0 || std::stoi(port) > 65535)) return false;
    return true;
}

NetConnection::~NetConnection() { close(); }

// Calling it again on a closed connection does nothing, as fd_ is already -1.
void NetConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool NetConnection::open(const std::string& host, const std::string& default_port, int timeout_ms,
                         const NetIdle& idle) {
    // A connection that is already open is closed first.
    close();
    std::string name, port;
    if (!split_host(host, default_port, name, port)) return false;
    // The clock starts before the lookup, so the lookup's time comes out of the same timeout_ms.
    const Clock::time_point start = Clock::now();
    std::vector<Address> addresses;
    if (!resolve(name, port, timeout_ms, idle, addresses)) return false;
    for (const Address& a : addresses) {
        // Time left of the whole budget: with timeout_ms 5000 and 1200 ms spent on the lookup and
        // earlier addresses, this address gets 3800.
        const int left = timeout_ms - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          Clock::now() - start).count());
        if (left <= 0) return false;
        // Non-blocking, so connect returns at once and the wait below stays sliced; close-on-exec
        // keeps the descriptor out of child processes.
        int fd = ::socket(a.family, a.type | SOCK_CLOEXEC | SOCK_NONBLOCK, a.protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.bytes), a.length);
        bool connected = rc == 0;
        if (!connected && errno == EINPROGRESS) {
            bool gave_up = false;
            // The idle function passed on records whether it gave up, which tells that apart from
            // the time running out on this address.
            const bool ready = wait_sliced(left, [&] {
                if (idle && !idle()) gave_up = true;
                return !gave_up;
            }, [&](int slice) { return poll_one(fd, POLLOUT, slice); });
            int error = 0;
            socklen_t size = sizeof(error);
            // poll only says the socket is writable; SO_ERROR tells whether the connect succeeded.
            connected = ready && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            // When idle gave up, no further address is tried.
            if (gave_up) {
                ::close(fd);
                return false;
            }
        }
        if (connected) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool NetConnection::send_all(const std::string& bytes, int timeout_ms, const NetIdle& idle) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of raising SIGPIPE.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        // Each wait starts timeout_ms afresh, so it bounds the time without progress, not the
        // whole send.
        if (!wait_sliced(timeout_ms, idle, [&](int slice) { return poll_one(fd_, POLLOUT, slice); })) return false;
    }
    return fd_ >= 0;
}

int NetConnection::receive(char* buffer, int max, int timeout_ms, const NetIdle& idle) {
    if (fd_ < 0 || max <= 0) return -1;
    while (true) {
        // With max above zero, a 0 from recv means the peer closed the connection.
        ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(max), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        // As in send_all, timeout_ms counts afresh for each wait.
        if (!wait_sliced(timeout_ms, idle, [&](int slice) { return poll_one(fd_, POLLIN, slice); })) return -1;
    }
}

}  // namespace qf

namespace qf {

namespace {

void* run_body(void* arg) {
    // Takes ownership of the function allocated in start_detached_thread and deletes it when the
    // body returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

bool start_detached_thread(std::function<void()> body, size_t stack_bytes) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    // A stack size smaller than PTHREAD_STACK_MIN is raised to it.
    pthread_attr_setstacksize(&attr, std::max<size_t>(stack_bytes, PTHREAD_STACK_MIN));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A heap copy handed to the new thread, which frees it in run_body; when pthread_create fails,
    // it is deleted here instead.
    auto* owned = new std::function<void()>(std::move(body));
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, run_body, owned) == 0;
    pthread_attr_destroy(&attr);
    if (!started) delete owned;
    return started;
}

}  // namespace qf
