// What the address book's sync remembers between syncs, in one SQLite
// database in the data folder (carddav.db, with its journal
// carddav.db-journal while a write is under way):
//   - the account: the server URL as the user typed it, the address book's
//     collection URL and the user name (never the password);
//   - the sync token of the last whole sync, and the sync interval in
//     minutes (0, the default: no sync by the clock);
//   - the id high-water mark: while an account exists, new records take ids
//     above it, so a deleted contact's id never comes back and pairs with
//     its card;
//   - one row per paired record: its id, the card's href, ETag and UID, the
//     server's last card text, and the record's 17 fields as the last sync
//     stored them (what "changed here" is measured against).
//
// Every statement is prepared (no SQL is built from data). A caller groups
// the writes of one step in a Transaction, so a failure or a kill leaves
// the database as it was before the step. Each call returns false on
// failure and leaves a sentence for the user in error(); a damaged file is
// found when it is opened and reported, never written over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addresses/address_book.h"

struct sqlite3;

namespace qf {

constexpr const char* sync_database_name = "carddav.db";

struct SyncAccount {
    std::string server_url;  // as the user typed it: a URL or just a host
    std::string book_url;    // the address book's collection
    std::string user;
    bool empty() const { return book_url.empty(); }
};

// A record paired with a card on the server.
struct PairedCard {
    int32_t id = 0;
    std::string href;
    std::string etag;
    std::string uid;
    std::string card;       // the server's card as the last sync left it
    AddressFields fields;   // the record's fields as the last sync stored them
};

class SyncStore {
public:
    SyncStore() = default;
    ~SyncStore();
    SyncStore(const SyncStore&) = delete;
    SyncStore& operator=(const SyncStore&) = delete;

    // Opens the database at `path`, making it (and its tables) when it is
    // not there. False when it cannot be opened, is damaged or was written
    // by a newer version of the program: the file is then left as it is.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }
    // Why the last call that returned false failed, as a sentence.
    const std::string& error() const { return error_; }

    // ---- the account -------------------------------------------------------
    // `account` is empty when none is set up.
    bool load_account(SyncAccount& account);
    // Sets up the account. Another address book (or server, or user) than
    // the one the pairs belong to starts over: the pairs and the sync token
    // go, as they name cards of the other book.
    bool save_account(const SyncAccount& account);
    // Removes the account, its token and its pairs; the interval and the
    // id high-water mark stay.
    bool forget_account();

    // ---- settings ------------------------------------------------------------
    bool load_token(std::string& token);
    bool save_token(const std::string& token);
    // Records a sync is about to add to the book for these cards (id and
    // href), kept until their pairs are stored: a kill between the book's
    // save and the pairs' commit leaves them for the next sync to pair.
    bool load_pending_adds(std::vector<std::pair<int32_t, std::string>>& adds);
    bool save_pending_adds(const std::vector<std::pair<int32_t, std::string>>& adds);
    bool load_interval_minutes(int32_t& minutes);
    bool save_interval_minutes(int32_t minutes);
    // The highest id any record had while the account existed (0 at first).
    bool load_high_water(int32_t& id);
    // Raises the mark to `id`; a lower id leaves it as it is.
    bool raise_high_water(int32_t id);

    // ---- pairs ---------------------------------------------------------------
    bool load_cards(std::vector<PairedCard>& cards);
    // Inserts the pair, or replaces the one of the same id (or href).
    bool put_card(const PairedCard& card);
    bool remove_card(int32_t id);

    // ---- transactions and backup ------------------------------------------------
    // Groups writes: they all land at commit() or, when the transaction ends
    // without it (a failure, an early return), none does.
    class Transaction {
    public:
        explicit Transaction(SyncStore& store);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        bool begun() const { return begun_; }
        bool commit();

    private:
        SyncStore& store_;
        bool begun_ = false;
        bool done_ = false;
    };

    // A copy of the whole database at `path` through SQLite's online backup,
    // consistent even while another connection writes. A failed copy leaves
    // no file at `path`.
    bool backup_to(const std::string& path);

private:
    class Statement;
    bool fail(const std::string& doing);
    bool run(const char* sql);
    bool make_tables();
    bool check_file();
    bool load_setting(const char* name, std::string& value, bool& found);
    bool save_setting(const char* name, const std::string& value);
    bool remove_setting(const char* name);

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace qf
