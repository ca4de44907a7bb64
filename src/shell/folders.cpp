// Tests on files and folders, folder creation and the user's standard folders.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "shell/files.h"

namespace qf {

// Empty paths are false without a system call; stat follows symbolic links, so a link to nothing
// counts as absent.
bool file_exists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool folder_exists(const std::string& path) {
    std::string folder = path;
    // One trailing slash is dropped, but a lone "/" is kept: "/tmp/" is tested as "/tmp".
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat info {};
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool folder_runs_programs(const std::string& folder) {
    struct statvfs info {};
    // A missing folder or a failing statvfs gives false; otherwise the answer is true unless the
    // file system is mounted noexec.
    if (!folder_exists(folder) || ::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

bool folder_writable(const std::string& folder, std::string& reason) {
    if (folder.empty()) {
        reason = std::strerror(ENOENT);
        return false;
    }
    // Writability is tested by really creating a file, which mkstemp names uniquely; when that
    // fails, the errno text becomes the reason.
    std::string probe = folder + (folder.back() == '/' ? "" : "/") + ".quillfield-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    reason.clear();
    return true;
}

// Folders are created private to the user: what the program keeps in them is
// personal data. The first character is skipped so that the root of an
// absolute path is never tried.
void make_folders(const std::string& path) {
    // Only prefixes ending before a slash are made, so "/a/b/c" makes "/a" and "/a/b" but not
    // "/a/b/c"; a trailing slash is needed for the last folder.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder_exists(folder)) ::mkdir(folder.c_str(), 0700);
    }
}

// Keeps all existing permission bits, special ones included, and adds the owner's write bit.
void clear_read_only(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return;
    ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

namespace {

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string home_folder() {
    // HOME is used when it is set and not empty; otherwise the password database's entry for the
    // real user id gives the home folder.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "";
}

// The value of `key` in user-dirs.dirs: `KEY="$HOME/Folder"` or
// `KEY="/absolute/folder"`. Empty when the file does not name it.
std::string user_dir_entry(const std::string& key, const std::string& home) {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME counts only when it is absolute.
    const std::string config = (config_home && *config_home == '/')
                                   ? std::string(config_home)
                                   : home + "/.config";
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        // The first line starting exactly with KEY= decides: the value must be quoted,
        // "$HOME/Desk" becomes home + "/Desk", and an unquoted or relative value gives empty.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "";
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
        return value.front() == '/' ? value : "";
    }
    return "";
}

std::string user_dir(const std::string& key, const std::string& fallback) {
    const std::string home = home_folder();
    if (home.empty()) return "";
    const std::string named = user_dir_entry(key, home);
    return named.empty() ? home + "/" + fallback : named;
}

}  // namespace

std::string special_folder(SpecialFolder id) {
    std::string folder;
    switch (id) {
        case SpecialFolder::desktop: folder = user_dir("XDG_DESKTOP_DIR", "Desktop"); break;
        case SpecialFolder::documents: folder = user_dir("XDG_DOCUMENTS_DIR", "Documents"); break;
        case SpecialFolder::pictures: folder = user_dir("XDG_PICTURES_DIR", "Pictures"); break;
        case SpecialFolder::home: folder = home_folder(); break;
        case SpecialFolder::none: break;
    }
    // A slash is added before the check, which folder_exists trims again; none and a missing home
    // both end as "" since an empty folder never exists.
    folder = with_slash(folder);
    return folder_exists(folder) ? folder : "";
}

}  // namespace qf
