// Copies of the sync's SQLite database for the backup and the restore. A
// database is not a plain file to copy: between its writes its journal may
// hold the part of a transaction that a crash cut off, and the file alone
// is then not what SQLite reads. The backup takes a snapshot through
// SQLite's online backup API; the restore removes the journal of the file
// it replaces, which belongs to that file only (app/data_file_list.h), and
// needs no SQLite for that.
#pragma once

#include <string>

#include "shell/byte_buffer.h"
#include "shell/data_files.h"

namespace qf {

// The whole database at `path` as one consistent image, the way a copy of
// it would be after every transaction (a journal left by a crash is rolled
// back first, as any reader of the database does). missing when there is
// no such file; unreadable, with the reason, when it cannot be opened or is
// no database.
DataFileState read_database_snapshot(const std::string& path, ByteBuffer& bytes, std::string& reason);

}  // namespace qf
