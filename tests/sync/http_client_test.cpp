#include "sync/http_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phone_cards.h"
#include "sync/scripted_http_server.h"

namespace qf {
namespace {

using test::base64;
using test::http_reply;
using test::Reply;
using test::ScriptedHttpServer;
using test::SeenRequest;

// Options with a user and password, the rest as they come.
HttpOptions signed_in(const std::string& user, const std::string& password) {
    HttpOptions options;
    options.user = user;
    options.password = password;
    return options;
}

ServerResult get(const std::string& url, HttpResponse& response, HttpOptions options = {},
                 const std::string& method = "GET") {
    HttpClient http(std::move(options));
    return http.send({method, url, {}, ""}, response);
}

TEST(HttpClientTest, UrlsAreTakenApart) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"https://dav.example.org", "https", "dav.example.org", 443, "/"},
        {"HTTP://Dav.Example.ORG:8080/Alice/Book/?x=1#top", "http", "dav.example.org", 8080, "/Alice/Book/?x=1"},
        {"http://127.0.0.1:5232", "http", "127.0.0.1", 5232, "/"},
        {"https://[::1]:8443/dav/", "https", "[::1]", 8443, "/dav/"},
        {"https://h/my contacts/Žofie", "https", "h", 443, "/my%20contacts/%C5%BDofie"},
        {"https://h:/x", "https", "h", 443, "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts parts;
        std::string error;
        ASSERT_TRUE(parse_url(c.url, parts, error)) << error;
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(HttpClientTest, UnusableUrlsAreRefusedWithASentence) {
    struct Case {
        const char* url;
        const char* words;
    };
    const Case cases[] = {
        {"ftp://example.org/", "Only http and https"},
        {"example.org", "Only http and https"},
        {"file:///etc/passwd", "Only http and https"},
        {"https://alice:secret@example.org/", "user name or password"},
        {"https://example.org:99999/", "port"},
        {"https://example.org:80a/", "port"},
        {"https:///path", "server name"},
        {"https://[::1/", "server name"},
        {"https://example.org/a\r\nX-Evil: 1", "line break"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts parts;
        std::string error;
        EXPECT_FALSE(parse_url(c.url, parts, error));
        EXPECT_NE(error.find(c.words), std::string::npos) << error;
        EXPECT_EQ(error.find("secret"), std::string::npos);
    }
}

TEST(HttpClientTest, LoopbackHostsAreOnlyThisMachine) {
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},        {"LocalHost.", true},          {"127.0.0.1", true},
        {"127.255.10.9", true},     {"[::1]", true},               {"::1", true},
        {"[::ffff:127.0.0.2]", true}, {"128.0.0.1", false},        {"10.0.0.1", false},
        {"localhost.example.org", false}, {"127.0.0.1.example.org", false}, {"[::2]", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

TEST(HttpClientTest, PlainHttpToAnotherMachineNeedsTheUsersYes) {
    for (const char* url : {"http://192.0.2.1/dav/", "http://dav.example.org:5232/", "http://[2001:db8::1]/"}) {
        SCOPED_TRACE(url);
        HttpResponse response;
        const ServerResult result = get(url, response);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.status, 0);
        UrlParts parts;
        std::string error;
        ASSERT_TRUE(parse_url(url, parts, error));
        EXPECT_NE(result.message.find("Plain http"), std::string::npos) << result.message;
        EXPECT_NE(result.message.find(parts.host), std::string::npos) << result.message;
    }
    // To this machine it is allowed, under any of its names.
    ScriptedHttpServer server([](const SeenRequest&) { return http_reply(200, "OK", "hello"); });
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        HttpResponse response;
        const ServerResult result = get("http://" + host + ":" + std::to_string(server.port()) + "/", response);
        EXPECT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(response.body, "hello");
    }
}

TEST(HttpClientTest, RedirectsToAnotherServerAreRefusedNamingIt) {
    struct Case {
        std::string location;  // "PORT" stands for the server's port
        std::string named;
    };
    const Case cases[] = {
        {"http://127.0.0.2:PORT/", "http://127.0.0.2:PORT"},
        {"http://127.0.0.1:1/dav/", "http://127.0.0.1:1"},
        {"https://127.0.0.1:PORT/", "https://127.0.0.1:PORT"},
        {"http://localhost:PORT/", "http://localhost:PORT"},
        {"//evil.example.org/dav/", "http://evil.example.org"},
    };
    const auto with_port = [](std::string text, int port) {
        const size_t at = text.find("PORT");
        return at == std::string::npos ? text : text.replace(at, 4, std::to_string(port));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        int port = 0;
        ScriptedHttpServer server([&](const SeenRequest&) {
            return http_reply(301, "Moved Permanently", "", {"Location: " + with_port(c.location, port)});
        });
        port = server.port();
        HttpResponse response;
        const ServerResult result = get(server.origin() + "/start", response);
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.status, 301);
        EXPECT_NE(result.message.find("another server, " + with_port(c.named, port) + ";"), std::string::npos)
            << result.message;
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST(HttpClientTest, RedirectsOnTheSameServerAreFollowedWithTheRequest) {
    struct Case {
        int status;
        const char* method;
        std::string location;
        const char* method_after;
        const char* target_after;
    };
    const Case cases[] = {
        {301, "GET", "/next", "GET", "/next"},
        {302, "PROPFIND", "next", "PROPFIND", "/dir/next"},
        {307, "DELETE", "ORIGIN/dir/next?x=1", "DELETE", "/dir/next?x=1"},
        {308, "REPORT", "/dir/", "REPORT", "/dir/"},
        {303, "PROPFIND", "/see", "GET", "/see"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        std::string origin;
        ScriptedHttpServer server([&](const SeenRequest& request) {
            std::string location = c.location;
            if (location.rfind("ORIGIN", 0) == 0) location.replace(0, 6, origin);
            if (request.target == "/dir/start") return http_reply(c.status, "Elsewhere", "", {"Location: " + location});
            return http_reply(200, "OK", "done");
        });
        origin = server.origin();
        HttpClient http(HttpOptions{});
        HttpResponse response;
        const std::string body = std::string(c.method) == "GET" ? "" : "<x/>";
        const ServerResult result =
            http.send({c.method, server.origin() + "/dir/start", {{"Depth", "1"}, {"Content-Type", "application/xml"}}, body},
                      response);
        EXPECT_TRUE(result.ok()) << result.message;
        EXPECT_EQ(response.body, "done");
        EXPECT_EQ(response.url, server.origin() + c.target_after);
        const std::vector<SeenRequest> seen = server.requests();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].method, c.method_after);
        EXPECT_EQ(seen[1].target, c.target_after);
        EXPECT_EQ(seen[1].header("Depth"), "1");
        EXPECT_EQ(seen[1].body, c.status == 303 ? "" : body);
    }
}

TEST(HttpClientTest, RedirectsEndAfterFive) {
    ScriptedHttpServer server([](const SeenRequest&) { return http_reply(302, "Found", "", {"Location: /again"}); });
    HttpResponse response;
    const ServerResult result = get(server.origin() + "/", response);
    EXPECT_EQ(result.message, "The server 127.0.0.1 redirected the request more than 5 times.");
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST(HttpClientTest, PasswordsGoByBasicAuthenticationAndNeverIntoMessages) {
    const std::string password = "Tajné heslo:42";
    ScriptedHttpServer server([&](const SeenRequest& request) {
        if (request.header("Authorization") == "Basic " + base64("alice:" + password)) return http_reply(200, "OK", "in");
        return http_reply(401, "Unauthorized", "", {"WWW-Authenticate: Basic realm=\"Radicale\""});
    });
    // Right: after the server asked once, the password goes with each
    // request at once.
    HttpClient http(signed_in("alice", password));
    for (int i = 0; i < 2; ++i) {
        HttpResponse response;
        EXPECT_TRUE(http.send({"GET", server.origin() + "/", {}, ""}, response).ok());
        EXPECT_EQ(response.body, "in");
    }
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(http.requests_sent(), 3);
    // Wrong: the sentence, without the password.
    HttpResponse response;
    const ServerResult refused = get(server.origin() + "/", response, signed_in("alice", "Tajné heslo:43"));
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.message, "The user name or password was not accepted (401).");
}

TEST(HttpClientTest, FailuresBecomeSentencesNamingTheServer) {
    const std::string big(5000, 'x');
    struct Case {
        const char* name;
        Reply reply;
        bool https;
        size_t max_body_bytes;
        std::string message;
    };
    const Case cases[] = {
        {"cut off", Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc"}, false, 1000,
         "The connection to 127.0.0.1 broke off before the answer was complete."},
        {"too large, announced", http_reply(200, "OK", big), false, 1000,
         "The server 127.0.0.1 sent an answer larger than 1000 bytes, which the sync does not take."},
        {"too large, unannounced", Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big}, false, 1000,
         "The server 127.0.0.1 sent an answer larger than 1000 bytes, which the sync does not take."},
        {"not found", http_reply(404, "Not Found"), false, 1000, "The server 127.0.0.1 has nothing at this address (404)."},
        {"full", http_reply(507, "Insufficient Storage"), false, 1000, "The server 127.0.0.1 has no room left (507)."},
        {"broken", http_reply(500, "Internal Server Error"), false, 1000, "The server 127.0.0.1 had an internal error (500)."},
        {"odd", http_reply(418, "I'm a teapot"), false, 1000, "The server 127.0.0.1 answered with HTTP status 418."},
        {"no https there", http_reply(200, "OK"), true, 1000, "No secure connection could be made to 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server([&](const SeenRequest&) { return c.reply; });
        HttpOptions options;
        options.max_body_bytes = c.max_body_bytes;
        HttpResponse response;
        const std::string url = (c.https ? "https" : "http") + server.origin().substr(4) + "/";
        const ServerResult result = get(url, response, options);
        EXPECT_FALSE(result.ok());
        EXPECT_FALSE(result.cancelled);
        EXPECT_EQ(result.message.substr(0, c.message.size()), c.message);
    }
}

TEST(HttpClientTest, ARefusedConnectionIsSaidSo) {
    int port = 0;
    { ScriptedHttpServer gone([](const SeenRequest&) { return Reply{}; }); port = gone.port(); }
    HttpResponse response;
    const ServerResult result = get("http://127.0.0.1:" + std::to_string(port) + "/", response);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "The server 127.0.0.1 refused the connection.");
}

// A server that sends the start of an answer and then nothing more.
Reply hanging_answer() { return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab", true}; }

TEST(HttpClientTest, AStalledAnswerEndsByTheBytesThatCame) {
    // Silence after the first bytes, and a drip of a byte every 150 ms that
    // never lets a second pass without data yet stays under the limit.
    Reply drip{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x')};
    drip.pace_ms = 150;
    drip.pace_bytes = 1;
    for (const Reply& reply : {hanging_answer(), drip}) {
        SCOPED_TRACE(reply.pace_ms);
        ScriptedHttpServer server([&](const SeenRequest&) { return reply; });
        HttpOptions options;
        options.stall_bytes = 20;
        options.stall_seconds = 1;
        HttpResponse response;
        const ServerResult result = get(server.origin() + "/", response, options);
        EXPECT_EQ(result.message, "The server 127.0.0.1 stopped sending: less than 20 bytes came in 1 second.");
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(HttpClientTest, CancellingEndsARunningRequest) {
    ScriptedHttpServer server([](const SeenRequest&) { return hanging_answer(); });
    // The user cancels once the server has the request and keeps silent.
    HttpOptions options;
    options.cancelled = [&] { return !server.requests().empty(); };
    HttpResponse response;
    const ServerResult result = get(server.origin() + "/", response, options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, "The sync was cancelled.");
    EXPECT_EQ(server.requests().size(), 1u);

    // Cancelled before it starts: nothing is sent.
    options.cancelled = [] { return true; };
    EXPECT_TRUE(get(server.origin() + "/", response, options).cancelled);
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpClientTest, HeadersWithLineBreaksAreNeverSent) {
    ScriptedHttpServer server([](const SeenRequest&) { return http_reply(200, "OK"); });
    HttpClient http(HttpOptions{});
    HttpResponse response;
    const ServerResult result =
        http.send({"DELETE", server.origin() + "/a.vcf", {{"If-Match", "\"1\"\r\nX-Evil: yes"}}, ""}, response);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("line break"), std::string::npos);
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace qf
