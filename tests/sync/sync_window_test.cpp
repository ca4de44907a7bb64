// The contacts' sync through the window, against a real Radicale: the
// Account button's dialog finds the user's address book (or offers a
// choice of several), the sync offered right after sends the book; a later
// run asks for the password again (and again after a refused one), and
// Cancel in the middle of a sync leaves a state the next sync completes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <set>

#include "addresses/address_book.h"
#include "app/app.h"
#include "app/command_line.h"
#include "platform/scripted_platform.h"
#include "sync/carddav_client.h"
#include "sync/contact_sync.h"
#include "app/test_env.h"
#include "sync/dav_servers.h"

namespace qf {
namespace {

// A data folder with no secret store (the password is kept for the run
// only), no update check, and the contacts of `cards` imported.
void prepare_data(test::TempEnv& env, const std::string& cards) {
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.root() + "/no-bus");
    std::ofstream(env.data() + "quillfield.conf") << "update_host =\n";
    if (cards.empty()) return;
    std::ofstream(env.root() + "/c.vcf", std::ios::binary) << cards;
    std::ostringstream out, err;
    ASSERT_EQ(run_command_line({"--import", env.root() + "/c.vcf"}, env.program(), out, err), 0) << err.str();
}

std::vector<std::string> book_lasts(const test::TempEnv& env) {
    AddressBook book;
    book.file = env.data() + "address10.dat";
    std::string error;
    EXPECT_TRUE(load_addresses(book, error)) << error;
    std::vector<std::string> lasts;
    AddressEntry entry;
    for (int32_t i = 0; i < book.count(); ++i)
        if (read_address(book, i, entry)) lasts.push_back(entry.fields[address_last]);
    return lasts;
}

// The N of every card in the server's book ("Last;First;;;").
std::vector<std::string> server_names(const test::DavServer& server, const std::string& book) {
    CardDavClient client(server.account(book));
    CardChanges changes;
    EXPECT_TRUE(client.changes_since("", changes).ok());
    std::vector<std::string> hrefs;
    for (const RemoteCard& card : changes.changed) hrefs.push_back(card.href);
    std::vector<RemoteCard> cards;
    EXPECT_TRUE(client.fetch(hrefs, cards).ok());
    std::vector<std::string> names;
    for (const RemoteCard& card : cards) {
        const size_t n = card.body.find("\nN:");
        if (n != std::string::npos) names.push_back(card.body.substr(n + 3, card.body.find_first_of("\r\n", n + 3) - n - 3));
    }
    return names;
}

size_t server_card_count(const test::DavServer& server, const std::string& book) {
    CardDavClient client(server.account(book));
    CardChanges changes;
    return client.changes_since("", changes).ok() ? changes.changed.size() : 0;
}

void set_up_account(const test::TempEnv& env, const test::DavServer& server, const std::string& book) {
    std::string error;
    ASSERT_TRUE(save_sync_account(env.data() + "carddav.db", {server.origin() + "/", server.user(), "", false, {}},
                                  {book, "Contacts"}, error))
        << error;
}

class SyncWindowFlows : public ::testing::Test {
protected:
    static void TearDownTestSuite() { test::stop_shared_dav_servers(); }
    test::DavServer& server() { return test::shared_dav_server(test::DavServerKind::radicale); }
    std::string new_book(const std::string& name) {
        static int made = 0;
        return server().make_address_book("flows-" + std::to_string(++made), name);
    }
};

TEST_F(SyncWindowFlows, SeveralBooksAreOfferedAndTheChosenOneIsKept) {
    new_book("Family");
    new_book("Work");
    std::vector<AddressBookInfo> books;
    ASSERT_TRUE(discover_address_books(server().account(server().origin() + "/"), books).ok());
    ASSERT_GE(books.size(), 2u);
    test::TempEnv env;
    prepare_data(env, "");
    ScriptedPlatform p;
    p.focus(true);
    p.wait(300);
    p.type("c");
    p.wait(300);
    p.type(server().origin() + "/");
    p.key(Key::tab);
    p.type(server().user());
    p.key(Key::tab);
    p.type(server().password());
    p.key(Key::tab);
    p.type("15");       // minutes between syncs
    p.key(Key::enter);
    p.wait(3000);
    p.key(Key::down);   // the second book of the list
    p.wait(100);
    p.key(Key::enter);  // OK
    p.wait(300);
    p.key(Key::tab);    // "Sync ... now?": No
    p.key(Key::enter);
    p.wait(300);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);
    std::string error;
    const SyncAccount account = load_sync_account(env.data() + "carddav.db", error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(account.book_url, books[1].url);
    EXPECT_EQ(load_sync_interval(env.data() + "carddav.db"), 15);
}

TEST_F(SyncWindowFlows, WithMinutesBetweenSyncsTheBookSyncsAtStartAndByTheClock) {
    const std::string book = new_book("Contacts");
    test::TempEnv env;
    prepare_data(env, "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nEND:VCARD\n");
    set_up_account(env, server(), book);
    std::string error;
    ASSERT_TRUE(save_sync_interval(env.data() + "carddav.db", 30, error)) << error;
    ScriptedPlatform p;
    p.focus(true);
    p.wait(300);
    // Nobody pressed Sync: the sync at start asks for the password.
    p.type(server().password());
    p.key(Key::enter);
    p.wait(3000);
    p.run([&] {
        EXPECT_EQ(server_names(server(), book), std::vector<std::string>{"Lee;Ann;;;"});
        CardDavClient phone(server().account(book));
        EXPECT_TRUE(phone.create(phone.href_for("phone-1.vcf"),
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nN:Novák;Jan;;;\r\nFN:Jan Novák\r\nEND:VCARD\r\n")
                        .result.ok());
    });
    p.wait(29 * 60000);
    p.run([&] { EXPECT_EQ(book_lasts(env).size(), 1u) << "not yet: the half hour is not over"; });
    p.wait(2 * 60000);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);
    std::vector<std::string> lasts = book_lasts(env);
    std::sort(lasts.begin(), lasts.end());
    EXPECT_EQ(lasts, (std::vector<std::string>{"Lee", "Novák"}));
}

TEST_F(SyncWindowFlows, ALaterRunAsksForThePasswordAgainAfterARefusedOne) {
    const std::string book = new_book("Contacts");
    test::TempEnv env;
    prepare_data(env, "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Ann;;;\nEND:VCARD\n");
    set_up_account(env, server(), book);
    ScriptedPlatform p;
    p.focus(true);
    p.wait(300);
    p.type("y");  // Sync: the password is asked for
    p.wait(300);
    p.type("not the password");
    p.key(Key::enter);
    p.wait(3000);
    p.key(Key::enter);  // the message saying the server refused it
    p.wait(300);
    p.type("y");  // asked again, since the refused one was forgotten
    p.wait(300);
    p.type(server().password());
    p.key(Key::enter);
    p.wait(3000);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);
    EXPECT_EQ(server_names(server(), book), std::vector<std::string>{"Lee;Ann;;;"}) << server().log();
}

