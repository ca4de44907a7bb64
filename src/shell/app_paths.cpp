#include "shell/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "shell/files.h"
#include "shell/texts.h"

namespace qf {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? trim_blanks(value, " \t") : std::string();
}

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string home_folder() {
    std::string home = environment("HOME");
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) home = user->pw_dir;
    }
    return with_slash(home);
}

// The folder beside the program is used only when it already exists and can
// be written: a portable copy ships or creates it on purpose, while a
// system-wide install must never put user data next to its executable, even
// when the installing user could write there.
bool portable_folder_usable(const std::string& folder) {
    return folder_exists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string data_folder(const std::string& program_folder) {
    if (const std::string chosen = environment("QUILLFIELD_DATA_DIR"); !chosen.empty()) {
        return with_slash(chosen);
    }
    const std::string portable = program_folder + "quillfield_data/";
    if (portable_folder_usable(portable)) return portable;
    // XDG asks to ignore a relative XDG_DATA_HOME.
    if (const std::string data_home = environment("XDG_DATA_HOME");
        !data_home.empty() && data_home.front() == '/') {
        return with_slash(data_home) + "quillfield/";
    }
    return home_folder() + ".local/share/quillfield/";
}

std::string temp_folder() {
    const std::string chosen = environment("TMPDIR");
    return (!chosen.empty() && folder_exists(chosen)) ? with_slash(chosen) : "/tmp/";
}

std::string runtime_folder(const std::string& fallback) {
    const std::string chosen = environment("XDG_RUNTIME_DIR");
    return (!chosen.empty() && folder_exists(chosen)) ? with_slash(chosen) : fallback;
}

}  // namespace

std::string installer_cache_folder() {
    if (const std::string cache = environment("XDG_CACHE_HOME"); !cache.empty() && cache.front() == '/')
        return with_slash(cache) + "quillfield/";
    return home_folder() + ".cache/quillfield/";
}

std::string installer_folder(std::string& tried, const std::function<bool(const std::string&)>& runs_programs) {
    const std::string temp = temp_folder();
    tried = temp;
    if (runs_programs(temp)) return temp;
    const std::string cache = installer_cache_folder();
    tried += " and " + cache;
    if (!folder_exists(cache)) make_folders(cache);
    if (folder_exists(cache) && runs_programs(cache)) return cache;
    return {};
}

AppPaths make_app_paths(const std::string& program_folder) {
    AppPaths paths;
    paths.program_folder = with_slash(program_folder);
    paths.data_folder = data_folder(paths.program_folder);
    paths.temp_folder = temp_folder();
    paths.runtime_folder = runtime_folder(paths.temp_folder);
    // An installed copy keeps its help page under share/, beside bin/.
    paths.help_file = paths.program_folder + "Help.htm";
    if (const std::string shared = paths.program_folder + "../share/quillfield/Help.htm";
        !file_exists(paths.help_file) && file_exists(shared))
        paths.help_file = shared;
    paths.address_file = paths.data_folder + "address10.dat";
    paths.vault_file = paths.data_folder + "password10.dat";
    paths.sealed_vault_file = paths.data_folder + "password20.qfv";
    paths.vehicle_file = paths.data_folder + "vehicle11.dat";
    paths.settings_file = paths.data_folder + "setup10.dat";
    paths.config_file = paths.data_folder + "quillfield.conf";
    paths.sync_database = paths.data_folder + "carddav.db";
    paths.scratch_file = paths.data_folder + "Temp.dat";
    paths.error_log = paths.data_folder + "error.log";
    // $XDG_RUNTIME_DIR is the user's own; the shared temporary folder gets a
    // name of this user's own, so another user's lock there is never ours.
    paths.lock_file = paths.runtime_folder == paths.temp_folder
                          ? paths.temp_folder + "Quillfield In Use-" + std::to_string(::geteuid()) + ".dat"
                          : paths.runtime_folder + "Quillfield In Use.dat";
    paths.fallback_lock_file = paths.data_folder + ".Quillfield In Use.dat";
    return paths;
}

std::string executable_folder() {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return "./";
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace qf
