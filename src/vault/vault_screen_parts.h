// Helpers the vault screen's source files share; not for other modules.
#pragma once

#include <string>

#include "vault/vault_screen.h"

namespace qf {

// A message dialog with the one button "OK".
void show_vault_message(Ui& ui, const std::string& message);

// Zeroes every dialog slot: after a prompt or a record dialog they hold a
// password or record text that no later dialog may find there.
void wipe_dialog_values(Ui& ui);

// Tells the user (and the error log, with the file's name only) when a
// change could not be written; the change then stays in memory.
void report_vault_save(Ui& ui, VaultSave saved, const std::string& error);

// The text with every letter in lower case (single-byte text).
std::string vault_lower_text(const std::string& text);

// Redraws one value white and underlined (it was just copied) and presents it.
void draw_copied_value(Ui& ui, VaultSession& session, int pair);

}  // namespace qf
