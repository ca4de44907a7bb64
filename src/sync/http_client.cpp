/*
 * Parses and checks http and https URLs, then sends requests through one reused libcurl easy
 * handle, following redirects by hand. send parses the URL, refuses header text with line breaks,
 * and loops over hops. Each hop runs check_allowed to gate plain http, then send_once for one
 * transfer set up by prepare; a same-server redirect supplies the next URL. During a transfer,
 * curl's progress, body and header callbacks share one Exchange, which records cancellation,
 * stalls, an oversized body, the count of final answers and any WWW-Authenticate offers from a
 * 401. transfer_failure and http_status_sentence turn failures into readable sentences.
 */
#include "sync/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace qf {

namespace {

// Folds only ASCII A to Z, with no locale involved; bytes of UTF-8 and every other byte pass
// unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The size check comes first, so two lowered copies are built only when the lengths already
    // match.
    return a.size() == b.size() && lower(a) == lower(b);
}

// Any scheme other than "https" gets 80; after parse_url only http and https reach here.
int default_port(const std::string& scheme) { return scheme == "https" ? 443 : 80; }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Spaces and bytes beyond ASCII in a typed path are percent-encoded, the way
// a browser sends them; '%' stays, since the path is taken as encoded.
std::string encode_path(std::string_view path) {
    // Example: a space becomes "%20" and the byte 0xC3 becomes "%C3". Control bytes never arrive,
    // because parse_url refuses them before encoding.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ' || byte >= 0x80) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out;
}

bool parse_port(std::string_view text, int& port) {
    // With at most five digits the value stays far inside int before the range check; 99999 is the
    // largest and is refused at the range check.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Port 0 is refused, and so is any sign, since only digits pass. Leading zeros pass, so "0080"
    // gives 80.
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port".
bool split_authority(std::string_view authority, UrlParts& out) {
    std::string_view port_text;
    if (!authority.empty() && authority.front() == '[') {
        // The host keeps its brackets, so "[::1]:8080" gives host "[::1]" and port text "8080";
        // is_loopback_host strips the brackets itself.
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        out.host = lower(authority.substr(0, close + 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            // After the closing bracket only ":port" may follow; "[::1]x" is refused.
            if (rest.front() != ':') return false;
            port_text = rest.substr(1);
        }
    } else {
        // rfind takes the last colon. With no colon, substr(0, npos) keeps the whole authority as
        // the host.
        const size_t colon = authority.rfind(':');
        out.host = lower(authority.substr(0, colon));
        if (colon != std::string_view::npos) port_text = authority.substr(colon + 1);
    }
    // "[]" is a pair of brackets with nothing inside, so it counts as no host.
    if (out.host.empty() || out.host == "[]") return false;
    for (const char c : out.host)
        if (is_control(static_cast<unsigned char>(c)) || c == ' ' || c == '\\' || c == '/') return false;
    // out.scheme must already be set, which parse_url does before calling this.
    out.port = default_port(out.scheme);
    // An empty port text, as in "host:", keeps the scheme's default port.
    return port_text.empty() || parse_port(port_text, out.port);
}

}  // namespace

std::string UrlParts::origin() const {
    std::string text = scheme + "://" + host;
    if (port != default_port(scheme)) text += ":" + std::to_string(port);
    return text;
}

bool parse_url(std::string_view url, UrlParts& out, std::string& error) {
    // Resetting first means no part of an earlier URL is left in out when parsing fails.
    out = UrlParts{};
    // The whole URL is scanned, path included, so no later step ever sees a control byte.
    for (const char c : url)
        if (is_control(static_cast<unsigned char>(c))) {
            error = "The address holds a control character or a line break.";
            return false;
        }
    const size_t mark = url.find("://");
    // Without "://" the scheme is empty and is refused below, before mark + 3 is used with npos.
    out.scheme = mark == std::string_view::npos ? "" : lower(url.substr(0, mark));
    if (out.scheme != "http" && out.scheme != "https") {
        error = "Only http and https addresses can be used.";
        return false;
    }
    const std::string_view rest = url.substr(mark + 3);
    const size_t path_start = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, path_start);
    // Only the authority is checked, so an '@' inside the path is accepted.
    if (authority.find('@') != std::string_view::npos) {
        error = "The address holds a user name or password; give them in their own fields instead.";
        return false;
    }
    if (!split_authority(authority, out)) {
        error = "The address has no usable server name or port in it.";
        return false;
    }
    std::string_view path = path_start == std::string_view::npos ? "" : rest.substr(path_start);
    // The fragment is cut before encoding, so it never reaches the server.
    path = path.substr(0, path.find('#'));
    out.path = encode_path(path);
    // This supplies the leading '/' for an empty path or one that begins with '?'.
    if (out.path.empty() || out.path.front() != '/') out.path.insert(0, "/");
    return true;
}

