// The vault session's lifetime and the hooks the file layer calls back into.
#include "cipher/wipe.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/walk_progress.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"

namespace qf {

VaultSession::~VaultSession() {
    wipe_text(find_text);
    wipe_text(default_master_password);
}

VaultContext vault_context(Ui& ui, VaultSession& session) {
    VaultContext context;
    context.path = session.vault_file;
    // Long walks keep the window serviced; clicks and keys made meanwhile
    // (a tab included) are acted on once the operation is done.
    begin_work(ui);
    context.poll = [&ui] {
        pump_during_work(ui);
        return ui.input.quit_request == 0;
    };
    context.progress.update = [&ui, &session](int32_t done, int32_t total) {
        if (done == 0 && session.sort_progress.last_percent >= 0) hide_progress(ui, session.sort_progress);
        show_progress(ui, session.sort_progress, vault_sort_caption, "", done, total);
    };
    context.progress.close = [&ui, &session] {
        hide_progress(ui, session.sort_progress);
        present_all(ui);
    };
    return context;
}

VaultContext vault_context_quiet(const VaultSession& session) {
    VaultContext context;
    context.path = session.vault_file;
    return context;
}

void run_vault_work(Ui& ui, const std::string& caption, const std::function<void()>& work) {
    // About what a new file's key costs: calibration and one derivation.
    constexpr int expected_ms = 1500;
    run_work_with_progress(ui, caption, expected_ms, work);
}

void show_vault_message(Ui& ui, const std::string& message) {
    int result = 1;
    show_dialog(ui, message, "", 1, "OK", 0, result);
}

void wipe_dialog_values(Ui& ui) {
    if (!ui.dialog_values.empty()) wipe_memory(ui.dialog_values.data(), ui.dialog_values.size());
}

void report_vault_save(Ui& ui, VaultSession& session, VaultSave saved, const std::string& error) {
    if (saved == VaultSave::written) ui.failed_saves.saved(session.vault_file);
    if (saved == VaultSave::written || saved == VaultSave::unchanged) return;
    const std::string sentence = error.empty() ? "The password file could not be saved." : error;
    // The change stays in memory; the exit path tells the user if it is
    // still not saved when the program ends.
    if (saved == VaultSave::failed) ui.failed_saves.failed(session.vault_file, sentence);
    // The sentence names the file and the system's reason, never its contents.
    log_line(ui.log, "Vault: " + sentence);
    if (ui.input.quit_request == 0) {
        show_vault_message(ui, dialog_lines(ui, sentence) + "|Your password file on disk was left as it was.");
    }
}

void tell_vault_file_problem(Ui& ui, VaultSession& session) {
    const std::string& message = session.vault.file_message;
    if (message.empty() || message == session.told_file_message || ui.input.quit_request != 0) return;
    session.told_file_message = message;
    log_line(ui.log, "Vault: " + message);
    show_vault_message(ui, dialog_lines(ui, message));
}

void save_vault_on_leaving(Ui& ui, VaultSession& session) {
    if (!ui.failed_saves.find(session.vault_file) || !vault_open_for_changes(session)) return;
    std::string error;
    const VaultSave saved = save_vault(session.vault, session.vault_file, session.vault.master, error);
    if (saved == VaultSave::written) load_vault(session.vault, vault_context(ui, session), session.vault.master);
    report_vault_save(ui, session, saved, error);
}

}  // namespace qf
