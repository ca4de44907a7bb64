// The master password: which one opens the vault on entry, the prompt loop,
// creating one on first use and changing it.
//
// A typed password goes from its dialog slot straight into vault.master;
// every other copy is a WipedText, and the slots are zeroed once a prompt is
// over, so the password is held in exactly one place while the program runs.
#include <algorithm>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/config.h"
#include "shell/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"

namespace qf {

namespace {

constexpr const char* product_name = "Quillfield";
constexpr const char* prompt_first = "Please Enter Your Master Password";
constexpr const char* prompt_again = "Incorrect Password|Please Enter Your Master Password";
constexpr const char* create_message =
    "Before you can start saving passwords|"
    "you must enter a MASTER password|"
    "to prevent unauthorized access.||"
    "Passwords are case sensitive and may contain|"
    "letters, numbers, or punctuation characters.||"
    "Please write it down and store it in a safe location.|";
constexpr const char* create_labels = "Master Password:|Confirm Password:";
constexpr const char* change_labels = "New Password:|Confirm:";
constexpr const char* mismatch_message = "Confirmation did not match master password";

// Master password fields take at most 32 characters, the key's 32 bytes;
// adding 100 starts them with the texts left in their slots.
constexpr int master_field = vault_master_max;
constexpr int start_with_slots = 100;

constexpr int button_first = 1, button_second = 2;

std::string slot_text(const Ui& ui, int slot) {
    return dialog_slot_text(ui.dialog_values, slot);
}

std::string asterisks(size_t count) { return std::string(count, '*'); }

void replace_master(Vault& vault, const std::string& master) {
    if (&vault.master == &master) return;
    wipe_text(vault.master);
    vault.master = master;
}

void show_default_warning(Ui& ui, const VaultSession& session) {
    show_vault_message(ui, std::string(product_name) + " is currently using the default '" +
                               session.default_master_password + "' password.|" +
                               "Please click the 'Change Master' button to define a unique password|" +
                               "so only you will have access to your password data.");
}

// The first-use prompt. True when it should be shown again (the two entries
// differed); the vault keeps no master when the user cancels or leaves both
// entries empty.
bool create_master_password(Ui& ui, VaultSession& session) {
    int result = button_second;
    show_dialog(ui, create_message, create_labels, 1, "Save|Cancel", start_with_slots + master_field, result,
                true);
    if (result != button_first) return false;
    WipedText first(trim_blanks(slot_text(ui, 0)));
    WipedText second(trim_blanks(slot_text(ui, 1)));
    if (first.get() != second.get()) {
        show_vault_message(ui, mismatch_message);
        return true;
    }
    if (first.get().empty()) return false;
    std::string error;
    const VaultSave saved = save_vault(session.vault, session.vault_file, first.get(), error);
    if (saved == VaultSave::written) {
        load_vault(session.vault, vault_context(ui, session), session.vault.master);
    } else {
        report_vault_save(ui, session, saved, error);
    }
    return false;
}

}  // namespace

std::string default_master_password_setting(const Config& config) {
    WipedText value(config.get("default_master_password", builtin_default_master_password));
    std::string trimmed = trim_blanks(value.get());
    if (char_count(trimmed) > static_cast<size_t>(vault_master_max)) {
        trimmed.resize(cut_at_chars(trimmed, vault_master_max));
        trimmed = trim_blanks(trimmed);
    }
    return trimmed;
}

void enter_vault(Ui& ui, VaultSession& session) {
    if (session.vault.used() > 0) return;
    load_vault(session.vault, vault_context(ui, session), session.default_master_password);
    session.selection = 0;
    session.top = 0;
    session.hovered = -1;
    draw_vault_screen(ui, session);
    tell_vault_file_problem(ui, session);
    if (session.vault.used() > 0) {
        show_default_warning(ui, session);
    } else {
        ask_master_password(ui, session);
    }
    draw_vault_screen(ui, session);
}

void ask_master_password(Ui& ui, VaultSession& session) {
    const VaultContext context = vault_context(ui, session);
    std::string message = prompt_first;
    wipe_dialog_values(ui);
    bool again = true;
    while (again && ui.input.quit_request == 0) {
        again = false;
        const VaultLoad loaded = load_vault(session.vault, context, session.vault.master);
        session.selection = 0;
        session.top = 0;
        session.hovered = -1;
        tell_vault_file_problem(ui, session);
        if (session.vault.locked()) {
            if (loaded == VaultLoad::unreadable) {
                // No password can help here; asking again would only repeat
                // "Incorrect Password" for ever. The user was told why.
                wipe_text(session.vault.master);
                break;
            }
            // A quit while the prompt is open counts as Cancel.
            int result = button_second;
            show_dialog(ui, message, "", 1, "OK|Cancel", start_with_slots + master_field, result, true);
            if (result == button_first) {
                WipedText typed(slot_text(ui, 0));  // exactly as typed: not trimmed
                replace_master(session.vault, typed.get());
                again = true;
            } else {
                wipe_text(session.vault.master);
            }
            message = prompt_again;
        } else if (session.vault.master.empty()) {
            again = create_master_password(ui, session);
        }
    }
    wipe_dialog_values(ui);
}

void change_master_password(Ui& ui, VaultSession& session) {
    Vault& vault = session.vault;
    if (vault.master.empty() || vault.locked()) {
        ask_master_password(ui, session);
        draw_vault_screen(ui, session);
        if (vault.master.empty() || vault.locked()) return;
    }
    const std::string message = "Old Password: " + asterisks(vault.master.size()) + "|" +
                                "Please enter a new master password in the fields below.|" +
                                "Once the new master password is saved,|" +
                                "the old master will no longer function!";
    int result = button_second;
    show_dialog(ui, message, change_labels, 1, "Save|Cancel", master_field, result, true);
    WipedText first(trim_blanks(slot_text(ui, 0)));
    WipedText second(trim_blanks(slot_text(ui, 1)));
    wipe_dialog_values(ui);
    if (result != button_first) return;
    if (first.get() != second.get()) {
        show_vault_message(ui, mismatch_message);
        return;
    }
    if (first.get().empty()) return;

    WipedText old_master(vault.master);
    std::string error;
    const VaultSave saved = save_vault(vault, session.vault_file, first.get(), error);
    if (saved != VaultSave::written) {
        // The file still opens with the old password only, so that one
        // stays in force.
        replace_master(vault, old_master.get());
        report_vault_save(ui, session, saved, error);
        return;
    }
    show_vault_message(ui, "New Password: " + asterisks(vault.master.size()) + "|is now active!");
    load_vault(vault, vault_context(ui, session), vault.master);
}

}  // namespace qf
