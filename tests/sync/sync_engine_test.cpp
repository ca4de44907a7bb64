/*
 * Tests the two-way contact sync by running sync_contacts between an in-memory FakeBook and a
 * FakeCardServer, with a SyncStore database per Device. The store keeps the pairs of record ids
 * and cards, the server's sync token and the highest id used. The fixture makes devices on demand
 * in a temp folder, puts cards as another client would, and checks the summary's text, the
 * server's request counts and that book and server end alike. Each test changes the book or the
 * server between syncs, and a Device's store carries over from one of its syncs to the next, so
 * the order of steps inside a test is part of what it checks.
 */
#include "sync/sync_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_card_server.h"
#include "phone_cards.h"
#include "platform/unicode_text.h"
#include "sync/vcard_card.h"
#include "test_support.h"

namespace qf::test {
namespace {

// The address book's side in memory, with failures a test can ask for.
class FakeBook : public ContactBook {
public:
    // Kept in a std::map so iteration runs by ascending id. contacts, id_of and Device::add
    // (through rbegin as the top id) all rely on that order.
    std::map<int32_t, AddressFields> records;
    bool unreadable = false;
    // Counts down on each add that passes and refuses once it reaches 0. For example, 2 lets two
    // adds through and refuses the third and every add after it. At -1 the count is never
    // decremented, so it never reaches 0.
    int adds_before_failure = -1;  // -1: adds never fail
    // Counts every call to save, including one whose after_save throws, since the count comes
    // first.
    int saves = 0;
    // Runs after each save (a test throws from it, as if the program died
    // right after the book reached the disk).
    std::function<void()> after_save;

    // Fails before touching out when unreadable is set, with the exact text
    // UnreadableBookStopsBeforeAnything compares against. Otherwise it refills out with every
    // record in ascending id order.
    bool contacts(std::vector<LocalContact>& out, std::string& error) override {
        if (unreadable) {
            error = "The address book could not be read.";
            return false;
        }
        out.clear();
        for (const auto& [id, fields] : records) out.push_back({id, fields});
        return true;
    }
    // The failure budget is checked before anything else, so a refused add leaves records as they
    // were. An add at a taken id has already used up one unit of the budget before it is refused.
    bool add(int32_t id, const AddressFields& fields, std::string& error) override {
        if (adds_before_failure == 0) {
            error = "The address book is full.";
            return false;
        }
        if (adds_before_failure > 0) --adds_before_failure;
        // An id already in use is refused rather than overwritten, so a sync that reuses an id
        // gets an error instead of quietly replacing a contact.
        if (records.contains(id)) {
            error = "id " + std::to_string(id) + " is taken";
            return false;
        }
        records[id] = fields;
        return true;
    }
    // Both replace and remove refuse an id the book does not hold, and the error names that id.
    bool replace(int32_t id, const AddressFields& fields, std::string& error) override {
        if (!records.contains(id)) {
            error = "no record " + std::to_string(id);
            return false;
        }
        records[id] = fields;
        return true;
    }
    bool remove(int32_t id, std::string& error) override {
        if (records.erase(id) == 0) {
            error = "no record " + std::to_string(id);
            return false;
        }
        return true;
    }
    // Always reports success. after_save runs after the count, so a throw from it escapes through
    // the sync with records already changed, as if the program died just after the book reached
    // the disk.
    bool save(std::string&) override {
        ++saves;
        if (after_save) after_save();
        return true;
    }

    // Drops the ids and sorts, so two books, or a book and the server, compare equal whatever ids
    // and order each side uses.
    std::vector<AddressFields> fields() const {
        std::vector<AddressFields> all;
        for (const auto& [id, record] : records) all.push_back(record);
        std::sort(all.begin(), all.end());
        return all;
    }
    // Gives the lowest id whose last name matches exactly. The tests read 0 as "no such contact".
    int32_t id_of(const std::string& last) const {
        for (const auto& [id, record] : records)
            if (record[address_last] == last) return id;
        return 0;
    }
};

// One machine: its book and its sync database.
class Device {
public:
    // The store opens at construction, and a failure throws with the store's own error, so a bad
    // path stops the test at once.
    explicit Device(std::string path) : path_(std::move(path)) { open(); }

    // Also called after store.close() to reopen the same file, as a restarted program would.
    void open() {
        if (!store.open(path_)) throw std::runtime_error(store.error());
    }
    SyncSummary sync(CardServer& server, const SyncOptions& options = {}) {
        return sync_contacts(server, store, book, options);
    }
    // A contact added in the window: its id above every id the sync knows.
    int32_t add(const AddressFields& fields) {
        // The result of load_high_water is not checked, so mark stays 0 when the store holds
        // nothing. Example: a mark of 3 and a top book id of 2 give id 4, which is above every id
        // the sync knows.
        int32_t mark = 0;
        store.load_high_water(mark);
        const int32_t top = book.records.empty() ? 0 : book.records.rbegin()->first;
        const int32_t id = std::max(mark, top) + 1;
        book.records[id] = fields;
        return id;
    }
    // Gives "" when the store has no token, because the load's result is ignored and token starts
    // empty.
    std::string token() {
        std::string token;
        store.load_token(token);
        return token;
    }
    // The pairs the store holds; expect_converged counts them against the server's cards.
    std::vector<PairedCard> pairs() {
        std::vector<PairedCard> cards;
        store.load_cards(cards);
        return cards;
    }
    const std::string& path() const { return path_; }

