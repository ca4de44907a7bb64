// Passwords in and out of the vault from the vault screen: the file
// selector, the messages, and the one save of an import.
#include "vault/vault_transfer.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "cipher/wipe.h"
#include "shell/files.h"
#include "shell/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"
#include "vault/vault_csv.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"

namespace qf {

namespace {

// In every message here, '|' separates the dialog's lines.
constexpr const char* import_title = "Import Passwords";
constexpr const char* export_title = "Export Passwords";
constexpr const char* export_default_name = "passwords.csv";
constexpr const char* export_warning =
    "The exported file is not enciphered:|"
    "anyone who can read it sees every password in it.||"
    "Keep it somewhere safe and delete it when you are done.";
// The numbers follow the order of the buttons in "Export|Cancel" and "OK|Cancel"; each answer
// starts as Cancel, so only the first button goes ahead.
constexpr int answer_export = 1, answer_cancel = 2;
constexpr int overwrite_ok = 1, overwrite_cancel = 2;

// The vault must be open under a master password before a change; asks for
// it as Add does. False when it is still not open.
bool open_for_changes(Ui& ui, VaultSession& session) {
    // The password is asked for only when needed. The state is checked again afterwards, since the
    // dialog can end without opening the vault.
    if (vault_open_for_changes(session)) return true;
    ask_master_password(ui, session);
    draw_vault_screen(ui, session);
    return vault_open_for_changes(session);
}

// The whole file, or false after telling the user why not.
bool read_import_file(Ui& ui, const std::string& path, ByteBuffer& bytes) {
    struct stat info {};
    // When stat fails, the size check is left to the read below; a file known to be over the limit
    // is refused before any of it is read.
    if (::stat(path.c_str(), &info) == 0 && info.st_size > vault_csv_max_bytes) {
        show_vault_message(ui, "This file is larger than 64 MB:|no list of passwords is so large.|Nothing was imported.");
        return false;
    }
    // errno is cleared so that the reason logged on failure comes from this read and not from an
    // earlier call.
    errno = 0;
    // With one byte past the limit as the cap, a file that grew after the stat is still caught by
    // the size check below.
    if (!load_file(path, bytes, vault_csv_max_bytes + 1)) {
        log_line(ui.log, "Vault import: could not read " + shown_path(path) + ": " + system_reason(errno));
        show_vault_message(ui, "Error Opening File");
        return false;
    }
    if (bytes.size() > static_cast<uint32_t>(vault_csv_max_bytes)) {
        // The bytes are wiped before they are dropped, since the file may hold passwords in plain
        // text.
        wipe_buffer(bytes);
        show_vault_message(ui, "This file is larger than 64 MB:|no list of passwords is so large.|Nothing was imported.");
        return false;
    }
    return true;
}

// The path to write, or "" when the user cancelled.
std::string choose_export_file(Ui& ui, VaultSession& session) {
    std::string folder;
    default_folder(folder, session.places);
    std::string name = export_default_name;
    // Each round shows the selector again with the folder and name as last left, except that a
    // name that turned out to be a folder goes back to the default.
    while (true) {
        int result = 0;
        select_file_to_save(ui, export_title, folder, name, result, session.places);
        draw_vault_screen(ui, session);
        // A cancelled selector or a quit request gives the empty path, which the caller takes as a
        // cancel.
        if (result != 1 || ui.input.quit_request != 0) return {};
        trim_blanks_in_place(name, " ");
        if (name.empty()) {
            show_vault_message(ui, "You must enter a filename");
            continue;
        }
        // A name without any dot gets .csv: "bank" becomes "bank.csv", while "bank.txt" and
        // "my.list" stay as typed.
        if (name.find('.') == std::string::npos) name += ".csv";
        if (folder_exists(folder + name)) {
            show_vault_message(ui, shown_path(name) + "|is a folder.");
            name = export_default_name;
            continue;
        }
        if (file_exists(folder + name)) {
            // Declining the overwrite returns to the selector with the name kept, instead of
            // ending the export.
            int answer = overwrite_cancel;
            show_dialog(ui, shown_path(name) + "|Already Exists!|Do you want to overwrite it?", "", overwrite_ok,
                        "OK|Cancel", 0, answer);
            draw_vault_screen(ui, session);
            if (answer != overwrite_ok) continue;
        }
        return folder + name;
    }
}

}  // namespace

void import_vault_passwords(Ui& ui, VaultSession& session) {
    // The vault is opened first, since records are added under its master password.
    if (!open_for_changes(ui, session)) return;
    std::string folder, name;
    default_folder(folder, session.places);
    int result = 0;
    select_file(ui, import_title, folder, name, result, session.places);
    draw_vault_screen(ui, session);
    if (result != 1 || ui.input.quit_request != 0) return;
    const std::string path = folder + name;
    // Only an existing file that is not a folder goes on to be read.
    if (name.empty() || !file_exists(path) || folder_exists(path)) {
        show_vault_message(ui, "No File Selected");
        return;
    }

    ByteBuffer bytes;
    if (!read_import_file(ui, path, bytes)) return;
    const VaultCsvImport import =
        read_vault_csv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The raw bytes are wiped as soon as they are parsed; from here only the parsed entries hold
    // the passwords.
    wipe_buffer(bytes);

    if (import.status == VaultCsvStatus::no_text) {
        show_vault_message(ui, "No text in file");
        return;
    }
    if (import.status == VaultCsvStatus::no_columns) {
        show_vault_message(ui, "This file is no list of passwords:|its first line names none of the columns|"
                               "Title, Username, Password, URL and Notes.");
        return;
    }
    const auto count = static_cast<int32_t>(import.entries.size());
    if (count == 0) {
        // The four left_out counts are summed. When nothing was imported but rows were left out,
        // the summary for zero tells why; otherwise the plain message is shown.
        const bool any_left_out = import.left_out[0].count + import.left_out[1].count + import.left_out[2].count +
                                      import.left_out[3].count > 0;
        show_vault_message(ui, any_left_out ? dialog_lines(ui, vault_csv_summary(import, 0)) : "No Passwords Found");
        return;
    }

    // Every row goes in through this single call. The callback fills slot 0 with the title and
    // slot n+1 with line n of the entry.
    const VaultChange change = add_vault_records(
        session.vault, vault_context(ui, session), session.vault.master, count, [&](int32_t i, ByteBuffer& slots) {
            const VaultCsvEntry& entry = import.entries[static_cast<size_t>(i)];
            put_dialog_slot_text(slots, 0, entry.title);
            for (size_t n = 0; n < entry.lines.size(); ++n) {
                put_dialog_slot_text(slots, static_cast<int>(n) + 1, entry.lines[n]);
            }
        });
    report_vault_save(ui, session, change.saved, change.error);
    // The list goes back to its top, and the selection moves to the record whose id the change
    // returned.
    session.top = 0;
    session.selection = 0;
    session.hovered = -1;
    select_vault_record(session, vault_layout(ui), change.select_id);
    draw_vault_screen(ui, session);
    // The summary is shown only when the file was written; a failed save was already reported
    // above.
    if (change.saved == VaultSave::written && ui.input.quit_request == 0) {
        show_vault_message(ui, dialog_lines(ui, vault_csv_summary(import, count)));
        draw_vault_screen(ui, session);
    }
}

void export_vault_passwords(Ui& ui, VaultSession& session) {
    // Export needs the vault unlocked and a master password set, and it gives up when the dialog
    // leaves either missing.
    if (session.locked() || session.vault.master.empty()) {
        ask_master_password(ui, session);
        draw_vault_screen(ui, session);
        if (session.locked() || session.vault.master.empty()) return;
    }
    if (session.count() == 0) {
        show_vault_message(ui, "No Passwords In Database");
        return;
    }
    int answer = answer_cancel;
    // Cancel is passed as the warning's default, so the file is written only after Export is
    // chosen.
    show_dialog(ui, export_warning, "", answer_cancel, "Export|Cancel", 0, answer);
    draw_vault_screen(ui, session);
    if (answer != answer_export || ui.input.quit_request != 0) return;

    const std::string path = choose_export_file(ui, session);
    if (path.empty()) return;
    int32_t written = 0;
    // The text holds every password in plain text and is kept in a WipedText; written receives the
    // number of records put in it.
    WipedText text(write_vault_csv(session.vault, written));
    std::string error;
    const bool saved = save_file_atomic(path, text.get().data(), static_cast<int64_t>(text.get().size()), error,
                                        private_file_mode);
    if (!saved) {
        // The sentence names the file and the system's reason, never what it holds.
        log_line(ui.log, "Vault export: " + error);
        show_vault_message(ui, dialog_lines(ui, error));
        return;
    }
    // The count picks the wording: 1 gives "Exported 1 password to" and 3 gives "Exported 3
    // passwords to". Only the file's name is shown, not its folder.
    show_vault_message(ui, dialog_lines(ui, "Exported " + std::to_string(written) +
                                                (written == 1 ? " password to " : " passwords to ") +
                                                shown_path(file_name_of(path)) + "."));
    draw_vault_screen(ui, session);
}

}  // namespace qf
