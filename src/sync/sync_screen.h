// The contacts' sync in the window: the account's set-up (server, user,
// password, which address book) and "sync now" from the address screen's
// two small buttons, with the work on a thread of its own behind the
// progress panel (Cancel stops it between steps; the window keeps
// answering), and the summary of each sync under the panel.
#pragma once

#include <string>

namespace qf {

struct Ui;
struct AddressSession;

// What the window keeps of the sync during a run.
struct SyncWindowState {
    std::string database;  // carddav.db in the data folder
    // The password, when no secret store keeps it: asked once per run.
    std::string password;
    bool password_known = false;
};

// The "Account" button: asks for the server, the user name and the
// password, finds the user's address books (a list to choose from when
// there are several), keeps the account and the password (in the desktop's
// secret store), then offers to sync at once.
void set_up_sync_account(Ui& ui, AddressSession& session, SyncWindowState& state);

// The "Sync" button: the account's set-up first when there is none, the
// password from the secret store (else asked once per run), then one whole
// sync. Its summary goes under the panel, its problems into a message.
void sync_contacts_now(Ui& ui, AddressSession& session, SyncWindowState& state);

}  // namespace qf
