// The folders and file names every part of the program uses.
#pragma once

#include <functional>
#include <string>

#include "shell/files.h"

namespace qf {

struct AppPaths {
    std::string program_folder;  // folder of the running executable, ends with "/"
    std::string data_folder;     // ends with "/"
    std::string temp_folder;     // ends with "/"
    std::string runtime_folder;  // where the per-user lock lives, ends with "/"
    std::string help_file;       // Help.htm beside the program, else in ../share/quillfield/
    std::string address_file;
    std::string vault_file;
    std::string sealed_vault_file;  // the vault's sealed file; it wins over vault_file
    std::string vehicle_file;
    std::string settings_file;
    std::string config_file;
    std::string sync_database;  // what the contacts' sync with a server remembers (SQLite)
    std::string scratch_file;
    std::string error_log;
    std::string lock_file;
    // Where the lock goes when something not ours holds lock_file's name.
    std::string fallback_lock_file;
};

// Works the paths out from the executable's folder and the environment:
// QUILLFIELD_DATA_DIR when set, else "quillfield_data/" beside the program
// when that can be written, else $XDG_DATA_HOME/quillfield/ (or
// ~/.local/share/quillfield/). Creates nothing.
AppPaths make_app_paths(const std::string& program_folder);

// Where an update's installer is written when the program closes, to be
// started from there: the temporary folder when programs may be started
// from it, else $XDG_CACHE_HOME/quillfield/ (else ~/.cache/quillfield/),
// made private when missing, when they may start there. Empty when neither
// will do; `tried` then names both ("/tmp/ and /home/ann/.cache/quillfield/").
// runs_programs tells whether a folder lets programs start (tests replace it).
std::string installer_folder(std::string& tried,
                             const std::function<bool(const std::string&)>& runs_programs = folder_runs_programs);
// The second of those folders, as it would be named.
std::string installer_cache_folder();

// Folder of /proc/self/exe with a trailing "/".
std::string executable_folder();

}  // namespace qf
