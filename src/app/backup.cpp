/*
 * Writes and restores backups: a tar archive holding the data files plus a MANIFEST member that
 * lists each one's name, size and SHA-256. write_backup reads each data file (a database through
 * the sync module's snapshot), streams it through a TarWriter into a SafeSave and adds the
 * MANIFEST last. restore_backup first checks the whole archive with check_backup, then keeps the
 * files it would replace in a dated folder through KeptFiles. It then reads the archive a second
 * time into temporary files and commits them one by one, only after every member matched what the
 * check recorded. backup_command and restore_command wrap these for the command line, writing to
 * the given streams and returning an exit status.
 */
#include "app/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <ostream>

#include "app/data_file_list.h"
#include "app/sync_module.h"
#include "platform/archive.h"
#include "platform/unicode_text.h"
#include "shell/data_files.h"
#include "shell/files.h"

namespace qf {

namespace {

// Chunk size for copying files and reading archive members; checking and restoring stream each
// member through a buffer of this size instead of holding it whole.
constexpr size_t piece_bytes = 64 * 1024;

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A member's name as a message may show it: no control bytes, not too long.
std::string shown(const std::string& name) {
    // Bytes below 0x20 and DEL become '?', so a name taken from an archive cannot put line breaks
    // or terminal controls into a message; for example "a\nb" is shown as "a?b" in quotes, and a
    // name longer than 80 bytes is cut and ends in "...".
    std::string text;
    for (const char c : name.substr(0, cut_at_bytes(name, 80)))
        text += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    if (name.size() > 80) text += "...";
    return "\"" + text + "\"";
}

// A name that stays in the folder it is restored into.
bool plain_name(const std::string& name) {
    // Rejects empty, ".", "..", any '/' and any NUL, so data_folder + name always names an entry
    // directly inside the folder; "../settings" and "sub/x" both fail.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The real folder of a path, or "" when it cannot be resolved.
std::string real_folder(const std::string& folder) {
    // realpath resolves links and ".." and returns memory from malloc, freed here; two spellings
    // of the same folder then compare equal.
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return {};
    std::string path = resolved;
    std::free(resolved);
    return path;
}

// True when `file` is one of the data files, by the file it is or by the
// name it would take in the data folder: a backup written there would
// replace the data it was meant to keep.
bool is_a_data_file(const AppPaths& paths, const std::string& file) {
    // Two tests: the same device and inode catches a hard link or symlink to a data file anywhere;
    // the same name inside the resolved data folder catches a data file that does not exist yet.
    // When `file` does not exist, only the name test can match.
    struct stat wanted {};
    const bool exists = ::stat(file.c_str(), &wanted) == 0;
    const std::string folder = real_folder(folder_of(file));
    const bool in_data_folder = !folder.empty() && folder == real_folder(paths.data_folder);
    for (const DataFile& data : data_files(paths)) {
        struct stat info {};
        if (exists && ::stat(data.path.c_str(), &info) == 0 && info.st_dev == wanted.st_dev &&
            info.st_ino == wanted.st_ino)
            return true;
        if (in_data_folder && file_name_of(file) == file_name_of(data.path)) return true;
    }
    return false;
}

bool all_of_chars(const std::string& text, const char* allowed) {
    // Empty text fails, so an empty size or digest field is rejected as well.
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// The MANIFEST's lines as files; false with the reason.
bool parse_manifest(const std::string& text, const std::vector<std::string>& allowed, std::vector<BackupFile>& files,
                    std::string& reason) {
    files.clear();
    const std::string title = std::string(backup_manifest_title) + "\n";
    if (text.compare(0, title.size(), title) != 0) {
        reason = "its MANIFEST does not start with \"" + std::string(backup_manifest_title) + "\"";
        return false;
    }
    size_t at = title.size();
    for (int line = 2; at < text.size(); ++line) {
        const size_t end = text.find('\n', at);
        const std::string where = "line " + std::to_string(line) + " of its MANIFEST";
        if (end == std::string::npos) {
            reason = where + " has no line end";
            return false;
        }
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        // Name first, then size and digest; the name may hold blanks.
        const size_t digest_blank = entry.rfind(' ');
        const size_t size_blank = digest_blank == std::string::npos || digest_blank == 0
                                      ? std::string::npos
                                      : entry.rfind(' ', digest_blank - 1);
        if (size_blank == std::string::npos) {
            reason = where + " is not \"name size SHA-256\"";
            return false;
        }
        BackupFile file;
        file.name = entry.substr(0, size_blank);
        const std::string size = entry.substr(size_blank + 1, digest_blank - size_blank - 1);
        file.sha256 = entry.substr(digest_blank + 1);
        // Exactly 64 lower-case hex digits; upper case is not accepted.
        if (file.sha256.size() != 64 || !all_of_chars(file.sha256, "0123456789abcdef")) {
            reason = where + " has no SHA-256 in hex";
            return false;
        }
        // Digits only, at most 10 of them so stoll cannot overflow, no leading zero except "0"
        // itself, and not above backup_file_limit: "0123" and an empty size fail, "0" passes.
        if (!all_of_chars(size, "0123456789") || size.size() > 10 || (size.size() > 1 && size[0] == '0') ||
            std::stoll(size) > backup_file_limit) {
            reason = where + " has no size a data file can have";
            return false;
        }
        file.size = std::stoll(size);
        // The name must be plain, must not be the MANIFEST itself, and must be in `allowed`, the
        // data file names.
        if (!plain_name(file.name) || file.name == backup_manifest_name || !contains(allowed, file.name)) {
            reason = where + " names " + shown(file.name) + ", which is no data file of Quillfield";
            return false;
        }
        if (std::any_of(files.begin(), files.end(), [&](const BackupFile& f) { return f.name == file.name; })) {
            reason = "its MANIFEST names " + shown(file.name) + " twice";
            return false;
        }
        files.push_back(file);
    }
    // A MANIFEST with only its title line is refused; write_backup never writes one.
    if (files.empty()) {
        reason = "it holds no data files";
        return false;
    }
    return true;
}

// ---- keeping the files a restore replaces -----------------------------------------

bool flush_folder(const std::string& folder) {
    // fsync on the folder makes the new links and copies in it durable; its result is not checked,
    // and false means only that the folder could not be opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::fsync(fd);
    ::close(fd);
    return true;
}

// Copies a plain file's bytes to a new file `copy` with `mode`, flushed.
bool copy_file(const std::string& source, const std::string& copy, int mode, int& error_number) {
    // O_NONBLOCK keeps opening a FIFO from blocking, and the S_ISREG check then refuses anything
    // but a plain file.
    FileHandle in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!in.valid() || ::fstat(in.fd(), &info) != 0) {
        error_number = errno;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error_number = EINVAL;
        return false;
    }
    // O_EXCL with O_NOFOLLOW never overwrites an existing entry or follows a link at the copy's
    // name; the file starts at 0600 and fchmod then sets `mode`, or the source's permission bits
    // when `mode` is negative.
    FileHandle out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid()) {
        error_number = errno;
        return false;
    }
    std::vector<char> buffer(piece_bytes);
    bool done = ::fchmod(out.fd(), static_cast<mode_t>(mode >= 0 ? mode : info.st_mode & 07777)) == 0;
    // A read interrupted by a signal is retried; 0 is the end of the file and counts as success, a
    // negative result as failure.
    while (done) {
        const ssize_t got = ::read(in.fd(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            done = got == 0;
            break;
        }
        // Writes loop over short writes; a write of 0 bytes counts as failure so the loop cannot
        // spin.
        for (ssize_t put = 0; done && put < got;) {
            const ssize_t written = ::write(out.fd(), buffer.data() + put, static_cast<size_t>(got - put));
            if (written < 0 && errno == EINTR) continue;
            done = written > 0;
            put += std::max<ssize_t>(written, 0);
        }
    }
    // Success needs the data flushed to disk; on any failure the partial copy is removed.
    done = done && ::fsync(out.fd()) == 0;
    error_number = errno;
    out.close();
    if (!done) ::unlink(copy.c_str());
    return done;
}

// The replaced files kept in a dated folder; undone (copies removed, a
// folder made for them removed) unless the restore went ahead.
class KeptFiles {
public:
    // Unless keep() was called, removes every copy and link made and, when this object made the
    // folder, the folder too; rmdir leaves a folder that still has other entries.
    ~KeptFiles() {
        if (kept_) return;
        for (const std::string& copy : copies_) ::unlink(copy.c_str());
        if (made_folder_) ::rmdir(folder_.c_str());
    }
    void keep() { kept_ = true; }
    const std::string& folder() const { return folder_; }

    // Keeps each of `files` that exists in the data folder (the file a link
    // leads to) in one dated folder: a second name for the same file, or a
    // copy with its mode (0600 for a private file).
    bool keep_existing(const AppPaths& paths, const std::vector<BackupFile>& files, std::string& error) {
        // First pass only looks: a missing file is skipped (the restore adds it new), while any
        // other lstat error or a file that is not plain stops the restore before a folder is made.
        std::vector<std::pair<std::string, int>> present;  // name, mode of the kept copy
        for (const BackupFile& file : files) {
            const std::string target = data_file_target(paths.data_folder + file.name);
            struct stat info {};
            if (::lstat(target.c_str(), &info) != 0) {
                if (errno == ENOENT) continue;
                error = unreadable_file_message(file.name, system_reason(errno), "nothing was restored.");
                return false;
            }
            if (!S_ISREG(info.st_mode)) {
                error = unreadable_file_message(file.name, "it is not a plain file", "nothing was restored.");
                return false;
            }
            present.emplace_back(file.name, private_mode(paths, file.name) ? private_file_mode : keep_file_mode);
        }
        if (present.empty()) return true;
        if (!choose_folder(paths, present, error)) return false;
        for (const auto& [name, mode] : present) {
            const std::string source = data_file_target(paths.data_folder + name);
            const std::string copy = folder_ + name;
            // A second name for the same file costs nothing and keeps it
            // exactly; a target on another file system is copied.
            int error_number = 0;
            // A second name (hard link) is tried first; when it fails, as across file systems, the
            // bytes are copied with the chosen mode.
            if (::link(source.c_str(), copy.c_str()) == 0 || copy_file(source, copy, mode, error_number)) {
                copies_.push_back(copy);
                continue;
            }
            error = "A copy of " + name + " could not be kept in " + folder_ + ": " + system_reason(error_number) +
                    ". Nothing was restored.";
            return false;
        }
        flush_folder(folder_);
        return true;
    }

private:
    // Looks the name up among the data files; a name not found is not private.
    static bool private_mode(const AppPaths& paths, const std::string& name) {
        for (const DataFile& file : data_files(paths))
            if (file_name_of(file.path) == name) return file.mode == private_file_mode;
        return false;
    }

    // "before-restore-<date>", or "-2", "-3" ... when that folder holds a file
    // of one of the names already (or is not a folder of ours).
    bool choose_folder(const AppPaths& paths, const std::vector<std::pair<std::string, int>>& present,
                       std::string& error) {
        // Tries up to 1000 names. A folder made here is used at once; an existing one is reused
        // only when it is a real folder (not a link) owned by the effective user and holds none of
        // the names, where an lstat error other than ENOENT also counts as taken. If
        // "before-restore-<date>" already holds one of the names, "-2" is tried next.
        const std::string first = paths.data_folder + "before-restore-" + local_date();
        for (int n = 1; n <= 1000; ++n) {
            const std::string folder = (n == 1 ? first : first + "-" + std::to_string(n)) + "/";
            if (::mkdir(folder.c_str(), 0700) == 0) {
                folder_ = folder;
                made_folder_ = true;
                return true;
            }
            if (errno != EEXIST) {
                error = "The folder " + folder + " could not be made: " + system_reason(errno) +
                        ". Nothing was restored.";
                return false;
            }
            struct stat info {};
            if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
                continue;
            const bool free = std::none_of(present.begin(), present.end(), [&](const auto& entry) {
                struct stat taken {};
                return ::lstat((folder + entry.first).c_str(), &taken) == 0 || errno != ENOENT;
            });
            if (free) {
                folder_ = folder;
                return true;
            }
        }
        error = "No folder was free to keep the replaced files in. Nothing was restored.";
        return false;
    }

    // folder_ ends in '/'; made_folder_ is set only when mkdir made it; copies_ holds the path of
    // each link or copy made.
    std::string folder_;
    bool made_folder_ = false, kept_ = false;
    std::vector<std::string> copies_;
};

}  // namespace

// Returns the number of data files written, or -1 with `error` set. The archive may not be a data
// file, since writing it would replace the data being kept.
int write_backup(const AppPaths& paths, const std::string& archive, std::string& error) {
    if (is_a_data_file(paths, archive)) {
        error = archive + " is one of Quillfield's data files; the backup needs a name of its own.";
        return -1;
    }
    SafeSave save;
    if (!save.begin(archive, error, private_file_mode)) return -1;
    std::string save_error;
    // Disk errors from the save land in save_error, which `written` prefers over the tar writer's
    // reason, so the user sees the real write failure.
    TarWriter writer([&](const void* bytes, size_t count) {
        return save.write(bytes, static_cast<int64_t>(count), save_error);
    });
    const auto written = [&](bool done, const std::string& reason) {
        if (!done) error = !save_error.empty() ? save_error : "The backup could not be written: " + reason + ".";
        return done;
    };
    std::string manifest = std::string(backup_manifest_title) + "\n", reason;
    int count = 0;
    for (const DataFile& file : data_files(paths)) {
        ByteBuffer bytes;
        DataFileState state = DataFileState::missing;
        // Plain files are read whole, up to backup_file_limit; a database is copied only when it
        // exists, and a failure to load the sync module ends the backup.
        if (!file.database) {
            state = read_data_file(file.path, bytes, reason, backup_file_limit);
        } else if (file_exists(file.path)) {
            // Copied through SQLite, in the sync's module: loaded only when
            // there is a database to copy.
            const SyncFunctions* sync = sync_functions(error);
            if (!sync) {
                error += " " + file_name_of(file.path) + " is copied through it; no backup was written.";
                return -1;
            }
            state = sync->read_database_snapshot(file.path, bytes, reason);
        }
        // A missing file is left out; an unreadable one ends the whole backup.
        if (state == DataFileState::missing) continue;
        if (state == DataFileState::unreadable) {
            error = unreadable_file_message(file.path, reason, "no backup was written.");
            return -1;
        }
        const std::string name = file_name_of(file.path);
        struct stat info {};
        if (::stat(file.path.c_str(), &info) != 0) info = {};
        // A private file is stored with the private mode whatever its mode on disk; others keep
        // their permission bits. A failed stat gives mode 0 and time 0.
        const int mode = file.mode == private_file_mode ? private_file_mode : static_cast<int>(info.st_mode & 0777);
        const int64_t size = bytes.size();
        if (!written(writer.add_file(name, bytes.data(), size, mode, info.st_mtime, reason), reason)) return -1;
        // Each line has the form parse_manifest reads: name, decimal size, hex SHA-256.
        manifest += name + " " + std::to_string(size) + " " + sha256_hex(bytes.data(), static_cast<size_t>(size)) +
                    "\n";
        ++count;
    }
    if (count == 0) {
        error = "There are no data files in " + paths.data_folder + " to back up.";
        return -1;
    }
    // The MANIFEST goes in last, stamped with the current time; then the tar end is written and
    // the save committed. Any earlier return leaves the save uncommitted.
    if (!written(writer.add_file(backup_manifest_name, manifest.data(), static_cast<int64_t>(manifest.size()),
                                 private_file_mode, std::time(nullptr), reason),
                 reason) ||
        !written(writer.finish(reason), reason) || !save.commit(error))
        return -1;
    return count;
}

// One pass over the archive: each member's name, kind and size are checked and its bytes hashed
// and counted; the MANIFEST's text is collected. The MANIFEST is then matched against the members
// in both directions, and on success `files` holds its entries in its order.
bool check_backup(int fd, const std::vector<std::string>& allowed, std::vector<BackupFile>& files,
                  std::string& reason) {
    files.clear();
    TarReader reader(fd);
    std::vector<BackupFile> members;
    std::string manifest;
    bool has_manifest = false;
    std::vector<char> buffer(piece_bytes);
    for (;;) {
        TarMember member;
        const TarReader::Next next = reader.next(member, reason);
        if (next == TarReader::Next::end) break;
        if (next == TarReader::Next::failed) return false;
        const bool is_manifest = member.name == backup_manifest_name;
        if (!plain_name(member.name)) {
            reason = "it holds " + shown(member.name) + ", a name with a path";
            return false;
        }
        if (!is_manifest && !contains(allowed, member.name)) {
            reason = "it holds " + shown(member.name) + ", which is no data file of Quillfield";
            return false;
        }
        // A second MANIFEST, or a second member of any data file name, is refused.
        if ((is_manifest && has_manifest) ||
            std::any_of(members.begin(), members.end(), [&](const BackupFile& m) { return m.name == member.name; })) {
            reason = "it holds " + shown(member.name) + " twice";
            return false;
        }
        if (!member.plain_file) {
            reason = "its " + shown(member.name) + " is not a plain file";
            return false;
        }
        const int64_t limit = is_manifest ? backup_manifest_limit : backup_file_limit;
        if (member.size < 0 || member.size > limit) {
            reason = "its " + shown(member.name) + " is too large";
            return false;
        }
        Sha256 digest;
        int64_t total = 0;
        // Reading stops once more bytes arrive than the header gave; the length test below then
        // reports it.
        for (;;) {
            const int64_t got = reader.read(buffer.data(), buffer.size(), reason);
            if (got < 0) return false;
            if (got == 0) break;
            total += got;
            if (total > member.size) break;
            digest.add(buffer.data(), static_cast<size_t>(got));
            if (is_manifest) manifest.append(buffer.data(), static_cast<size_t>(got));
        }
        if (total != member.size) {
            reason = "its " + shown(member.name) + " is not as long as its header says";
            return false;
        }
        if (is_manifest) has_manifest = true;
        else members.push_back({member.name, member.size, digest.hex()});
    }
    if (!has_manifest) {
        reason = "it has no MANIFEST";
        return false;
    }
    std::vector<BackupFile> listed;
    if (!parse_manifest(manifest, allowed, listed, reason)) return false;
    // Every MANIFEST entry must be a member with the same size and digest.
    for (const BackupFile& file : listed) {
        const auto member = std::find_if(members.begin(), members.end(),
                                         [&](const BackupFile& m) { return m.name == file.name; });
        if (member == members.end()) {
            reason = "its MANIFEST names " + shown(file.name) + ", which it does not hold";
            return false;
        }
        if (member->size != file.size || member->sha256 != file.sha256) {
            reason = "its " + shown(file.name) + " is not what its MANIFEST says (size or SHA-256)";
            return false;
        }
    }
    // And every data member must be named in the MANIFEST.
    for (const BackupFile& member : members) {
        if (std::none_of(listed.begin(), listed.end(), [&](const BackupFile& f) { return f.name == member.name; })) {
            reason = "it holds " + shown(member.name) + ", which its MANIFEST does not name";
            return false;
        }
    }
    files = listed;
    return true;
}

bool restore_backup(const AppPaths& paths, const std::string& archive, RestoreOutcome& outcome,
                    std::string& error) {
    // The outcome is cleared first, so a failure reports nothing restored.
    outcome = RestoreOutcome{};
    FileHandle file(::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.fd(), &info) != 0) {
        error = "The backup " + archive + " could not be opened: " + system_reason(errno) + ".";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "The backup " + archive + " is not a plain file.";
        return false;
    }
    const std::vector<DataFile> list = data_files(paths);
    std::vector<BackupFile> files;
    std::string reason;
    // Nothing on disk is touched until the archive has passed the full check.
    if (!check_backup(file.fd(), data_file_names(paths), files, reason)) {
        error = archive + " is not a sound Quillfield backup: " + reason + ". Nothing was restored.";
        return false;
    }
    KeptFiles kept;
    // A failure here comes before anything is replaced; KeptFiles removes what it made.
    if (!kept.keep_existing(paths, files, error)) return false;

