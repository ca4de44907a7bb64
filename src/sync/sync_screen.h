// The contacts' sync in the window: the account's set-up (server, user,
// password, which address book) and "sync now" from the address screen's
// two small buttons, with the work on a thread of its own behind the
// progress panel (Cancel stops it between steps; the window keeps
// answering), and the summary of each sync under the panel.
#pragma once

#include <cstdint>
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
    // Syncs by the clock: the first is due on the first visit of the
    // address screen, the next so many minutes after the last sync ended.
    // The minutes between them, read from the store once per run (-1: not
    // yet) and kept up to date by the Account dialog: the address screen
    // asks on every visit.
    int32_t interval_minutes = -1;
    bool timed_started = false;
    uint32_t last_sync_at = 0;  // ticks
    bool timed_off = false;     // the user declined the password for them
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

// Sets ui.alarm for the next sync by the clock when the account has an
// interval ("Minutes Between Syncs"): at once on the first visit of the
// address screen in a run, else the interval after the last sync.
void plan_timed_sync(Ui& ui, SyncWindowState& state);

// The sync by the clock: as "Sync", except that its problems only show in
// the summary line (a box every few minutes while offline helps nobody),
// and a password declined here stops the syncs by the clock for the run.
void sync_contacts_by_the_clock(Ui& ui, AddressSession& session, SyncWindowState& state);

}  // namespace qf
