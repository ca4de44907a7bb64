/*
 * Reads "name = value" lines from a small file into values_, which get and whole_number then look
 * up; a later line for the same name replaces an earlier one.
 */
#include "shell/config.h"

#include <sys/stat.h>

#include "shell/files.h"
#include "shell/texts.h"

namespace qf {

namespace {

// A file larger than 1,048,576 bytes is not read at all, so every setting keeps its fallback.
constexpr int64_t largest_file = 1024 * 1024;
constexpr size_t longest_line = 4096;

}  // namespace

// Only a line whose first non-blank character is "#" is a comment: a value
// (a web address, say) may itself hold a "#".
void Config::load(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size > largest_file) return;
    ByteBuffer bytes;
    if (!load_file(path, bytes, largest_file)) return;
    std::string text;
    bytes.get_bytes(0, bytes.size(), text);
    // The mark is removed only at the very start of the text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // an editor's UTF-8 mark

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line over 4096 bytes is skipped whole, measured before its blanks are trimmed.
        if (line.size() > longest_line) continue;
        line = trim_blanks(line, " \t");
        const size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos) continue;
        const std::string name = trim_blanks(line.substr(0, equals), " \t");
        if (!name.empty()) values_[name] = trim_blanks(line.substr(equals + 1), " \t");
    }
}

std::string Config::get(const std::string& name, const std::string& fallback) const {
    const auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

int Config::whole_number(const std::string& name, int fallback, size_t max_digits) const {
    const std::string text = get(name, "");
    // Only plain digits reach stoi, so "+5", " 5" or "5x" give the fallback; with max_digits 3,
    // "1234" does too.
    if (text.empty() || text.size() > max_digits || text.find_first_not_of("0123456789") != std::string::npos) {
        return fallback;
    }
    return std::stoi(text);
}

}  // namespace qf
