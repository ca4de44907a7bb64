// The file layer: open, read and write whole buffer ranges and text lines,
// test and create folders, and the error log.
//
// Paths are POSIX paths; a folder path ends with "/". Texts are Windows-1252
// bytes, stored as they come.
#pragma once

#include <cstdint>
#include <string>

#include "shell/byte_buffer.h"

namespace qf {

// An open file. Closing happens on destruction or with close_file.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

private:
    int fd_ = -1;
};

// Modes: "o" create or replace for writing; "a" open or create, append;
// "i" open or create for reading; "u" open or create for reading and writing.
// Any other mode gives an invalid handle. "o", "a" and "u" take an exclusive
// advisory lock, so two copies never write one file at once.
FileHandle open_file(const std::string& mode, const std::string& path);
void close_file(FileHandle& file);
int64_t file_position(const FileHandle& file);
int64_t file_size(const FileHandle& file);
void seek_file(FileHandle& file, int64_t position);
// Return the number of bytes moved (count > 0 only; -1 on error).
int64_t read_bytes(FileHandle& file, ByteBuffer& buffer, int64_t offset, int64_t count);
int64_t write_bytes(FileHandle& file, const ByteBuffer& buffer, int64_t offset, int64_t count);
// Writes the text, then CR LF when line_end is true. False on a failed write.
bool write_text(FileHandle& file, const std::string& text, bool line_end);
// Reads the next line (CR, LF or CR LF; long lines are wrapped at the last
// blank among the first 80 characters, else cut at 84). At the end of the file
// `text` keeps its old value. keep = true cuts the line end off.
void read_line(FileHandle& file, std::string& text, bool keep);

// The folder part of a path (up to and including its last "/", else "./")
// and the name after it.
std::string folder_of(const std::string& path);
std::string file_name_of(const std::string& path);
// The system's words for an errno value, such as "Permission denied".
std::string system_reason(int error_number);

bool file_exists(const std::string& path);
bool folder_exists(const std::string& path);
// True when a new file can be made in the folder, found by making one (an
// empty, hidden file, removed again at once); otherwise false with the
// system's reason ("Permission denied", "Read-only file system", ...).
bool folder_writable(const std::string& folder, std::string& reason);
// False when the folder is missing or lies on a file system mounted so that
// no program may be started from it (noexec).
bool folder_runs_programs(const std::string& folder);
// Creates every missing folder of the path up to its last "/".
void make_folders(const std::string& path);
// Gives the owner write permission when the file exists.
void clear_read_only(const std::string& path);

// The folders the program asks the system for. The path ends with "/"; it is
// empty when the system has no such folder.
enum class SpecialFolder { none = 0, desktop, documents, pictures, home };
std::string special_folder(SpecialFolder id);

// Replaces the file at `path` with `count` bytes: writes a temporary file in
// the same folder, flushes it to disk and renames it over the old file, so a
// crash or a full disk leaves the previous file whole. On failure returns
// false with a sentence for the user in `error`; the old file is untouched.
// A file-size limit (ulimit -f) ends a process that writes past it with
// SIGXFSZ, and the window's unsaved changes with it. With the signal ignored
// the write fails with EFBIG instead and takes the ordinary path of a failed
// save: the user is told, the old file stays. Both programs call this first.
void ignore_file_size_signal();

// The temporary file is private to the owner while it is written; the saved
// file gets `mode`, or with keep_file_mode the old file's mode (a new file's
// from the umask). A link at `path` is replaced, never followed: data files
// that may be links are saved with save_data_file (data_files.h).
constexpr int keep_file_mode = -1;
constexpr int private_file_mode = 0600;
bool save_file_atomic(const std::string& path, const void* bytes, int64_t count,
                      std::string& error, int mode = keep_file_mode);
bool save_file_atomic(const std::string& path, const ByteBuffer& buffer, int64_t count,
                      std::string& error, int mode = keep_file_mode);

// The same save written in pieces, for a text too large to hold whole:
// begin() creates the temporary file beside `path`, write() adds bytes to
// it, commit() gives it its mode, flushes it to disk and renames it over the
// file. The guarantees and failure sentences are save_file_atomic's; a save
// not committed (a failed step, or the object dropped) removes its temporary
// file and leaves the old file whole. `shown_name` is the name a failure
// sentence gives the file (its own name when empty; data files that are
// links start with begin_data_file_save, data_files.h).
class SafeSave {
public:
    SafeSave() = default;
    ~SafeSave() { abandon(); }
    SafeSave(const SafeSave&) = delete;
    SafeSave& operator=(const SafeSave&) = delete;

    bool begin(const std::string& path, std::string& error, int mode = keep_file_mode,
               const std::string& shown_name = {});
    bool write(const void* bytes, int64_t count, std::string& error);
    bool commit(std::string& error);
    // Removes the temporary file of a save in progress.
    void abandon();

private:
    bool fail(std::string& error, int error_number);

    std::string path_, shown_name_, temporary_;
    int fd_ = -1;
    int64_t written_ = 0;  // bytes written so far
    int mode_ = keep_file_mode;
};

// Reads a whole file (at most max_bytes) into a new buffer. A missing file
// leaves the buffer empty and returns false.
bool load_file(const std::string& path, ByteBuffer& buffer, int64_t max_bytes = INT32_MAX);

// The error log: one line per noteworthy event of a run, CR LF ended.
class ErrorLog {
public:
    ErrorLog() = default;
    explicit ErrorLog(std::string path) : path_(std::move(path)) {}
    const std::string& path() const { return path_; }
    // Deletes the log so this run starts a new one.
    void reset() const;

private:
    std::string path_;
};
void log_line(const ErrorLog& log, const std::string& text);

// A number in the log's signed form: a leading blank when not negative.
std::string signed_form(int64_t value);

}  // namespace qf
