// A private data, temp and runtime folder for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backup.h"
#include "app/command_line.h"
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

// A test of the command-line forms: runs them in a private environment with
// both archive forms, keeping what they print.
class CommandLineTest : public testing::Test {
protected:
    TempEnv env;
    std::ostringstream out, err;

    int run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return run_command_line(args, env.program(), out, err, archive_forms());
    }
    // A file beside the data folder.
    std::string path(const std::string& name) const { return env.root() + "/" + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace qf::test
