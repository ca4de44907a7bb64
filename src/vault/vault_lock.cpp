// Locking the vault: on demand, after a while without input, and how the
// locked vault is opened again.
#include <string>

#include "shell/config.h"
#include "toolkit/clipboard.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"

namespace qf {

int vault_lock_minutes_setting(const Config& config) {
    // Whole minutes, 0 for never; anything else keeps the default.
    return config.whole_number("vault_lock_minutes", default_vault_lock_minutes, 5);
}

void lock_vault_session(Ui& ui, VaultSession& session) {
    lock_vault(session.vault);
    session.selection = 0;
    session.top = 0;
    session.hovered = -1;
    session.show_secrets = false;
    session.value_boxes.clear();
    // A value copied from the vault goes with it, unless the user has copied
    // something else since.
    clear_copied_text(ui, true);
    ui.idle_watch.limit_ms = 0;
}

void unlock_vault_session(Ui& ui, VaultSession& session) {
    enter_vault(ui, session);
    ui.idle_watch.last_input_at = ui.platform.ticks();
}

void arm_vault_lock(Ui& ui, VaultSession& session) {
    IdleWatch& watch = ui.idle_watch;
    if (!session.open() || session.lock_minutes <= 0) {
        watch.limit_ms = 0;
        return;
    }
    watch.limit_ms = session.lock_minutes * 60 * 1000;
    watch.expired = [&ui, &session] {
        if (session.open()) lock_vault_session(ui, session);
        ui.idle_watch.limit_ms = 0;
    };
}

}  // namespace qf