    FakeBook book;
    SyncStore store;

private:
    std::string path_;
};

// Every card in these tests lives at this href, so a test can find a card's place from its UID
// alone.
std::string href_of(const std::string& uid) { return "/dav/alice/contacts/" + uid + ".vcf"; }

class SyncEngineTest : public ::testing::Test {
protected:
    // Devices are made on demand up to `which`, each with its own file, so device(1) on a fresh
    // fixture makes device0.db and then device1.db. Holding them in unique_ptr keeps every Device&
    // returned valid while the vector grows.
    Device& device(int which = 0) {
        while (devices_.size() <= static_cast<size_t>(which))
            devices_.push_back(std::make_unique<Device>(folder.path("device" + std::to_string(devices_.size()) + ".db")));
        return *devices_[which];
    }
    // Puts a card on the server as another client would, and returns its href.
    std::string put_card(const std::string& uid, const std::string& first, const std::string& last,
                         const std::vector<std::string>& more = {}) {
        // Writing again with the same UID replaces the card at that href, which is how the tests
        // stage an edit by another client.
        server.put(href_of(uid), server_card(uid, first, last, more));
        return href_of(uid);
    }
    // Syncs and expects the whole sync to go through.
    SyncSummary sync_ok(int which = 0) {
        // On failure the message shows the first problem, or the summary text when the sync was
        // cancelled without one.
        SyncSummary summary = device(which).sync(server);
        EXPECT_TRUE(summary.finished()) << (summary.problems.empty() ? summary.text() : summary.problems[0]);
        return summary;
    }
    // One pair per card is expected, so a card the store never paired, or a stale pair, shows up
    // here.
    void expect_converged(int which = 0) {
        EXPECT_EQ(device(which).book.fields(), server.fields());
        EXPECT_EQ(device(which).pairs().size(), server.cards().size());
    }

    // Declared before devices_, which is destroyed first, so every device's store is gone before
    // the folder holding its file is.
    TempFolder folder;
    FakeCardServer server;

private:
    std::vector<std::unique_ptr<Device>> devices_;
};

// ---- both ways ------------------------------------------------------------------------

TEST_F(SyncEngineTest, FirstSyncCarriesContactsBothWays) {
    put_card("s1", "Ann", "Server");
    put_card("s2", "Bob", "Server");
    device().add(person("Cy", "Local"));
    device().add(person("Di", "Local"));
    const SyncSummary summary = sync_ok();
    // Both local contacts go up as creates and both cards come down. No card is sent back to the
    // server it came from.
    EXPECT_EQ(summary.text(), "2 received, 2 sent, 0 deleted");
    EXPECT_EQ(device().book.records.size(), 4u);
    EXPECT_EQ(server.cards().size(), 4u);
    expect_converged();
    EXPECT_EQ(server.requests("create"), 2);
    // Uploads are named by their UID, which the store keeps.
    for (const PairedCard& pair : device().pairs()) {
        // The store keeps, for each pair, the card's UID and the exact ETag the server holds.
        EXPECT_EQ(vcard_uid(server.card(pair.href)->body), pair.uid);
        EXPECT_EQ(server.card(pair.href)->etag, pair.etag);
    }
}

TEST_F(SyncEngineTest, SecondSyncIsIdle) {
    put_card("s1", "Ann", "Server");
    device().add(person("Cy", "Local"));
    sync_ok();
    server.reset_counts();
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "0 received, 0 sent, 0 deleted");
    // The ETag kept from the upload matches the listing, so nothing has to be fetched again.
    EXPECT_TRUE(server.fetched().empty());  // our own upload is known by its ETag
    EXPECT_EQ(server.requests("create") + server.requests("replace") + server.requests("remove"), 0);
}

TEST_F(SyncEngineTest, ServerEditReachesTheRecord) {
    put_card("s1", "Ann", "Lee");
    sync_ok();
    // A second put at s1 is an edit by another client. TEL;TYPE=CELL is read into the cell phone
    // field.
    put_card("s1", "Anne", "Lee", {"TEL;TYPE=CELL:555-0102"});
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.received, 1);
    ASSERT_EQ(device().book.records.size(), 1u);
    const AddressFields& record = device().book.records.begin()->second;
    EXPECT_EQ(record[address_first], "Anne");
    EXPECT_EQ(record[address_cell_phone], "555-0102");
}

TEST_F(SyncEngineTest, LocalEditKeepsEveryPropertyTheRecordDoesNotMap) {
    // The photo runs over two lines (the second starts with a space, as a fold), and there are two
    // home numbers and an X- property. The card must keep all of these through a local edit.
    const std::vector<std::string> more = {
        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0a",
        " HBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIy",
        "BDAY:1980-04-01",
        "TEL;TYPE=HOME:555-0100",
        "TEL;TYPE=HOME:555-0199",
        "TEL;TYPE=WORK:555-0101",
        "TEL;TYPE=CELL:555-0102",
        "X-SPOUSE:Pat",
    };
    const std::string href = put_card("s1", "Ann", "Lee", more);
    const std::string before = server.card(href)->body;
    sync_ok();
    const int32_t id = device().book.id_of("Lee");
    device().book.records[id][address_work_phone] = "555-7777";
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "0 received, 1 sent, 0 deleted");
    std::string expected = before;
    // 22 is the length of "TEL;TYPE=WORK:555-0101" (14 + 8). The card that goes up must equal the
    // one that came down with only that value changed, so order, folds and unmapped lines all
    // survive the merge.
    expected.replace(expected.find("TEL;TYPE=WORK:555-0101"), 22, "TEL;TYPE=WORK:555-7777");
    EXPECT_EQ(server.card(href)->body, expected);
    EXPECT_EQ(server.requests("replace"), 1);
}

TEST_F(SyncEngineTest, DeletionsTravelBothWays) {
    const std::string gone_there = put_card("s1", "Ann", "Gone There");
    const std::string gone_here = put_card("s2", "Bob", "Gone Here");
    put_card("s3", "Cy", "Stays");
    sync_ok();
    // Erasing straight from the map is a deletion by the user; the sync sees it only by comparing
    // against the store.
    server.erase(gone_there);
    device().book.records.erase(device().book.id_of("Gone Here"));
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "0 received, 0 sent, 2 deleted");
    EXPECT_EQ(device().book.id_of("Gone There"), 0);
    EXPECT_EQ(server.card(gone_here), nullptr);
    expect_converged();
}

