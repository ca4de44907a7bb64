// A folder of its own for each fuzz input, in memory when the system offers
// a tmpfs: every rewrite is flushed to disk, which a disk folder makes slow.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qf::fuzz {

class WorkFolder {
public:
    explicit WorkFolder(const char* name) {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        pattern += std::string("/") + name + "_XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code code;
        std::filesystem::remove_all(path_, code);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace qf::fuzz
