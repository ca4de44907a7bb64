// The import dialogue of the address screen: which format, from a file or
// the clipboard, then the reading with its progress panel, the one sort at
// the end and the last imported address made current.
#include <unistd.h>

#include <optional>
#include <string>

#include "addresses/address_import.h"
#include "addresses/address_screen_parts.h"
#include "shell/files.h"
#include "shell/settings.h"
#include "toolkit/choice.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Indices of the buttons "File|Clipboard|Cancel"; option_vcard is the first entry of the format
// list.
constexpr int answer_file = 0, answer_clipboard = 1, answer_cancel = 2;
constexpr int option_vcard = 0;

// The file chosen in the selector, or "" when none was.
std::string choose_import_file(AddressScreen& s) {
    Ui& ui = s.ui;
    std::string folder = remembered_folder(s, settings_import_folder);
    std::string name;
    int result = 0;
    select_file(ui, "Import Addresses", folder, name, result, s.session.places);
    const std::string path = folder + name;
    // Rejects a cancelled selector, an empty name, a path that does not exist, and a path that is
    // a folder.
    if (result != 1 || name.empty() || !file_exists(path) || folder_exists(path)) return {};
    remember_folder(s, settings_import_folder, folder);
    return path;
}

// The progress panel of the reading, shown from the first line on (the
// mapping panel and its messages come before it).
class ReadingProgress {
public:
    // Only the title pointer is kept, so the text must outlive the object; the callers pass string
    // literals.
    ReadingProgress(Ui& ui, const char* title) : ui_(ui), title_(title) {}
    bool operator()(int64_t done, int64_t total) {
        // The panel opens on the first report and takes that call's total; totals in later calls
        // are not used.
        if (!panel_) panel_.emplace(ui_, title_, total);
        return panel_->advance_to(done);
    }
    void close() { panel_.reset(); }

private:
    Ui& ui_;
    const char* title_;
    std::optional<WalkProgress> panel_;
};

void read_source(AddressScreen& s, const std::string& path, int option) {
    Ui& ui = s.ui;
    AddressBook& book = s.book;
    // The constructor notes every live name already in the book and sets book.last_import_id to
    // -1, so the checks below can tell whether anything was added.
    AddressImport target(book);
    std::string error;
    ImportStatus status;
    {
        ReadingProgress progress(ui, option == option_vcard ? "Importing Addresses..." : "Importing Records");
        const ImportProgress report = [&](int64_t done, int64_t total) { return progress(done, total); };
        if (option == option_vcard) {
            status = import_vcard_file(path, target, report, error);
        } else {
            // The chooser shows the mapping panel with the file's titles; the mapping comes in as
            // the guess.
            const CsvMappingChooser choose = [&](const std::vector<std::string>& titles, CsvMapping& mapping) {
                return map_csv_fields(ui, titles, mapping);
            };
            status = import_csv_file(path, target, choose, report, error);
        }
    }
    draw_address_screen(s);
    // cannot_open, no_text and cancelled return without the sort. out_of_memory reports how many
    // addresses were added, then goes on to sort them. Every other status goes on to the sort.
    switch (status) {
    case ImportStatus::cannot_open:
        log_line(ui.log, "Import: " + error);
        show_message(ui, "Error Opening File");
        return;
    case ImportStatus::no_text: show_message(ui, "No text in file"); return;
    case ImportStatus::cancelled: return;
    case ImportStatus::out_of_memory:
        report_failure(ui, "There is not enough memory to import every address; " + std::to_string(target.added()) +
                               " were imported.");
        break;
    default: break;
    }
    // A row cut short still counts: the warning is shown and the sort goes ahead.
    if (status == ImportStatus::done_cut_short) {
        show_message(ui, "The last record ends inside quotes that are never closed:|"
                         "it was read to the end of the file, which may have been cut short.");
        draw_address_screen(s);
    }
    bool sorted = false;
    {
        // The total is two steps per hundred addresses, rounded up past any remainder. For
        // example, 250 used gives 2*(250/100+1) = 6.
        WalkProgress progress(ui, "Sorting Records", 2 * (book.used() / 100 + 1));
        sorted = finish_import(book, error, progress.poll());
    }
    // This is -1 when no address was added.
    select_address(s, book.last_import_id);
    // A false result with an empty error means the sort walk was stopped, which shows no message.
    if (!sorted && !error.empty()) {
        draw_address_screen(s);
        report_failure(ui, error);
    }
    // "No Addresses Found" is not shown while a quit is requested.
    if (book.last_import_id == -1 && ui.input.quit_request == 0) {
        draw_address_screen(s);
        show_message(ui, "No Addresses Found");
    }
}

}  // namespace

// The settings are loaded from their file on every call. An empty or vanished folder falls back to
// the default folder of the session's places.
std::string remembered_folder(AddressScreen& s, int32_t offset) {
    Settings settings;
    settings.path = s.session.settings_file;
    load_settings(settings);
    std::string folder = settings.image.pstring_at(offset);
    if (folder.empty() || !folder_exists(folder)) default_folder(folder, s.session.places);
    return folder;
}

void remember_folder(AddressScreen& s, int32_t offset, const std::string& folder) {
    // The settings hold a folder of at most 255 characters; a longer one is
    // not remembered rather than cut.
    if (folder.size() > 255) return;
    // The whole settings image is loaded first, so only this one folder changes when it is saved.
    Settings settings;
    settings.path = s.session.settings_file;
    load_settings(settings);
    settings.image.put_pstring(offset, folder);
    std::string error;
    // A failed save is reported here; the caller is not told.
    if (!save_settings(settings, error)) report_failure(s.ui, error);
}

bool clipboard_to_file(Ui& ui, const std::string& path) {
    std::string text = ui.platform.clipboard_text();
    // The text is cut at its first zero byte.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (text.empty()) {
        show_message(ui, "No text on the clipboard!");
        // The scratch file is removed when the clipboard holds no text.
        unlink(path.c_str());
        return false;
    }
    std::string error;
    if (save_file_atomic(path, text.data(), static_cast<int64_t>(text.size()), error)) return true;
    report_failure(ui, error);
    return false;
}

void import_addresses(AddressScreen& s) {
    Ui& ui = s.ui;
    int result = answer_cancel, option = option_vcard;
    show_choice(ui, "Import Addresses", "Business Card Format (vcard/vcf)|Tab or Comma Delimited (csv)",
                "File|Clipboard|Cancel", result, option);
    std::string source;
    // A failed clipboard copy leaves source empty, so "No File Selected" follows the clipboard
    // message; only Cancel returns here.
    if (result == answer_file) source = choose_import_file(s);
    else if (result == answer_clipboard && clipboard_to_file(ui, s.session.scratch_file)) source = s.session.scratch_file;
    else if (result != answer_clipboard) return;
    // A quit request during the selector or the clipboard step ends the import.
    if (ui.input.quit_request != 0) return;
    if (source.empty()) {
        show_message(ui, "No File Selected");
        return;
    }
    // Any option other than option_vcard is read as comma- or tab-separated text.
    read_source(s, source, option);
}

}  // namespace qf