// ---- conflicts ----------------------------------------------------------------------------

TEST_F(SyncEngineTest, ChangedOnBothSidesKeepsBoth) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    const int32_t id = device().book.id_of("Lee");
    // The record and the card both change after the same sync, so each side differs from what the
    // store last paired.
    device().book.records[id][address_email] = "ours@example.org";
    put_card("s1", "Ann", "Lee", {"EMAIL:theirs@example.org"});
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "1 received, 1 sent, 0 deleted, 1 conflict kept");
    // The record holds the server's version, the card is untouched ...
    EXPECT_EQ(device().book.records[id][address_email], "theirs@example.org");
    EXPECT_EQ(server.requests("replace"), 0);
    // ... and ours is a new contact on both sides.
    const int32_t copy = device().book.id_of("Lee (conflict)");
    ASSERT_NE(copy, 0);
    // The copy is a new contact, so it gets an id above the original's.
    EXPECT_GT(copy, id);
    EXPECT_EQ(device().book.records[copy][address_email], "ours@example.org");
    EXPECT_EQ(server.cards().size(), 2u);
    expect_converged();
}

TEST_F(SyncEngineTest, TheSameChangeOnBothSidesIsNoConflict) {
    put_card("s1", "Ann", "Lee");
    sync_ok();
    // Both sides reach the same fields, and the sync counts this as nothing to carry and no
    // conflict.
    device().book.records[device().book.id_of("Lee")][address_first] = "Anne";
    put_card("s1", "Anne", "Lee");
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "0 received, 0 sent, 0 deleted");
    EXPECT_EQ(device().book.records.size(), 1u);
    expect_converged();
}

TEST_F(SyncEngineTest, DeletedHereChangedThereComesBack) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    const int32_t old_id = device().book.id_of("Lee");
    device().book.records.erase(old_id);
    // The server's change wins over the local deletion: the card comes back as a new record and
    // counts as received and as a conflict.
    put_card("s1", "Ann", "Lee", {"TEL;TYPE=HOME:555-0100"});
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "1 received, 0 sent, 0 deleted, 1 conflict kept");
    const int32_t id = device().book.id_of("Lee");
    ASSERT_NE(id, 0);
    EXPECT_NE(id, old_id);  // an id that left the book never comes back
    EXPECT_EQ(device().book.records[id][address_home_phone], "555-0100");
    ASSERT_NE(server.card(href), nullptr);
    expect_converged();
}

TEST_F(SyncEngineTest, DeletedThereChangedHereGoesUpAgain) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    const int32_t id = device().book.id_of("Lee");
    // The local change wins over the server's deletion: the record keeps its id and goes up under
    // a new href.
    device().book.records[id][address_city] = "Oslo";
    server.erase(href);
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "0 received, 1 sent, 0 deleted, 1 conflict kept");
    EXPECT_EQ(device().book.records[id][address_city], "Oslo");
    ASSERT_EQ(server.cards().size(), 1u);
    EXPECT_NE(server.cards().begin()->first, href);  // a new card with a new UID
    expect_converged();
}

// ---- refused writes ----------------------------------------------------------------------

struct Refusal {
    // kind is a request name as FakeCardServer counts them ("create", "replace", "remove"); status
    // is the HTTP status to answer with.
    const char* kind;
    int status;
};

// A device that synced two cards ("Ann Edited", "Bob Deleted") and then has
// one write of each kind waiting: "Cy New" to create, Ann's e-mail to
// replace, Bob to delete; meanwhile another client adds "Di Added", so the
// server's token moves on. Gives the token of the first sync.
std::string one_write_of_each_kind(Device& here, FakeCardServer& remote) {
    remote.put(href_of("s1"), server_card("s1", "Ann", "Edited"));
    remote.put(href_of("s2"), server_card("s2", "Bob", "Deleted"));
    // The first sync must finish, or the token read next would not be the one a whole sync keeps.
    EXPECT_TRUE(here.sync(remote).finished());
    const std::string token = here.token();
    here.add(person("Cy", "New"));
    here.book.records[here.book.id_of("Edited")][address_email] = "ann@example.org";
    here.book.records.erase(here.book.id_of("Deleted"));
    remote.put(href_of("s3"), server_card("s3", "Di", "Added"));
    return token;
}

