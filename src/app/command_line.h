// The command-line forms for scripts and backups: import a file into the
// address book, export the addresses, back up the data files or restore
// them (backup.h), with no window and no box. They print one line of
// summary and end with 0, or with a message on standard error and a
// non-zero status. Each takes the instance lock and then removes what
// interrupted saves left in the data folder, as the window does at start.
//
//   quillfield --import FILE
//   quillfield --export vcard|vcard4|csv|emails|text FILE [--selected]    (FILE "-": standard output)
//   quillfield --backup FILE
//   quillfield --restore FILE
//   quillfield --sync [--server URL --user NAME]
//   quillfield --make-icon NAME    (a launcher on the desktop; no lock, no data file)
//   quillfield --help
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "shell/app_paths.h"

namespace qf {

// True when the arguments ask for one of the forms above.
bool command_line_requested(const std::vector<std::string>& args);

// The backup and the restore need the archive library (and what it loads
// in turn), which the small `quillfield` program keeps out, so that an
// import or an export starts at once: it hands those two forms to the
// window program, whose entry passes them in here (backup.h). Each runs
// once the lock is held and returns the exit status.
struct ArchiveForms {
    using Form = int (*)(const AppPaths& paths, const std::string& archive, std::ostream& out, std::ostream& err);
    Form backup = nullptr;
    Form restore = nullptr;
    // The contacts' sync needs HTTP, XML, SQLite and the secret store: it
    // runs in the window program too, from the sync's module
    // (app/sync_module.h). server and user are empty unless the account is
    // (re)set up.
    using SyncForm = int (*)(const AppPaths& paths, const std::string& server, const std::string& user,
                             std::ostream& out, std::ostream& err);
    SyncForm sync = nullptr;
};
// True when the arguments name --backup, --restore or --sync.
bool archive_form_requested(const std::vector<std::string>& args);

// Runs the form and returns the exit status. The export text goes to `out`
// when FILE is "-" (the summary then to `err`).
int run_command_line(const std::vector<std::string>& args, const std::string& program_folder, std::ostream& out,
                     std::ostream& err, const ArchiveForms& archive_forms = {});

// The text --help prints.
std::string command_line_help();

}  // namespace qf
