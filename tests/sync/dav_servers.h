// Real CardDAV servers for the tests: Radicale (with an htpasswd user) and
// Xandikos (no authentication), each started on 127.0.0.1 on a free port
// with its storage in a folder of its own, and stopped (SIGTERM, then
// SIGKILL) when the object goes. Starting one takes a second or two, so a
// test suite starts each once (see CardDavServerTest) and every test makes
// an address book of its own on it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sync/carddav_client.h"
#include "test_support.h"

namespace qf::test {

class DavServer {
public:
    virtual ~DavServer();
    DavServer(const DavServer&) = delete;
    DavServer& operator=(const DavServer&) = delete;

    virtual const char* name() const = 0;
    int port() const { return port_; }
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string origin() const { return "http://" + host_port(); }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    // Paths on the server, ending in '/'.
    const std::string& principal_path() const { return principal_; }
    const std::string& home_path() const { return home_; }

    // An account for this server's user at `url` (plain http is allowed:
    // the server is on this machine).
    DavAccount account(const std::string& url) const;
    // Makes a new address book under the home set with an extended MKCOL
    // and returns its URL; throws when the server refuses.
    std::string make_address_book(const std::string& segment, const std::string& display_name) const;
    // An address book of the running test's own: its path holds `prefix`
    // in lower case, a number counted up and the test's name, and its
    // display name is `prefix` and the number ("Test 3").
    std::string make_test_address_book(const std::string& prefix) const;
    // What the server wrote on its standard output and error.
    std::string log() const;

protected:
    DavServer(std::string user, std::string password, std::string principal, std::string home);
    // Runs the command made for a free port (its argv[0] found on PATH)
    // until it accepts connections there; another port is tried when the
    // program ends at once (the port was taken meanwhile). Throws with the
    // log when it does not come up.
    void start(const std::function<std::vector<std::string>(int port)>& command);

    TempFolder folder_;
    int port_ = 0;

private:
    void stop();

    std::string user_, password_, principal_, home_;
    pid_t pid_ = -1;
};

// Each throws std::runtime_error (with the server's log) when the server
// cannot be started.
std::unique_ptr<DavServer> start_radicale();
std::unique_ptr<DavServer> start_xandikos();

// A port on 127.0.0.1 that nothing listened on a moment ago.
int free_loopback_port();

// The servers a test suite shares: each is started on its first use and
// runs until stop_shared_dav_servers(), which the suite's
// TearDownTestSuite calls.
enum class DavServerKind { radicale, xandikos };
DavServer& shared_dav_server(DavServerKind kind);
void stop_shared_dav_servers();

}  // namespace qf::test
