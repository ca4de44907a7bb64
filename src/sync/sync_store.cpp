// The sync's memory in SQLite: see sync_store.h.
#include "sync/sync_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace qf {

namespace {

// The version of the tables; a file of a later one is refused, not guessed at.
constexpr int schema_version = 1;

// IF NOT EXISTS makes running this on every open harmless for an existing file. Because href is
// UNIQUE, an INSERT OR REPLACE also drops any other row with the same href.
constexpr const char* make_tables_sql =
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS cards("
    "id INTEGER PRIMARY KEY, href TEXT NOT NULL UNIQUE, etag TEXT NOT NULL, uid TEXT NOT NULL, card BLOB NOT NULL,"
    "first TEXT NOT NULL, last TEXT NOT NULL, company TEXT NOT NULL, address1 TEXT NOT NULL,"
    "address2 TEXT NOT NULL, city TEXT NOT NULL, state TEXT NOT NULL, zip TEXT NOT NULL, country TEXT NOT NULL,"
    "home_phone TEXT NOT NULL, work_phone TEXT NOT NULL, cell_phone TEXT NOT NULL, email TEXT NOT NULL,"
    "web_site TEXT NOT NULL, misc1 TEXT NOT NULL, misc2 TEXT NOT NULL, misc3 TEXT NOT NULL);";

// The column order must match the column reads in load_cards and the parameter numbers in
// put_card: 22 columns in all.
constexpr const char* card_columns =
    "id, href, etag, uid, card, first, last, company, address1, address2, city, state, zip, country, "
    "home_phone, work_phone, cell_phone, email, web_site, misc1, misc2, misc3";

// Field f is read from result column 5+f (0-based) and bound to parameter 6+f (1-based). For
// example, the first field is column 5 and parameter 6.
constexpr int card_fixed_columns = 5;  // id, href, etag, uid, card; then the 17 fields

const std::string select_cards_sql = std::string("SELECT ") + card_columns + " FROM cards ORDER BY id";
// 22 placeholders, one for each entry of card_columns.
const std::string put_card_sql = std::string("INSERT OR REPLACE INTO cards(") + card_columns +
                                 ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Names of the rows in the settings table.
constexpr const char* key_server = "server_url";
constexpr const char* key_book = "book_url";
constexpr const char* key_user = "user";
constexpr const char* key_token = "token";
constexpr const char* key_interval = "interval_minutes";
constexpr const char* key_pending_adds = "pending_adds";
constexpr const char* key_high_water = "high_water";

// open turns on extended result codes; masking with 0xFF gives the primary code, so an extended
// corrupt code still counts as SQLITE_CORRUPT.
bool damaged_code(int code) {
    const int primary = code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The whole text must be a number. "15" gives 15, while "15x", an empty string or an out-of-range
// value give fallback. "-3" gives -3, which callers clamp to 0.
int32_t whole_number(const std::string& text, int32_t fallback) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

}  // namespace

// One prepared statement; its parameters are bound, never spliced in.
class SyncStore::Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        // A failed prepare is kept in code_. row() then never steps, and failed() reports the
        // failure.
        code_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& text(int index, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporary strings (such as the one made
        // from a const char* name) may go before the step.
        keep(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& blob(int index, const std::string& value) {
        keep(sqlite3_bind_blob(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& integer(int index, int64_t value) {
        keep(sqlite3_bind_int64(statement_, index, value));
        return *this;
    }
    // True while there is a row to read; false at the end or on a failure
    // (failed() tells them apart).
    bool row() {
        // Once the statement is done or has failed, it is never stepped again: further calls
        // return false and there is no reset.
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW) return false;
        code_ = sqlite3_step(statement_);
        return code_ == SQLITE_ROW;
    }
    // Runs a statement that gives no rows.
    bool run() {
        while (row()) {
        }
        return !failed();
    }
    bool failed() const { return code_ != SQLITE_OK && code_ != SQLITE_ROW && code_ != SQLITE_DONE; }
    std::string column_text(int column) const {
        // Reading through the blob call keeps embedded NUL bytes and uses the byte count. A NULL
        // column gives an empty string.
        const void* bytes = sqlite3_column_blob(statement_, column);
        const int size = sqlite3_column_bytes(statement_, column);
        return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(size)) : std::string();
    }
    int64_t column_integer(int column) const { return sqlite3_column_int64(statement_, column); }

private:
    void keep(int code) {
        // Only the first failed binding is kept; later results do not hide it.
        if (code_ == SQLITE_OK && code != SQLITE_OK) code_ = code;
    }
    sqlite3_stmt* statement_ = nullptr;
    int code_ = SQLITE_OK;
};

SyncStore::~SyncStore() { close(); }

void SyncStore::close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Always returns false, so a caller can write return fail(...). A damaged file gets its own
// message; otherwise the message reads "could not be <doing>".
bool SyncStore::fail(const std::string& doing) {
    const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "no database is open";
    if (damaged_code(code))
        error_ = "The sync database " + path_ + " is damaged (" + reason + "); it was left as it is.";
    else
        error_ = "The sync database " + path_ + " could not be " + doing + " (" + reason + ").";
    return false;
}

bool SyncStore::run(const char* sql) {
    if (db_ == nullptr) return fail("used");
    // sqlite3_exec runs every statement in the text, as make_tables_sql needs. It sets no error_
    // itself; callers call fail afterwards.
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SyncStore::open(const std::string& path) {
    close();
    path_ = path;
    error_.clear();
    // SQLite usually hands back a handle even when opening fails, so fail can read its message
    // before close releases it.
    const int code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        fail("opened");
        close();
        return false;
    }
    // Extended codes let damaged_code and fail see the full code.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 5000 ms for another connection's lock before a statement gives up as busy.
    sqlite3_busy_timeout(db_, 5000);
    // The checks run before any write, so a damaged file or one from a newer version is never
    // changed.
    if (!check_file() || !make_tables()) {
        close();
        return false;
    }
    return true;
}

// A damaged file shows at its first read; quick_check finds damage further in.
bool SyncStore::check_file() {
    Statement version(db_, "PRAGMA user_version");
    if (!version.row()) return fail("read");
    // A new file has user_version 0; only a number above schema_version is refused.
    if (version.column_integer(0) > schema_version) {
        error_ = "The sync database " + path_ + " was written by a newer version of Quillfield; it was left as it is.";
        return false;
    }
    Statement check(db_, "PRAGMA quick_check");
    if (!check.row()) return fail("read");
    const std::string verdict = check.column_text(0);
    // quick_check's first row is "ok" when it finds nothing; otherwise that row describes the
    // first problem found.
    if (verdict != "ok") {
        error_ = "The sync database " + path_ + " is damaged (" + verdict + "); it was left as it is.";
        return false;
    }
    return true;
}

bool SyncStore::make_tables() {
    // DELETE keeps the journal beside the file only while a write is under way.
    Statement journal(db_, "PRAGMA journal_mode=DELETE");
    if (!journal.run()) return fail("set up");
    if (!run("PRAGMA synchronous=FULL") || !run(make_tables_sql)) return fail("set up");
    // The version is written after the tables exist.
    const std::string version = "PRAGMA user_version=" + std::to_string(schema_version);
    if (!run(version.c_str())) return fail("set up");
    return true;
}

// ---- settings ---------------------------------------------------------------------

bool SyncStore::load_setting(const char* name, std::string& value, bool& found) {
    if (db_ == nullptr) return fail("used");
    Statement select(db_, "SELECT value FROM settings WHERE name = ?");
    select.text(1, name);
    // No row means found is false and the value is empty. failed() separates a read error from a
    // missing setting.
    found = select.row();
    value = found ? select.column_text(0) : std::string();
    if (select.failed()) return fail("read");
    return true;
}

bool SyncStore::save_setting(const char* name, const std::string& value) {
    if (db_ == nullptr) return fail("used");
    Statement upsert(db_, "INSERT OR REPLACE INTO settings(name, value) VALUES(?, ?)");
    if (!upsert.text(1, name).text(2, value).run()) return fail("written");
    return true;
}

bool SyncStore::remove_setting(const char* name) {
    if (db_ == nullptr) return fail("used");
    Statement remove(db_, "DELETE FROM settings WHERE name = ?");
    if (!remove.text(1, name).run()) return fail("written");
    return true;
}

bool SyncStore::load_account(SyncAccount& account) {
    account = {};
    bool found = false;
    // Missing settings leave their fields empty, so SyncAccount::empty() is true when there is no
    // book URL. found is not checked.
    return load_setting(key_server, account.server_url, found) && load_setting(key_book, account.book_url, found) &&
           load_setting(key_user, account.user, found);
}

bool SyncStore::save_account(const SyncAccount& account) {
    SyncAccount old;
    // The old account is read before the savepoint, for comparison.
    if (!load_account(old)) return false;
    Transaction transaction(*this);
    if (!transaction.begun()) return fail("written");
    const bool same = old.server_url == account.server_url && old.book_url == account.book_url &&
                      old.user == account.user;
    // Any change of server, book or user drops the pairs and the token in the same savepoint as
    // the new settings, so either all of it lands or none does.
    if (!same) {
        Statement clear(db_, "DELETE FROM cards");
        if (!clear.run()) return fail("written");
        if (!remove_setting(key_token)) return false;
    }
    return save_setting(key_server, account.server_url) && save_setting(key_book, account.book_url) &&
           save_setting(key_user, account.user) && transaction.commit();
}

bool SyncStore::forget_account() {
    if (db_ == nullptr) return fail("used");
    Transaction transaction(*this);
    if (!transaction.begun()) return fail("written");
    Statement clear(db_, "DELETE FROM cards");
    if (!clear.run()) return fail("written");
    // The interval, the high-water mark and the pending adds stay.
    return remove_setting(key_server) && remove_setting(key_book) && remove_setting(key_user) &&
           remove_setting(key_token) && transaction.commit();
}

bool SyncStore::load_token(std::string& token) {
    bool found = false;
    return load_setting(key_token, token, found);
}

bool SyncStore::save_token(const std::string& token) { return save_setting(key_token, token); }

// One line per record: its id, a space and the card's href (an href holds
// no line break: the client refuses those).
bool SyncStore::load_pending_adds(std::vector<std::pair<int32_t, std::string>>& adds) {
    adds.clear();
    std::string text;
    bool found = false;
    if (!load_setting(key_pending_adds, text, found)) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // Steps past the '\n'; a last line without one ends at the end of the text.
        at = end + 1;
        const size_t space = line.find(' ');
        // Lines are skipped unless they are 1 to 10 digits, a space, then the href. For example,
        // "12 /a.vcf" gives (12, "/a.vcf"), while "0 x" and "1a /b" are dropped. Ten digits fit
        // stoll, and ids outside 1..INT32_MAX are dropped.
        if (space == std::string::npos || space == 0 || space > 10) continue;
        if (line.find_first_not_of("0123456789") < space) continue;
        const long long id = std::stoll(line.substr(0, space));
        if (id <= 0 || id > INT32_MAX) continue;
        adds.emplace_back(static_cast<int32_t>(id), line.substr(space + 1));
    }
    return true;
}

bool SyncStore::save_pending_adds(const std::vector<std::pair<int32_t, std::string>>& adds) {
    std::string text;
    // Each pair ends with '\n'; an empty list saves an empty string.
    for (const auto& [id, href] : adds) text += std::to_string(id) + " " + href + "\n";
    return save_setting(key_pending_adds, text);
}

bool SyncStore::load_interval_minutes(int32_t& minutes) {
    std::string text;
    bool found = false;
    if (!load_setting(key_interval, text, found)) return false;
    // A missing setting gives an empty text, hence 0; negative values are clamped to 0.
    minutes = std::max<int32_t>(0, whole_number(text, 0));
    return true;
}

bool SyncStore::save_interval_minutes(int32_t minutes) {
    return save_setting(key_interval, std::to_string(std::max<int32_t>(0, minutes)));
}

bool SyncStore::load_high_water(int32_t& id) {
    std::string text;
    bool found = false;
    if (!load_setting(key_high_water, text, found)) return false;
    id = std::max<int32_t>(0, whole_number(text, 0));
    return true;
}

bool SyncStore::raise_high_water(int32_t id) {
    int32_t mark = 0;
    if (!load_high_water(mark)) return false;
    // Only raises the mark. With the mark at 50, id 40 returns true without a write, while id 60
    // saves "60".
    return id <= mark || save_setting(key_high_water, std::to_string(id));
}

// ---- pairs ---------------------------------------------------------------------------

bool SyncStore::load_cards(std::vector<PairedCard>& cards) {
    cards.clear();
    if (db_ == nullptr) return fail("used");
    Statement select(db_, select_cards_sql);
    while (select.row()) {
        PairedCard card;
        card.id = static_cast<int32_t>(select.column_integer(0));
        card.href = select.column_text(1);
        card.etag = select.column_text(2);
        card.uid = select.column_text(3);
        card.card = select.column_text(4);
        // Reads the 17 fields from column 5 onwards, in card_columns order.
        for (int f = 0; f < address_field_count; ++f) card.fields[f] = select.column_text(card_fixed_columns + f);
        cards.push_back(std::move(card));
    }
    if (select.failed()) return fail("read");
    return true;
}

bool SyncStore::put_card(const PairedCard& card) {
    if (db_ == nullptr) return fail("used");
    Statement put(db_, put_card_sql);
    put.integer(1, card.id).text(2, card.href).text(3, card.etag).text(4, card.uid).blob(5, card.card);
    // Parameters 1 to 5 hold the fixed columns and 6 to 22 the fields.
    for (int f = 0; f < address_field_count; ++f) put.text(card_fixed_columns + 1 + f, card.fields[f]);
    if (!put.run()) return fail("written");
    return true;
}

bool SyncStore::remove_card(int32_t id) {
    if (db_ == nullptr) return fail("used");
    Statement remove(db_, "DELETE FROM cards WHERE id = ?");
    if (!remove.integer(1, id).run()) return fail("written");
    return true;
}

// ---- transactions and backup ----------------------------------------------------------

// Savepoints, so a step may sit inside another (save_account inside a step).
SyncStore::Transaction::Transaction(SyncStore& store) : store_(store) {
    // A savepoint outside any transaction starts one. Nested savepoints of the same name are
    // matched innermost first by ROLLBACK TO and RELEASE.
    begun_ = store_.db_ != nullptr && store_.run("SAVEPOINT sync_step");
}

SyncStore::Transaction::~Transaction() {
    if (!begun_ || done_) return;
    // ROLLBACK TO undoes the writes but leaves the savepoint open; the RELEASE then closes it.
    store_.run("ROLLBACK TO sync_step");
    store_.run("RELEASE sync_step");
}

bool SyncStore::Transaction::commit() {
    // A transaction commits once; a second call, or one that never began, returns false.
    if (!begun_ || done_) return false;
    if (!store_.run("RELEASE sync_step")) return store_.fail("written");
    done_ = true;
    return true;
}

bool SyncStore::backup_to(const std::string& path) {
    if (db_ == nullptr) return fail("used");
    sqlite3* copy = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::string reason;
    if (code == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
        if (backup != nullptr) {
            // -1 copies every page in one step, and SQLITE_DONE means the copy is complete.
            code = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (code == SQLITE_DONE) code = SQLITE_OK;
        } else {
            // The backup's error is reported on the destination connection.
            code = sqlite3_errcode(copy);
        }
    }
    // The reason is read before the copy's connection closes.
    if (code != SQLITE_OK) reason = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(code);
    sqlite3_close_v2(copy);
    if (code == SQLITE_OK) return true;
    // Removes the partial copy and its journal, so a failed copy leaves no file.
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    error_ = "The sync database could not be copied to " + path + " (" + reason + ").";
    return false;
}

}  // namespace qf
