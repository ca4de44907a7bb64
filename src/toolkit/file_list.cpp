// The file selector's listing: places, folder contents, the names shown and
// the sort that puts places around the current folder's rows.
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/unicode_text.h"
#include "shell/files.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"

namespace qf {

// ---- names as shown ----------------------------------------------------------

namespace {

// Length of the well-formed UTF-8 sequence at `i` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
size_t utf8_sequence(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (cc < lo || cc > hi) : (cc < 0x80 || cc > 0xBF)) return 0;
    }
    return n;
}

// Controls (C0, DEL, C1) and the line and paragraph separators would break
// the log's lines and mean nothing on screen.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string shown_path(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t n = utf8_sequence(name, i);
        if (n == 0) {
            out += '?';  // a byte that is not UTF-8, shown and never kept
            ++i;
            continue;
        }
        if (is_control(char_at(name, i))) out += '?';
        else out.append(name, i, n);
        i += n;
    }
    return nfc(out);
}

namespace {

// Some capital letter and no small one, by Unicode's properties.
bool all_capitals(const std::string& text) {
    bool upper = false;
    for (size_t at = 0; at < text.size(); at = next_char(text, at)) {
        const char32_t c = char_at(text, at);
        if (is_lower_case(c)) return false;
        upper = upper || is_upper_case(c);
    }
    return upper;
}

}  // namespace

std::string shown_name(const std::string& name) {
    std::string text = shown_path(name);
    if (!all_capitals(text)) return text;
    // The first character stays; the rest goes to lower case, however many
    // bytes each character takes before and after.
    const size_t first = next_char(text, 0);
    return nfc(text.substr(0, first) + lower_text(std::string_view(text).substr(first)));
}

// ---- paths -------------------------------------------------------------------

std::string clean_folder(const std::string& path) {
    if (path.empty() || path[0] != '/') return "";
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = slash + 1;
    }
    std::string folder = "/";
    for (const auto& part : parts) folder += part + "/";
    return folder;
}

bool safe_entry_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

int drive_ready(const std::string& path) {
    if (!folder_exists(path)) return 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return 0;
    ::closedir(dir);
    return 1;
}

// ---- places ----------------------------------------------------------------------

