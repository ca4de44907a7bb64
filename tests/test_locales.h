// Locales compiled once per test run into a private LOCPATH folder, so tests
// do not depend on which locales the machine has installed.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"

namespace qf::test {

class CompiledLocales {
public:
    static CompiledLocales& get() {
        static CompiledLocales locales;
        return locales;
    }
    // True when `name` (such as "en_US.UTF-8") is available under path().
    bool make(const std::string& name) {
        const std::string target = folder_.path(name);
        if (!std::filesystem::exists(target + "/LC_TIME")) {
            const std::string base = name.substr(0, name.find('.'));
            const std::string charset = name.substr(name.find('.') + 1);
            const std::string command = "localedef -i " + base + " -f " + charset + " '" + target +
                                        "' >/dev/null 2>&1";
            [[maybe_unused]] const int ignored = std::system(command.c_str());
        }
        return std::filesystem::exists(target + "/LC_TIME") &&
               std::filesystem::exists(target + "/LC_MEASUREMENT");
    }
    std::string path() const { return folder_.path(); }

private:
    TempFolder folder_;
};

}  // namespace qf::test
