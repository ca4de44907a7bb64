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

// One asterisk per character of a (UTF-8) password.
std::string asterisks(const std::string& password) { return std::string(char_count(password), '*'); }

void replace_master(Vault& vault, const std::string& master) {
    if (&vault.master == &master) return;
    wipe_text(vault.master);
    vault.master = master;
}

constexpr const char* sealing_caption = "Protecting the Password File";
constexpr const char* opening_caption = "Opening the Password File";

// Saves under `master` on a thread of its own: a new sealed file or a new
// master password costs a key derivation.
VaultSave save_vault_waiting(Ui& ui, VaultSession& session, const std::string& master, std::string& error) {
    VaultSave saved = VaultSave::refused;
    run_vault_work(ui, sealing_caption,
                   [&] { saved = save_vault(session.vault, session.vault_file, master, error); });
    return saved;
}

// Loads under the vault's master. A sealed file derives its key, so it is
// opened on a thread of its own, without the walk's window poll.
VaultLoad load_vault_waiting(Ui& ui, VaultSession& session) {
    if (!file_exists(sealed_vault_path(session.vault_file))) {
        return load_vault(session.vault, vault_context(ui, session), session.vault.master);
    }
    const VaultContext quiet = vault_context_quiet(session);
    VaultLoad loaded = VaultLoad::unreadable;
    run_vault_work(ui, opening_caption, [&] { loaded = load_vault(session.vault, quiet, session.vault.master); });
    return loaded;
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
    const VaultSave saved = save_vault_waiting(ui, session, first.get(), error);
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

namespace {

void forget_selection(VaultSession& session) {
    session.selection = 0;
    session.top = 0;
    session.hovered = -1;
    session.show_secrets = false;
}

}  // namespace

void enter_vault(Ui& ui, VaultSession& session) {
    Vault& vault = session.vault;
    if (vault.used() > 0 || (vault.sealed() && session.open())) return;
    // No vault yet: the user chooses its master password; a vault is never
    // created under the built-in default. (A picture of the screen works on
    // no file and asks nothing.)
    const bool first_use = !session.vault_file.empty() && !vault_file_exists(session.vault_file);
    // A sealed file never opens with the default: its master was chosen.
    const bool sealed_file = file_exists(sealed_vault_path(session.vault_file));
    if (first_use || sealed_file) {
        wipe_text(vault.master);
        forget_selection(session);
        if (first_use) lock_vault(vault);
        draw_vault_screen(ui, session);
        ask_master_password(ui, session);
        draw_vault_screen(ui, session);
        return;
    }
    load_vault(vault, vault_context(ui, session), session.default_master_password);
    forget_selection(session);
    draw_vault_screen(ui, session);
    tell_vault_file_problem(ui, session);
    if (vault.used() > 0) {
        show_default_warning(ui, session);
    } else {
        ask_master_password(ui, session);
    }
    draw_vault_screen(ui, session);
    offer_vault_upgrade(ui, session);
}

void ask_master_password(Ui& ui, VaultSession& session) {
    std::string message = prompt_first;
    wipe_dialog_values(ui);
    bool again = true;
    while (again && ui.input.quit_request == 0) {
        again = false;
        const VaultLoad loaded = load_vault_waiting(ui, session);
        forget_selection(session);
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
    const std::string message = "Old Password: " + asterisks(vault.master) + "|" +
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
    const VaultSave saved = save_vault_waiting(ui, session, first.get(), error);
    if (saved != VaultSave::written) {
        // The file still opens with the old password only, so that one
        // stays in force.
        replace_master(vault, old_master.get());
        report_vault_save(ui, session, saved, error);
        return;
    }
    show_vault_message(ui, "New Password: " + asterisks(vault.master) + "|is now active!");
    load_vault(vault, vault_context(ui, session), vault.master);
}

namespace {

constexpr const char* upgrade_message =
    "Your passwords are kept in a password file of an older kind.|"
    "Quillfield can move them into a newer kind of file that protects them|"
    "far better against anyone who copies the file: each guess at your master|"
    "password then costs about half a second instead of less than a microsecond.||"
    "The old file is removed once the new one has been written and checked.|"
    "A program that reads only the old kind of file cannot open the new one.||"
    "Move your passwords into the new file now?";
constexpr const char* upgrade_master_message =
    "Your passwords are protected only by the built-in password|"
    "that every copy of Quillfield knows.||"
    "Please choose your own master password for the new file.|"
    "Passwords are case sensitive and may contain any characters.|"
    "Please write it down and store it in a safe location.";

// The master password the upgraded file gets: the one in force, or, when
// that is the built-in default, one the user chooses now. False when the
// user cancels.
bool upgrade_master(Ui& ui, VaultSession& session, WipedText& master) {
    if (session.vault.master != session.default_master_password) {
        master.get() = session.vault.master;
        return true;
    }
    for (;;) {
        wipe_dialog_values(ui);
        int result = button_second;
        show_dialog(ui, upgrade_master_message, create_labels, 1, "Save|Cancel", master_field, result, true);
        WipedText first(trim_blanks(slot_text(ui, 0)));
        WipedText second(trim_blanks(slot_text(ui, 1)));
        wipe_dialog_values(ui);
        if (result != button_first || ui.input.quit_request != 0) return false;
        if (first.get() != second.get()) {
            show_vault_message(ui, mismatch_message);
            continue;
        }
        if (first.get().empty()) return false;
        master.get() = first.get();
        return true;
    }
}

}  // namespace

void offer_vault_upgrade(Ui& ui, VaultSession& session) {
    Vault& vault = session.vault;
    if (session.upgrade_offered || vault.format != VaultFormat::enciphered || !session.open() ||
        ui.input.quit_request != 0) {
        return;
    }
    session.upgrade_offered = true;
    int result = button_second;
    show_dialog(ui, upgrade_message, "", 1, "Move|Not Now", 0, result);
    if (result != button_first) return;
    WipedText master;
    if (!upgrade_master(ui, session, master)) return;
    std::string error;
    VaultSave saved = VaultSave::refused;
    run_vault_work(ui, sealing_caption,
                   [&] { saved = upgrade_vault(vault, vault_context_quiet(session), master.get(), error); });
    if (saved != VaultSave::written) {
        draw_vault_screen(ui, session);
        const std::string sentence = error.empty() ? "The new password file could not be written." : error;
        log_line(ui.log, "Vault: " + sentence);
        show_vault_message(ui, dialog_lines(ui, sentence) + "|Your passwords stay in the old file, as they were.");
        return;
    }
    load_vault(vault, vault_context(ui, session), vault.master);
    draw_vault_screen(ui, session);
    std::string done = "Your passwords are now kept in the new password file.";
    if (!error.empty()) done += "||" + dialog_lines(ui, error);
    show_vault_message(ui, done);
}

}  // namespace qf
