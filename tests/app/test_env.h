// A private data, temp and runtime folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "test_support.h"

namespace qf::test {

class TempEnv {
public:
    TempEnv() : root_(folder_.path().substr(0, folder_.path().size() - 1)) {
        for (const char* sub : {"data", "run", "tmp", "program"}) {
            std::filesystem::create_directories(folder_.path(sub));
        }
        set("QUILLFIELD_DATA_DIR", data());
        set("XDG_RUNTIME_DIR", root_ + "/run");
        set("TMPDIR", root_ + "/tmp");
    }

    std::string data() const { return root_ + "/data/"; }
    std::string program() const { return root_ + "/program/"; }
    std::string lock_file() const { return root_ + "/run/Quillfield In Use.dat"; }
    // The folder without its trailing "/".
    const std::string& root() const { return root_; }

    // Sets a variable for the test's duration.
    void set(const std::string& name, const std::string& value) { env_.set(name, value); }

private:
    // Declared first so it goes last: the environment is back before the folder goes.
    TempFolder folder_;
    std::string root_;
    EnvGuard env_;
};

}  // namespace qf::test
