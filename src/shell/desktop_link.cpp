#include "shell/desktop_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include "shell/texts.h"

namespace qf {

namespace {

bool has_control(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

bool valid_utf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Launcher files are UTF-8. A text that is not (a single-byte text of the
// program's own) keeps its ASCII and Latin-1 letters.
std::string as_utf8(const std::string& text) {
    if (valid_utf8(text)) return text;
    std::string out;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else if (c < 0xA0) out += '?';
        else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A string value of a desktop entry: backslashes doubled.
std::string string_value(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

// The program as the Exec key wants it: quoted when it holds a character
// with a meaning of its own, with "%" doubled; then written as a string.
std::string exec_value(const std::string& program) {
    static const std::string reserved = " \t\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (program.find_first_of(reserved) == std::string::npos) {
        quoted = program;
    } else {
        quoted = "\"";
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += "\"";
    }
    std::string escaped;
    for (char c : quoted) {
        if (c == '%') escaped += "%%";
        else escaped += c;
    }
    return string_value(escaped);
}

// A launcher name is a file name: no folder part, never "." or "..".
std::string launcher_file_name(const std::string& name) {
    std::string out = name.substr(0, desktop_link_name_chars);
    for (char& c : out)
        if (c == '/') c = '_';
    if (out == "." || out == "..") out = "_";
    return out;
}

}  // namespace

std::string desktop_entry_text(const std::string& name, const std::string& target, const std::string& working_folder,
                               const std::string& icon) {
    if (has_control(name) || has_control(target) || has_control(working_folder) || has_control(icon)) return {};
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += "Name=" + string_value(as_utf8(name)) + "\n";
    text += "Comment=Address book, vehicle log and password vault\n";
    text += "Exec=" + exec_value(as_utf8(target)) + "\n";
    if (!working_folder.empty()) text += "Path=" + string_value(as_utf8(working_folder)) + "\n";
    text += "Icon=" + string_value(as_utf8(icon)) + "\n";
    text += "Terminal=false\n";
    text += "Categories=Office;\n";
    return text;
}

std::string make_desktop_link(const std::string& link_name, const std::string& target,
                              const std::string& working_folder, SpecialFolder where) {
    // A launcher of an installed copy names the icon the theme holds; one of
    // a copy run from its own folder points at the picture beside it.
    std::string icon = "quillfield";
    if (file_exists(working_folder + "quillfield.png") &&
        !file_exists(working_folder + "../share/icons/hicolor/256x256/apps/quillfield.png"))
        icon = working_folder + "quillfield.png";
    const std::string text = desktop_entry_text(link_name, target, working_folder, icon);
    if (text.empty()) return {};
    std::string folder = special_folder(where);
    if (folder.empty()) {
        char current[4096];
        if (!::getcwd(current, sizeof current)) return {};
        folder = std::string(current) + "/";
    }
    const std::string path = folder + launcher_file_name(link_name) + ".desktop";
    std::string error;
    if (!save_file_atomic(path, text.data(), static_cast<int64_t>(text.size()), error)) return {};
    // Desktops start only launchers that may be executed.
    ::chmod(path.c_str(), 0755);
    return path;
}

}  // namespace qf

extern "C" __attribute__((visibility("default"))) int make_icon(const char* program_path, const char* link_name) {
    if (!program_path || !link_name || !*program_path || !*link_name) return 0;
    const std::string path = program_path;
    const size_t slash = path.rfind('/');
    // Without a "/" the working folder is empty and the target the whole path.
    const std::string folder = slash == std::string::npos ? std::string() : qf::trim_blanks(path.substr(0, slash + 1));
    const std::string file = qf::trim_blanks(slash == std::string::npos ? path : path.substr(slash + 1));
    qf::make_desktop_link(link_name, folder + file, folder, qf::SpecialFolder::desktop);
    return 1;
}
