// Whole-file load and the crash-safe save every data file goes through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "shell/data_files.h"
#include "shell/files.h"

namespace qf {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string file_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string system_reason(int error_number) {
    return std::error_code(error_number, std::generic_category()).message();
}

namespace {

std::string name_of(const std::string& path) { return file_name_of(path); }

std::string failure_sentence(const std::string& shown_name, int error_number) {
    return "Could not save " + shown_name + ": " + system_reason(error_number) + ".";
}

// Creates a new, unused file beside `path` named "." + the file's own name +
// "." + three numbers, so a left-over after a crash is hidden and easy to
// place (remove_leftover_temporaries knows the pattern). It is created for
// the owner only: its final mode is set just before the rename.
int create_temporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const auto clock = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder_of(path) + "." + name_of(path) + "." + std::to_string(::getpid()) +
                    "." + std::to_string(clock % 1000000) + "." + std::to_string(counter++);
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool write_all(int fd, const char* bytes, int64_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, static_cast<size_t>(count));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == 0) {
            errno = EIO;
            return false;
        }
        bytes += done;
        count -= done;
    }
    return true;
}

// The rename is on disk only once the folder itself is flushed. Some file
// systems refuse fsync on a folder; the new file is whole either way.
void flush_folder(const std::string& path) {
    const int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The mode a new file gets from the umask.
mode_t umask_mode(mode_t wanted) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return wanted & ~mask;
}

// The mode the saved file ends with: the one asked for, else the old file's,
// else what the umask gives a new file.
mode_t final_mode(const std::string& path, int mode) {
    if (mode >= 0) return static_cast<mode_t>(mode) & 07777;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) return old.st_mode & 07777;
    return umask_mode(0666);
}

// The save behind both entry points; `shown_name` is the name a failure
// sentence gives the file.
bool save_named(const std::string& path, const std::string& shown_name, const void* bytes,
                int64_t count, std::string& error, int mode) {
    if (count < 0 || (count > 0 && bytes == nullptr)) {
        error = failure_sentence(shown_name, EINVAL);
        return false;
    }
    SafeSave save;
    return save.begin(path, error, mode, shown_name) && save.write(bytes, count, error) && save.commit(error);
}

}  // namespace

bool SafeSave::begin(const std::string& path, std::string& error, int mode, const std::string& shown_name) {
    abandon();
    path_ = path;
    shown_name_ = shown_name.empty() ? name_of(path) : shown_name;
    mode_ = mode;
    if (name_of(path).empty()) return fail(error, EINVAL);
    fd_ = create_temporary(path, temporary_);
    written_ = 0;
    if (fd_ < 0) {
        temporary_.clear();  // nothing was created
        return fail(error, errno);
    }
    return true;
}

bool SafeSave::write(const void* bytes, int64_t count, std::string& error) {
    if (fd_ < 0 || count < 0 || (count > 0 && bytes == nullptr)) return fail(error, EINVAL);
    if (!write_all(fd_, static_cast<const char*>(bytes), count)) return fail(error, errno);
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on each piece at once, so the flush at the commit has
    // little left to wait for while the rest is still being made. Only a
    // start is asked for: a failure here is found by that flush.
    ::sync_file_range(fd_, written_, count, SYNC_FILE_RANGE_WRITE);
#endif
    written_ += count;
    return true;
}

// The file is whole on disk, with its final mode, before the rename makes it
// the file; the folder is flushed after so the rename itself lasts.
bool SafeSave::commit(std::string& error) {
    if (fd_ < 0) return fail(error, EINVAL);
    const bool done = ::fchmod(fd_, final_mode(path_, mode_)) == 0 && ::fsync(fd_) == 0;
    const int saved = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!done) return fail(error, saved);
    if (!closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) return fail(error, errno);
    temporary_.clear();
    flush_folder(path_);
    return true;
}

void SafeSave::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool SafeSave::fail(std::string& error, int error_number) {
    error = failure_sentence(shown_name_, error_number);
    abandon();
    return false;
}

bool save_file_atomic(const std::string& path, const void* bytes, int64_t count,
                      std::string& error, int mode) {
    return save_named(path, name_of(path), bytes, count, error, mode);
}

bool begin_data_file_save(SafeSave& save, const std::string& path, std::string& error, int mode) {
    return save.begin(data_file_target(path), error, mode, name_of(path));
}

bool save_data_file(const std::string& path, const void* bytes, int64_t count, std::string& error,
                    int mode) {
    if (count < 0 || (count > 0 && bytes == nullptr)) {
        error = failure_sentence(name_of(path), EINVAL);
        return false;
    }
    SafeSave save;
    return begin_data_file_save(save, path, error, mode) && save.write(bytes, count, error) && save.commit(error);
}

bool save_data_file(const std::string& path, const ByteBuffer& buffer, int64_t count,
                    std::string& error, int mode) {
    if (count > 0 && !buffer.holds(0, count)) {
        error = failure_sentence(name_of(path), EINVAL);
        return false;
    }
    return save_data_file(path, count > 0 ? buffer.data() : nullptr, count, error, mode);
}

bool save_file_atomic(const std::string& path, const ByteBuffer& buffer, int64_t count,
                      std::string& error, int mode) {
    if (count > 0 && !buffer.holds(0, count)) {
        error = failure_sentence(name_of(path), EINVAL);
        return false;
    }
    return save_file_atomic(path, count > 0 ? buffer.data() : nullptr, count, error, mode);
}

bool load_file(const std::string& path, ByteBuffer& buffer, int64_t max_bytes) {
    buffer_free(buffer);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    FileHandle file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int64_t wanted = std::min<int64_t>(info.st_size, std::max<int64_t>(max_bytes, 0));
    if (wanted == 0) return true;
    buffer_create(wanted, buffer);
    if (buffer.empty()) return false;
    const int64_t got = read_bytes(file, buffer, 0, wanted);
    if (got < 0) {
        buffer_free(buffer);
        return false;
    }
    // The file may have shrunk since it was measured.
    if (got == 0) buffer_free(buffer);
    else if (got < wanted) buffer_resize(got, buffer);
    return true;
}

}  // namespace qf
