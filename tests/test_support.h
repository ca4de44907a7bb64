// Fixtures the tests share: a private folder and a guarded environment.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qf::test {

// Random numbers from a fixed seed (xorshift), so that a test of random
// texts fails the same way every time.
class FixedRandom {
public:
    uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    uint64_t operator()() { return next(); }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qf_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a test folder from " + pattern + ": " +
                                     std::strerror(errno));
        }
        folder_ = pattern + "/";
    }
    ~TempFolder() {
        restore_owner_access();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, ending in "/".
    const std::string& path() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + name; }

    // Replaces the file's contents; a fixture that cannot write must not pass quietly.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream file(path(name), std::ios::binary);
        file << bytes;
        file.close();
        if (!file) throw std::runtime_error("cannot write test file " + path(name));
    }

    // The file's whole contents, or "" when there is no such file.
    std::string read(const std::string& name) const {
        std::ifstream file(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Names directly in the folder, sorted so tests can compare them as a list.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    // Tests make folders read-only; their contents could not be removed otherwise.
    // Links are not followed, so nothing outside the folder changes.
    void restore_owner_access() const noexcept {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code entry_ec;
            if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry_ec);
            }
        }
    }

    std::string folder_;
};

// Sets and unsets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    EnvGuard() = default;
    ~EnvGuard() {
        // Newest first, so a variable touched twice ends with its value from before.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            const auto& [name, value] = *it;
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::string& name, const std::string& value) {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        ::unsetenv(name.c_str());
    }

private:
    void remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The permission bits of a file, or -1 when it does not exist.
inline int mode_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Today's local date as the kept copies of damaged files name it: yyyy-mm-dd.
inline std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace qf::test
