// The vault screen's import and export of passwords as comma-separated text
// (the reading and writing themselves are in vault_csv.h).
//
// Import: the file chosen in the file selector is read whole (a file of more
// than 64 MB is refused), every row that a record can hold exactly is added
// in memory, and the vault is saved and loaded again once; then a message
// says how many were imported and names the rows left out. Nothing already
// in the vault is lost when the import or its save fails.
//
// Export: a warning that the file is not enciphered, then the file selector
// for the name ("passwords.csv" offered), then the file written through the
// atomic save with mode 0600, and a message with the number written.
//
// Both ask for the master password first, as Add does, when the vault is
// locked or has none.
#pragma once

namespace qf {

struct Ui;
struct VaultSession;

void import_vault_passwords(Ui& ui, VaultSession& session);
void export_vault_passwords(Ui& ui, VaultSession& session);

}  // namespace qf
