// The export dialogue of the address screen: which format, to a file chosen
// in the file selector (with the extension, lower-casing and overwrite rules)
// or to the clipboard.
#include <unistd.h>

#include <string>

#include "addresses/address_export.h"
#include "addresses/address_screen_parts.h"
#include "shell/files.h"
#include "shell/settings.h"
#include "shell/text_coding.h"
#include "shell/texts.h"
#include "toolkit/choice.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Indices of the buttons "File|Clipboard|Cancel", in that order; result starts as answer_cancel
// before the choice is shown.
constexpr int answer_file = 0, answer_clipboard = 1, answer_cancel = 2;
// The overwrite answer starts as overwrite_cancel, so any answer other than overwrite_ok keeps the
// existing file and reopens the selector.
constexpr int overwrite_ok = 1, overwrite_cancel = 2;

// The path to write, or "" when the user cancelled.
std::string choose_export_file(AddressScreen& s, ExportFormat format) {
    Ui& ui = s.ui;
    std::string folder = remembered_folder(s, settings_export_folder);
    std::string name;
    // Each round reopens the selector with the folder and name of the last round. An empty name or
    // a declined overwrite starts another round, and a declined overwrite also clears the name.
    while (true) {
        int result = 0;
        select_file_to_save(ui, "Export Addresses", folder, name, result, s.session.places);
        // A cancelled selector or a quit request returns "" without remembering the folder.
        if (result != 1 || ui.input.quit_request != 0) return {};
        if (trim_blanks(name).empty()) {
            show_message(ui, "You must enter a filename");
            continue;
        }
        // The format's naming rules are applied before the existence check, so the check looks at
        // the name that will actually be written.
        name = export_file_name(name, format);
        if (file_exists(folder + name)) {
            int answer = overwrite_cancel;
            show_dialog(ui, shown_path(name) + "|Already Exists!|Do you want to overwrite it?", "", overwrite_ok,
                        "OK|Cancel", 0, answer);
            if (answer != overwrite_ok) {
                name.clear();
                continue;
            }
        }
        break;
    }
    // The folder is remembered only once a name to write is settled.
    remember_folder(s, settings_export_folder, folder);
    return folder + name;
}

// The chosen format of every selected address the screen lists.
std::string exported_text(AddressScreen& s, ExportFormat format, ExportCoding& coding) {
    // The offsets are read once, so the coding choice and the written text cover the same
    // addresses.
    const std::vector<int32_t> offsets = listed_selected_addresses(s.book);
    coding = export_coding(format, s.book, offsets);
    std::string text;
    // The progress total is one more than the number of addresses, so it is never zero, even with
    // nothing selected.
    WalkProgress progress(s.ui, export_progress_title(format), static_cast<int64_t>(offsets.size()) + 1);
    write_addresses(
        format, s.book, offsets, text, [&](int64_t done, int64_t) { return progress.advance_to(done); }, coding);
    return text;
}

bool write_export(Ui& ui, const std::string& path, const std::string& text) {
    std::string error;
    if (save_file_atomic(path, text.data(), static_cast<int64_t>(text.size()), error)) return true;
    report_failure(ui, error);
    return false;
}

// The file's text onto the clipboard, which takes UTF-8 without a byte-order
// mark: Windows-1252 text is converted, UTF-8 goes as it is.
void text_file_to_clipboard(Ui& ui, const std::string& path, ExportCoding coding) {
    ByteBuffer bytes;
    // When the file is missing, unreadable or empty, nothing is put on the clipboard.
    if (!file_exists(path) || !load_file(path, bytes) || bytes.size() == 0) return;
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-8 byte-order mark overrides the coding passed in: the mark is dropped and the text
    // goes as UTF-8. This way file_to_clipboard's Windows-1252 default still handles UTF-8 files
    // that carry a mark.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
        coding = ExportCoding::utf8;
    }
    ui.platform.set_clipboard_text(coding == ExportCoding::utf8 ? text : cp1252_to_utf8_exact(text));
}

}  // namespace

void file_to_clipboard(Ui& ui, const std::string& path) { text_file_to_clipboard(ui, path, ExportCoding::cp1252); }

void export_addresses(AddressScreen& s) {
    Ui& ui = s.ui;
    int result = answer_cancel, option = 0;
    show_choice(ui, "Export Selected Addresses", export_format_options, "File|Clipboard|Cancel", result, option);
    const ExportFormat format = export_format_of_option(option);
    // The file is chosen before any text is built, so a cancelled selector costs no export work.
    if (result == answer_file) {
        const std::string path = choose_export_file(s, format);
        if (path.empty()) return;
        ExportCoding coding = ExportCoding::cp1252;
        const std::string text = exported_text(s, format, coding);
        // The screen is redrawn after the progress panel is gone and before any failure message.
        draw_address_screen(s);
        // Only the file gets the format's mark in front of the text; the clipboard path writes the
        // text without it.
        write_export(ui, path, std::string(export_file_mark(format, coding)) + text);
    } else if (result == answer_clipboard) {
        ExportCoding coding = ExportCoding::cp1252;
        const std::string text = exported_text(s, format, coding);
        draw_address_screen(s);
        // The clipboard text goes through the scratch file and is read back from it. The scratch
        // file is removed afterwards, whether or not the write succeeded.
        const std::string& scratch = s.session.scratch_file;
        if (write_export(ui, scratch, text)) text_file_to_clipboard(ui, scratch, coding);
        unlink(scratch.c_str());
    }
}

}  // namespace qf
