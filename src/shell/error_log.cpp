// The error log: deleted at each start, one CR LF ended line per event.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/files.h"

namespace qf {

void ErrorLog::reset() const {
    if (!path_.empty()) ::unlink(path_.c_str());
}

// Opened and closed for every line, so the log is complete on disk whatever
// happens to the program afterwards. Unlike a data file the log takes no lock:
// a line from another thread must not be dropped because the log is busy, and
// each line goes out in one appending write. The log names the user's files
// and what failed with them, so it is the owner's alone (mode 0600) and never
// written through a link.
void log_line(const ErrorLog& log, const std::string& text) {
    if (log.path().empty()) return;
    FileHandle file(
        ::open(log.path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) return;
    struct stat info {};
    if (::fstat(file.fd(), &info) == 0 && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) {
        ::fchmod(file.fd(), 0600);
    }
    write_text(file, text, true);
}

std::string signed_form(int64_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace qf
