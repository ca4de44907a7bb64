// Reading, keeping and cleaning up data files; the ledger of failed saves.
// (The saves themselves are in whole_files.cpp.)
#include "shell/data_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

namespace qf {

namespace {

constexpr int most_links = 40;

// True when the file at `path` holds exactly these bytes.
bool same_bytes(const std::string& path, const ByteBuffer& bytes, int64_t count) {
    ByteBuffer other;
    std::string reason;
    if (read_data_file(path, other, reason, count + 1) != DataFileState::sound) return false;
    if (static_cast<int64_t>(other.size()) != count) return false;
    return count == 0 || std::memcmp(other.data(), bytes.data(), static_cast<size_t>(count)) == 0;
}

std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "." + base + "." + three numbers; `base` is set to the file name saved.
bool temporary_of(const std::string& name, std::string& base) {
    if (name.size() < 2 || name[0] != '.') return false;
    size_t end = name.size();
    for (int part = 0; part < 3; ++part) {
        const size_t dot = name.rfind('.', end - 1);
        if (dot == std::string::npos || dot == 0 || !all_digits(name.substr(dot + 1, end - dot - 1))) return false;
        end = dot;
    }
    base = name.substr(1, end - 1);
    return !base.empty();
}

// True when the process that made the temporary `name` of `base` has ended:
// the first number after the base is its process id, and the system knows
// no such process. A process of another user still counts as running.
bool maker_has_ended(const std::string& name, const std::string& base) {
    const size_t start = base.size() + 2;  // "." + base + "."
    const size_t end = name.find('.', start);
    if (end == std::string::npos) return false;
    pid_t pid = 0;
    const auto [stop, problem] = std::from_chars(name.data() + start, name.data() + end, pid);
    if (problem != std::errc() || stop != name.data() + end || pid <= 0) return false;
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

bool remove_if_ours(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace

std::string data_file_target(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < most_links; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) >= target.size()) return current;
        target.resize(static_cast<size_t>(length));
        current = target.front() == '/' ? target : folder_of(current) + target;
    }
    return current;
}

DataFileState read_data_file(const std::string& path, ByteBuffer& bytes, std::string& reason,
                             int64_t max_bytes, bool reuse_block) {
    // The block is kept only for the read itself; every other outcome leaves
    // the buffer empty.
    ByteBuffer block;
    if (reuse_block) block = std::move(bytes);
    buffer_free(bytes);
    reason.clear();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return DataFileState::missing;
        reason = system_reason(errno);
        return DataFileState::unreadable;
    }
    // Not blocking on a pipe planted under the file's name.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        reason = system_reason(errno);
        return DataFileState::unreadable;
    }
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "it is not a plain file";
        return DataFileState::unreadable;
    }
    if (info.st_size > max_bytes) {
        reason = "it is too large";
        return DataFileState::unreadable;
    }
    if (info.st_size == 0) return DataFileState::sound;
    bytes = std::move(block);
    // A set's texts are taken in as UTF-8 where they lie, which grows a
    // Windows-1252 file's bytes: a new block gets a quarter more room, which
    // spares moving the whole set to a larger one (the room is only
    // reserved; pages never touched cost nothing).
    buffer_reuse(info.st_size, bytes, reuse_block ? info.st_size + info.st_size / 4 + 4096 : 0);
    if (bytes.empty()) {
        reason = "there is not enough memory";
        return DataFileState::unreadable;
    }
    errno = 0;
    if (read_bytes(file, bytes, 0, info.st_size) != info.st_size) {
        // A read error, or the file shrank while it was read.
        reason = system_reason(errno != 0 ? errno : EIO);
        buffer_free(bytes);
        return DataFileState::unreadable;
    }
    return DataFileState::sound;
}

