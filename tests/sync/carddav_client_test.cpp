// The CardDAV client against real servers: Radicale (htpasswd user, owner
// rights) and Xandikos, each started once for the suite on 127.0.0.1; every
// test works in an address book of its own.
#include "sync/carddav_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sync/dav_servers.h"

namespace qf {
namespace {

using test::DavServer;
using test::DavServerKind;

// Builds a vCard 3.0 body with CRLF line ends. Extra lines go between N and END, so each extra
// line must carry its own CRLF.
std::string card(const std::string& uid, const std::string& name, const std::string& extra = "") {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n" + extra +
           "END:VCARD\r\n";
}

// Runs every test against each server kind. The servers are shared by the suite and stopped once
// after its last test. SetUp gives each test a fresh address book, so the cards of one test never
// show in another.
class CardDavServerTest : public ::testing::TestWithParam<DavServerKind> {
protected:
    static void TearDownTestSuite() { test::stop_shared_dav_servers(); }

    void SetUp() override { book_url_ = server().make_test_address_book("Test"); }

    DavServer& server() const { return test::shared_dav_server(GetParam()); }
    bool is_radicale() const { return GetParam() == DavServerKind::radicale; }
    // Builds a new client for the test's book each time it is called.
    CardDavClient client() const { return CardDavClient(server().account(book_url_)); }

    // Creates a card and checks that the server took it and named its ETag.
    std::string put_new(CardDavClient& client, const std::string& file, const std::string& body) {
        // EXPECT is used rather than ASSERT because ASSERT cannot be used in a function that
        // returns a value. On failure the returned ETag may be empty and the test goes on.
        const WriteResult written = client.create(client.href_for(file), body);
        EXPECT_TRUE(written.result.ok()) << written.result.message;
        EXPECT_FALSE(written.etag.empty());
        return written.etag;
    }

    std::string book_url_;
};

// The returned pointer points into cards, or is nullptr. It is valid only while that vector stays
// unchanged.
const RemoteCard* find_card(const std::vector<RemoteCard>& cards, const std::string& href) {
    const auto at = std::find_if(cards.begin(), cards.end(), [&](const RemoteCard& c) { return c.href == href; });
    return at == cards.end() ? nullptr : &*at;
}

// Matches the book URL exactly, trailing slash included.
bool has_book(const std::vector<AddressBookInfo>& books, const std::string& url) {
    return std::any_of(books.begin(), books.end(), [&](const AddressBookInfo& b) { return b.url == url; });
}

TEST_P(CardDavServerTest, DiscoveryFindsTheBooksFromAHostOrAUrl) {
    // From what a user may type: host:port (https tried first, then plain
    // http since the server is on this machine), the server's root, the
    // principal, the book itself, and a path that is nothing (through
    // /.well-known/carddav).
    const std::vector<std::string> typed = {server().host_port(), server().origin() + "/",
                                            server().origin() + server().principal_path(), book_url_,
                                            server().origin() + "/nothing/here/"};
    for (const std::string& start : typed) {
        SCOPED_TRACE(start);
        std::vector<AddressBookInfo> books;
        // Every starting point must lead, without error, to a set of books that includes the
        // test's book.
        const ServerResult result = discover_address_books(server().account(start), books);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_TRUE(has_book(books, book_url_));
        for (const AddressBookInfo& book : books) {
            // rfind at position 0 is a prefix test: every book found must lie under the home
            // collection path.
            EXPECT_EQ(book.url.rfind(server().origin() + server().home_path(), 0), 0u) << book.url;
            EXPECT_FALSE(book.name.empty());
        }
        // The DavServerKind::xandikos server also holds a default book of its own, which discovery
        // must list beside the test's book.
        if (!is_radicale()) {
            EXPECT_TRUE(has_book(books, server().origin() + "/user/contacts/addressbook/"));
        }
    }
    // The display name comes along.
    std::vector<AddressBookInfo> books;
    ASSERT_TRUE(discover_address_books(server().account(book_url_), books).ok());
    ASSERT_FALSE(books.empty());
    // Only the prefix is checked, because the display name continues after the name passed to
    // make_test_address_book.
    EXPECT_EQ(books.front().name.rfind("Test ", 0), 0u);
}

TEST_P(CardDavServerTest, WritesAreConditionalOnTheEtag) {
    CardDavClient dav = client();
    const std::string href = dav.href_for("f81d4fae-7dec-11d0-a765-00a0c91e6bf6.vcf");
    // put_new and href_for get the same file name, so href is the new card's address.
    const std::string first = put_new(dav, "f81d4fae-7dec-11d0-a765-00a0c91e6bf6.vcf", card("f81d4fae", "Anna Nováková"));

    // Over an existing card, a create is refused.
    const WriteResult again = dav.create(href, card("f81d4fae", "Someone Else"));
    // A create is conditional on no card being there, so the server answers 412 and the client
    // reports it in a sentence of its own.
    EXPECT_EQ(again.result.status, 412);
    EXPECT_NE(again.result.message.find("already holds a card"), std::string::npos) << again.result.message;

    // A replace carries the ETag it expects. A successful write returns a new ETag, and later
    // writes must use that one.
    const WriteResult replaced = dav.replace(href, first, card("f81d4fae", "Anna Svobodová"));
    ASSERT_TRUE(replaced.result.ok()) << replaced.result.message;
    EXPECT_FALSE(replaced.etag.empty());
    EXPECT_NE(replaced.etag, first);

    // With the old ETag, neither a replace nor a delete goes through.
    const WriteResult stale = dav.replace(href, first, card("f81d4fae", "Stale"));
    EXPECT_EQ(stale.result.status, 412);
    // The conflict message names the server's host.
    EXPECT_NE(stale.result.message.find("changed on 127.0.0.1"), std::string::npos) << stale.result.message;
    const ServerResult stale_remove = dav.remove(href, first);
    EXPECT_EQ(stale_remove.status, 412);
    // A 412 on remove counts as a failure, not as a card already gone.
    EXPECT_FALSE(stale_remove.ok());

    std::vector<RemoteCard> cards;
    // fetch returns the stored body byte for byte, together with the ETag of the last write.
    ASSERT_TRUE(dav.fetch({href}, cards).ok());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].body, card("f81d4fae", "Anna Svobodová"));
    EXPECT_EQ(cards[0].etag, replaced.etag);

