/*
 * Checks that SyncStore keeps an account, a sync token, an interval, a high-water mark and paired
 * cards in an SQLite file, and gives them back unchanged after reopening. The fixture opens a
 * fresh store in its own temporary folder before each test, so every test starts from an empty
 * database. Other tests cover replacing cards, rollback and commit through the scoped Transaction,
 * the journal mode on disk, and backup copies. The damage tests build their own folders, spoil or
 * mark the file with raw bytes or raw SQLite calls, then expect open to fail with a readable
 * error.
 */
#include "sync/sync_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace qf::test {
namespace {

// Every text is built from the name, so different names give different hrefs, etags and uids; the
// card text holds a zero byte and bytes that are not UTF-8, so expect_same fails if the store cuts
// the text at that zero or changes any byte.
PairedCard sample_card(int32_t id, const std::string& name) {
    PairedCard card;
    card.id = id;
    card.href = "/dav/book/" + name + ".vcf";
    card.etag = "\"etag-" + name + "\"";
    card.uid = "uid-" + name;
    // A card as a server may send it: CRLF ends, a zero byte, bytes that are no UTF-8.
    card.card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + name + ";Zoë;;;\r\nNOTE:a";
    // The zero byte is added with push_back because a zero inside a string literal would end that
    // literal when it is joined with +.
    card.card.push_back('\0');
    card.card += "b\xFF\r\nEND:VCARD\r\n";
    // Each field carries a multibyte UTF-8 character, so any change of encoding on the way to the
    // database shows up.
    for (int f = 0; f < address_field_count; ++f) card.fields[f] = name + " field " + std::to_string(f) + " ✓";
    // One field is left empty to check that an empty text comes back as an empty text.
    card.fields[address_misc3] = "";
    return card;
}

// Fields are compared as one container, so a single changed or missing field fails the check.
void expect_same(const PairedCard& a, const PairedCard& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.href, b.href);
    EXPECT_EQ(a.etag, b.etag);
    EXPECT_EQ(a.uid, b.uid);
    EXPECT_EQ(a.card, b.card);
    EXPECT_EQ(a.fields, b.fields);
}

class SyncStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(path())) << store.error(); }
    std::string path() const { return folder.path(sync_database_name); }
    // SQLite names the rollback journal after the database path with "-journal" added.
    bool journal_exists() const { return std::filesystem::exists(path() + "-journal"); }

    TempFolder folder;
    SyncStore store;
};

TEST_F(SyncStoreTest, EverythingComesBackAfterReopening) {
    const SyncAccount account{"cloud.example.org", "https://cloud.example.org/dav/addressbooks/alice/contacts/",
                              "alice"};
    ASSERT_TRUE(store.save_account(account));
    ASSERT_TRUE(store.save_token("http://example.org/sync/42"));
    ASSERT_TRUE(store.save_interval_minutes(15));
    ASSERT_TRUE(store.raise_high_water(40));
    // The ids are out of order (3, 41, 7) so the check below can show the sorting: 3, 7, 41 are
    // cards[0], cards[2], cards[1].
    const std::vector<PairedCard> cards = {sample_card(3, "Lee"), sample_card(41, "Øberg"), sample_card(7, "Ng")};
    for (const PairedCard& card : cards) ASSERT_TRUE(store.put_card(card));
    // The store is closed before a second instance reads, so every value must come from the file.
    store.close();

    SyncStore again;
    ASSERT_TRUE(again.open(path())) << again.error();
    SyncAccount read_account;
    ASSERT_TRUE(again.load_account(read_account));
    EXPECT_EQ(read_account.server_url, account.server_url);
    EXPECT_EQ(read_account.book_url, account.book_url);
    EXPECT_EQ(read_account.user, account.user);
    std::string token;
    ASSERT_TRUE(again.load_token(token));
    EXPECT_EQ(token, "http://example.org/sync/42");
    int32_t minutes = -1, mark = -1;
    ASSERT_TRUE(again.load_interval_minutes(minutes));
    ASSERT_TRUE(again.load_high_water(mark));
    EXPECT_EQ(minutes, 15);
    EXPECT_EQ(mark, 40);
    std::vector<PairedCard> read;
    ASSERT_TRUE(again.load_cards(read));
    ASSERT_EQ(read.size(), 3u);  // by id
    expect_same(read[0], cards[0]);
    expect_same(read[1], cards[2]);
    expect_same(read[2], cards[1]);
}

TEST_F(SyncStoreTest, NewDatabaseHasDefaults) {
    SyncAccount account;
    ASSERT_TRUE(store.load_account(account));
    EXPECT_TRUE(account.empty());
    // The outputs start at values that are not the defaults, so the test shows that each load
    // writes its default instead of leaving the output untouched.
    std::string token = "x";
    int32_t minutes = -1, mark = -1;
    ASSERT_TRUE(store.load_token(token));
    ASSERT_TRUE(store.load_interval_minutes(minutes));
    ASSERT_TRUE(store.load_high_water(mark));
    EXPECT_EQ(token, "");
    EXPECT_EQ(minutes, 0);
    EXPECT_EQ(mark, 0);
    std::vector<PairedCard> cards;
    ASSERT_TRUE(store.load_cards(cards));
    EXPECT_TRUE(cards.empty());
}