bool keep_damaged_copy(const std::string& path, const ByteBuffer& bytes, int64_t count,
                       std::string& copy_name, std::string& error) {
    copy_name.clear();
    count = std::clamp<int64_t>(count, 0, bytes.size());
    const std::string folder = folder_of(path);
    const std::string prefix = file_name_of(path) + ".damaged-";
    // The same damage seen again (the file was not rewritten since) needs no
    // second copy.
    for (const std::string& name : folder_names(folder)) {
        if (name.rfind(prefix, 0) == 0 && same_bytes(folder + name, bytes, count)) {
            copy_name = name;
            return true;
        }
    }
    const std::string first = prefix + local_date();
    int last_errno = 0;
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = n == 1 ? first : first + "-" + std::to_string(n);
        const std::string copy = folder + name;
        FileHandle file(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid()) {
            last_errno = errno;
            if (errno == EEXIST) continue;
            break;
        }
        // Flushed before it counts as kept; what fsync accepted is on disk.
        const bool done = (count == 0 || write_bytes(file, bytes, 0, count) == count) && ::fsync(file.fd()) == 0;
        last_errno = errno;
        file.close();
        if (done) {
            copy_name = name;
            return true;
        }
        ::unlink(copy.c_str());
        break;
    }
    error = "A copy of " + file_name_of(path) + " could not be kept: " + system_reason(last_errno) + ".";
    return false;
}

std::string damaged_file_message(const std::string& path, const std::string& problem,
                                 const std::string& effect, const std::string& copy_name) {
    return file_name_of(path) + " is damaged: " + problem + ". " + effect +
           " The file as it was is kept as " + copy_name + ".";
}

std::string unreadable_file_message(const std::string& path, const std::string& reason,
                                    const std::string& effect) {
    return file_name_of(path) + " could not be read (" + reason + "). It is left as it is; " + effect;
}

int remove_leftover_temporaries(const std::string& data_folder,
                                const std::vector<std::string>& data_files) {
    int removed = 0;
    std::string base;
    const auto listed_here = [&](const std::string& saved) {
        return std::any_of(data_files.begin(), data_files.end(),
                           [&](const std::string& file) { return file == data_folder + saved; });
    };
    for (const std::string& name : folder_names(data_folder)) {
        if (temporary_of(name, base) && (base.ends_with(".dat") || listed_here(base)) &&
            remove_if_ours(data_folder + name))
            ++removed;
    }
    // A linked file's temporaries lie beside its target, in a folder that may
    // hold other people's files: only that target's own temporaries go.
    for (const std::string& file : data_files) {
        const std::string target = data_file_target(file);
        if (target == file) continue;
        const std::string folder = folder_of(target);
        const std::string wanted = file_name_of(target);
        for (const std::string& name : folder_names(folder)) {
            if (temporary_of(name, base) && base == wanted && remove_if_ours(folder + name)) ++removed;
        }
    }
    return removed;
}

int remove_stale_temporaries(const std::string& path) {
    const std::string folder = folder_of(path);
    const std::string wanted = file_name_of(path);
    if (wanted.empty()) return 0;
    int removed = 0;
    std::string base;
    for (const std::string& name : folder_names(folder)) {
        if (temporary_of(name, base) && base == wanted && maker_has_ended(name, base) &&
            remove_if_ours(folder + name))
            ++removed;
    }
    return removed;
}

// ---- failed saves -------------------------------------------------------------

void SaveFailures::failed(const std::string& path, const std::string& error, bool once) {
    for (FailedSave& entry : failures_) {
        if (entry.path == path) {
            entry.error = error;
            entry.once = once;
            return;
        }
    }
    const bool told = std::find(told_once_.begin(), told_once_.end(), path) != told_once_.end();
    failures_.push_back(FailedSave{path, error, once, once && told});
}

void SaveFailures::saved(const std::string& path) {
    std::erase_if(failures_, [&](const FailedSave& entry) { return entry.path == path; });
}

void SaveFailures::mark_shown(const std::string& path) {
    for (FailedSave& entry : failures_) {
        if (entry.path != path) continue;
        entry.shown = true;
        if (entry.once) told_once_.push_back(path);
    }
}

const FailedSave* SaveFailures::find(const std::string& path) const {
    for (const FailedSave& entry : failures_)
        if (entry.path == path) return &entry;
    return nullptr;
}

std::vector<FailedSave> SaveFailures::to_report_at_quit() const {
    std::vector<FailedSave> report;
    for (const FailedSave& entry : failures_)
        if (!(entry.once && entry.shown)) report.push_back(entry);
    return report;
}

std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

}  // namespace qf