    // The archive is read a second time, each file into a temporary file
    // beside the one it replaces; only when every one came out as checked
    // do they take their names.
    std::vector<std::unique_ptr<SafeSave>> saves(files.size());
    TarReader reader(file.fd());
    std::vector<char> buffer(piece_bytes);
    // The first reading found it sound: a difference now means the file
    // changed under the restore, or the disk failed to give it back.
    const auto changed = [&] {
        error = archive + " changed or could not be read again while it was restored. Nothing was restored.";
        return false;
    };
    for (;;) {
        TarMember member;
        const TarReader::Next next = reader.next(member, reason);
        if (next == TarReader::Next::end) break;
        if (next == TarReader::Next::failed) return changed();
        if (member.name == backup_manifest_name) continue;
        // A member the check did not list, or one with no data file to go to, means the archive
        // differs from the one checked.
        const auto listed =
            std::find_if(files.begin(), files.end(), [&](const BackupFile& f) { return f.name == member.name; });
        const auto data = std::find_if(list.begin(), list.end(),
                                       [&](const DataFile& d) { return file_name_of(d.path) == member.name; });
        if (listed == files.end() || data == list.end()) return changed();
        // One save per listed file, indexed by its place in `files`; a save already there means a
        // repeated member.
        auto& save = saves[static_cast<size_t>(listed - files.begin())];
        if (save) return changed();
        save = std::make_unique<SafeSave>();
        if (!begin_data_file_save(*save, data->path, error, data->mode)) {
            error += " Nothing was restored.";
            return false;
        }
        Sha256 digest;
        int64_t total = 0;
        for (;;) {
            const int64_t got = reader.read(buffer.data(), buffer.size(), reason);
            if (got < 0) return changed();
            if (got == 0) break;
            total += got;
            // Stops as soon as a member runs past its checked size, before writing more.
            if (total > listed->size) return changed();
            digest.add(buffer.data(), static_cast<size_t>(got));
            if (!save->write(buffer.data(), got, error)) {
                error += " Nothing was restored.";
                return false;
            }
        }
        if (total != listed->size || digest.hex() != listed->sha256) return changed();
    }
    // Every listed file must have come back in the second reading.
    if (std::any_of(saves.begin(), saves.end(), [](const auto& save) { return !save; })) return changed();