TEST_F(SyncStoreTest, PutReplacesByIdAndByHref) {
    PairedCard card = sample_card(5, "Lee");
    ASSERT_TRUE(store.put_card(card));
    card.etag = "\"newer\"";
    // A second put with the same id replaces the row instead of adding one.
    ASSERT_TRUE(store.put_card(card));
    PairedCard moved = card;
    moved.id = 9;  // the same card under a new id (a contact that came back)
    ASSERT_TRUE(store.put_card(moved));
    std::vector<PairedCard> cards;
    ASSERT_TRUE(store.load_cards(cards));
    ASSERT_EQ(cards.size(), 1u);
    // Only the copy under id 9 remains, so putting a known href under a new id also removed the
    // row with id 5.
    expect_same(cards[0], moved);
    ASSERT_TRUE(store.remove_card(9));
    ASSERT_TRUE(store.load_cards(cards));
    EXPECT_TRUE(cards.empty());
}

TEST_F(SyncStoreTest, HighWaterMarkNeverGoesDown) {
    int32_t mark = 0;
    // Each pair is a raise and the mark expected after it: 3 after 5 keeps 5, raising to 5 again
    // keeps 5, and 12 lifts it.
    for (const auto& [raise, expected] : std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {3, 5}, {5, 5}, {12, 12}}) {
        ASSERT_TRUE(store.raise_high_water(raise));
        ASSERT_TRUE(store.load_high_water(mark));
        EXPECT_EQ(mark, expected);
    }
}

TEST_F(SyncStoreTest, AnotherBookStartsOverTheSameKeepsThePairs) {
    const SyncAccount account{"host", "https://host/book1/", "alice"};
    ASSERT_TRUE(store.save_account(account));
    ASSERT_TRUE(store.put_card(sample_card(1, "Lee")));
    ASSERT_TRUE(store.save_token("t1"));
    ASSERT_TRUE(store.raise_high_water(30));
    std::vector<PairedCard> cards;
    std::string token;

    // Saving the same account again keeps the cards and the token.
    ASSERT_TRUE(store.save_account(account));
    ASSERT_TRUE(store.load_cards(cards));
    ASSERT_TRUE(store.load_token(token));
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(token, "t1");

    // A different book URL clears the cards and the token.
    ASSERT_TRUE(store.save_account({"host", "https://host/book2/", "alice"}));
    ASSERT_TRUE(store.load_cards(cards));
    ASSERT_TRUE(store.load_token(token));
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(token, "");

    ASSERT_TRUE(store.put_card(sample_card(2, "Ng")));
    // Forgetting the account clears the account and the cards, but the high-water mark of 30
    // stays.
    ASSERT_TRUE(store.forget_account());
    SyncAccount none;
    ASSERT_TRUE(store.load_account(none));
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(store.load_cards(cards));
    EXPECT_TRUE(cards.empty());
    int32_t mark = 0;
    ASSERT_TRUE(store.load_high_water(mark));
    EXPECT_EQ(mark, 30);  // ids stay unique even across accounts
}

TEST_F(SyncStoreTest, TransactionLandsWholeOrNotAtAll) {
    {
        // Leaving this scope without commit rolls back everything done through the store since the
        // transaction began.
        SyncStore::Transaction transaction(store);
        ASSERT_TRUE(transaction.begun());
        ASSERT_TRUE(store.put_card(sample_card(1, "Lee")));
        ASSERT_TRUE(store.save_token("half"));
        // While the step is under way its journal is beside the database.
        EXPECT_TRUE(journal_exists());
    }  // ends without commit
    // After the rollback the journal file is gone, and neither the card nor the token is left.
    EXPECT_FALSE(journal_exists());
    std::vector<PairedCard> cards;
    std::string token;
    ASSERT_TRUE(store.load_cards(cards));
    ASSERT_TRUE(store.load_token(token));
    EXPECT_TRUE(cards.empty());
    EXPECT_EQ(token, "");

    {
        SyncStore::Transaction transaction(store);
        ASSERT_TRUE(store.put_card(sample_card(1, "Lee")));
        ASSERT_TRUE(store.save_token("whole"));
        ASSERT_TRUE(transaction.commit());
    }
    EXPECT_FALSE(journal_exists());
    // A second connection on the same path sees the committed rows, so the commit reached the
    // file.
    SyncStore other;
    ASSERT_TRUE(other.open(path()));
    ASSERT_TRUE(other.load_cards(cards));
    ASSERT_TRUE(other.load_token(token));
    EXPECT_EQ(cards.size(), 1u);
    EXPECT_EQ(token, "whole");
}

TEST_F(SyncStoreTest, JournalModeIsDelete) {
    // The store is closed so the raw SQLite connection is the only one on the file.
    store.close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "delete");
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // Only the database file is in the folder, so no journal or other side file is left behind.
    EXPECT_EQ(folder.names(), std::vector<std::string>{sync_database_name});
}

