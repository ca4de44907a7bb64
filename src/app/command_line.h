// The command-line forms for scripts and backups: import a file into the
// address book, export the addresses, back up the data files or restore
// them (backup.h), with no window and no box. They print one line of
// summary and end with 0, or with a message on standard error and a
// non-zero status. Each takes the instance lock and then removes what
// interrupted saves left in the data folder, as the window does at start.
//
//   quillfield --import FILE
//   quillfield --export vcard|csv|emails|text FILE [--selected]    (FILE "-": standard output)
//   quillfield --backup FILE
//   quillfield --restore FILE
//   quillfield --help
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qf {

// True when the arguments ask for one of the forms above.
bool command_line_requested(const std::vector<std::string>& args);

// Runs the form and returns the exit status. The export text goes to `out`
// when FILE is "-" (the summary then to `err`).
int run_command_line(const std::vector<std::string>& args, const std::string& program_folder, std::ostream& out,
                     std::ostream& err);

// The text --help prints.
std::string command_line_help();

}  // namespace qf