TEST_F(SyncWindowFlows, CancelMidwayLeavesAStateTheNextSyncCompletes) {
    constexpr int contacts = 300;
    const std::string book = new_book("Contacts");
    test::TempEnv env;
    std::string cards;
    for (int i = 0; i < contacts; ++i)
        cards += "BEGIN:VCARD\nVERSION:3.0\nN:Person " + std::to_string(i) + ";Ann;;;\nEND:VCARD\n";
    prepare_data(env, cards);
    set_up_account(env, server(), book);
    ScriptedPlatform p;
    p.ms_per_clock_read = 1;  // the work panel's clock moves while the sync runs
    p.focus(true);
    p.wait(300);
    p.type("y");
    p.wait(300);
    p.type(server().password());
    p.key(Key::enter);
    // Escape once some cards are up: the sync is then surely under way (a
    // minute at most, after which the checks below say what went wrong).
    const auto started = std::chrono::steady_clock::now();
    p.wait_until([&] {
        return server_card_count(server(), book) >= 10 || std::chrono::steady_clock::now() - started > std::chrono::minutes(1);
    });
    p.key(Key::escape);
    p.wait(3000);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);
    const size_t sent_before_cancel = server_card_count(server(), book);
    EXPECT_GE(sent_before_cancel, 10u);
    EXPECT_LT(sent_before_cancel, static_cast<size_t>(contacts)) << "the sync ended before Cancel";

    AddressBook address_book;
    address_book.file = env.data() + "address10.dat";
    std::string error;
    ASSERT_TRUE(load_addresses(address_book, error)) << error;
    apply_id_floor(env.data() + "carddav.db", address_book);
    bool unauthorised = false;
    const SyncSummary summary =
        sync_address_book(env.data() + "carddav.db", address_book, {server().password(), {}, {}}, unauthorised);
    EXPECT_TRUE(summary.finished()) << summary.text();
    // Every contact once on each side: nothing doubled, nothing lost.
    std::vector<std::string> names = server_names(server(), book);
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(names.size(), static_cast<size_t>(contacts));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(contacts));
    EXPECT_EQ(book_lasts(env).size(), static_cast<size_t>(contacts));
}

TEST(SyncWindowTest, TheAccountIsSetUpAndTheBookSentFromTheAddressScreen) {
    std::unique_ptr<test::DavServer> server = test::start_radicale();
    const std::string book = server->make_address_book("contacts", "Contacts");
    test::TempEnv env;
    // No secret store here: the password is kept for the run only.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.root() + "/no-bus");
    {
        std::ofstream(env.data() + "quillfield.conf") << "update_host =\n";
        std::ofstream cards(env.root() + "/c.vcf", std::ios::binary);
        cards << "BEGIN:VCARD\nVERSION:3.0\nN:Dvořák;Antonín;;;\nTEL;TYPE=HOME:+420 221 234 567\nEND:VCARD\n";
    }
    std::ostringstream out, err;
    ASSERT_EQ(run_command_line({"--import", env.root() + "/c.vcf"}, env.program(), out, err), 0) << err.str();

    ScriptedPlatform p;
    p.focus(true);
    p.wait(300);
    p.type("c");  // Account
    p.wait(300);
    p.type(server->origin() + "/");
    p.key(Key::tab);
    p.type(server->user());
    p.key(Key::tab);
    p.type(server->password());
    p.key(Key::enter);
    p.wait(3000);          // the address book is looked for on a worker thread
    p.key(Key::enter);     // "Sync the address book with "Contacts" now?" Yes
    p.wait(3000);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);

    EXPECT_TRUE(std::filesystem::exists(env.data() + "carddav.db"));
    CardDavClient client(server->account(book));
    CardChanges changes;
    ASSERT_TRUE(client.changes_since("", changes).ok());
    ASSERT_EQ(changes.changed.size(), 1u) << server->log();
    std::vector<RemoteCard> cards;
    ASSERT_TRUE(client.fetch({changes.changed[0].href}, cards).ok());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_NE(cards[0].body.find("Dvořák"), std::string::npos) << cards[0].body;
    EXPECT_NE(cards[0].body.find("+420 221 234 567"), std::string::npos) << cards[0].body;
    // Nothing of the password reached the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(env.data())) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.find(server->password()), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace qf