TEST_F(SyncStoreTest, TextsReachTheDatabaseOnlyAsBoundValues) {
    PairedCard card = sample_card(1, "x");
    // These texts look like SQL; the round trip shows they were stored as data and changed no
    // table.
    card.href = "/a'); DROP TABLE cards; --";
    card.uid = "\"; DELETE FROM settings; \"";
    ASSERT_TRUE(store.put_card(card));
    ASSERT_TRUE(store.save_token("'||'"));
    std::vector<PairedCard> cards;
    ASSERT_TRUE(store.load_cards(cards));
    ASSERT_EQ(cards.size(), 1u);
    expect_same(cards[0], card);
}

// The label goes to SCOPED_TRACE, so a failure names the damage that caused it.
struct Damage {
    const char* what;
    // Turns the good file's bytes into the damaged ones.
    std::function<std::string(std::string)> apply;
};

TEST(SyncStoreDamage, DamagedFileIsReportedAndLeftAsItIs) {
    const std::vector<Damage> damages = {
        {"not a database", [](std::string) { return std::string(4096, 'x'); }},
        {"pages overwritten",
         [](std::string bytes) {
             // Keeps the first 4096 bytes and overwrites everything after them with the byte 0xA5.
             if (bytes.size() > 4096) bytes.replace(4096, std::string::npos, bytes.size() - 4096, '\xA5');
             return bytes;
         }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, 100); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        TempFolder folder;
        const std::string path = folder.path(sync_database_name);
        {
            SyncStore store;
            ASSERT_TRUE(store.open(path));
            SyncStore::Transaction transaction(store);
            // Two hundred cards in one commit make the file longer than 4096 bytes, so the
            // overwrite has pages to spoil.
            for (int32_t id = 1; id <= 200; ++id) ASSERT_TRUE(store.put_card(sample_card(id, "n" + std::to_string(id))));
            ASSERT_TRUE(transaction.commit());
        }
        // The inner scope has already closed the store, so the bytes read here are the whole
        // committed file.
        const std::string damaged = damage.apply(folder.read(sync_database_name));
        folder.write(sync_database_name, damaged);
        SyncStore store;
        EXPECT_FALSE(store.open(path));
        EXPECT_FALSE(store.is_open());
        // The error must say the file is damaged and must name its path.
        EXPECT_NE(store.error().find("is damaged"), std::string::npos) << store.error();
        EXPECT_NE(store.error().find(path), std::string::npos);
        // Opening must not repair, rewrite or delete the damaged file; its bytes are still exactly
        // the damaged ones.
        EXPECT_EQ(folder.read(sync_database_name), damaged);
    }
}

TEST(SyncStoreDamage, NewerFileIsRefused) {
    TempFolder folder;
    const std::string path = folder.path(sync_database_name);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Only the user_version is set on an otherwise empty file, and the store must refuse to open
    // it.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    SyncStore store;
    EXPECT_FALSE(store.open(path));
    EXPECT_NE(store.error().find("newer version"), std::string::npos) << store.error();
}

TEST(SyncStoreDamage, UnopenedStoreAnswersWithASentence) {
    SyncStore store;
    std::vector<PairedCard> cards;
    // A store that was never opened fails the call and still leaves an error text to show.
    EXPECT_FALSE(store.load_cards(cards));
    EXPECT_FALSE(store.error().empty());
    TempFolder folder;
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(store.open(folder.path("missing-folder/carddav.db")));
    EXPECT_NE(store.error().find("could not be"), std::string::npos) << store.error();
}

TEST_F(SyncStoreTest, BackupIsAWholeCopy) {
    ASSERT_TRUE(store.save_account({"host", "https://host/book/", "bob"}));
    SyncStore::Transaction transaction(store);
    for (int32_t id = 1; id <= 50; ++id) ASSERT_TRUE(store.put_card(sample_card(id, "n" + std::to_string(id))));
    ASSERT_TRUE(transaction.commit());
    const std::string copy_path = folder.path("copy.db");
    ASSERT_TRUE(store.backup_to(copy_path)) << store.error();
    // The copy does not follow later changes.
    ASSERT_TRUE(store.remove_card(1));

    SyncStore copy;
    ASSERT_TRUE(copy.open(copy_path)) << copy.error();
    std::vector<PairedCard> cards;
    ASSERT_TRUE(copy.load_cards(cards));
    ASSERT_EQ(cards.size(), 50u);
    // The copy still holds card 1 and all 50 cards, so it shows the state at the moment of the
    // backup.
    expect_same(cards[0], sample_card(1, "n1"));
    SyncAccount account;
    ASSERT_TRUE(copy.load_account(account));
    EXPECT_EQ(account.user, "bob");
}

TEST_F(SyncStoreTest, FailedBackupLeavesNoFile) {
    const std::string copy_path = folder.path("no-such-folder/copy.db");
    EXPECT_FALSE(store.backup_to(copy_path));
    EXPECT_FALSE(store.error().empty());
    // A failed backup leaves no partial file at the target path.
    EXPECT_FALSE(std::filesystem::exists(copy_path));
}

}  // namespace
}  // namespace qf::test
