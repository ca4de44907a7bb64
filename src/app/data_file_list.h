// The files of the data folder that hold the user's data. This list is the
// one rule for which files those are: the clean-up of interrupted saves (at
// the window's start and in every command-line form), the backup and the
// restore all go by it, so a new data file joins all of them by being added
// to data_files().
#pragma once

#include <string>
#include <vector>

#include "shell/app_paths.h"
#include "shell/files.h"

namespace qf {

struct DataFile {
    std::string path;  // in the data folder; the file may be a link
    // The mode its saves give it: private_file_mode for a file that must
    // stay the owner's alone (the vault), else keep_file_mode.
    int mode = keep_file_mode;
    // An SQLite database: copied through SQLite (sync/database_copy.h), and
    // its journal goes with it when it is replaced.
    bool database = false;
};

// The journal SQLite keeps beside the database at `path`.
inline std::string database_journal(const std::string& path) { return path + "-journal"; }

// Every data file the program keeps, whether it exists yet or not.
std::vector<DataFile> data_files(const AppPaths& paths);

// The plain names of data_files() ("address10.dat", ...).
std::vector<std::string> data_file_names(const AppPaths& paths);

// Removes what interrupted saves left of the data files, in the data folder
// and beside the targets of linked files (remove_leftover_temporaries with
// the list above). Only while the instance lock is held: no other copy can
// be saving then. Returns how many files went.
int remove_data_folder_leftovers(const AppPaths& paths);

}  // namespace qf