    EXPECT_TRUE(dav.remove(href, replaced.etag).ok());
    // Fetching a removed card is not an error; the card is left out of the result.
    ASSERT_TRUE(dav.fetch({href}, cards).ok());
    EXPECT_TRUE(cards.empty());
}

// An empty token asks for a full listing, marked complete. Each later call with the returned token
// lists only what changed and is not complete. The steps cover creation, then a replace, a delete
// and a create together, then a quiet period.
TEST_P(CardDavServerTest, ChangesSinceATokenAfterCreateChangeAndDelete) {
    CardDavClient dav = client();
    CardChanges empty;
    ASSERT_TRUE(dav.changes_since("", empty).ok());
    EXPECT_TRUE(empty.complete);
    EXPECT_TRUE(empty.changed.empty());
    ASSERT_FALSE(empty.token.empty());

    const std::string a = dav.href_for("a.vcf"), b = dav.href_for("b.vcf"), c = dav.href_for("c.vcf");
    const std::string a1 = put_new(dav, "a.vcf", card("a", "Adam"));
    const std::string b1 = put_new(dav, "b.vcf", card("b", "Bára"));
    CardChanges created;
    ASSERT_TRUE(dav.changes_since(empty.token, created).ok());
    EXPECT_FALSE(created.complete);
    ASSERT_EQ(created.changed.size(), 2u);
    // Both lookups are checked before the pointers are dereferenced below.
    ASSERT_TRUE(find_card(created.changed, a) && find_card(created.changed, b));
    EXPECT_EQ(find_card(created.changed, a)->etag, a1);
    EXPECT_EQ(find_card(created.changed, b)->etag, b1);
    EXPECT_TRUE(created.removed.empty());
    EXPECT_NE(created.token, empty.token);

    const WriteResult a2 = dav.replace(a, a1, card("a", "Adam Nový"));
    ASSERT_TRUE(a2.result.ok());
    ASSERT_TRUE(dav.remove(b, b1).ok());
    const std::string c1 = put_new(dav, "c.vcf", card("c", "Cyril"));
    CardChanges changed;
    ASSERT_TRUE(dav.changes_since(created.token, changed).ok());
    EXPECT_FALSE(changed.complete);
    ASSERT_EQ(changed.changed.size(), 2u);
    ASSERT_TRUE(find_card(changed.changed, a) && find_card(changed.changed, c));
    EXPECT_EQ(find_card(changed.changed, a)->etag, a2.etag);
    EXPECT_EQ(find_card(changed.changed, c)->etag, c1);
    // A deleted card shows up only in removed, by its href, and not in changed.
    EXPECT_EQ(changed.removed, std::vector<std::string>{b});

    // Nothing since: nothing listed.
    CardChanges quiet;
    ASSERT_TRUE(dav.changes_since(changed.token, quiet).ok());
    EXPECT_TRUE(quiet.changed.empty());
    EXPECT_TRUE(quiet.removed.empty());
}