TEST_F(SyncEngineTest, RefusedWriteLeavesBothSidesAndIsReported) {
    // Each case builds its own folder, server and device, so a refusal in one case leaves nothing
    // for the next.
    for (const Refusal refusal : {Refusal{"create", 403}, Refusal{"create", 507}, Refusal{"replace", 403},
                                  Refusal{"replace", 507}, Refusal{"replace", 412}, Refusal{"remove", 403},
                                  Refusal{"remove", 412}, Refusal{"create", 500}}) {
        SCOPED_TRACE(std::string(refusal.kind) + " " + std::to_string(refusal.status));
        TempFolder own;
        FakeCardServer remote;
        Device here(own.path("carddav.db"));
        const std::string token = one_write_of_each_kind(here, remote);
        // The other writes go through; the refused one changes nothing.
        remote.refuse(refusal.kind, refusal.status);
        const auto server_before = remote.cards();
        const auto book_before = here.book.records;
        // Of the three writes waiting, the two not refused count as sent or deleted, and Di comes
        // down as the one received.
        const SyncSummary summary = here.sync(remote);
        ASSERT_EQ(summary.problems.size(), 1u);
        EXPECT_FALSE(summary.finished());
        EXPECT_EQ(summary.sent + summary.deleted, 2);
        EXPECT_EQ(summary.received, 1);
        auto book_after = here.book.records;
        // Leaving out Di, who came down, the book must equal what it was before: a refused write
        // changes no record.
        book_after.erase(here.book.id_of("Added"));
        EXPECT_EQ(book_after, book_before);
        // The token is not kept; as writes of ours went through, none is, and
        // the next sync lists the whole book.
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(here.token(), "");
        const std::string& problem = summary.problems[0];
        // The text each status is expected to bring into the problem: the bare number for 403, and
        // words for the others.
        const std::map<int, std::string> reasons = {
            {403, "403"}, {507, "no room"}, {412, "changed on the server"}, {500, "answered 500"}};
        EXPECT_NE(problem.find(reasons.at(refusal.status)), std::string::npos) << problem;
        // The problem names the contact, first and last name, whose write was refused.
        const std::string name = std::string(refusal.kind) == "create" ? "Cy New" : std::string(refusal.kind) == "replace" ? "Ann Edited" : "Bob Deleted";
        EXPECT_NE(problem.find(name), std::string::npos) << problem;
        // The refused contact's card is as it was.
        const std::string refused_href = std::string(refusal.kind) == "replace" ? href_of("s1") : href_of("s2");
        // A refused replace or remove leaves that card untouched. For a refused create only s1 and
        // s3 remain, because s2's removal went through and Cy never arrived.
        if (std::string(refusal.kind) != "create")
            EXPECT_EQ(remote.cards().at(refused_href), server_before.at(refused_href));
        else
            EXPECT_EQ(remote.cards().size(), 2u);  // s2 deleted, Cy not created

        const SyncSummary again = here.sync(remote);
        EXPECT_TRUE(again.finished()) << (again.problems.empty() ? "" : again.problems[0]);
        EXPECT_EQ(here.book.fields(), remote.fields());
        // The retry carries the refused write: Ann, Cy and Di remain, and Bob is gone.
        EXPECT_EQ(remote.cards().size(), 3u);
    }
}

TEST_F(SyncEngineTest, CardChangedDuringTheSyncIsNotOverwritten) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    const int32_t id = device().book.id_of("Lee");
    device().book.records[id][address_email] = "ours@example.org";
    // Another client writes between our listing and our replace.
    bool written = false;
    // The hook runs before each request. `written` makes it fire once, just ahead of the first
    // replace of this card, so our replace reaches a card that changed since the listing.
    server.before = [&](const std::string& kind, const std::string& target) {
        if (kind != "replace" || target != href || written) return;
        written = true;
        put_card("s1", "Ann", "Lee", {"EMAIL:theirs@example.org"});
    };
    const SyncSummary first = device().sync(server);
    ASSERT_EQ(first.problems.size(), 1u);
    EXPECT_NE(first.problems[0].find("changed on the server"), std::string::npos);
    // The problem leaves both sides as they were. The next sync then sees the card changed and the
    // record changed, and handles it as an ordinary conflict.
    EXPECT_EQ(vcard_fields(server.card(href)->body)[address_email], "theirs@example.org");
    EXPECT_EQ(device().book.records[id][address_email], "ours@example.org");

    const SyncSummary second = sync_ok();
    EXPECT_EQ(second.conflicts, 1);
    EXPECT_EQ(device().book.records[id][address_email], "theirs@example.org");
    EXPECT_EQ(device().book.records[device().book.id_of("Lee (conflict)")][address_email], "ours@example.org");
    expect_converged();
}

// ---- listings ------------------------------------------------------------------------------

TEST_F(SyncEngineTest, FullListingFetchesOnlyWhatChanged) {
    // With no tokens the server must be listed in full every time, and the store keeps "" as the
    // token. ETags still let the second sync fetch only s2.
    server.sync_tokens = false;
    for (int i = 0; i < 6; ++i) put_card("s" + std::to_string(i), "N" + std::to_string(i), "Card");
    sync_ok();
    EXPECT_EQ(device().token(), "");
    put_card("s2", "Changed", "Card");
    server.erase(href_of("s4"));
    server.reset_counts();
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "1 received, 0 sent, 1 deleted");
    EXPECT_EQ(server.fetched(), std::vector<std::string>{href_of("s2")});
    EXPECT_EQ(device().book.records.size(), 5u);
    expect_converged();
}

TEST_F(SyncEngineTest, TokenTheServerForgotFallsBackToAFullListing) {
    for (int i = 0; i < 4; ++i) put_card("s" + std::to_string(i), "N" + std::to_string(i), "Card");
    sync_ok();
    server.erase(href_of("s1"));
    put_card("s3", "Changed", "Card");
    // The stored token no longer works, so the sync has to fall back to a full listing. It still
    // fetches only the card whose ETag moved.
    server.forget_tokens();
    server.reset_counts();
    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.text(), "1 received, 0 sent, 1 deleted");
    EXPECT_EQ(server.fetched(), std::vector<std::string>{href_of("s3")});
    expect_converged();
}

// A server that lists what differs between the book at a token and now
// (as Xandikos does) leaves out a card of ours created after the token and
// deleted by another client before the next sync, and a card of ours that
// another client put back as it was at the token: both still reach the
// book, and a card changed here meanwhile goes up again instead of being
// refused on every sync.
TEST_F(SyncEngineTest, OurWritesUndoneElsewhereAreSeen) {
    server.compares_states = true;
    const std::string lee = put_card("s1", "Ann", "Lee");
    sync_ok();
    device().add(person("Bob", "Ng"));
    device().add(person("Cy", "Ode"));
    const std::string before = server.card(lee)->body;
    device().book.records[device().book.id_of("Lee")][address_email] = "ann@example.org";
    // Bob and Cy go up as creates and Lee's e-mail as a replace: three sent.
    EXPECT_EQ(sync_ok().text(), "0 received, 3 sent, 0 deleted");

    std::vector<std::string> ours;
    for (const auto& [href, card] : server.cards())
        if (href != lee) ours.push_back(href);
    // Another client erases both our uploads and puts Lee back exactly as it was before our
    // replace.
    for (const std::string& href : ours) server.erase(href);
    server.put(lee, before);
    device().book.records[device().book.id_of("Ode")][address_city] = "Oslo";
    // Lee comes back without the e-mail (1 received). Ng, unchanged here, is deleted (1 deleted).
    // Ode, changed here, goes up again (1 sent) and counts as the one conflict.
    EXPECT_EQ(sync_ok().text(), "1 received, 1 sent, 1 deleted, 1 conflict kept");
    EXPECT_EQ(device().book.id_of("Ng"), 0);
    EXPECT_EQ(device().book.records[device().book.id_of("Lee")][address_email], "");
    expect_converged();
    // A third sync finds nothing left over and keeps a token, so none of these cases repeats.
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
    EXPECT_FALSE(device().token().empty());
}

