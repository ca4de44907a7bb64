/*
 * Hands out the sync module's entry points as one table of function pointers, through an exported
 * function with C linkage so it can be found by its plain name.
 */
#include "sync/sync_entry.h"

#include "sync/contact_sync.h"
#include "sync/database_copy.h"
#include "sync/sync_command.h"
#include "sync/sync_screen.h"

extern "C" __attribute__((visibility("default"))) const qf::SyncFunctions* quillfield_sync_functions() {
    // Built once, on the first call, in a thread-safe way; every call returns the same table.
    static const qf::SyncFunctions functions = [] {
        qf::SyncFunctions f;
        f.set_up_account = &qf::set_up_sync_account;
        f.sync_now = &qf::sync_contacts_now;
        f.plan_timed_sync = &qf::plan_timed_sync;
        f.sync_by_the_clock = &qf::sync_contacts_by_the_clock;
        f.apply_id_floor = &qf::apply_id_floor;
        f.sync_command = &qf::sync_command;
        f.read_database_snapshot = &qf::read_database_snapshot;
        return f;
    }();
    return &functions;
}
