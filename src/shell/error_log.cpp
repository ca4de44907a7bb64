// The error log: deleted at each start, one CR LF ended line per event.
#include <fcntl.h>
#include <unistd.h>

#include "shell/files.h"

namespace qf {

void ErrorLog::reset() const {
    if (!path_.empty()) ::unlink(path_.c_str());
}

// Opened and closed for every line, so the log is complete on disk whatever
// happens to the program afterwards. Unlike a data file the log takes no lock:
// a line from another thread must not be dropped because the log is busy, and
// each line goes out in one appending write.
void log_line(const ErrorLog& log, const std::string& text) {
    if (log.path().empty()) return;
    FileHandle file(::open(log.path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.valid()) write_text(file, text, true);
}

std::string signed_form(int64_t value) {
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

}  // namespace qf
