// Backups that keep the data files themselves, byte for byte: a CSV or vCard
// export and import changes a book on the way (repeat numbers, Misc lines,
// capitalisation), a backup gives back exactly what was there.
//
// The archive is a plain tar (ustar) holding every data file that exists
// (data_file_list.h), under its own name, with the bytes its link leads to
// when the file is a link, and a member MANIFEST:
//
//   Quillfield backup 1
//   <name> <size in bytes> <SHA-256 in 64 lower-case hex digits>
//   ...
//
// one line per file, each ended by a line feed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/sync_module.h"
#include "shell/app_paths.h"

namespace qf {

inline constexpr char backup_manifest_name[] = "MANIFEST";
inline constexpr char backup_manifest_title[] = "Quillfield backup 1";
// The largest data file the program reads at all, and the largest MANIFEST
// a restore takes: a hostile archive cannot make it hold more than that.
inline constexpr int64_t backup_file_limit = INT32_MAX;
inline constexpr int64_t backup_manifest_limit = 64 * 1024;

struct BackupFile {
    std::string name;
    int64_t size = 0;
    std::string sha256;  // hex
};

// Writes the backup of every data file that exists to `archive`, crash-safe
// (a temporary file renamed over the name once whole) and for the owner
// only (mode 0600: it holds the addresses in plain text). Returns how many
// files it holds, or -1 with a sentence in `error` (nothing is then left
// under the name). Only while the instance lock is held.
int write_backup(const AppPaths& paths, const std::string& archive, std::string& error);

// Reads the whole archive in the open file `fd` and checks it against its
// MANIFEST: a MANIFEST is there and well-formed and names only `allowed`
// files, each once; every other member is a plain file named in it, once,
// with the size and SHA-256 it gives; no member has a path (a "/"), is "."
// or "..", a link or a device; no member is larger than the limits above.
// True with the files in the MANIFEST's order; false with the reason (a
// phrase: "it holds ...") in `reason`. Reads only; memory stays small
// whatever the archive holds.
bool check_backup(int fd, const std::vector<std::string>& allowed, std::vector<BackupFile>& files,
                  std::string& reason);

struct RestoreOutcome {
    int restored = 0;
    std::string kept_folder;  // where the replaced files went; empty when none was replaced
};

// Puts the files of the backup `archive` back into the data folder. The
// whole archive is checked first (check_backup); then each data file it
// replaces is kept in "before-restore-<yyyy-mm-dd>" in the data folder
// ("-2", "-3" ... when that folder already holds a file of the same name),
// and each file is written crash-safe, through a link as saves do, with the
// mode saves give it. Data files the archive does not hold are left as they
// are. On an error found before writing, false with nothing changed; a
// sentence for the user in `error` either way. Only while the instance lock
// is held.
bool restore_backup(const AppPaths& paths, const std::string& archive, RestoreOutcome& outcome,
                    std::string& error);

// The command-line forms --backup FILE and --restore FILE: the one line of
// summary on `out`, or the reason on `err`; the exit status.
int backup_command(const AppPaths& paths, const std::string& archive, std::ostream& out, std::ostream& err);
int restore_command(const AppPaths& paths, const std::string& archive, std::ostream& out, std::ostream& err);
// The forms the window program runs, for run_command_line.
inline ArchiveForms archive_forms() { return {&backup_command, &restore_command, &run_sync_command}; }

}  // namespace qf
