// HTTP(S) requests for the address book's sync, through libcurl. Made for
// talking to a user's own CardDAV server with the user's password, so it is
// strict where a browser would be lenient: certificates and host names are
// always checked, plain http goes only to this machine unless the user said
// yes to it, redirects are followed by hand and only on the same server, and
// a server that sends endlessly, too slowly or too much is cut off. Every
// failure comes back as a sentence a user can read, never with the password.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/card_server.h"

struct curl_slist;

namespace qf {

// The parts of an http or https URL this program needs. `host` is in lower
// case (an IPv6 address keeps its brackets); `port` is always filled in (80
// or 443 when the URL names none); `path` starts with '/' and keeps its
// query and percent-encoding as written; a fragment is dropped.
struct UrlParts {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;

    // scheme://host[:port] (the port only when it is not the scheme's own).
    std::string origin() const;
    bool same_server(const UrlParts& other) const {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

// False (with a sentence in `error`) for anything but an http or https URL
// with a host; also for a URL with a user name or password in it, which
// would end up in messages and logs.
bool parse_url(std::string_view url, UrlParts& out, std::string& error);

// localhost, 127.0.0.0/8 and ::1: the only hosts plain http goes to without
// the user's say-so, since nothing leaves the machine.
bool is_loopback_host(std::string_view host);

// The sentence for an HTTP status that is not a success, naming the host.
std::string http_status_sentence(int status, const std::string& host);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // name, value
    std::string body;
};

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // of the last answer
    std::string body;
    std::string url;  // the URL that answered, after redirects

    // The value of the first header of that name (any case), "" when none.
    std::string header(std::string_view name) const;
};

struct HttpOptions {
    std::string user;
    std::string password;  // sent only through curl's own authentication
    // The user agreed to plain http to a host other than this machine.
    bool plain_http_confirmed = false;
    // Polled while a request runs (about once a second, and with every piece
    // of data); true ends the request as cancelled.
    std::function<bool()> cancelled;
    long connect_seconds = 15;
    // The exchange has stalled, and ends, when fewer than stall_bytes moved
    // (up or down) in a span of stall_seconds: under a byte a second for a
    // minute. Counting bytes, not silences, a server that drips a byte now
    // and then cannot hold the sync for ever.
    size_t stall_bytes = 60;
    long stall_seconds = 60;
    size_t max_body_bytes = size_t{64} << 20;
    int max_redirects = 5;
};

// A size limit in words: "64 MiB" for whole mebibytes, else "4096 bytes".
std::string size_text(size_t bytes);

class HttpClient {
public:
    explicit HttpClient(HttpOptions options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and fills `response` with the last answer (a body
    // too is kept for an error status, since WebDAV explains refusals in
    // it). The result's status is the HTTP status (0 when no answer came);
    // its message is empty only for a 2xx answer.
    ServerResult send(const HttpRequest& request, HttpResponse& response);

    // Requests sent so far, each redirect and authentication round counted.
    int requests_sent() const { return requests_sent_; }
    const HttpOptions& options() const { return options_; }

    struct Exchange;  // what curl's callbacks share during one transfer

private:
    ServerResult send_once(const HttpRequest& request, const UrlParts& url, HttpResponse& response);
    ServerResult transfer_failure(int code, const Exchange& exchange, const UrlParts& url) const;
    ServerResult check_allowed(const UrlParts& url) const;
    void prepare(const HttpRequest& request, Exchange& exchange, ::curl_slist*& headers);

    HttpOptions options_;
    void* curl_ = nullptr;  // one handle for every request, so connections are reused
    long auth_methods_;     // narrowed to what the server asked for once it has
    int requests_sent_ = 0;
};

}  // namespace qf
