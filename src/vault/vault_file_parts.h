// What the vault's two file layers share; not for other modules.
#pragma once

#include <string>

#include "shell/file_texts.h"
#include "vault/vault_file.h"

namespace qf {

// Where vault records keep their texts, and the marker of a plain text in
// UTF-8.
const RecordTextLayout& vault_text_layout();

// Forgets everything the last load brought into memory, wiping plain text
// (the key stays).
void forget_vault_memory(Vault& vault);

// Replaces the master password in force, wiping the old one.
void set_vault_master(Vault& vault, const std::string& master);

// The records' memory kept out of swap while the vault is open, and given
// back (wiped) when it is forgotten.
void hold_records_memory(Vault& vault);
void release_records_memory(Vault& vault);

// Turns the plain bytes just read (the file's coding) into the program's
// records, indexes them, and holds their memory out of swap.
void settle_loaded_records(Vault& vault, const WalkPoll& poll);

// Nothing can be stored: the vault is locked with `message`, so that no save
// replaces the file.
VaultLoad refuse_vault_file(Vault& vault, const std::string& master, const std::string& message);

}  // namespace qf
