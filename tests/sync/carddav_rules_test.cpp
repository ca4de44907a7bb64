// The CardDAV client's rules that real servers seldom show: hrefs from
// other servers, refused sync tokens, cut-short reports, missing reports,
// redirects during discovery. A scripted server on 127.0.0.1 plays the
// part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/carddav_client.h"
#include "sync/scripted_http_server.h"

namespace qf {
namespace {

using test::http_reply;
using test::Reply;
using test::ScriptedHttpServer;
using test::SeenRequest;

// href_to_path accepts an href only when it resolves to the base's scheme, host and port. A
// relative href resolves against the book path, the scheme's case does not matter, a fragment is
// dropped and percent escapes are kept as they are. Another port, scheme or host, user info, CR or
// LF, and an empty href are refused.
TEST(CardDavHrefTest, HrefsBecomePathsOnlyOnTheSameServer) {
    UrlParts base;
    std::string error;
    ASSERT_TRUE(parse_url("http://127.0.0.1:5232/alice/book/", base, error));
    struct Case {
        const char* href;
        const char* path;  // nullptr: refused
    };
    const Case cases[] = {
        {"/alice/book/a.vcf", "/alice/book/a.vcf"},
        {"/alice/book/a%20b%40c.vcf", "/alice/book/a%20b%40c.vcf"},
        {"http://127.0.0.1:5232/alice/book/a.vcf", "/alice/book/a.vcf"},
        {"HTTP://127.0.0.1:5232/alice/book/a.vcf", "/alice/book/a.vcf"},
        {"//127.0.0.1:5232/alice/x.vcf", "/alice/x.vcf"},
        {"a.vcf", "/alice/book/a.vcf"},
        {"/alice/book/a.vcf#part", "/alice/book/a.vcf"},
        {"http://127.0.0.1:5233/alice/book/a.vcf", nullptr},
        {"https://127.0.0.1:5232/alice/book/a.vcf", nullptr},
        {"http://evil.example.org/alice/book/a.vcf", nullptr},
        {"//evil.example.org/a.vcf", nullptr},
        {"http://alice:pw@127.0.0.1:5232/a.vcf", nullptr},
        {"/alice/book/a\r\nX: 1", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        // The sentinel shows that a refused href leaves the output untouched.
        std::string path = "untouched";
        EXPECT_EQ(href_to_path(c.href, base, path), c.path != nullptr);
        EXPECT_EQ(path, c.path ? c.path : "untouched");
    }
}

// href_for joins the book path and a percent-escaped file name. A space becomes %20 and @ becomes
// %40, and non-ASCII letters are escaped by their UTF-8 bytes. / and ? are escaped too, so ../x/y?
// stays one name inside the collection. A book URL without a trailing slash gets one.
TEST(CardDavHrefTest, NewCardsAreNamedInTheCollection) {
    struct Case {
        const char* book;
        const char* file;
        const char* href;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5232/alice/book/", "2f1c9a3e-77aa-4d1b-9a51-0c1d2e3f4a5b.vcf",
         "/alice/book/2f1c9a3e-77aa-4d1b-9a51-0c1d2e3f4a5b.vcf"},
        {"http://127.0.0.1:5232/alice/book", "a b@c.vcf", "/alice/book/a%20b%40c.vcf"},
        {"https://dav.example.org/u/My%20Book/", "Žofie.vcf", "/u/My%20Book/%C5%BDofie.vcf"},
        {"https://dav.example.org/", "../x/y?.vcf", "/..%2Fx%2Fy%3F.vcf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CardDavClient client(DavAccount{c.book, "alice", "pw", false, {}});
        EXPECT_EQ(client.href_for(c.file), c.href);
    }
}

// server_url_from_typed trims surrounding whitespace, assumes https when no scheme is typed and
// lowercases the host. It drops the default port 443, keeps an explicit http URL and a bracketed
// IPv6 host, and adds / when no path is typed. Empty input, other schemes and user info are
// refused with an error text.
TEST(CardDavHrefTest, TypedServersBecomeUrls) {
    struct Case {
        const char* typed;
        const char* url;  // nullptr: refused
    };
    const Case cases[] = {
        {"dav.example.org", "https://dav.example.org/"},
        {"  dav.example.org:8443\n", "https://dav.example.org:8443/"},
        {"DAV.example.org/remote.php/dav", "https://dav.example.org/remote.php/dav"},
        {"http://127.0.0.1:5232/alice/", "http://127.0.0.1:5232/alice/"},
        {"https://dav.example.org:443/", "https://dav.example.org/"},
        {"[::1]:5232", "https://[::1]:5232/"},
        {"", nullptr},
        {"ftp://dav.example.org/", nullptr},
        {"alice:pw@dav.example.org", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string url, error;
        EXPECT_EQ(server_url_from_typed(c.typed, url, error), c.url != nullptr) << error;
        if (c.url) {
            EXPECT_EQ(url, c.url);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// A book at /book/ whose answers the test writes.
struct ScriptedBook {
    // The content of the supported-report-set the book reports. The default offers
    // sync-collection, and a test replaces it to take that report away.
    std::string reports = "<d:supported-report><d:report><d:sync-collection/></d:report></d:supported-report>";
    // Each handler is optional. A request whose handler is not set falls through to a 500, which
    // makes an unexpected request visible.
    std::function<Reply(const SeenRequest&)> on_report;
    std::function<Reply(const SeenRequest&)> on_listing;
    std::function<Reply(const SeenRequest&)> on_get;

    Reply answer(const SeenRequest& request) const {
        // A Depth 0 PROPFIND is the client's question about supported reports and is answered from
        // reports. Any other PROPFIND counts as the member listing.
        if (request.method == "PROPFIND" && request.header("Depth") == "0")
            return multistatus("<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:supported-report-set>" +
                               reports + "</d:supported-report-set></d:prop>" + ok + "</d:propstat></d:response>");
        if (request.method == "PROPFIND" && on_listing) return on_listing(request);
        if (request.method == "REPORT" && on_report) return on_report(request);
        if (request.method == "GET" && on_get) return on_get(request);
        return http_reply(500, "Not Scripted");
    }

    // Wraps response elements in a 207 multistatus, with the DAV and CardDAV namespaces bound to d
    // and c.
    static Reply multistatus(const std::string& responses) {
        return http_reply(207, "Multi-Status",
                          "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" "
                          "xmlns:c=\"urn:ietf:params:xml:ns:carddav\">" + responses + "</d:multistatus>",
                          {"Content-Type: application/xml; charset=utf-8"});
    }
    // One member as a listing or sync report gives it: the href and the ETag, with no card data.
    static std::string card(const std::string& href, const std::string& etag) {
        return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>" + etag +
               "</d:getetag></d:prop>" + ok + "</d:propstat></d:response>";
    }
    // A member answered with 404, as a sync report lists a removed card.
    static std::string gone(const std::string& href) {
        return "<d:response><d:href>" + href + "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
    }
    // A Depth 1 listing: the book itself with its sync token new-token, then a.vcf and b.vcf with
    // their ETags.
    static Reply listing() {
        return multistatus("<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                           "<c:addressbook/></d:resourcetype><d:sync-token>new-token</d:sync-token></d:prop>" + ok +
                           "</d:propstat></d:response>" + card("/book/a.vcf", "\"a1\"") + card("/book/b.vcf", "\"b1\""));
    }
    // Defined after its uses, which a class body allows. inline lets a static string member be
    // initialised here.
    static inline const std::string ok = "<d:status>HTTP/1.1 200 OK</d:status>";
};

CardDavClient client_for(const ScriptedHttpServer& server) {
    // An account for the scripted book with no user name or password.
    return CardDavClient(DavAccount{server.origin() + "/book/", "", "", false, {}});
}

// The methods of all requests the server saw, in the order it saw them.
std::vector<std::string> methods(const ScriptedHttpServer& server) {
    std::vector<std::string> out;
    for (const SeenRequest& request : server.requests()) out.push_back(request.method);
    return out;
}

// For each refusal of an old token except 401, the client is expected to fall back to the Depth 1
// listing. A 401 ends the sync after just the reports question and the one REPORT.
TEST(CardDavRulesTest, ARefusedTokenFallsBackToEveryCardsEtag) {
    struct Case {
        Reply refusal;
        bool falls_back;
    };
    const Case cases[] = {
        {http_reply(403, "Forbidden", "<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"), true},
        {http_reply(409, "Conflict", "<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>"), true},
        {http_reply(400, "Bad Request"), true},
        {http_reply(412, "Precondition Failed"), true},
        {http_reply(500, "Internal Server Error"), true},  // Xandikos, for a token it does not know
        {ScriptedBook::multistatus("<d:response><d:href>"), true},  // broken XML
        {http_reply(401, "Unauthorized"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.bytes.substr(0, 40));
        // Each case gets a fresh book and server, so requests() starts empty. Its entries 1 and 2
        // are then the REPORT and the listing.
        ScriptedBook book;
        book.on_report = [&](const SeenRequest&) { return c.refusal; };
        book.on_listing = [](const SeenRequest&) { return ScriptedBook::listing(); };
        ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
        CardDavClient client = client_for(server);
        CardChanges changes;
        const ServerResult result = client.changes_since("old-token", changes);
        ASSERT_EQ(result.ok(), c.falls_back) << result.message;
        if (!c.falls_back) {
            EXPECT_EQ(result.status, 401);
            EXPECT_EQ(methods(server), (std::vector<std::string>{"PROPFIND", "REPORT"}));
            continue;
        }
        // The fallback gives every card with its ETag, marked complete, along with the listing's
        // token.
        EXPECT_TRUE(changes.complete);
        ASSERT_EQ(changes.changed.size(), 2u);
        EXPECT_EQ(changes.changed[0].href, "/book/a.vcf");
        EXPECT_EQ(changes.changed[0].etag, "\"a1\"");
        EXPECT_TRUE(changes.removed.empty());
        EXPECT_EQ(changes.token, "new-token");
        // The REPORT must have carried the old token, so the fallback happened only after the
        // server had refused it.
        EXPECT_NE(server.requests()[1].body.find("<d:sync-token>old-token</d:sync-token>"), std::string::npos);
        EXPECT_EQ(server.requests()[2].header("Depth"), "1");
    }
}

// Without sync-collection among the reports, every call is a full listing, whatever token is
// passed.
TEST(CardDavRulesTest, ABookWithoutTheSyncReportIsComparedByEtags) {
    ScriptedBook book;
    book.reports = "<d:supported-report><d:report><c:addressbook-multiget/></d:report></d:supported-report>";
    book.on_listing = [](const SeenRequest&) { return ScriptedBook::listing(); };
    ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
    CardDavClient client = client_for(server);
    for (const char* token : {"", "some-token"}) {
        CardChanges changes;
        ASSERT_TRUE(client.changes_since(token, changes).ok());
        EXPECT_TRUE(changes.complete);
        EXPECT_EQ(changes.changed.size(), 2u);
        EXPECT_EQ(changes.token, "");  // nothing to ask with next time
    }
    // The reports are asked for once per client.
    EXPECT_EQ(methods(server), (std::vector<std::string>{"PROPFIND", "PROPFIND", "PROPFIND"}));
}

// The first answer holds a.vcf, b.vcf and a 507 on the book itself, which marks the answer as cut
// short, plus token t1. Any later REPORT gets the second answer, which removes b.vcf and adds
// c.vcf with t2. The merged result keeps a.vcf and c.vcf, lists b.vcf only as removed, ends with
// t2 and is not complete.
TEST(CardDavRulesTest, ACutShortReportIsAskedAgainWithItsToken) {
    ScriptedBook book;
    book.on_report = [](const SeenRequest& request) {
        if (request.body.find("<d:sync-token>t0</d:sync-token>") != std::string::npos)
            return ScriptedBook::multistatus(ScriptedBook::card("/book/a.vcf", "\"a1\"") + ScriptedBook::card("/book/b.vcf", "\"b1\"") +
                                             "<d:response><d:href>/book/</d:href><d:status>HTTP/1.1 507 Insufficient "
                                             "Storage</d:status></d:response><d:sync-token>t1</d:sync-token>");
        return ScriptedBook::multistatus(ScriptedBook::gone("/book/b.vcf") + ScriptedBook::card("/book/c.vcf", "\"c1\"") +
                                         "<d:sync-token>t2</d:sync-token>");
    };
    ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
    CardDavClient client = client_for(server);
    CardChanges changes;
    ASSERT_TRUE(client.changes_since("t0", changes).ok());
    EXPECT_FALSE(changes.complete);
    EXPECT_EQ(changes.token, "t2");
    ASSERT_EQ(changes.changed.size(), 2u);
    EXPECT_EQ(changes.changed[0].href, "/book/a.vcf");
    EXPECT_EQ(changes.changed[1].href, "/book/c.vcf");
    EXPECT_EQ(changes.removed, std::vector<std::string>{"/book/b.vcf"});
}

// The report names a card on another host, and the client then lists the book. That listing names
// a card under https, a different scheme from the book's. The sync fails with a message instead of
// accepting either card.
TEST(CardDavRulesTest, CardsOfAnotherServerAreRefused) {
    // In the report, and in the listing the client falls back to.
    ScriptedBook book;
    book.on_report = [](const SeenRequest&) {
        return ScriptedBook::multistatus(ScriptedBook::card("http://evil.example.org/book/a.vcf", "\"a1\"") +
                                         "<d:sync-token>t1</d:sync-token>");
    };
    book.on_listing = [](const SeenRequest&) {
        return ScriptedBook::multistatus(ScriptedBook::card("/book/a.vcf", "\"a1\"") +
                                         ScriptedBook::card("https://127.0.0.1/book/b.vcf", "\"b1\""));
    };
    ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
    CardDavClient client = client_for(server);
    CardChanges changes;
    const ServerResult result = client.changes_since("", changes);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.message.find("not on it"), std::string::npos) << result.message;
    // The listing is the third and last request; nothing follows the refusal.
    EXPECT_EQ(methods(server), (std::vector<std::string>{"PROPFIND", "REPORT", "PROPFIND"}));
}

// A REPORT answered with 501 makes fetch get each card with its own GET. The ETag comes from the
// response header, and a card answered with 404 is left out without error.
TEST(CardDavRulesTest, WithoutMultigetCardsAreFetchedOneByOne) {
    ScriptedBook book;
    book.on_report = [](const SeenRequest&) { return http_reply(501, "Not Implemented"); };
    book.on_get = [](const SeenRequest& request) {
        if (request.target == "/book/a.vcf") return http_reply(200, "OK", "BEGIN:VCARD\r\nEND:VCARD\r\n", {"ETag: \"a1\""});
        return http_reply(404, "Not Found");
    };
    ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
    CardDavClient client = client_for(server);
    std::vector<RemoteCard> cards;
    ASSERT_TRUE(client.fetch({"/book/a.vcf", "/book/gone.vcf"}, cards).ok());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].href, "/book/a.vcf");
    EXPECT_EQ(cards[0].etag, "\"a1\"");
    EXPECT_EQ(cards[0].body, "BEGIN:VCARD\r\nEND:VCARD\r\n");
}

TEST(CardDavRulesTest, AHugeCardIsLeftOutAndTheRestOfItsBatchFetched) {
    // A batch whose answer is over the limit is asked for card by card; the
    // one card over the limit comes back refused, the others whole.
    const std::string small = "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n";
    // The 8192-byte note alone makes this card larger than the 4096-byte limit set below.
    const std::string huge = "BEGIN:VCARD\r\nNOTE:" + std::string(8192, 'x') + "\r\nEND:VCARD\r\n";
    ScriptedBook book;
    // A single REPORT answer carries both cards and is over the limit as a whole.
    book.on_report = [&](const SeenRequest&) {
        const auto with_data = [](const std::string& href, const std::string& body) {
            return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
                   "<c:address-data>" + body + "</c:address-data></d:prop>" + ScriptedBook::ok + "</d:propstat></d:response>";
        };
        return ScriptedBook::multistatus(with_data("/book/a.vcf", small) + with_data("/book/huge.vcf", huge));
    };
    book.on_get = [&](const SeenRequest& request) {
        if (request.target == "/book/a.vcf") return http_reply(200, "OK", small, {"ETag: \"a1\""});
        if (request.target == "/book/huge.vcf") return http_reply(200, "OK", huge, {"ETag: \"h1\""});
        return http_reply(404, "Not Found");
    };
    ScriptedHttpServer server([&](const SeenRequest& request) { return book.answer(request); });
    DavAccount account{server.origin() + "/book/", "", "", false, {}};
    // The limit applies to each answer. The batch answer and the huge card's GET both exceed it;
    // the small card's GET does not.
    account.max_answer_bytes = 4096;
    CardDavClient client(account);
    std::vector<RemoteCard> cards;
    const ServerResult result = client.fetch({"/book/a.vcf", "/book/huge.vcf", "/book/gone.vcf"}, cards);
    ASSERT_TRUE(result.ok()) << result.message;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].body, small);
    // An accepted card has an empty refused text. The refused card keeps its href, has no body and
    // says why in refused.
    EXPECT_EQ(cards[0].refused, "");
    EXPECT_EQ(cards[1].href, "/book/huge.vcf");
    EXPECT_EQ(cards[1].body, "");
    EXPECT_NE(cards[1].refused.find("larger than 4096 bytes"), std::string::npos) << cards[1].refused;
    // No PROPFIND comes first: fetch tries the batch report directly, then one GET per href,
    // including the missing one.
    EXPECT_EQ(methods(server), (std::vector<std::string>{"REPORT", "GET", "GET", "GET"}));
}

// Write and fetch calls take only server paths. A relative name, a full URL, a network-path href
// and a path with CR LF are all refused. The server answers 201 to anything, so any request that
// got through would succeed.
TEST(CardDavRulesTest, HrefsThatAreNoPathsAreNeverSent) {
    ScriptedHttpServer server([](const SeenRequest&) { return http_reply(201, "Created"); });
    CardDavClient client = client_for(server);
    std::vector<RemoteCard> cards;
    for (const std::string href : {"a.vcf", "http://127.0.0.1/x.vcf", "//evil/x.vcf", "/book/a\r\n.vcf"}) {
        SCOPED_TRACE(href);
        EXPECT_FALSE(client.create(href, "BEGIN:VCARD\r\nEND:VCARD\r\n").result.ok());
        EXPECT_FALSE(client.replace(href, "\"1\"", "x").result.ok());
        EXPECT_FALSE(client.remove(href, "\"1\"").ok());
        EXPECT_FALSE(client.fetch({href}, cards).ok());
    }
    // Zero connections show that every refusal happened inside the client.
    EXPECT_EQ(server.connections(), 0);
}

TEST(CardDavRulesTest, DiscoveryNamesTheServerItWasRedirectedTo) {
    // The server's port is known only once it is running, so the handler reads port through the
    // reference at request time.
    int port = 0;
    ScriptedHttpServer server([&](const SeenRequest& request) {
        if (request.target == "/.well-known/carddav")
            return http_reply(301, "Moved Permanently", "", {"Location: http://127.0.0.2:" + std::to_string(port) + "/dav/"});
        return http_reply(404, "Not Found");
    });
    port = server.port();
    std::vector<AddressBookInfo> books;
    const ServerResult result = discover_address_books(DavAccount{server.origin() + "/", "", "", false, {}}, books);
    // Discovery does not follow a redirect to another server. It fails with no books and names the
    // server it was sent to.
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(books.empty());
    EXPECT_NE(result.message.find("another server, http://127.0.0.2:" + std::to_string(port)), std::string::npos)
        << result.message;
}

}  // namespace
}  // namespace qf
