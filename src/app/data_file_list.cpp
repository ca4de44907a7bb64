/*
 * Builds the one list of data files from the program's paths, with a file for each print profile
 * after the fixed files, and derives from it both the plain names and the removal of interrupted
 * saves' leftovers, so all three always agree.
 */
#include "app/data_file_list.h"

#include "printing/print_settings.h"
#include "shell/data_files.h"

namespace qf {

std::vector<DataFile> data_files(const AppPaths& paths) {
    // Only the two vault files get private_file_mode, and only the sync database is marked as a
    // database.
    std::vector<DataFile> files{{paths.address_file},
                                {paths.vault_file, private_file_mode},
                                {paths.sealed_vault_file, private_file_mode},
                                {paths.vehicle_file},
                                {paths.settings_file},
                                {paths.config_file},
                                {paths.sync_database, private_file_mode, true}};
    // Profile names are appended straight to data_folder, with no separator added.
    for (const std::string& name : print_profile_names()) files.push_back({paths.data_folder + name});
    return files;
}

std::vector<std::string> data_file_names(const AppPaths& paths) {
    std::vector<std::string> names;
    for (const DataFile& file : data_files(paths)) names.push_back(file_name_of(file.path));
    return names;
}

int remove_data_folder_leftovers(const AppPaths& paths) {
    std::vector<std::string> files;
    for (const DataFile& file : data_files(paths)) files.push_back(file.path);
    return remove_leftover_temporaries(paths.data_folder, files);
}

}  // namespace qf