TEST_F(SyncEngineTest, TokenIsKeptAfterAWholeSyncOnly) {
    put_card("s1", "Ann", "Lee");
    sync_ok();
    const std::string first = device().token();
    EXPECT_FALSE(first.empty());
    put_card("s2", "Bob", "Ng");
    // Fetches are answered 503, so Bob cannot arrive and the sync is not whole. The token from the
    // first sync must stay, so Bob is listed again next time.
    server.refuse("fetch", 503);
    EXPECT_FALSE(device().sync(server).finished());
    EXPECT_EQ(device().token(), first);
    sync_ok();
    EXPECT_NE(device().token(), first);
    expect_converged();
}

// ---- fields ----------------------------------------------------------------------------------

TEST_F(SyncEngineTest, ValueCutToTheFieldIsNotSentBackCut) {
    // 120 characters, while the record holds only the first 81, as the id_of below shows.
    const std::string long_family(120, 'L');
    const std::string href = put_card("s1", "Ann", long_family);
    sync_ok();
    const int32_t id = device().book.id_of(long_family.substr(0, 81));
    ASSERT_NE(id, 0);
    device().book.records[id][address_email] = "ann@example.org";
    sync_ok();
    const std::string body = server.card(href)->body;
    // The card keeps the full 120-character name after a local edit of another field: the value
    // cut to fit the field is not written back cut.
    EXPECT_NE(body.find(long_family), std::string::npos);
    EXPECT_EQ(vcard_fields(body)[address_email], "ann@example.org");
}

TEST_F(SyncEngineTest, WriteWithoutAnEtagLearnsItFromTheServer) {
    // Writes come back without an ETag, so the sync has to get the card's ETag in another way. The
    // next sync then fetches nothing, and a later edit still matches the ETag.
    server.etags_on_write = false;
    device().add(person("Cy", "Local"));
    sync_ok();
    const std::vector<PairedCard> pairs = device().pairs();
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].etag, server.card(pairs[0].href)->etag);
    server.reset_counts();
    sync_ok();
    EXPECT_TRUE(server.fetched().empty());
    device().book.records.begin()->second[address_city] = "Oslo";
    sync_ok();
    EXPECT_EQ(device().pairs()[0].etag, server.card(pairs[0].href)->etag);
}

TEST_F(SyncEngineTest, NewIdsStayAboveEveryIdUsed) {
    device().add(person("A", "One"));
    device().add(person("B", "Two"));
    // On an empty store and book the ids come out 1, 2 and 3.
    const int32_t three = device().add(person("C", "Three"));
    sync_ok();
    device().book.records.erase(three);
    sync_ok();
    put_card("s9", "New", "Comer");
    sync_ok();
    // Id 3 has left the book, yet the next new record takes 4: ids only ever rise, and the store's
    // high-water mark keeps track of the highest.
    EXPECT_EQ(device().book.id_of("Comer"), three + 1);
    int32_t mark = 0;
    ASSERT_TRUE(device().store.load_high_water(mark));
    EXPECT_EQ(mark, three + 1);
}

// ---- failures on our side ---------------------------------------------------------------------

TEST_F(SyncEngineTest, UnreadableBookStopsBeforeAnything) {
    put_card("s1", "Ann", "Lee");
    sync_ok();
    device().book.unreadable = true;
    server.reset_counts();
    const SyncSummary summary = device().sync(server);
    ASSERT_EQ(summary.problems.size(), 1u);
    EXPECT_EQ(summary.problems[0], "The address book could not be read.");
    // Nothing is listed or removed on the server, so a book that cannot be read is never taken as
    // a book with every contact deleted.
    EXPECT_EQ(server.requests("remove") + server.requests("changes"), 0);
    EXPECT_EQ(server.cards().size(), 1u);
}

TEST_F(SyncEngineTest, BookThatRefusesAnAddLosesNothing) {
    for (int i = 0; i < 5; ++i) put_card("s" + std::to_string(i), "N" + std::to_string(i), "Card");
    // Two of the five cards are added, then the book refuses. Only those two are paired, so the
    // other three arrive on the next sync and none is doubled.
    device().book.adds_before_failure = 2;
    const SyncSummary summary = device().sync(server);
    EXPECT_EQ(summary.problems, std::vector<std::string>{"The address book is full."});
    EXPECT_EQ(device().book.records.size(), 2u);
    EXPECT_EQ(device().pairs().size(), 2u);
    device().book.adds_before_failure = -1;
    sync_ok();
    expect_converged();
    EXPECT_EQ(device().book.records.size(), 5u);
}

TEST_F(SyncEngineTest, SomethingThatIsNotACardIsLeftOut) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    // The body at the card's href is no longer a vCard. It is reported, and the record keeps its
    // fields instead of being emptied.
    server.put(href, "<html>Service unavailable</html>");
    const SyncSummary summary = device().sync(server);
    ASSERT_EQ(summary.problems.size(), 1u);
    EXPECT_NE(summary.problems[0].find("not a vCard"), std::string::npos);
    EXPECT_EQ(device().book.records.begin()->second[address_last], "Lee");
}