    for (size_t i = 0; i < files.size(); ++i) {
        // A journal beside a database belongs to the file being replaced:
        // left there, SQLite would roll it back into the restored one.
        const auto data = std::find_if(list.begin(), list.end(),
                                       [&](const DataFile& d) { return file_name_of(d.path) == files[i].name; });
        if (data != list.end() && data->database) ::unlink(database_journal(data->path).c_str());
        // Commits happen one by one; if none has succeeded, nothing was replaced, otherwise the
        // message gives how many were and where the replaced files are kept.
        if (!saves[i]->commit(error)) {
            if (outcome.restored == 0) {
                error += " Nothing was restored.";
                return false;
            }
            error += " " + std::to_string(outcome.restored) + " of " + std::to_string(files.size()) +
                     " files were restored" +
                     (outcome.kept_folder.empty() ? "."
                                                  : "; the files they replaced are kept in " + outcome.kept_folder + ".");
            return false;
        }
        // From the first file in place on, the kept copies are the way back.
        kept.keep();
        // The kept folder is shown without its trailing '/'; it stays empty when no existing file
        // needed keeping.
        if (!kept.folder().empty()) outcome.kept_folder = kept.folder().substr(0, kept.folder().size() - 1);
        ++outcome.restored;
    }
    return true;
}

namespace {

// Counts with the right noun: files(1) gives "1 file", files(3) gives "3 files".
std::string files(int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

// Exit status 0 with a count on `out`, or 1 with the error on `err`.
int backup_command(const AppPaths& paths, const std::string& archive, std::ostream& out, std::ostream& err) {
    // What a killed backup to the same file left beside it goes first.
    remove_stale_temporaries(archive);
    std::string error;
    const int count = write_backup(paths, archive, error);
    if (count < 0) {
        err << error << "\n";
        return 1;
    }
    out << "Backed up " << files(count) << " to " << archive << ".\n";
    return 0;
}

// Exit status 0 with the count restored and, if any files were replaced, the folder they are kept
// in; 1 with the error on `err`.
int restore_command(const AppPaths& paths, const std::string& archive, std::ostream& out, std::ostream& err) {
    RestoreOutcome outcome;
    std::string error;
    if (!restore_backup(paths, archive, outcome, error)) {
        err << error << "\n";
        return 1;
    }
    out << "Restored " << files(outcome.restored) << " from " << archive << ".";
    if (!outcome.kept_folder.empty()) out << " The files it replaced are kept in " << outcome.kept_folder << ".";
    out << "\n";
    return 0;
}

}  // namespace qf
