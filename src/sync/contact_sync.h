// The contacts' sync as the window and the command line run it: the
// account's set-up (finding the user's address books) and one whole sync of
// the address book with the account's address book, on top of the store,
// the server and the engine. Both run on a worker thread in the window;
// they never touch the screen.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "sync/carddav_client.h"
#include "sync/sync_engine.h"
#include "sync/sync_store.h"

namespace qf {

// What the user gave for the account.
struct AccountRequest {
    std::string server;  // as typed: a URL, or a host or host:port
    std::string user;
    std::string password;
    bool plain_http_confirmed = false;
    std::function<bool()> cancelled;
};

// True when the server as typed would be reached over plain HTTP on another
// machine (the user must agree to that first). False as well when it cannot
// be read as a server at all (discovery then says why).
bool needs_plain_http_consent(const std::string& server);

// The address books the user can reach at the server (see
// discover_address_books).
ServerResult find_address_books(const AccountRequest& request, std::vector<AddressBookInfo>& books);

// Sets the account up in the store at `database`: the address book chosen,
// the server as typed and the user. False with a sentence.
bool save_sync_account(const std::string& database, const AccountRequest& request, const AddressBookInfo& book,
                       std::string& error);

// The account kept in the store at `database` (empty when none, or when the
// store cannot be read: `error` then says why).
SyncAccount load_sync_account(const std::string& database, std::string& error);

// Minutes between syncs by the clock (0: only when the user asks; also 0
// without an account or a readable store).
int32_t load_sync_interval(const std::string& database);
bool save_sync_interval(const std::string& database, int32_t minutes, std::string& error);
// The longest interval taken: a week.
constexpr int32_t max_sync_interval_minutes = 7 * 24 * 60;

// While an account exists, new address ids are taken above the store's
// high-water mark: sets book.id_floor from the store (0 without one).
void apply_id_floor(const std::string& database, AddressBook& book);

struct ContactSyncRun {
    std::string password;
    std::function<bool()> cancelled;
    std::function<void(int64_t done, int64_t total)> progress;
};

// One whole sync of `book` with the account's address book. A summary with
// a problem (and nothing done) when there is no account or the store cannot
// be opened. `unauthorised` tells a refused password apart (the caller asks
// again).
SyncSummary sync_address_book(const std::string& database, AddressBook& book, const ContactSyncRun& run,
                              bool& unauthorised);

}  // namespace qf