bool is_loopback_host(std::string_view host) {
    std::string name = lower(host);
    // A trailing dot is stripped, so "localhost." counts as loopback too.
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name == "localhost") return true;
    // Brackets are stripped only when something lies inside them, so that inet_pton sees a bare
    // IPv6 address.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, name.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // This covers the v4-mapped form ::ffff:127.x.y.z; byte 12 is the first octet of the embedded
    // IPv4 address.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string http_status_sentence(int status, const std::string& host) {
    const std::string server = "The server " + host;
    const std::string code = " (" + std::to_string(status) + ").";
    switch (status) {
    case 400: return server + " did not understand the request" + code;
    case 401: return "The user name or password was not accepted" + code;
    case 403: return server + " refused access" + code;
    case 404: return server + " has nothing at this address" + code;
    case 405: return server + " does not allow this here" + code;
    case 409: return server + " refused the change as conflicting" + code;
    case 412: return "The card changed on " + host + " meanwhile" + code;
    case 413: return server + " refused the data as too large" + code;
    case 415: return server + " did not accept the kind of data it was sent" + code;
    case 423: return "The card is locked on " + host + code;
    case 429: return server + " asks to wait before trying again" + code;
    case 500: return server + " had an internal error" + code;
    case 501: return server + " does not offer this" + code;
    case 502:
    case 503:
    case 504: return server + " is not available at the moment" + code;
    case 507: return server + " has no room left" + code;
    default: break;
    }
    // Any 3xx ends up here, including a redirect that send returned because it had no Location
    // header.
    if (status >= 300 && status < 400) return server + " redirected the request without saying where" + code;
    // Example: 418 gives "The server h answered with HTTP status 418.", with no code in
    // parentheses.
    return server + " answered with HTTP status " + std::to_string(status) + ".";
}

std::string HttpResponse::header(std::string_view name) const {
    // A linear scan in which the first match wins. on_header clears the list for each new answer,
    // so only the last answer's headers are searched.
    for (const auto& [key, value] : headers)
        if (equal_ignoring_case(key, name)) return value;
    return {};
}

// What one curl transfer's callbacks share.
struct HttpClient::Exchange {
    using Clock = std::chrono::steady_clock;
    const HttpOptions* options = nullptr;
    HttpResponse* response = nullptr;
    std::vector<std::string> auth_offers;  // WWW-Authenticate of a 401 on the way
    // Counts the status lines of 200 or above, so each authentication round counts but 1xx answers
    // do not; send_once adds this to requests_sent_.
    int answers = 0;
    bool cancelled = false;
    bool stalled = false;
    bool too_large = false;
    // Starts when the Exchange is built in send_once, just before the transfer.
    Clock::time_point span_start = Clock::now();
    curl_off_t span_bytes = 0;
    curl_off_t last_moved = 0;
    // curl writes its own message here through CURLOPT_ERRORBUFFER. The zeroed start means an
    // empty first byte stands for no detail.
    char error[CURL_ERROR_SIZE] = {};

    bool wants_cancel() {
        // The callback may be empty, which this checks. Once it returns true the flag sticks, and
        // the callback is not polled again.
        if (!cancelled && options->cancelled && options->cancelled()) cancelled = true;
        return cancelled;
    }

    // Counts the bytes moved in consecutive spans of stall_seconds; a span
    // with fewer than stall_bytes ends the transfer.
    bool stalls(curl_off_t moved) {
        // moved is curl's running total of bytes down and up. Totals of 100 and then 160 add 60;
        // if the total falls to 20 because a new answer began, all 20 are added.
        span_bytes += moved >= last_moved ? moved - last_moved : moved;  // curl restarts its counts per answer
        last_moved = moved;
        // The span is checked only when curl calls back, so a span lasts at least stall_seconds.
        // With the defaults, fewer than 60 bytes in 60 seconds counts as a stall.
        if (Clock::now() - span_start < std::chrono::seconds(options->stall_seconds)) return false;
        // The assignment yields true, so the stall is recorded and reported in one step.
        if (span_bytes < static_cast<curl_off_t>(options->stall_bytes)) return stalled = true;
        span_start = Clock::now();
        span_bytes = 0;
        return false;
    }
};

