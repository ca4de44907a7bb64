/*
 * Runs the contacts' sync from the command line. When a server is given, it finds the password,
 * looks for the address books and saves the account. It then loads the saved account and the
 * address file and syncs them. The password comes from the secret store first, else from the first
 * line of piped standard input. A password the server refuses is forgotten by the store. The exit
 * code is 0 only when the sync finished.
 */
#include "sync/sync_command.h"

#include <unistd.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "sync/contact_sync.h"
#include "sync/password_keeper.h"

namespace qf {

namespace {

constexpr int exit_failure = 1;

// The first line of standard input, when that is a pipe or a file.
bool password_from_input(std::string& password) {
    // A terminal is never read, so the command does not sit waiting for typed input.
    if (::isatty(STDIN_FILENO)) return false;
    if (!std::getline(std::cin, password)) return false;
    // A trailing carriage return from CRLF input is dropped.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return !password.empty();
}

// The password: from the secret store, else from standard input (then kept
// in the store for next time, where there is one).
bool find_password(const std::string& server, const std::string& user, std::string& password, std::ostream& err) {
    const KeptPassword kept = look_up_password(server, user);
    if (kept.password) {
        password = *kept.password;
        return true;
    }
    if (!password_from_input(password)) {
        err << "No password for " << user << " at " << server
            << ": none is kept in the desktop's secret store; give it on the first line of standard input.\n";
        return false;
    }
    std::string problem;
    // The password is kept only where a store answered. A failure to keep it is ignored, and the
    // password is still used for this run.
    if (kept.store_answered) keep_password(server, user, password, problem);
    return true;
}

bool set_up_account(const AppPaths& paths, const std::string& server, const std::string& user,
                    const std::string& password, std::ostream& out, std::ostream& err) {
    // Refused here because the command line has no way to ask for consent.
    if (needs_plain_http_consent(server)) {
        err << "The address " << server
            << " is plain HTTP to another machine: the password and the contacts would travel unencrypted. Use "
               "https, or set the account up in the window, which asks.\n";
        return false;
    }
    AccountRequest request{server, user, password, false, {}};
    std::vector<AddressBookInfo> books;
    const ServerResult found = find_address_books(request, books);
    if (!found.ok() || books.empty()) {
        err << (found.message.empty() ? "No address book was found at " + server + "." : found.message) << "\n";
        return false;
    }
    // With several books the first is used, and the list is printed so that another can be chosen.
    if (books.size() > 1) {
        out << "Address books at " << server << ":\n";
        for (const AddressBookInfo& book : books) out << "  " << book.name << "  " << book.url << "\n";
        out << "Syncing with the first; give another's URL with --server to choose it.\n";
    }
    std::string error;
    if (!save_sync_account(paths.sync_database, request, books.front(), error)) {
        err << error << "\n";
        return false;
    }
    return true;
}

}  // namespace

int sync_command(const AppPaths& paths, const std::string& server, const std::string& user, std::ostream& out,
                 std::ostream& err) {
    std::string error, password;
    // With a server given, the account is set up anew before the saved one is loaded below.
    if (!server.empty()) {
        if (!find_password(server, user, password, err) || !set_up_account(paths, server, user, password, out, err))
            return exit_failure;
    }
    const SyncAccount account = load_sync_account(paths.sync_database, error);
    if (!error.empty() || account.empty()) {
        err << (error.empty() ? "No server is set up for the contacts' sync: give --server URL --user NAME." : error)
            << "\n";
        return exit_failure;
    }
    // A password found during setup is not looked up a second time.
    if (password.empty() && !find_password(account.server_url, account.user, password, err)) return exit_failure;
    AddressBook book;
    book.file = paths.address_file;
    if (!load_addresses(book, error)) {
        err << error << "\n";
        return exit_failure;
    }
    // A successful load may still leave a warning in error, which is printed but does not stop the
    // sync.
    if (!error.empty()) err << error << "\n";
    apply_id_floor(paths.sync_database, book);
    bool unauthorised = false;
    const SyncSummary summary = sync_address_book(paths.sync_database, book, {password, {}, {}}, unauthorised);
    for (const std::string& problem : summary.problems) err << problem << "\n";
    // Forgetting the refused password stops the next run from reusing it; any error from the store
    // is ignored.
    if (unauthorised) {
        std::string problem;
        forget_password(account.server_url, account.user, problem);
    }
    out << "Synced: " << summary.text() << ".\n";
    return summary.finished() ? 0 : exit_failure;
}

}  // namespace qf