TEST_F(SyncEngineTest, CardTooLargeToTakeIsReportedAndTheRestGoesOn) {
    const std::string href = put_card("s1", "Ann", "Lee");
    sync_ok();
    const std::string token = device().token();
    // A 5000-byte NOTE puts the card over the 4096 bytes the client will take.
    server.max_card_bytes = 4096;
    server.put(href, server_card("s1", "Ann", "Lee-Huge", {"NOTE:" + std::string(5000, 'x')}));
    put_card("s2", "Bob", "Ray");
    const SyncSummary summary = device().sync(server);
    ASSERT_EQ(summary.problems.size(), 1u);
    EXPECT_NE(summary.problems[0].find("too large"), std::string::npos);
    EXPECT_NE(device().book.id_of("Lee"), 0) << "the record keeps what it had";
    EXPECT_NE(device().book.id_of("Ray"), 0) << "the other card still arrived";
    EXPECT_EQ(device().token(), token) << "the huge card is asked for again next time";
    // Once the card is small again it arrives, and nothing is doubled.
    server.put(href, server_card("s1", "Ann", "Lee-Small"));
    EXPECT_TRUE(device().sync(server).finished());
    EXPECT_NE(device().book.id_of("Lee-Small"), 0);
    EXPECT_EQ(device().book.records.size(), 2u);
}

// ---- cut off midway -------------------------------------------------------------------------------

TEST_F(SyncEngineTest, CancelMidwayThenSyncAgainConverges) {
    // Cancel is asked before the listing, before each of the 3 fetches and
    // before each of the 8 uploads.
    for (int stop_after = 0; stop_after < 12; ++stop_after) {
        SCOPED_TRACE(stop_after);
        TempFolder own;
        FakeCardServer remote;
        Device here(own.path("carddav.db"));
        for (int i = 0; i < 12; ++i)
            remote.put(href_of("s" + std::to_string(i)), server_card("s" + std::to_string(i), "S", std::to_string(i)));
        for (int i = 0; i < 8; ++i) here.add(person("L", std::to_string(i)));
        SyncOptions options;
        options.fetch_batch = 4;
        int asked = 0;
        options.cancelled = [&] { return asked++ >= stop_after; };
        const SyncSummary cut = here.sync(remote, options);
        EXPECT_TRUE(cut.cancelled);
        // A cut sync never keeps a token, so the next sync lists everything and brings the 12 + 8
        // = 20 contacts together.
        EXPECT_EQ(here.token(), "");
        const SyncSummary again = here.sync(remote);
        EXPECT_TRUE(again.finished());
        EXPECT_EQ(here.book.records.size(), 20u);
        EXPECT_EQ(remote.cards().size(), 20u);
        EXPECT_EQ(here.book.fields(), remote.fields());
    }
}

TEST_F(SyncEngineTest, RequestCancelledWhileItRanIsACancelNotAProblem) {
    for (const std::string kind : {"changes", "fetch", "create", "replace", "remove"}) {
        SCOPED_TRACE(kind);
        TempFolder own;
        FakeCardServer remote;
        Device here(own.path("carddav.db"));
        const std::string token = one_write_of_each_kind(here, remote);
        // The next request of that kind ends as cancelled; the summary must report a cancel and no
        // problem.
        remote.cancel_next(kind);
        const SyncSummary cut = here.sync(remote);
        EXPECT_TRUE(cut.cancelled);
        EXPECT_TRUE(cut.problems.empty()) << cut.problems[0];
        // Deletions go first, then changes, then new cards: a write before
        // the cancel leaves no token, else the token stays as it was.
        const bool wrote = kind == "replace" || kind == "create";
        EXPECT_EQ(here.token(), wrote ? "" : token);
        EXPECT_TRUE(here.sync(remote).finished());
        EXPECT_EQ(here.book.fields(), remote.fields());
        EXPECT_EQ(remote.cards().size(), 3u);
    }
}

// The store's file is put back as it was before the sync, while book and server keep every write,
// as if the store never took any of them.
TEST_F(SyncEngineTest, StepsTheStoreNeverRecordedAreNotDuplicated) {
    // As if the program died after each write but before the store took it:
    // the next sync starts from the store as it was before the sync.
    const auto sync_then_forget = [&] {
        const std::string before = folder.path("before.db");
        ASSERT_TRUE(device().store.backup_to(before));
        sync_ok();
        device().store.close();
        std::filesystem::copy_file(before, device().path(), std::filesystem::copy_options::overwrite_existing);
        device().open();
    };
    for (int i = 0; i < 5; ++i) put_card("s" + std::to_string(i), "S", std::to_string(i));
    for (int i = 0; i < 3; ++i) device().add(person("L", "Local" + std::to_string(i)));
    // New cards both ways.
    sync_then_forget();
    SyncSummary again = sync_ok();
    // Nothing moves on the retry: the sync pairs contacts that both sides already hold instead of
    // adding or uploading them again.
    EXPECT_EQ(again.text(), "0 received, 0 sent, 0 deleted");
    EXPECT_EQ(device().book.records.size(), 8u);
    EXPECT_EQ(server.cards().size(), 8u);
    expect_converged();
    // Changes both ways.
    put_card("s1", "S", "1 changed");
    device().book.records[device().book.id_of("Local0")][address_city] = "Oslo";
    sync_then_forget();
    again = sync_ok();
    EXPECT_EQ(again.text(), "0 received, 0 sent, 0 deleted");
    EXPECT_EQ(device().book.records.size(), 8u);
    EXPECT_EQ(server.cards().size(), 8u);
    expect_converged();
}

