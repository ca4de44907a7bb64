// The vault session's lifetime and the hooks the file layer calls back into.
#include "cipher/wipe.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/main_frame.h"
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

void show_vault_message(Ui& ui, const std::string& message) {
    int result = 1;
    show_dialog(ui, message, "", 1, "OK", 0, result);
}

void wipe_dialog_values(Ui& ui) {
    if (!ui.dialog_values.empty()) wipe_memory(ui.dialog_values.data(), ui.dialog_values.size());
}

void report_vault_save(Ui& ui, VaultSave saved, const std::string& error) {
    if (saved == VaultSave::written || saved == VaultSave::unchanged) return;
    const std::string sentence = error.empty() ? "The password file could not be saved." : error;
    // The sentence names the file and the system's reason, never its contents.
    log_line(ui.log, "Vault: " + sentence);
    show_vault_message(ui, sentence + "|Your password file on disk was left as it was.");
}

}  // namespace qf
