// What the contacts' sync offers the window program. The sync needs libcurl,
// libxml2, libsecret and SQLite, whose loading and relocation would cost
// every start of the window: it is built as the module quillfield-sync.so,
// which the window program loads (app/sync_module.h) only when the sync is
// used, and whose one entry point hands over this table. The tests link the
// sync in and take the same table without loading anything.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "shell/byte_buffer.h"
#include "shell/data_files.h"

namespace qf {

struct AddressBook;
struct AddressSession;
struct AppPaths;
struct SyncWindowState;
struct Ui;

// Raised whenever the table or a type it passes changes: a module of
// another build is then refused instead of called with the wrong layout.
constexpr uint32_t sync_functions_version = 1;

struct SyncFunctions {
    uint32_t version = sync_functions_version;
    // The window's flows (sync/sync_screen.h).
    void (*set_up_account)(Ui& ui, AddressSession& session, SyncWindowState& state) = nullptr;
    void (*sync_now)(Ui& ui, AddressSession& session, SyncWindowState& state) = nullptr;
    void (*plan_timed_sync)(Ui& ui, SyncWindowState& state) = nullptr;
    void (*sync_by_the_clock)(Ui& ui, AddressSession& session, SyncWindowState& state) = nullptr;
    // sync/contact_sync.h
    void (*apply_id_floor)(const std::string& database, AddressBook& book) = nullptr;
    // `quillfield --sync` (sync/sync_command.h).
    int (*sync_command)(const AppPaths& paths, const std::string& server, const std::string& user,
                        std::ostream& out, std::ostream& err) = nullptr;
    // The backup's copy of carddav.db (sync/database_copy.h).
    DataFileState (*read_database_snapshot)(const std::string& path, ByteBuffer& bytes, std::string& reason) = nullptr;
};

// The entry point's name, for dlsym.
inline constexpr char sync_entry_name[] = "quillfield_sync_functions";

}  // namespace qf

// The module's one exported symbol: the table, filled in.
extern "C" const qf::SyncFunctions* quillfield_sync_functions();