TEST_F(SyncEngineTest, ACardChangedAfterADeathBetweenBookAndStoreIsNotAddedTwice) {
    // The program dies after the book took a new card but before the store
    // paired them; the card then changes on the server. The next sync must
    // take the change into the same record, not add the card a second time
    // and send the old record back up as a new contact.
    const std::string href = put_card("s1", "Ann", "Lee");
    // The throw escapes from the book's save after the new card has reached the records, before
    // the store pairs them.
    device().book.after_save = [] { throw std::runtime_error("killed"); };
    EXPECT_THROW(device().sync(server), std::runtime_error);
    device().book.after_save = nullptr;
    ASSERT_EQ(device().book.records.size(), 1u);
    device().store.close();
    // Closing and reopening the store stands for the restarted program.
    device().open();
    server.put(href, server_card("s1", "Ann", "Lee-Changed"));
    const SyncSummary summary = sync_ok();
    // The change lands in the record already there: one received, nothing sent up, and still one
    // record and one card.
    EXPECT_EQ(summary.text(), "1 received, 0 sent, 0 deleted");
    ASSERT_EQ(device().book.records.size(), 1u);
    EXPECT_EQ(device().book.records.begin()->second[address_last], "Lee-Changed");
    EXPECT_EQ(server.cards().size(), 1u);
    expect_converged();
}

TEST_F(SyncEngineTest, FirstSyncPairsContactsBothSidesHold) {
    put_card("s1", "Ann", "Lee");
    // The device already holds a record with exactly the card's fields, made without any sync.
    device().add(vcard_fields(server.card(href_of("s1"))->body));
    const SyncSummary summary = sync_ok();
    // The first sync pairs the two: nothing is fetched into the book or sent to the server.
    EXPECT_EQ(summary.text(), "0 received, 0 sent, 0 deleted");
    EXPECT_EQ(device().book.records.size(), 1u);
    EXPECT_EQ(server.cards().size(), 1u);
}

// ---- two devices -------------------------------------------------------------------------------------

TEST_F(SyncEngineTest, TwoDevicesConverge) {
    Device& laptop = device(0);
    // device(1) is made after laptop is bound. laptop stays valid because each Device is held by
    // its own unique_ptr.
    Device& phone = device(1);
    laptop.add(person("Ann", "Lee", "ann@example.org"));
    laptop.add(person("Bob", "Ng"));
    sync_ok(0);
    phone.add(person("Cy", "Ode"));
    sync_ok(1);
    sync_ok(0);
    EXPECT_EQ(laptop.book.fields(), phone.book.fields());
    EXPECT_EQ(laptop.book.records.size(), 3u);

    // Edits on both, one contact on both: the later sync keeps both versions.
    laptop.book.records[laptop.book.id_of("Lee")][address_city] = "Oslo";
    // The laptop syncs first, so Oslo reaches the server and the phone's Bergen edit becomes the
    // conflict. The phone's deletion of Ng and the laptop's zip code cross over, and a last laptop
    // sync brings the conflict copy across.
    phone.book.records[phone.book.id_of("Lee")][address_city] = "Bergen";
    phone.book.records.erase(phone.book.id_of("Ng"));
    laptop.book.records[laptop.book.id_of("Ode")][address_zip] = "0150";
    sync_ok(0);
    const SyncSummary phone_summary = sync_ok(1);
    EXPECT_EQ(phone_summary.conflicts, 1);
    sync_ok(0);
    EXPECT_EQ(laptop.book.fields(), phone.book.fields());
    EXPECT_EQ(laptop.book.fields(), server.fields());
    EXPECT_EQ(laptop.book.records[laptop.book.id_of("Lee")][address_city], "Oslo");
    EXPECT_EQ(laptop.book.records[laptop.book.id_of("Lee (conflict)")][address_city], "Bergen");
    EXPECT_EQ(laptop.book.id_of("Ng"), 0);
    EXPECT_EQ(phone.book.records[phone.book.id_of("Ode")][address_zip], "0150");
}