// A token the server never issued is not an error. The client falls back to a complete listing of
// every card with its ETag, and the listing's token then works for incremental sync.
TEST_P(CardDavServerTest, AnInvalidTokenGivesEveryCardWithItsEtag) {
    CardDavClient dav = client();
    const std::string a1 = put_new(dav, "a.vcf", card("a", "Adam"));
    const std::string b1 = put_new(dav, "b.vcf", card("b", "Bára"));
    // A token in each server's own form that it never gave out.
    const std::string bogus = is_radicale() ? "http://radicale.org/ns/sync/0000000000000000000000000000000000000000"
                                            : "0000000000000000000000000000000000000000";
    // Both a token in the server's own format and plain text must trigger the fallback.
    for (const std::string& token : {bogus, std::string("not a token at all")}) {
        SCOPED_TRACE(token);
        CardChanges changes;
        const ServerResult result = dav.changes_since(token, changes);
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_TRUE(changes.complete);
        ASSERT_EQ(changes.changed.size(), 2u);
        EXPECT_EQ(find_card(changes.changed, dav.href_for("a.vcf"))->etag, a1);
        EXPECT_EQ(find_card(changes.changed, dav.href_for("b.vcf"))->etag, b1);
        EXPECT_TRUE(changes.removed.empty());
        // The token of the listing works for the next sync.
        ASSERT_FALSE(changes.token.empty());
        CardChanges next;
        ASSERT_TRUE(dav.changes_since(changes.token, next).ok());
        EXPECT_FALSE(next.complete);
        EXPECT_TRUE(next.changed.empty());
    }
}

TEST_P(CardDavServerTest, MultigetFetchesInBatchesAndLeavesOutWhatIsGone) {
    CardDavClient dav = client();
    // More hrefs than one report takes; three of them are cards.
    std::vector<std::string> hrefs;
    // Fills 250 hrefs with names that were never created. It then overwrites the first, a middle
    // and the last position with real cards.
    for (int i = 0; i < 250; ++i) hrefs.push_back(dav.href_for("missing-" + std::to_string(i) + ".vcf"));
    const std::vector<int> present = {0, 120, 249};
    for (const int i : present) {
        const std::string file = "card-" + std::to_string(i) + ".vcf";
        put_new(dav, file, card("card-" + std::to_string(i), "Card " + std::to_string(i)));
        hrefs[static_cast<size_t>(i)] = dav.href_for(file);
    }
    std::vector<RemoteCard> cards;
    ASSERT_TRUE(dav.fetch(hrefs, cards).ok());
    // Missing hrefs are dropped without error, so exactly the three real cards come back.
    ASSERT_EQ(cards.size(), present.size());
    for (const int i : present) {
        const RemoteCard* found = find_card(cards, dav.href_for("card-" + std::to_string(i) + ".vcf"));
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->body, card("card-" + std::to_string(i), "Card " + std::to_string(i)));
        EXPECT_FALSE(found->etag.empty());
    }
}

