// What the vault screen's buttons do: Find, Add, Edit and Delete; the
// address tests behind the right-click offers; the clipboard.
#include <algorithm>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/texts.h"
#include "toolkit/clipboard.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"
#include "vault/password_generator.h"
#include "vault/password_generator_panel.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"
#include "vault/vault_secrets.h"

namespace qf {

namespace {

// Shown by Find and Edit when the vault holds no records, instead of opening their dialogs.
constexpr const char* no_records_message = "No Passwords In Database";
constexpr const char* no_more_matches = "No More Matches";
constexpr const char* record_hint =
    "Enter a title for this record, then a name and value for each field.|"
    "(Separate field names and values with a colon)";
// The width of each record dialog line, and the width that password_line and dialog_field_fits
// measure a generated password against.
constexpr int record_field = 60;
constexpr int find_field = 30;
// Find and Edit put their slot texts first and add this to the field width; Add, which puts none,
// passes the bare width.
constexpr int start_with_slots = 100;

// "Title" followed fifteen times by "|Name: Value".
std::string record_labels() {
    std::string labels = "Title";
    for (int i = 0; i < vault_lines; ++i) labels += "|Name: Value";
    return labels;
}

void put_slot(Ui& ui, int slot, const std::string& text) {
    put_dialog_slot_text(ui.dialog_values, slot, text);
}

// Generate in a record dialog: the line that holds the caret gets its name
// (or "Password") and a new password. The title is no line for one.
bool generate_into_line(Ui& ui, PasswordOptions& options, int field, std::string& text) {
    // The one-button notices below never read this result.
    int ignored = 1;
    // Field 0 is the title, so a password can only go into one of the Name: Value lines.
    if (field == 0) {
        show_dialog(ui, "Put the caret in the line the password is for,|then press Generate.", "", 1, "OK", 0,
                    ignored);
        return false;
    }
    const PasswordLine line = password_line(text, record_field);
    // The line's name leaves fewer characters than the shortest password the generator makes, so
    // the panel is not opened.
    if (line.room < password_min_length) {
        show_dialog(ui, "This line's name leaves no room for a password|of " + std::to_string(password_min_length) +
                            " characters.",
                    "", 1, "OK", 0, ignored);
        return false;
    }
    // The generator's draw is judged whole, with the line's name in front, at the record dialog's
    // field width; the joined text is held in a WipedText so it is wiped when the check ends.
    auto fits = [&ui, &line](const std::string& password) {
        WipedText whole(line.prefix + password);
        return dialog_field_fits(ui, record_field, whole.get());
    };
    WipedText password;
    // Cancel or a quit request leaves the line as it was.
    if (!show_password_generator(ui, line.room, options, password.get(), fits)) return false;
    // The old line may hold a secret value, so it is wiped before it is replaced.
    wipe_text(text);
    text = line.prefix + password.get();
    return true;
}

// The add and edit dialogs: secret values show as dots until Show (or
// Ctrl+H), and Generate (or Ctrl+G) fills the caret's line. The generator
// keeps its choices while the dialog is open.
DialogOptions record_dialog_options(Ui& ui, PasswordOptions& generator) {
    DialogOptions options;
    options.save_on_quit = 1;
    // The title is never hidden (npos); in other lines, dots start where vault_secret_value_start
    // says the value begins.
    options.hidden_from = [](int field, std::string_view text) {
        return field == 0 ? std::string_view::npos : vault_secret_value_start(text);
    };
    options.hide_with = std::string(vault_hidden_dots(1));
    options.action_caption = "Generate";
    // Captures by reference: generator belongs to the calling dialog function, which outlives
    // show_dialog, so choices carry over between Generate presses.
    options.action = [&ui, &generator](int field, std::string& text) {
        return generate_into_line(ui, generator, field, text);
    };
    return options;
}

// After an add, edit or delete: report a failed save, then select the
// record the change names.
void settle_change(Ui& ui, VaultSession& session, const VaultChange& change, bool from_top) {
    report_vault_save(ui, session, change.saved, change.error);
    const VaultLayout layout = vault_layout(ui);
    // After an add or edit, the view returns to the top before the changed record is looked up.
    if (from_top) {
        session.top = 0;
        session.selection = 0;
    }
    // Keeps the selection inside 0 ... count-1, or at 0 when the vault is now empty, such as after
    // the last record is deleted.
    session.selection = std::clamp(session.selection, 0, std::max(0, session.count() - 1));
    // Skipped when select_id is -1, so the clamped position stands.
    select_vault_record(session, layout, change.select_id);
    session.hovered = -1;
}

}  // namespace

bool vault_open_for_changes(const VaultSession& session) {
    // Changes need both an unlocked session and a master password to save under.
    return !session.locked() && !session.vault.master.empty();
}

bool looks_like_email(const std::string& text) {
    const size_t at = text.find('@');
    if (at == std::string::npos || at < 1) return false;
    const size_t dot = text.find('.', at);
    if (dot == std::string::npos) return false;
    return dot > at + 1 && dot + 2 < text.size();
}

bool looks_like_web_address(const std::string& text) {
    if (text.rfind("www.", 0) == 0) return text.size() > 4;
    if (text.rfind("http", 0) != 0) return false;
    return text.find(':', 3) != std::string::npos && text.find('.', 4) != std::string::npos;
}

void copy_to_clipboard(Ui& ui, const std::string& text) {
    // An empty text copies nothing and leaves the clipboard as it was.
    if (text.empty()) return;
    copy_text_cleared_later(ui, text);
}

void scroll_into_view(VaultSession& session, const VaultLayout& layout) {
    if (session.selection < session.top) session.top = session.selection;
    // With 10 rows, top 0 and selection 12, top becomes 3 so the selection is the last row shown.
    if (session.selection > session.top + layout.rows - 1) {
        session.top = std::max(0, session.selection - layout.rows + 1);
    }
}

void select_vault_record(VaultSession& session, const VaultLayout& layout, int32_t id) {
    if (id == -1) return;
    // A position not found (negative) selects the first record.
    session.selection = std::max(0, find_vault_position(session.vault, id));
    scroll_into_view(session, layout);
}

int32_t find_vault_text(const Vault& vault, const std::string& text, int32_t start) {
    if (text.empty()) return -1;
    // Both sides folded: "lodz" finds "Łódź", and so does "ŁÓDŹ".
    WipedText wanted(fold_to_ascii_upper(text));
    if (wanted.get().empty()) return -1;
    // Record ends are clipped to the used bytes, and those to the buffer, so a bad length cannot
    // read past the data.
    const int64_t used = std::min<int64_t>(vault.records.used, vault.records.data.size());
    for (int32_t position = std::max(0, start); position < vault.index.count; ++position) {
        const int64_t offset = vault.index.at(position);
        // Each record starts with its length as a dword, header included.
        const int64_t end = std::min<int64_t>(offset + vault.records.data.dword_at(offset), used);
        // Records with nothing after their header have no text to match.
        if (end <= offset + vault_record_header) continue;
        // The title and every line with their zero bytes, as one text.
        WipedText body(fold_to_ascii_upper(
            std::string_view(reinterpret_cast<const char*>(vault.records.data.data()) + offset + vault_record_header,
                             static_cast<size_t>(end - offset - vault_record_header))));
        if (body.get().find(wanted.get()) != std::string::npos) return position;
    }
    return -1;
}

void find_vault_record(Ui& ui, VaultSession& session) {
    if (session.count() == 0) {
        show_vault_message(ui, no_records_message);
        return;
    }
    // Kept so the search can tell a repeated search from a new one.
    WipedText previous(session.find_text);
    put_slot(ui, 0, session.find_text);
    int result = 2;
    show_dialog(ui, "Find Password", "", 1, "OK|Cancel", start_with_slots + find_field, result);
    wipe_text(session.find_text);
    session.find_text = dialog_slot_text(ui.dialog_values, 0);
    wipe_dialog_values(ui);
    if (result != 1 || session.find_text.empty()) return;

    WipedText folded_now(fold_to_ascii_upper(session.find_text)), folded_before(fold_to_ascii_upper(previous.get()));
    // The same text, compared after folding, continues after the selection ("lodz" then "LODZ"
    // finds the next match); new text starts again at the first record.
    const bool find_next = folded_now.get() == folded_before.get();
    const int32_t found = find_vault_text(session.vault, session.find_text, find_next ? session.selection + 1 : 0);
    if (found >= 0) {
        session.selection = found;
        session.hovered = -1;
        scroll_into_view(session, vault_layout(ui));
    }
    draw_vault_screen(ui, session);
    // Wiping the text on a miss means the next search starts again from the first record.
    if (found < 0) {
        show_vault_message(ui, no_more_matches);
        wipe_text(session.find_text);
    }
}

void add_vault_record_dialog(Ui& ui, VaultSession& session) {
    // A locked vault asks for the master password first; the dialog opens only if that unlocks it.
    if (!vault_open_for_changes(session)) {
        ask_master_password(ui, session);
        draw_vault_screen(ui, session);
        if (!vault_open_for_changes(session)) return;
    }
    int result = 2;
    PasswordOptions generator;
    show_dialog(ui, "Add New Password||" + std::string(record_hint), record_labels(), 1, "Save|Cancel", record_field,
                result, record_dialog_options(ui, generator));
    if (result == 1) {
        const VaultChange change =
            add_vault_record(session.vault, vault_context(ui, session), session.vault.master, ui.dialog_values);
        wipe_dialog_values(ui);
        settle_change(ui, session, change, true);
    }
    wipe_dialog_values(ui);
    draw_vault_screen(ui, session);
}

void edit_vault_record_dialog(Ui& ui, VaultSession& session) {
    if (session.count() == 0) {
        show_vault_message(ui, no_records_message);
        return;
    }
    VaultRecordInfo info = parse_vault_record(session.vault, session.selection);
    WipedText title(info.title);
    wipe_text(info.title);
    wipe_dialog_values(ui);
    put_slot(ui, 0, title.get());
    // The parsed pairs leave out empty lines, so the filled lines move up.
    const VaultFields& fields = session.vault.fields;
    // Slot 0 holds the title, so field i goes to slot i+1.
    for (int i = 0; i < std::min(fields.count, vault_lines); ++i) {
        WipedText name(fields.name(i)), value(fields.value(i));
        if (name.get().empty() && value.get().empty()) continue;
        // The dialog shows name and value joined by a space, trimmed of blanks at either end.
        WipedText line(trim_blanks(name.get() + " " + value.get()));
        put_slot(ui, i + 1, line.get());
    }
    int result = 3;
    PasswordOptions generator;
    show_dialog(ui, "Edit Password||" + std::string(record_hint), record_labels(), 1, "Save|Delete|Cancel",
                start_with_slots + record_field, result, record_dialog_options(ui, generator));
    // Save writes only if the vault is still open for changes; otherwise the edits are wiped below
    // and not saved.
    if (result == 1 && vault_open_for_changes(session)) {
        const VaultChange change = replace_vault_record(session.vault, vault_context(ui, session),
                                                        session.vault.master, ui.dialog_values, session.selection);
        wipe_dialog_values(ui);
        settle_change(ui, session, change, true);
    }
    wipe_dialog_values(ui);
    // Delete in the edit dialog leads to the same confirmation as the Delete button.
    if (result == 2) {
        draw_vault_screen(ui, session);
        delete_vault_record_dialog(ui, session);
        return;
    }
    draw_vault_screen(ui, session);
}

void delete_vault_record_dialog(Ui& ui, VaultSession& session) {
    if (session.count() == 0) return;
    VaultRecordInfo info = parse_vault_record(session.vault, session.selection);
    WipedText title(info.title);
    wipe_text(info.title);
    int result = 2;
    show_dialog(ui, "Are you sure you want to delete this password?||" + title.get(), "", 2, "Yes|No", 0, result);
    if (result == 1 && vault_open_for_changes(session)) {
        const VaultChange change =
            delete_vault_record(session.vault, vault_context(ui, session), session.vault.master, session.selection);
        // Not from the top: the view stays put, and the clamp in settle_change pulls the selection
        // back if the last record went.
        settle_change(ui, session, change, false);
    }
    draw_vault_screen(ui, session);
}

}  // namespace qf
