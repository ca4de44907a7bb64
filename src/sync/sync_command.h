// `quillfield --sync [--server URL --user NAME]`: the contacts' sync without
// a window, with the lock rules and exit statuses of the other command-line
// forms (app/command_line.h).
#pragma once

#include <iosfwd>
#include <string>

#include "shell/app_paths.h"

namespace qf {

// Syncs the address book with the account's address book and prints the
// summary ("Synced: 12 received, 3 sent, 1 deleted, 1 conflict kept.").
// With server and user it first sets the account up (or changes it): the
// address book found there (the first one, when there are several; the
// list is printed). The password comes from the desktop's secret store,
// else from the first line of standard input when that is no terminal
// (and is then kept in the store where there is one). 0 when the whole
// sync went through, 1 otherwise.
int sync_command(const AppPaths& paths, const std::string& server, const std::string& user, std::ostream& out,
                 std::ostream& err);

}  // namespace qf