TEST_P(CardDavServerTest, NamesInManyScriptsComeBackByteForByte) {
    CardDavClient dav = client();
    // Radicale stores a card as its vCard library writes it (VERSION and
    // UID first, then the properties by name), so the cards are written in
    // that order here: what counts is that every byte of the names stays.
    const std::string bodies[] = {
        card("cz-1", "Jiří Žluťoučký", "NOTE:Příliš žluťoučký kůň úpěl ďábelské ódy\r\n"),
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:pl-1\r\nADR;TYPE=HOME:;;ul. Świętokrzyska 5;Łódź;;90-001;Polska\r\n"
        "FN:Łucja Wróbel-Żak\r\nN:Wróbel-Żak;Łucja;;;\r\nEND:VCARD\r\n",
        card("jp-1", "山田 太郎", "NOTE:東京都千代田区 & <株式会社>\r\nORG:株式会社サンプル\r\n"),
    };
    std::vector<std::string> hrefs;
    for (const std::string& body : bodies) {
        // The file name is the four characters after UID:, which differ for each of the three
        // bodies.
        const std::string file = body.substr(body.find("UID:") + 4, 4) + ".vcf";
        put_new(dav, file, body);
        hrefs.push_back(dav.href_for(file));
    }
    std::vector<RemoteCard> cards;
    ASSERT_TRUE(dav.fetch(hrefs, cards).ok());
    ASSERT_EQ(cards.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const RemoteCard* found = find_card(cards, hrefs[i]);
        ASSERT_TRUE(found) << hrefs[i];
        // Every body must come back unchanged, so no byte of the multibyte text is re-encoded or
        // reordered.
        EXPECT_EQ(found->body, bodies[i]);
    }
}

TEST_P(CardDavServerTest, CancellingStopsTheRequest) {
    DavAccount account = server().account(book_url_);
    // The callback always reports cancellation, so both an incremental sync and discovery must end
    // with cancelled set and ok() false.
    account.cancelled = [] { return true; };
    CardDavClient dav(account);
    CardChanges changes;
    const ServerResult result = dav.changes_since("", changes);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.ok());
    std::vector<AddressBookInfo> books;
    EXPECT_TRUE(discover_address_books(account, books).cancelled);
}

// Each server kind runs as its own instance; the lambda gives the instances readable names in the
// test output.
INSTANTIATE_TEST_SUITE_P(Servers, CardDavServerTest,
                         ::testing::Values(DavServerKind::radicale, DavServerKind::xandikos),
                         [](const ::testing::TestParamInfo<DavServerKind>& info) {
                             return info.param == DavServerKind::radicale ? std::string("Radicale")
                                                                          : std::string("Xandikos");
                         });

// Only Radicale asks for a password.
class RadicalePasswordTest : public ::testing::Test {
protected:
    // Stops the shared servers after this suite as well.
    static void TearDownTestSuite() { test::stop_shared_dav_servers(); }
};

// With a wrong password, the sync, a write and discovery all fail with the same fixed 401
// sentence, and none of the password's text appears in it.
TEST_F(RadicalePasswordTest, AWrongPasswordGivesTheSentenceWithoutIt) {
    DavServer& radicale = test::shared_dav_server(DavServerKind::radicale);
    const std::string book = radicale.make_address_book("password-book", "Password");
    DavAccount account = radicale.account(book);
    account.password = "Wrong horse:8";
    CardDavClient dav(account);
    CardChanges changes;
    const ServerResult result = dav.changes_since("", changes);
    EXPECT_EQ(result.status, 401);
    EXPECT_EQ(result.message, "The user name or password was not accepted (401).");
    const WriteResult written = dav.create(dav.href_for("x.vcf"), card("x", "X"));
    EXPECT_EQ(written.result.message, "The user name or password was not accepted (401).");

    std::vector<AddressBookInfo> books;
    // Discovery is tried from the host and from the book URL. Each call with the good password
    // fills books first, so an empty books after the refused call shows that a failed discovery
    // clears its output.
    for (const std::string& start : {radicale.host_port(), book}) {
        const ServerResult found = discover_address_books(radicale.account(start), books);
        EXPECT_TRUE(found.ok()) << found.message;
        account.url = start;
        const ServerResult refused = discover_address_books(account, books);
        EXPECT_EQ(refused.message, "The user name or password was not accepted (401).");
        EXPECT_EQ(refused.message.find("horse"), std::string::npos);
        EXPECT_TRUE(books.empty());
    }
}

}  // namespace
}  // namespace qf
