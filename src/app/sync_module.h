// The window program's way to the contacts' sync, which lives in the module
// quillfield-sync.so (sync/sync_entry.h): loaded on first use, once per run,
// so that a run that never syncs never loads libcurl, SQLite, libsecret and
// what they bring. An account exists only once carddav.db does: without that
// file the address screen's automatic calls (the id floor, the syncs by the
// clock) need no module at all.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sync/sync_entry.h"

namespace qf {

struct AddressSyncHooks;
struct SyncWindowState;

inline constexpr char sync_module_name[] = "quillfield-sync.so";

// Where the module may be, in order: beside the program (a build folder),
// then where `make install` puts it ($PREFIX/lib/quillfield/ for a program
// in $PREFIX/bin/). `program_folder` ends with "/".
std::vector<std::string> sync_module_places(const std::string& program_folder);

// Opens the first of `places` that exists and returns its table; nullptr
// with the reason in `error` when none exists, it cannot be loaded, it has
// no entry point or its table is of another version. Never unloaded.
const SyncFunctions* load_sync_module(const std::vector<std::string>& places, std::string& error);

// The sync's table for this run: loaded from beside the running program on
// the first call (a failure is kept too, and given again). nullptr with a
// sentence for the user ("The contacts' sync could not be loaded: ...").
const SyncFunctions* sync_functions(std::string& error);

// Takes the place of the loading for the rest of the run: a program that
// carries the sync itself (the tests link it in) hands its table over, and
// nothing is loaded; with nullptr the sync is as if it could not be loaded,
// for `reason`.
void use_sync_functions(const SyncFunctions* functions, const std::string& reason = {});

// `--sync` in the window program (the sync form of ArchiveForms): the
// module's sync_command, or the reason on `err` and status 1.
int run_sync_command(const AppPaths& paths, const std::string& server, const std::string& user, std::ostream& out,
                     std::ostream& err);

// Fills the address screen's sync hooks with calls into the module, each
// loading it when it must: the buttons always (a failure is told in a box
// each time), the id floor and the syncs by the clock only while
// `state.database` exists (a failure is told once per run). `timed` is
// false for a picture of the screen.
void connect_sync_hooks(AddressSyncHooks& hooks, SyncWindowState& state, bool timed);

}  // namespace qf
