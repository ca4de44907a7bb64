/*
 * Checks the WebDAV reader and request writers of sync/dav_xml against answers saved from Radicale
 * and Xandikos and against hand-written XML. answer() loads a saved file from the source tree,
 * parsed() runs parse_multistatus and fails the test when it returns false, and response_for()
 * picks a response by href. All three record failures and carry on, so the ASSERTs that follow
 * stop the test. The cases cover discovery, listings, sync reports and multigets. They then cover
 * the reader's rules: text kept byte for byte, names matched by namespace, DOCTYPEs and
 * non-multistatus roots refused, status lines read by their code, and request bodies escaped.
 */
#include "sync/dav_xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qf {
namespace {

// Answers Radicale 3.1 and Xandikos 0.2 gave to the sync's own requests,
// saved as they came (Radicale's cards keep their CR LF line ends raw).
std::string answer(const std::string& name) {
    // Binary mode keeps CR LF as saved. A missing file reads as empty, which is reported here and
    // then fails the caller's checks.
    std::ifstream file(std::string(QF_SOURCE_DIR) + "/tests/sync/dav_answers/" + name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (text.empty()) ADD_FAILURE() << "missing answer file " << name;
    return text;
}

// A false return fails the test with the reader's message; the result is returned either way.
DavMultistatus parsed(const std::string& xml) {
    DavMultistatus out;
    std::string error;
    EXPECT_TRUE(parse_multistatus(xml, out, error)) << error;
    return out;
}

// Null when no response has exactly this href; callers ASSERT on the pointer before using it.
const DavResponse* response_for(const DavMultistatus& answer, const std::string& href) {
    for (const DavResponse& response : answer.responses)
        if (response.href == href) return &response;
    ADD_FAILURE() << "no response for " << href;
    return nullptr;
}

// Both servers answer the principal PROPFIND on "/" and name the principal there; the home-set
// answer gives the home path and is not itself an address book.
TEST(DavXmlTest, PrincipalAndHomeSetOfBothServers) {
    struct Case {
        const char* principal_file;
        const char* principal;
        const char* home_file;
        const char* home;
    };
    // The expected paths match the ones the DavServer subclasses are built with.
    for (const Case& c : {Case{"radicale_principal.xml", "/alice/", "radicale_home_set.xml", "/alice/"},
                          Case{"xandikos_principal.xml", "/user/", "xandikos_home_set.xml", "/user/contacts/"}}) {
        SCOPED_TRACE(c.principal_file);
        const DavMultistatus principal = parsed(answer(c.principal_file));
        ASSERT_EQ(principal.responses.size(), 1u);
        EXPECT_EQ(principal.responses[0].href, "/");
        EXPECT_EQ(principal.responses[0].found().current_user_principal, c.principal);
        const DavMultistatus home = parsed(answer(c.home_file));
        ASSERT_EQ(home.responses.size(), 1u);
        EXPECT_EQ(home.responses[0].found().addressbook_home_set, c.home);
        EXPECT_FALSE(home.responses[0].found().addressbook);
    }
}

TEST(DavXmlTest, AddressBookListingsOfBothServers) {
    struct Book {
        const char* href;
        bool addressbook;
        const char* name;
        bool sync_report;
    };
    struct Case {
        const char* file;
        std::vector<Book> books;
    };
    // Books are listed in the order the server sent them: the home set first, then its books. Each
    // entry is a collection, and only the books carry addressbook.
    const Case cases[] = {
        {"radicale_books.xml", {{"/alice/", false, "", false}, {"/alice/contacts/", true, "Contacts", true}}},
        // Xandikos lists its reports without the <report> element around them.
        {"xandikos_books.xml",
         {{"/user/contacts/", false, "contacts", true},
          {"/user/contacts/addressbook/", true, "addressbook", true},
          {"/user/contacts/book2/", true, "Book Two", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DavMultistatus listing = parsed(answer(c.file));
        // The counts must match and the order too, since books are compared by index.
        ASSERT_EQ(listing.responses.size(), c.books.size());
        for (size_t i = 0; i < c.books.size(); ++i) {
            const DavProps props = listing.responses[i].found();
            EXPECT_EQ(listing.responses[i].href, c.books[i].href);
            EXPECT_TRUE(props.collection);
            EXPECT_EQ(props.addressbook, c.books[i].addressbook);
            EXPECT_EQ(props.displayname, c.books[i].name);
            EXPECT_EQ(props.sync_collection, c.books[i].sync_report);
        }
    }
    // Radicale names the properties it lacks in a propstat of their own.
    const DavMultistatus radicale = parsed(answer("radicale_books.xml"));
    // Radicale's first response is the home set, whose missing properties land in the 404
    // propstat.
    const DavResponse& principal = radicale.responses[0];
    ASSERT_EQ(principal.propstats.size(), 2u);
    EXPECT_EQ(principal.propstats[0].status, 200);
    EXPECT_EQ(principal.propstats[1].status, 404);
}

TEST(DavXmlTest, SyncReportsGiveChangedAndRemovedCardsAndTheToken) {
    struct Case {
        const char* file;
        const char* token;
        const char* removed;
        const char* changed;
        const char* etag;
    };
    // Tokens and etags are the saved answers' own and are compared as text; the etags keep their
    // quotes.
    const Case cases[] = {
        {"radicale_sync.xml",
         "http://radicale.org/ns/sync/7a38ff8d1e14c82cfa61409e2b82864c0b275c2b0c19d2816e6b2c2594dc050a",
         "/alice/fresh/abc-1.vcf", "/alice/fresh/abc-9.vcf",
         "\"e8c6c2f3dd6690aa956bdd09260607b52f38e38a20f2d6b1a580c65eb3cd9f59\""},
        {"xandikos_sync.xml", "2a4a9e65dbf398fa9c384c4d24a0d2c6c26d1abe", "/user/contacts/book2/abc-1.vcf",
         "/user/contacts/book2/abc-9.vcf", "\"02cc8a81fdc5e48f6034cf86c92cda8f2a013301\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DavMultistatus report = parsed(answer(c.file));
        EXPECT_EQ(report.sync_token, c.token);
        ASSERT_EQ(report.responses.size(), 2u);
        const DavResponse* removed = response_for(report, c.removed);
        const DavResponse* changed = response_for(report, c.changed);
        ASSERT_TRUE(removed && changed);
        // A removed card answers 404 at response level and has no propstats.
        EXPECT_EQ(removed->status, 404);
        EXPECT_TRUE(removed->propstats.empty());
        // The changed card has no status of its own at response level, which reads as 0; its etag
        // comes from the propstat.
        EXPECT_EQ(changed->status, 0);
        EXPECT_TRUE(changed->found().has_etag);
        EXPECT_EQ(changed->found().etag, c.etag);
    }
}

// A Depth 1 listing holds one response for the book, which carries its sync-token, plus one
// response per card.
TEST(DavXmlTest, ListingsGiveEachCardsEtagAndTheBooksToken) {
    struct Case {
        const char* file;
        const char* book;
        size_t cards;
        const char* card;
        const char* etag;
    };
    const Case cases[] = {
        {"radicale_listing.xml", "/alice/fresh/", 3, "/alice/fresh/jp-2.vcf",
         "\"29dd527389fa683d603ae6aed11f2fef284dca7c26d5fc53e5b6e6158bd4ae43\""},
        {"xandikos_listing.xml", "/user/contacts/book2/", 3, "/user/contacts/book2/jp-2.vcf",
         "\"0719be3ab7e101d3d3266e16770a3f3c852672af\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DavMultistatus listing = parsed(answer(c.file));
        // The count is cards + 1, for the book's own response.
        ASSERT_EQ(listing.responses.size(), c.cards + 1);
        const DavResponse* book = response_for(listing, c.book);
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->found().addressbook);
        EXPECT_FALSE(book->found().sync_token.empty());
        const DavResponse* card = response_for(listing, c.card);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->found().etag, c.etag);
        EXPECT_FALSE(card->found().collection);
        // The card's 404 propstat for sync-token does not count as found.
        EXPECT_EQ(card->found().sync_token, "");
    }
}

TEST(DavXmlTest, MultigetKeepsEachCardByteForByte) {
    // The expected cards are compared whole: CR LF line ends, non-ASCII letters, and the '&' and
    // '<' characters that XML must escape.
    const std::string japanese =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jp-2\r\nFN:山田 太郎\r\nN:山田;太郎;;;\r\nNOTE:Łódź & <Kraków>\r\nEND:VCARD\r\n";
    const std::string czech = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:abc-1\r\nFN:Jiří Žluťoučký\r\nN:Žluťoučký;Jiří;;;\r\nEND:VCARD\r\n";
    struct Case {
        const char* file;
        const char* folder;
    };
    for (const Case& c : {Case{"radicale_multiget.xml", "/alice/fresh/"}, Case{"xandikos_multiget.xml", "/user/contacts/book2/"}}) {
        SCOPED_TRACE(c.file);
        const DavMultistatus report = parsed(answer(c.file));
        ASSERT_EQ(report.responses.size(), 3u);
        const std::string folder = c.folder;
        const DavResponse* gone = response_for(report, folder + "gone.vcf");
        const DavResponse* first = response_for(report, folder + "jp-2.vcf");
        const DavResponse* second = response_for(report, folder + "abc-1.vcf");
        ASSERT_TRUE(gone && first && second);
        // A card that is gone answers 404 with no address data.
        EXPECT_EQ(gone->status, 404);
        EXPECT_FALSE(gone->found().has_address_data);
        EXPECT_EQ(first->found().address_data, japanese);
        EXPECT_EQ(second->found().address_data, czech);
        EXPECT_TRUE(first->found().has_etag);
    }
}

// A multistatus around one response whose prop holds `prop`, written with
// CR LF between the lines as some servers do.
std::string one_prop(const std::string& prop) {
    // Shared by the tests below: the href is always /book/a.vcf and the propstat is always 200.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">\r\n"
           " <d:response>\r\n  <d:href>/book/a.vcf</d:href>\r\n"
           "  <d:propstat><d:prop>" + prop + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>\r\n"
           " </d:response>\r\n</d:multistatus>\r\n";
}

TEST(DavXmlTest, AddressDataKeepsLineEndsCdataAndReferences) {
    struct Case {
        const char* content;
        std::string expected;
    };
    // Raw CR LF, CDATA, character references, a lone CR or LF and the five named entities all come
    // through as their characters. A comment inside the text is dropped, and empty content still
    // counts as present.
    const Case cases[] = {
        {"A\r\nB\r\n", "A\r\nB\r\n"},
        {"<![CDATA[A\r\nB & <c>\r\n]]>", "A\r\nB & <c>\r\n"},
        {"A&#13;&#10;B", "A\r\nB"},
        {"A\rB\nC", "A\rB\nC"},
        {"x &amp; &lt;y&gt; &quot;z&apos;", "x & <y> \"z'"},
        {"A\r\n<![CDATA[<b>\r\n]]>C\r\n", "A\r\n<b>\r\nC\r\n"},
        {"<!-- a comment\r\n -->A\r\n", "A\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        const DavMultistatus report = parsed(one_prop(std::string("<c:address-data>") + c.content + "</c:address-data>"));
        ASSERT_EQ(report.responses.size(), 1u);
        // has_address_data tells present-but-empty apart from absent, as the empty case needs.
        EXPECT_TRUE(report.responses[0].found().has_address_data);
        EXPECT_EQ(report.responses[0].found().address_data, c.expected);
    }
    // A '>' inside a quoted attribute does not end the tag early, and CR
    // LF inside tags stays white space.
    const DavMultistatus quoted = parsed(one_prop("<c:address-data\r\n x=\"a>b\r\n\">A\r\nB</c:address-data>"));
    ASSERT_EQ(quoted.responses.size(), 1u);
    EXPECT_EQ(quoted.responses[0].found().address_data, "A\r\nB");
}

TEST(DavXmlTest, EscapedTextsComeBackExactly) {
    // Output of xml_escape, read back, must give the text exactly, including "]]>" and lone CRs
    // and LFs.
    const std::string texts[] = {
        "BEGIN:VCARD\r\nFN:Łucja Wróbel-Żak\r\nEND:VCARD\r\n",
        "a & b < c > d \" e ' f",
        "]]> inside\r\r\n\n",
        "山田 太郎\tПетров",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const DavMultistatus report = parsed(one_prop("<c:address-data>" + xml_escape(text) + "</c:address-data>"));
        ASSERT_EQ(report.responses.size(), 1u);
        EXPECT_EQ(report.responses[0].found().address_data, text);
    }
}

// Elements are known by namespace URI, not by prefix: DAV: for getetag and the CardDAV URI for
// addressbook.
TEST(DavXmlTest, ElementsAreMatchedByNamespaceWhateverThePrefix) {
    struct Case {
        const char* name;
        std::string xml;
        bool etag;
        bool addressbook;
    };
    const std::string tail = "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>";
    // In the last two cases, a DAV name in another namespace is ignored. C bound to another URI
    // makes C:addressbook no CardDAV address book, while getetag still counts.
    const Case cases[] = {
        {"default namespace",
         "<multistatus xmlns=\"DAV:\"><response><href>/a</href><propstat><prop><getetag>\"1\"</getetag>"
         "<resourcetype><collection/><addressbook xmlns=\"urn:ietf:params:xml:ns:carddav\"/></resourcetype></prop>" + tail,
         true, true},
        {"capital prefixes",
         "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><D:response><D:href>/a</D:href>"
         "<D:propstat><D:prop><D:getetag>\"1\"</D:getetag><D:resourcetype><C:addressbook/></D:resourcetype></D:prop>"
         "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>",
         true, true},
        {"prefixes swapped and bound again lower down",
         "<c:multistatus xmlns:c=\"DAV:\" xmlns:d=\"urn:ietf:params:xml:ns:carddav\"><c:response><c:href>/a</c:href>"
         "<c:propstat><c:prop xmlns:x=\"DAV:\"><x:getetag>\"1\"</x:getetag><c:resourcetype><d:addressbook/>"
         "</c:resourcetype></c:prop><c:status>HTTP/1.1 200 OK</c:status></c:propstat></c:response></c:multistatus>",
         true, true},
        {"names in other namespaces are not ours",
         "<multistatus xmlns=\"DAV:\" xmlns:o=\"urn:other\"><response><href>/a</href><propstat><prop>"
         "<o:getetag>\"1\"</o:getetag><resourcetype><addressbook/></resourcetype></prop>" + tail,
         false, false},
        {"a prefix bound to another URI",
         "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><response><href>/a</href><propstat>"
         "<prop><getetag>\"1\"</getetag><resourcetype><C:addressbook/></resourcetype></prop>" + tail,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DavMultistatus report = parsed(c.xml);
        ASSERT_EQ(report.responses.size(), 1u);
        EXPECT_EQ(report.responses[0].href, "/a");
        EXPECT_EQ(report.responses[0].found().has_etag, c.etag);
        EXPECT_EQ(report.responses[0].found().addressbook, c.addressbook);
    }
}

// Any DOCTYPE is refused, whatever it declares and wherever it stands after the prolog.
TEST(DavXmlTest, DocumentTypesAreRefusedOutright) {
    // &e; is defined only by the DOCTYPEs below; without one it is an undefined entity.
    const std::string body =
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&e;</d:href><d:status>HTTP/1.1 200 OK</d:status>"
        "</d:response></d:multistatus>";
    const std::string cases[] = {
        // Entities that expand without end.
        "<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY e \"&b;&b;&b;&b;&b;&b;&b;\">]>" + body,
        // A file of this machine, and one from the network.
        "<!DOCTYPE d:multistatus [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" + body,
        "<!DOCTYPE d:multistatus SYSTEM \"http://127.0.0.1:9/evil.dtd\">" + body,
        "<!DOCTYPE d:multistatus [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p\"> %p;]>" + body,
        // Behind a comment and a processing instruction.
        "<?xml version=\"1.0\"?><!-- hello --><?pi x?>\r\n<!DOCTYPE d:multistatus [<!ENTITY e \"x\">]>" + body,
        // Declared and never used.
        "<!DOCTYPE d:multistatus [<!ELEMENT d:multistatus ANY>]>"
        "<d:multistatus xmlns:d=\"DAV:\"></d:multistatus>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml);
        DavMultistatus out;
        // Preset so the test proves that a refused parse clears `out` rather than leaving old
        // values.
        out.sync_token = "left over";
        std::string error;
        EXPECT_FALSE(parse_multistatus(xml, out, error));
        // The message must name the document type, not some later entity error.
        EXPECT_NE(error.find("document type"), std::string::npos) << error;
        EXPECT_TRUE(out.responses.empty());
        EXPECT_EQ(out.sync_token, "");
    }
}

// Empty or non-XML input, a cut-short document, a root outside the DAV: namespace, a DAV error
// root, an undefined entity, deep unclosed nesting and a NUL byte must each fail with a message
// and no responses.
TEST(DavXmlTest, WhatIsNoMultistatusIsRefused) {
    std::string deep;
    // 100000 levels of nesting, never closed.
    for (int i = 0; i < 100000; ++i) deep += "<d:prop>";
    const std::string cases[] = {
        "",
        "not xml at all",
        "<d:multistatus xmlns:d=\"DAV:\"><d:response>",                   // cut short
        "<multistatus><response><href>/a</href></response></multistatus>",  // no namespace
        "<d:error xmlns:d=\"DAV:\"><d:valid-sync-token/></d:error>",
        "<d:multistatus xmlns:d=\"DAV:\"><d:href>&undefined;</d:href></d:multistatus>",
        "<d:multistatus xmlns:d=\"DAV:\"><d:response>" + deep + "</d:multistatus>",
        std::string("<d:multistatus xmlns:d=\"DAV:\">") + '\0' + "</d:multistatus>",
    };
    for (const std::string& xml : cases) {
        SCOPED_TRACE(xml.substr(0, 80));
        DavMultistatus out;
        std::string error;
        EXPECT_FALSE(parse_multistatus(xml, out, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.responses.empty());
    }
}

// The code is read after an HTTP/ version, with surrounding white space ignored; it must be
// exactly three digits, otherwise the status is 0. Example: "HTTP/1.1 412" gives 412, while
// "HTTP/1.1 20" and "HTTP/1.1 2000 OK" give 0.
TEST(DavXmlTest, StatusLinesAreReadByTheirCode) {
    struct Case {
        const char* line;
        int status;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.0 404 Not Found", 404},
        {"\r\n  HTTP/1.1 507 Insufficient Storage \r\n", 507},
        {"HTTP/1.1 412", 412},
        {"HTTP/1.1 20", 0},
        {"200 OK", 0},
        {"HTTP/1.1 2000 OK", 0},
        {"HTTP/1.1 abc", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const DavMultistatus report = parsed(std::string("<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>/a</d:href>"
                                                         "<d:status>") + c.line + "</d:status></d:response></d:multistatus>");
        ASSERT_EQ(report.responses.size(), 1u);
        EXPECT_EQ(report.responses[0].status, c.status);
    }
}

// A response with several hrefs yields one DavResponse per non-empty href, trimmed, each with the
// shared status; a response with no href yields none. So three hrefs, one of them empty, plus a
// hrefless response give two.
TEST(DavXmlTest, AResponseNamingSeveralHrefsCountsForEach) {
    const DavMultistatus report = parsed(
        "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href> /a/1.vcf </d:href><d:href>/a/2.vcf</d:href>"
        "<d:href></d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:response><d:status>HTTP/1.1 200 OK</d:status></d:response></d:multistatus>");
    ASSERT_EQ(report.responses.size(), 2u);
    EXPECT_EQ(report.responses[0].href, "/a/1.vcf");
    EXPECT_EQ(report.responses[1].href, "/a/2.vcf");
    EXPECT_EQ(report.responses[0].status, 404);
    EXPECT_EQ(report.responses[1].status, 404);
}

// The condition element inside a DAV: error root is named whatever its own namespace. Plain text,
// a multistatus root and an error root outside the DAV: namespace give an empty string.
TEST(DavXmlTest, ErrorBodiesNameTheirCondition) {
    EXPECT_EQ(dav_error_condition(answer("radicale_token_refused.xml")), "valid-sync-token");
    EXPECT_EQ(dav_error_condition("<?xml version='1.0'?>\n<error xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\">"
                                  "<CR:no-uid-conflict /></error>"),
              "no-uid-conflict");
    EXPECT_EQ(dav_error_condition("Precondition failed."), "");
    EXPECT_EQ(dav_error_condition(answer("radicale_sync.xml")), "");
    EXPECT_EQ(dav_error_condition("<error><valid-sync-token/></error>"), "");
}

// What the sync sends must be well-formed (the reader takes it and refuses
// only its root) and must carry hrefs and tokens exactly.
TEST(DavXmlTest, RequestBodiesAreWellFormedAndEscaped) {
    struct Case {
        std::string body;
        std::vector<std::string> parts;
    };
    // Each body must hold its escaped parts: '&' in a token or href becomes &amp;, and an empty
    // token still gives an empty sync-token element.
    const Case cases[] = {
        {multiget_body({"/a/b&c.vcf", "/a/<x>\".vcf"}),
         {"<d:href>/a/b&amp;c.vcf</d:href>", "<d:href>/a/&lt;x&gt;&quot;.vcf</d:href>", "<c:address-data/>", "<d:getetag/>"}},
        {sync_collection_body("http://x/?a=1&b=2"),
         {"<d:sync-token>http://x/?a=1&amp;b=2</d:sync-token>", "<d:sync-level>1</d:sync-level>", "<d:getetag/>"}},
        {sync_collection_body(""), {"<d:sync-token></d:sync-token>"}},
        {propfind_body({"d:getetag", "c:addressbook-home-set"}), {"<d:getetag/>", "<c:addressbook-home-set/>"}},
        {mkcol_addressbook_body("Work & Home"),
         {"<d:collection/><c:addressbook/>", "<d:displayname>Work &amp; Home</d:displayname>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        for (const std::string& part : c.parts) EXPECT_NE(c.body.find(part), std::string::npos) << part;
        DavMultistatus out;
        std::string error;
        EXPECT_FALSE(parse_multistatus(c.body, out, error));
        // This exact message means the XML parsed and only its root was refused, which shows the
        // body is well-formed.
        EXPECT_EQ(error, "The server's answer is not a WebDAV multistatus document.");
    }
}

}  // namespace
}  // namespace qf
