// Open files, move buffer ranges and text lines, and read text lines.
#include "shell/files.h"

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace qf {

FileHandle::~FileHandle() { close(); }

// The source handle is left holding -1, so its destructor closes nothing and the descriptor has
// exactly one owner.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this guard a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 keeps a second close, or the destructor, from closing a number the system
    // may have handed out again.
    fd_ = -1;
}

namespace {

// Used only when O_CREAT makes a new file, and the umask is still applied to it.
constexpr mode_t new_file_mode = 0644;

struct OpenMode {
    int flags;
    bool exclusive;
    bool truncate;
};

bool parse_mode(const std::string& mode, OpenMode& out) {
    // Every mode carries O_CREAT, so even the reading mode "i" creates a missing file. Only "o"
    // truncates, and "i" alone takes no lock.
    if (mode == "o") out = {O_WRONLY | O_CREAT, true, true};
    else if (mode == "a") out = {O_WRONLY | O_CREAT | O_APPEND, true, false};
    else if (mode == "i") out = {O_RDONLY | O_CREAT, false, false};
    else if (mode == "u") out = {O_RDWR | O_CREAT, true, false};
    else return false;
    return true;
}

// Repeats a partial or interrupted write until all bytes are out.
bool write_all(int fd, const char* bytes, int64_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, static_cast<size_t>(count));
        // An interrupted write is retried; a write of zero bytes counts as a failure so the loop
        // cannot spin forever.
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        count -= done;
    }
    return true;
}

// Reads until `count` bytes or the end of the file; -1 on an error.
int64_t read_all(int fd, char* bytes, int64_t count) {
    int64_t total = 0;
    while (total < count) {
        const ssize_t done = ::read(fd, bytes + total, static_cast<size_t>(count - total));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return -1;
        // At the end of the file the loop stops early and returns a count smaller than asked.
        if (done == 0) break;
        total += done;
    }
    return total;
}

}  // namespace

// A writer locks before it truncates, so a file another copy is writing is
// never cut short by the open.
FileHandle open_file(const std::string& mode, const std::string& path) {
    OpenMode how{};
    if (!parse_mode(mode, how)) return FileHandle();
    FileHandle file(::open(path.c_str(), how.flags | O_CLOEXEC, new_file_mode));
    if (!file.valid()) return file;
    // LOCK_NB makes a file that another copy holds fail at once instead of waiting; leaving
    // returns an invalid handle and `file` closes the descriptor.
    if (how.exclusive && ::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) return FileHandle();
    if (how.truncate && ::ftruncate(file.fd(), 0) != 0) return FileHandle();
    return file;
}

void close_file(FileHandle& file) { file.close(); }

int64_t file_position(const FileHandle& file) {
    if (!file.valid()) return 0;
    const off_t position = ::lseek(file.fd(), 0, SEEK_CUR);
    // A failed lseek is reported as position 0.
    return position < 0 ? 0 : position;
}

int64_t file_size(const FileHandle& file) {
    struct stat info {};
    if (!file.valid() || ::fstat(file.fd(), &info) != 0) return 0;
    return info.st_size;
}

void seek_file(FileHandle& file, int64_t position) {
    if (file.valid() && position >= 0) ::lseek(file.fd(), position, SEEK_SET);
}

int64_t read_bytes(FileHandle& file, ByteBuffer& buffer, int64_t offset, int64_t count) {
    if (count <= 0) return 0;
    if (!file.valid() || !buffer.holds(offset, count)) return -1;
    return read_all(file.fd(), reinterpret_cast<char*>(buffer.data() + offset), count);
}

int64_t write_bytes(FileHandle& file, const ByteBuffer& buffer, int64_t offset, int64_t count) {
    if (count <= 0) return 0;
    if (!file.valid() || !buffer.holds(offset, count)) return -1;
    const auto* bytes = reinterpret_cast<const char*>(buffer.data() + offset);
    return write_all(file.fd(), bytes, count) ? count : -1;
}

bool write_text(FileHandle& file, const std::string& text, bool line_end) {
    if (!file.valid()) return false;
    std::string line = text;
    if (line_end) line += "\r\n";
    return write_all(file.fd(), line.data(), static_cast<int64_t>(line.size()));
}

// The importer reads text files in chunks of 84 bytes: a line ends at the
// first CR or LF of the chunk; a chunk without one is wrapped after its last
// blank among the first 80 characters, or taken whole.
void read_line(FileHandle& file, std::string& text, bool keep) {
    constexpr int64_t chunk_size = 84;
    constexpr size_t wrap_width = 80;
    const int64_t start = file_position(file);
    const int64_t size = file_size(file);
    if (start >= size) return;

    std::string chunk(static_cast<size_t>(std::min(chunk_size, size - start)), '\0');
    const int64_t got = read_all(file.fd(), chunk.data(), static_cast<int64_t>(chunk.size()));
    if (got <= 0) {
        // A failed read seeks back to the start, so the position and `text` stay as they were.
        seek_file(file, start);
        return;
    }
    chunk.resize(static_cast<size_t>(got));

    const size_t cr = chunk.find('\r');
    const size_t lf = chunk.find('\n');
    const size_t blank = chunk.substr(0, wrap_width).rfind(' ');
    // With keep false the text ends in a single CR, whichever line end the file had.
    const std::string line_end = keep ? "" : "\r";
    size_t consumed = chunk.size();
    // A CR that comes before any LF ends the line. A CR directly followed by LF is consumed as one
    // line end: "ab\r\ncd" gives "ab" plus line_end, with 4 bytes consumed.
    if (cr != std::string::npos && (lf == std::string::npos || cr < lf)) {
        text = chunk.substr(0, cr) + line_end;
        consumed = (lf == cr + 1) ? cr + 2 : cr + 1;
    } else if (lf != std::string::npos) {
        text = chunk.substr(0, lf) + line_end;
        consumed = lf + 1;
    } else if (blank != std::string::npos) {
        // The blank stays at the end of the text. Example: 84 bytes with no line end and the last
        // blank of the first 80 at index 70 give a 71-byte text, and the next read starts at byte
        // 71.
        text = chunk.substr(0, blank + 1);
        consumed = blank + 1;
    } else {
        text = chunk;
    }
    // The read moved the position past the whole chunk, so it is set back to just after the
    // consumed bytes.
    seek_file(file, start + static_cast<int64_t>(consumed));
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace qf
