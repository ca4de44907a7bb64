// Helpers the vault screen's source files share; not for other modules.
#pragma once

#include <functional>
#include <string>

#include "vault/vault_screen.h"

namespace qf {

// The vault's file with no window hooks: for work on another thread.
VaultContext vault_context_quiet(const VaultSession& session);

// Runs `work` (a key derivation: opening, creating or re-keying a sealed
// file) on a thread of its own while the window stays serviced, with a
// progress panel under `caption` once it lasts. The work must not touch the
// window or call back into the interface.
void run_vault_work(Ui& ui, const std::string& caption, const std::function<void()>& work);

// A message dialog with the one button "OK".
void show_vault_message(Ui& ui, const std::string& message);

// Zeroes every dialog slot: after a prompt or a record dialog they hold a
// password or record text that no later dialog may find there.
void wipe_dialog_values(Ui& ui);

// Tells the user (and the error log, with the file's name only) when a
// change could not be written; the change then stays in memory and the
// failure is remembered in ui.failed_saves until a later save succeeds.
void report_vault_save(Ui& ui, VaultSession& session, VaultSave saved, const std::string& error);

// After a load: tells the user once per run what was wrong with the file
// (damaged and where its copy is, or unreadable), when anything was.
void tell_vault_file_problem(Ui& ui, VaultSession& session);

// On leaving the screen: when the last save failed, tries once more, so a
// change is not lost while the disk has room again.
void save_vault_on_leaving(Ui& ui, VaultSession& session);

// The vault can take a change only when it is open under a master password;
// without one nothing could be saved.
bool vault_open_for_changes(const VaultSession& session);

// The text with every letter in lower case (lower_text), for telling an
// e-mail or web address.
std::string vault_lower_text(const std::string& text);

// True when the pair's value is a secret the panel shows as dots now.
bool vault_value_hidden(const VaultSession& session, int pair);
// The value as the panel shows it: the text, or its dots while hidden.
std::string vault_value_as_shown(const VaultSession& session, int pair);

// Redraws one value white and underlined (it was just copied) and presents it.
void draw_copied_value(Ui& ui, VaultSession& session, int pair);

}  // namespace qf