namespace {

using Exchange = HttpClient::Exchange;

// A nonzero return makes curl abort the transfer. transfer_failure then reads the flags to tell a
// cancellation from a stall. The || short-circuits, so stalls is not called once the sync is
// cancelled.
int on_progress(void* data, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* exchange = static_cast<Exchange*>(data);
    return exchange->wants_cancel() || exchange->stalls(down + up) ? 1 : 0;
}

// Returning anything other than size makes curl stop the transfer with a write error.
size_t on_body(char* bytes, size_t, size_t size, void* data) {
    auto* exchange = static_cast<Exchange*>(data);
    if (exchange->wants_cancel()) return 0;
    std::string& body = exchange->response->body;
    // Subtracting from the limit avoids overflowing size + body.size(). The body never grows past
    // the limit, so the subtraction cannot wrap. Example: with a 64 MiB limit and a body 10 bytes
    // short of it, a 16-byte piece sets too_large.
    if (size > exchange->options->max_body_bytes - body.size()) {
        exchange->too_large = true;
        return 0;
    }
    body.append(bytes, size);
    return size;
}

std::string trimmed(std::string_view text) {
    // curl hands over header lines that end in CRLF, so trimming removes them along with the
    // spaces around the colon.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A status line starts a new answer (after a 401 round, a 100 Continue or an
// interim answer); only the last answer's headers and body are kept.
size_t on_header(char* bytes, size_t, size_t size, void* data) {
    auto* exchange = static_cast<Exchange*>(data);
    const std::string_view line(bytes, size);
    HttpResponse& response = *exchange->response;
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t space = line.find(' ');
        // Reads the three characters after the first space: "HTTP/1.1 200 OK" and "HTTP/2 200"
        // both give 200. A line with no space gives 0.
        const int status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        if (status >= 200) ++exchange->answers;
        // Before the previous answer is cleared, its WWW-Authenticate values are saved if it was a
        // 401, so send_once can learn which schemes the server offered.
        if (response.status == 401)
            for (const auto& [name, value] : response.headers)
                if (equal_ignoring_case(name, "WWW-Authenticate")) exchange->auth_offers.push_back(value);
        response.status = status;
        response.headers.clear();
        response.body.clear();
        return size;
    }
    // Lines without a colon, such as the blank line that ends the headers, are skipped.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
        response.headers.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    return size;
}

std::string counted(size_t count, const std::string& thing) {
    // Example: counted(1, "second") gives "1 second", and counted(60, "byte") gives "60 bytes".
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

bool has_line_break(std::string_view text) {
    // The explicit length of 3 keeps the NUL in the set; a view built from the literal alone would
    // stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool is_redirect(int status) {
    // 304 is not in the list, so send returns it as it came.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Resolves a Location header against the URL that sent it.
bool resolve_location(const std::string& location, const UrlParts& base, UrlParts& next, std::string& error) {
    // A Location with "://" is a full URL and is parsed as it stands.
    if (location.find("://") != std::string::npos) return parse_url(location, next, error);
    // A scheme-relative "//host/x" takes the scheme of the URL that sent it.
    if (location.rfind("//", 0) == 0) return parse_url(base.scheme + ":" + location, next, error);
    std::string path = location;
    if (path.empty() || path.front() != '/') {
        // The directory is searched only before the query. Example: base "/dav/a/b?x=/y" with
        // location "c" gives "/dav/a/c". base.path always starts with '/', so rfind always finds
        // one.
        const std::string directory = base.path.substr(0, base.path.rfind('/', base.path.find('?')) + 1);
        path = directory + path;
    }
    // The result is parsed again, so a redirect target goes through every check of parse_url.
    return parse_url(base.origin() + path, next, error);
}

void start_curl_once() {
    static std::once_flag once;
    // call_once runs the process-wide libcurl setup once, whichever client or thread comes first,
    // before any easy handle is made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpClient::HttpClient(HttpOptions options)
    : options_(std::move(options)), auth_methods_(static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST)) {
    start_curl_once();
    // curl_easy_init may give null; send_once then answers with a sentence instead of sending.
    curl_ = curl_easy_init();
}

HttpClient::~HttpClient() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

ServerResult HttpClient::check_allowed(const UrlParts& url) const {
    // The refusal comes before any connection is made. The empty message returned when allowed is
    // what send tests for.
    if (url.scheme == "http" && !is_loopback_host(url.host) && !options_.plain_http_confirmed)
        return {0, "Plain http would send the password and the contacts to " + url.host +
                       " unprotected; use an https address, or confirm plain http for this server first."};
    return {};
}

ServerResult HttpClient::send(const HttpRequest& request, HttpResponse& response) {
    response = HttpResponse{};
    UrlParts url;
    std::string error;
    if (!parse_url(request.url, url, error)) return {0, error};
    // Header names and values are checked once; every later hop reuses the same headers.
    for (const auto& [name, value] : request.headers)
        if (has_line_break(name) || has_line_break(value))
            return {0, "A request header held a line break, so the request to " + url.host + " was not sent."};
    // A copy, so that a 303 can change the method and body without touching the caller's request.
    HttpRequest current = request;
    // hop counts the redirects already followed. With max_redirects 5, five redirects are followed
    // and the sixth is refused.
    for (int hop = 0;; ++hop) {
        if (ServerResult refused = check_allowed(url); !refused.message.empty()) return refused;
        ServerResult result = send_once(current, url, response);
        if (!is_redirect(result.status)) return result;
        const std::string location = response.header("Location");
        // A redirect status without a Location header goes back with http_status_sentence's
        // message.
        if (location.empty()) return result;
        if (hop >= options_.max_redirects)
            return {result.status, "The server " + url.host + " redirected the request more than " +
                                       std::to_string(options_.max_redirects) + " times."};
        UrlParts next;
        if (!resolve_location(location, url, next, error))
            return {result.status, "The server " + url.host + " redirected the request to an address that cannot be used: " + error};
        // Scheme, host and port must all match, so even a move from http to https on the same host
        // is not followed.
        if (!next.same_server(url))
            return {result.status, "The server " + url.host + " redirected the request to another server, " +
                                       next.origin() + "; the sync does not follow it there."};
        // Only a 303 turns into a GET without a body; 301, 302, 307 and 308 resend the same method
        // and body.
        if (result.status == 303) {
            current.method = "GET";
            current.body.clear();
        }
        url = next;
        current.url = url.origin() + url.path;
    }
}

void HttpClient::prepare(const HttpRequest& request, Exchange& exchange, curl_slist*& headers) {
    CURL* curl = static_cast<CURL*>(curl_);
    // The reset clears every option set for the previous request, so each one, callbacks included,
    // must be set again below.
    curl_easy_reset(curl);  // keeps the open connections
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay off here so that send can check each target itself.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Without signals, curl does not use them for its timeouts, so a transfer can run off the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options_.connect_seconds);
    // Lets curl refuse early when a Content-Length already exceeds the limit; on_body catches
    // bodies of unknown length.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body_bytes));
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quillfield");
    // An empty string accepts every encoding curl can decode, so on_body counts the decoded bytes.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // The buffer lives in the exchange, which send_once keeps alive until curl_easy_perform
    // returns.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, exchange.error);
    if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // POSTFIELDS points at request.body without copying, so the body must outlive the
        // transfer. A PUT with an empty body still sends a Content-Length of 0.
        if (!request.body.empty() || request.method == "PUT") {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        }
    }
    bool typed = false;
    for (const auto& [name, value] : request.headers) {
        typed = typed || equal_ignoring_case(name, "Content-Type");
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // curl would call a body a form otherwise.
    if (!typed && !request.body.empty()) headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // An "Expect:" header with no value stops curl from adding Expect: 100-continue and waiting
    // for the server.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Credentials are set only when a user name is given; auth_methods_ chooses between Basic with
    // Digest, and Basic alone.
    if (!options_.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, options_.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, options_.password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, auth_methods_);
    }
    // The progress callback runs only with NOPROGRESS off. All three callbacks get the same
    // exchange.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
}

ServerResult HttpClient::send_once(const HttpRequest& request, const UrlParts& url, HttpResponse& response) {
    // Cleared on every hop, so no headers or body from a redirect carry over. url records this
    // hop's address.
    response = HttpResponse{};
    response.url = url.origin() + url.path;
    Exchange exchange;
    exchange.options = &options_;
    exchange.response = &response;
    // Cancellation is checked before any network work. The third member, true, marks the result as
    // cancelled.
    if (exchange.wants_cancel()) return {0, "The sync was cancelled.", true};
    if (!curl_) return {0, "The network library could not be started."};
    curl_slist* headers = nullptr;
    prepare(request, exchange, headers);
    CURL* curl = static_cast<CURL*>(curl_);
    curl_easy_setopt(curl, CURLOPT_URL, response.url.c_str());
    // Nothing meant for this machine goes through a proxy.
    if (is_loopback_host(url.host)) curl_easy_setopt(curl, CURLOPT_PROXY, "");
    const CURLcode code = curl_easy_perform(curl);
    // The header list is freed only after the transfer, since curl reads it while the transfer
    // runs.
    curl_slist_free_all(headers);
    // Counts at least one request even when no answer came. Example: a 401 followed by a 200 after
    // Digest counts 2.
    requests_sent_ += exchange.answers > 0 ? exchange.answers : 1;
    if (code != CURLE_OK) {
        // Status 0 on any failed transfer, even when a status line had already come in.
        response.status = 0;
        return transfer_failure(code, exchange, url);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // Once a server has asked for Basic only, the password goes with every
    // request at once instead of after a refused one.
    if (status != 401 && !exchange.auth_offers.empty()) {
        bool digest = false;
        // Compares the first six characters of each offer; "Basic realm=x" is not Digest, so Basic
        // alone is kept from then on.
        for (const std::string& offer : exchange.auth_offers) digest = digest || equal_ignoring_case(offer.substr(0, 6), "digest");
        if (!digest) auth_methods_ = static_cast<long>(CURLAUTH_BASIC);
    }
    if (status >= 200 && status < 300) return {response.status, ""};
    return {response.status, http_status_sentence(response.status, url.host)};
}

std::string size_text(size_t bytes) {
    // Example: 64 << 20 gives "64 MiB", while 1572864, which is 1.5 MiB, gives "1572864 bytes".
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

ServerResult HttpClient::transfer_failure(int code, const Exchange& exchange, const UrlParts& url) const {
    const std::string& host = url.host;
    const std::string detail = exchange.error[0] ? std::string(" (") + exchange.error + ")" : "";
    // The flags come before the curl code, because a callback's abort and on_body's refusal reach
    // here as generic curl errors.
    if (exchange.cancelled) return {0, "The sync was cancelled.", true};
    if (exchange.stalled)
        return {0, "The server " + host + " stopped sending: less than " + counted(options_.stall_bytes, "byte") +
                       " came in " + counted(static_cast<size_t>(options_.stall_seconds), "second") + "."};
    if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED)
        return {0,
                "The server " + host + " sent an answer larger than " + size_text(options_.max_body_bytes) +
                    ", which the sync does not take.",
                false, true};
    long os_error = 0;
    // The OS error number of the failed connection decides between "refused" and "cannot be
    // reached".
    curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_OS_ERRNO, &os_error);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return {0, "The server name " + host + " was not found."};
    case CURLE_COULDNT_CONNECT:
        if (os_error == ECONNREFUSED) return {0, "The server " + host + " refused the connection."};
        if (os_error == ENETUNREACH || os_error == EHOSTUNREACH)
            return {0, "The server " + host + " cannot be reached from this network."};
        return {0, "No connection could be made to the server " + host + "."};
    case CURLE_OPERATION_TIMEDOUT:
        // prepare sets only a connection timeout, so this sentence names connect_seconds.
        return {0, "The server " + host + " did not answer within " +
                       counted(static_cast<size_t>(options_.connect_seconds), "second") + "."};
    case CURLE_PEER_FAILED_VERIFICATION:
        return {0, "The certificate of " + host + " could not be verified, so nothing was sent" + detail + "."};
    case CURLE_SSL_CONNECT_ERROR:
        return {0, "No secure connection could be made to " + host + detail + "."};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return {0, "The connection to " + host + " broke off before the answer was complete."};
    default: break;
    }
    // Any other code gets curl's own text for it, followed by the detail from the error buffer.
    return {0, "The request to " + host + " failed: " + curl_easy_strerror(static_cast<CURLcode>(code)) + detail + "."};
}

}  // namespace qf
