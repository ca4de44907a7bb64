/*
 * Turns what the window and the command line ask for into calls on the sync store, the CardDAV
 * client and the sync engine. No function keeps state between calls: each opens its own SyncStore
 * on the database path, so the store file is all they share. Setting up an account goes through
 * address-book discovery with a DavAccount built from the request. A sync first raises the store's
 * high-water mark to the book's highest address id, runs sync_contacts, then reads the mark back
 * into book.id_floor.
 */
#include "sync/contact_sync.h"

#include <algorithm>

#include "shell/files.h"
#include "sync/address_book_contacts.h"
#include "sync/http_client.h"

namespace qf {

namespace {

// Copies the five fields and leaves max_answer_bytes at its default, so every request made here
// has the same answer limit.
DavAccount dav_account(const std::string& url, const std::string& user, const std::string& password,
                       bool plain_http_confirmed, const std::function<bool()>& cancelled) {
    DavAccount account;
    account.url = url;
    account.user = user;
    account.password = password;
    account.plain_http_confirmed = plain_http_confirmed;
    account.cancelled = cancelled;
    return account;
}

// Reads the id dword of every record that scan_records visits. It gives 0 for an empty book, so
// the later max leaves the stored mark unchanged. Example: records with ids 3, 7 and 5 give 7.
int32_t highest_id(const AddressBook& book) {
    int32_t highest = 0;
    const ByteBuffer& data = book.records.data;
    scan_records(book.records, address_texts_at, [&](int32_t offset, int32_t) {
        highest = std::max(highest, data.dword_at(offset + address_id_at));
    });
    return highest;
}

// The summary carries only this one problem, so the caller sees the sync end with nothing done.
SyncSummary failed(const std::string& problem) {
    SyncSummary summary;
    summary.problems.push_back(problem);
    return summary;
}

}  // namespace

bool needs_plain_http_consent(const std::string& server) {
    std::string url, error;
    UrlParts parts;
    if (!server_url_from_typed(server, url, error) || !parse_url(url, parts, error)) return false;
    return parts.scheme == "http" && !is_loopback_host(parts.host);
}

ServerResult find_address_books(const AccountRequest& request, std::vector<AddressBookInfo>& books) {
    return discover_address_books(
        dav_account(request.server, request.user, request.password, request.plain_http_confirmed, request.cancelled),
        books);
}

// Only the server as typed, the chosen book's URL and the user name are passed to save_account;
// the password is not.
bool save_sync_account(const std::string& database, const AccountRequest& request, const AddressBookInfo& book,
                       std::string& error) {
    SyncStore store;
    if (!store.open(database) || !store.save_account({request.server, book.url, request.user})) {
        error = store.error();
        return false;
    }
    return true;
}

SyncAccount load_sync_account(const std::string& database, std::string& error) {
    SyncAccount account;
    // With no database file yet, an empty account comes back and `error` stays untouched, so a
    // first run is not reported as a failure.
    if (!file_exists(database)) return account;
    SyncStore store;
    if (!store.open(database) || !store.load_account(account)) error = store.error();
    return account;
}

int32_t load_sync_interval(const std::string& database) {
    if (!file_exists(database)) return 0;
    SyncStore store;
    SyncAccount account;
    int32_t minutes = 0;
    // An interval left in the store counts only while an account exists; a negative stored value
    // is clamped to 0 below.
    if (!store.open(database) || !store.load_account(account) || account.empty() || !store.load_interval_minutes(minutes))
        return 0;
    return std::max(minutes, 0);
}

bool save_sync_interval(const std::string& database, int32_t minutes, std::string& error) {
    SyncStore store;
    if (!store.open(database) || !store.save_interval_minutes(minutes)) {
        error = store.error();
        return false;
    }
    return true;
}

void apply_id_floor(const std::string& database, AddressBook& book) {
    // Cleared first, so every early return and every failed store step leaves the floor at 0.
    book.id_floor = 0;
    if (!file_exists(database)) return;
    SyncStore store;
    SyncAccount account;
    int32_t high_water = 0;
    if (store.open(database) && store.load_account(account) && !account.empty() && store.load_high_water(high_water))
        book.id_floor = static_cast<uint32_t>(std::max(high_water, 0));
}

SyncSummary sync_address_book(const std::string& database, AddressBook& book, const ContactSyncRun& run,
                              bool& unauthorised) {
    unauthorised = false;
    SyncStore store;
    SyncAccount account;
    // The store's error text becomes the summary's only problem.
    if (!store.open(database) || !store.load_account(account)) return failed(store.error());
    if (account.empty()) return failed("No server is set up for the contacts' sync.");
    int32_t high_water = 0;
    if (!store.load_high_water(high_water)) return failed(store.error());
    // Every id the book holds now counts as used: from here on no new
    // record takes one of them again.
    if (!store.raise_high_water(std::max(high_water, highest_id(book)))) return failed(store.error());
    // The floor is read back from the store rather than taken from the max above, so it matches
    // whatever the store now holds.
    if (store.load_high_water(high_water)) book.id_floor = static_cast<uint32_t>(std::max(high_water, 0));
    // An account kept with a plain http address was agreed to when it was set up.
    CardDavClient server(dav_account(account.book_url, account.user, run.password, true, run.cancelled));
    AddressBookContacts contacts(book);
    SyncOptions options;
    options.cancelled = run.cancelled;
    options.progress = run.progress;
    SyncSummary summary = sync_contacts(server, store, contacts, options);
    // A refused password is detected only by "(401)" appearing in a problem's text; any problem
    // that contains it sets the flag.
    for (const std::string& problem : summary.problems)
        if (problem.find("(401)") != std::string::npos) unauthorised = true;
    // Read again after the engine's run, so the floor follows any change the run made to the
    // store's mark.
    if (store.load_high_water(high_water)) book.id_floor = static_cast<uint32_t>(std::max(high_water, 0));
    return summary;
}

}  // namespace qf