// Random adds, edits and deletions on two devices and by a third client,
// with syncs after each round: all sides end alike, no contact is doubled,
// and a contact nobody deleted is never lost. Each contact carries a tag in
// Misc 3 that no edit touches.
TEST_F(SyncEngineTest, RandomRoundsConverge) {
    // A fixed seed, so every run makes the same rounds and a failure repeats.
    std::mt19937 random(20240521);
    // A value from 0 to n-1, by remainder.
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int next_tag = 0;
    // created holds every tag made. targeted holds tags whose contact some side deleted, and only
    // those may be missing.
    std::set<std::string> created, targeted;
    const std::vector<AddressField> editable = {address_first, address_city, address_email, address_home_phone,
                                                address_company};
    const std::vector<std::string> values = {"Ann", "Ørjan", "Oslo", "a@example.org", "", "555 0100", "Zoë, Inc."};
    // Misc 3 is not in editable, so the tag stays with a contact, and with its conflict copies,
    // through any edit.
    const auto tag_of = [](const AddressFields& f) { return f[address_misc3]; };

    const auto act_on_device = [&](Device& d) {
        // Up to three actions a round. An empty book always gets an add, so an edit or deletion
        // always has a record to work on.
        for (int n = pick(4); n > 0; --n) {
            const int what = pick(3);
            if (what == 0 || d.book.records.empty()) {
                // The last name carries the tag's number, so each new contact is distinct even
                // when first names repeat.
                AddressFields fields = person(values[pick(values.size())], "P" + std::to_string(next_tag));
                fields[address_misc3] = "tag-" + std::to_string(next_tag++);
                created.insert(fields[address_misc3]);
                d.add(fields);
                continue;
            }
            auto it = std::next(d.book.records.begin(), pick(d.book.records.size()));
            if (what == 1) {
                // The value may be "", so a field can also be cleared.
                it->second[editable[pick(editable.size())]] = values[pick(values.size())];
            } else {
                targeted.insert(tag_of(it->second));
                d.book.records.erase(it);
            }
        }
    };
    const auto act_on_server = [&] {
        // About half the rounds the third client does nothing.
        if (server.cards().empty() || pick(2) == 0) return;
        auto it = std::next(server.cards().begin(), pick(server.cards().size()));
        const std::string href = it->first;
        AddressFields fields = vcard_fields(it->second.body);
        // Of the rounds it acts, about a quarter delete a card. The rest change one field through
        // merge_vcard, keeping the card's other lines as another client would.
        if (pick(4) == 0) {
            targeted.insert(tag_of(fields));
            server.erase(href);
            return;
        }
        AddressFields changed = fields;
        changed[editable[pick(editable.size())]] = values[pick(values.size())];
        server.put(href, merge_vcard(it->second.body, fields, changed));
    };

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        act_on_device(device(0));
        act_on_device(device(1));
        act_on_server();
        // Device 0 syncs again after device 1, so it also picks up device 1's changes and all
        // three sides can be compared.
        sync_ok(0);
        sync_ok(1);
        sync_ok(0);
        ASSERT_EQ(device(0).book.fields(), device(1).book.fields());
        ASSERT_EQ(device(0).book.fields(), server.fields());
        // originals counts the records that are not conflict copies for each tag: a count above 1
        // means a contact was doubled.
        std::map<std::string, int> originals;
        std::set<std::string> present;
        for (const AddressFields& fields : server.fields()) {
            present.insert(tag_of(fields));
            if (!fields[address_last].ends_with("(conflict)")) ++originals[tag_of(fields)];
        }
        for (const auto& [tag, count] : originals) EXPECT_EQ(count, 1) << tag;
        for (const std::string& tag : created) {
            if (!targeted.contains(tag)) {
                EXPECT_TRUE(present.contains(tag)) << tag << " was lost";
            }
        }
    }
}

TEST_F(SyncEngineTest, ProgressCountsEveryStepOnce) {
    for (int i = 0; i < 5; ++i) put_card("s" + std::to_string(i), "S", std::to_string(i));
    device().add(person("L", "Gone"));
    sync_ok();
    put_card("s9", "S", "9");
    server.erase(href_of("s0"));
    device().book.records.erase(device().book.id_of("Gone"));
    device().book.records[device().book.id_of("1")][address_city] = "Oslo";
    device().add(person("L", "New"));
    std::vector<std::pair<int64_t, int64_t>> reports;
    SyncOptions options;
    // A batch of 1 makes each fetch a step of its own.
    options.fetch_batch = 1;
    options.progress = [&](int64_t done, int64_t total) { reports.emplace_back(done, total); };
    ASSERT_TRUE(device().sync(server, options).finished());
    // A fetch, the removal, a deletion, a change and an upload.
    ASSERT_FALSE(reports.empty());
    // The last report must be 5 of 5, and done must rise strictly and never pass total, so no step
    // is counted twice or skipped.
    EXPECT_EQ(reports.back(), std::make_pair(int64_t{5}, int64_t{5}));
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_LE(reports[i].first, reports[i].second);
        if (i > 0) {
            EXPECT_GT(reports[i].first, reports[i - 1].first);
        }
    }
}

// ---- the summary ----------------------------------------------------------------------------------

TEST(SyncSummaryText, CountsInOneLine) {
    // problems is the number of problem strings to put into the summary.
    struct Case {
        int32_t received, sent, deleted, conflicts;
        int problems;
        bool cancelled;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, 0, false, "0 received, 0 sent, 0 deleted"},
        {12, 3, 1, 1, 0, false, "12 received, 3 sent, 1 deleted, 1 conflict kept"},
        {1, 1, 1, 2, 0, false, "1 received, 1 sent, 1 deleted, 2 conflicts kept"},
        {0, 2, 0, 0, 1, false, "0 received, 2 sent, 0 deleted, 1 problem"},
        {0, 0, 0, 1, 3, true, "0 received, 0 sent, 0 deleted, 1 conflict kept, 3 problems, cancelled"},
    };
    for (const Case& c : cases) {
        SyncSummary summary;
        summary.received = c.received;
        summary.sent = c.sent;
        summary.deleted = c.deleted;
        summary.conflicts = c.conflicts;
        // Fills the summary with that many copies of a placeholder problem.
        summary.problems.assign(c.problems, "x.");
        summary.cancelled = c.cancelled;
        EXPECT_EQ(summary.text(), c.text);
        // finished holds only with no problem and no cancel. In the text, conflicts and problems
        // appear only when above 0 (in the plural past 1), and "cancelled" comes last.
        EXPECT_EQ(summary.finished(), c.problems == 0 && !c.cancelled);
    }
}

TEST(SyncConflictCopy, LastCarriesTheMarkWithinTheField) {
    AddressFields fields = person("Ann", "Lee");
    EXPECT_EQ(conflict_copy(fields)[address_last], "Lee (conflict)");
    EXPECT_EQ(conflict_copy(fields)[address_first], "Ann");
    fields[address_last] = "";
    // An empty last name gets the mark with no space before it.
    EXPECT_EQ(conflict_copy(fields)[address_last], "(conflict)");
    fields[address_last] = std::string(40, 'x') + std::string(41, 'e') ;
    // 81 characters in 82 bytes, since é takes two bytes in UTF-8.
    fields[address_last].replace(75, 1, "é");
    const std::string copied = conflict_copy(fields)[address_last];
    EXPECT_TRUE(copied.ends_with(" (conflict)"));
    // The copy must still be 81 characters by char_count, so the name is cut to 81 - 11 = 70
    // characters ahead of " (conflict)". The count is by characters, not bytes.
    EXPECT_EQ(char_count(copied), 81u);
}

}  // namespace
}  // namespace qf::test
