// A private data, temp and runtime folder for one test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace qf::test {

class TempEnv {
public:
    TempEnv() {
        char pattern[] = "/tmp/qf_test_XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/data");
        std::filesystem::create_directories(root_ + "/run");
        std::filesystem::create_directories(root_ + "/tmp");
        std::filesystem::create_directories(root_ + "/program");
        set("QUILLFIELD_DATA_DIR", data());
        set("XDG_RUNTIME_DIR", root_ + "/run");
        set("TMPDIR", root_ + "/tmp");
    }
    ~TempEnv() {
        for (const auto& [name, value] : saved_) {
            if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    std::string data() const { return root_ + "/data/"; }
    std::string program() const { return root_ + "/program/"; }
    std::string lock_file() const { return root_ + "/run/Quillfield In Use.dat"; }
    const std::string& root() const { return root_; }

    // Sets a variable for the test's duration.
    void set(const std::string& name, const std::string& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::string root_;
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace qf::test
