// Arbitrary bytes as a backup to restore: the check reads any archive to its
// end or its first fault without crashing, and a restore writes nothing but
// data files (and the folder of the files it replaced) into the data folder,
// and nothing at all when it refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/data_file_list.h"
#include "shell/app_paths.h"
#include "work_folder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    qf::fuzz::WorkFolder work("fuzz_backup");
    const std::string archive = work.path() + "/backup.tar";
    const std::string folder = work.path() + "/data/";
    qf::fuzz::write_bytes(archive, data, size);
    std::filesystem::create_directories(folder);
    ::setenv("QUILLFIELD_DATA_DIR", folder.c_str(), 1);
    const qf::AppPaths paths = qf::make_app_paths(work.path() + "/");
    check(paths.data_folder == folder);
    const std::vector<std::string> names = qf::data_file_names(paths);

    qf::RestoreOutcome outcome;
    std::string error;
    const bool restored = qf::restore_backup(paths, archive, outcome, error);
    check(restored == error.empty());
    check(outcome.kept_folder.empty());  // the data folder was empty: nothing was replaced

    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) {
        const std::string name = entry.path().filename().string();
        check(name == "backup.tar" || name == "data");
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const std::string& data_name : names) listed = listed || name == data_name;
        check(listed && entry.is_regular_file());
        ++found;
    }
    check(found == (restored ? outcome.restored : 0));
    return 0;
}