namespace {

std::string home_of(const PlaceSources& sources) {
    if (sources.home.empty()) return special_folder(SpecialFolder::home);
    return clean_folder(sources.home);
}

std::string last_part(const std::string& folder) {
    std::string path = folder;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void add_place(std::vector<Place>& places, const std::string& folder, const std::string& label) {
    if (folder.empty()) return;
    for (const auto& p : places)
        if (p.folder == folder) return;
    places.push_back({folder, label});
}

// Mount points matching a pattern, in byte order of their paths (the same
// order whatever the locale's collation).
std::vector<std::string> matching_folders(const std::string& pattern) {
    std::vector<std::string> found;
    glob_t matches{};
    if (::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            const std::string folder = clean_folder(matches.gl_pathv[i]);
            if (!folder.empty() && folder_exists(folder)) found.push_back(folder);
        }
    }
    ::globfree(&matches);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::vector<Place> find_places(const PlaceSources& sources) {
    std::vector<Place> places;
    add_place(places, home_of(sources), "Home Folder");
    add_place(places, clean_folder(sources.root), "File System");
    for (const auto& pattern : sources.volume_patterns)
        for (const auto& folder : matching_folders(pattern)) add_place(places, folder, last_part(folder));
    return places;
}

void default_folder(std::string& folder, const PlaceSources& sources) {
    const std::string home = home_of(sources);
    folder = (!home.empty() && drive_ready(home)) ? home : "/";
}

// ---- the listing -------------------------------------------------------------

namespace {

// The place whose folder is the longest prefix of `folder`; the count of
// places when none holds it (its rows then sort after every place).
int place_of(const std::vector<Place>& places, const std::string& folder) {
    int best = static_cast<int>(places.size());
    size_t best_length = 0;
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string& p = places[i].folder;
        if (folder.compare(0, p.size(), p) == 0 && p.size() > best_length) {
            best = static_cast<int>(i);
            best_length = p.size();
        }
    }
    return best;
}

std::string place_row_text(const Place& place) {
    std::string path = place.folder;
    if (path.size() > 1) path.pop_back();
    return shown_path(place.label) + "    (" + shown_path(path) + ")";
}

void add_entry(FileList& list, int place, int type, const std::string& name, const std::string& shown) {
    FileEntry e;
    e.place = place;
    e.type = type;
    e.name = name;
    e.shown = shown;
    // The place index takes two bytes so that it orders numerically.
    e.sort_key = std::string(1, static_cast<char>((place >> 8) & 255)) +
                 std::string(1, static_cast<char>(place & 255)) + std::string(1, static_cast<char>(type)) +
                 text_sort_key(shown);
    list.entries.push_back(std::move(e));
}

// Folders and files of `folder`; a folder that cannot be opened adds none.
void add_folder_contents(Ui& ui, FileList& list) {
    DIR* dir = ::opendir(list.folder.c_str());
    log_line(ui.log, "Find First Handle: " + signed_form(dir ? ::dirfd(dir) : -1));
    if (!dir) return;
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // Links count as what they point to, so a linked folder can be entered.
        const bool known = ::fstatat(::dirfd(dir), d->d_name, &info, 0) == 0;
        const bool is_folder = known ? S_ISDIR(info.st_mode) : d->d_type == DT_DIR;
        const std::string shown = shown_name(name);
        add_entry(list, list.current_place, is_folder ? entry_folder : entry_file, name, shown);
        ++list.found;
        log_line(ui.log, signed_form(known ? static_cast<int64_t>(info.st_mode) : -1) + " - " + shown);
    }
    ::closedir(dir);
}

bool sorts_before(const FileEntry& a, const FileEntry& b) {
    if (a.sort_key != b.sort_key) return a.sort_key < b.sort_key;
    return a.name < b.name;  // names that differ only in case, in a fixed order
}

// Shell sort with halving gaps: each pass runs an insertion sort over the
// entries one gap apart.
void sort_entries(std::vector<FileEntry>& entries) {
    const size_t count = entries.size();
    for (size_t gap = count / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < count; ++i) {
            for (size_t j = i; j >= gap && sorts_before(entries[j], entries[j - gap]); j -= gap)
                std::swap(entries[j], entries[j - gap]);
        }
    }
}

}  // namespace

void list_folder(Ui& ui, FileList& list, const std::string& folder, const PlaceSources& sources) {
    log_line(ui.log, "Update FS Array: " + shown_path(folder));
    const size_t slash = folder.rfind('/');
    std::string path = clean_folder(slash == std::string::npos ? "" : folder.substr(0, slash + 1));
    list.places = find_places(sources);
    int place = place_of(list.places, path);
    if (path.empty() || place >= static_cast<int>(list.places.size()) ||
        !drive_ready(list.places[static_cast<size_t>(place)].folder)) {
        default_folder(path, sources);
        place = place_of(list.places, path);
    }
    log_line(ui.log, "Available Path: " + shown_path(path));
    list.folder = path;
    list.current_place = place;
    list.found = 0;
    list.entries.clear();

    for (size_t i = 0; i < list.places.size(); ++i) {
        const std::string row = place_row_text(list.places[i]);
        add_entry(list, static_cast<int>(i), entry_place, list.places[i].folder, row);
        log_line(ui.log, row);
    }
    if (path != "/") add_entry(list, place, entry_parent, "..", "..");
    const bool in_place = place < static_cast<int>(list.places.size());
    const int ready = drive_ready(in_place ? list.places[static_cast<size_t>(place)].folder : path);
    log_line(ui.log, "Drive Ready: " + signed_form(ready));
    if (ready) add_folder_contents(ui, list);

    log_line(ui.log, "FS Total: " + signed_form(static_cast<int64_t>(list.entries.size())));
    log_line(ui.log, "Sort File/Folder List");
    sort_entries(list.entries);
}

}  // namespace qf
