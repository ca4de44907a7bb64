#include "sync/database_copy.h"

#include <sqlite3.h>

#include <cstring>

#include "shell/files.h"

namespace qf {

namespace {

// Closes a connection however the copy ends.
struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

std::string reason_of(sqlite3* db) { return db ? sqlite3_errmsg(db) : "not enough memory"; }

}  // namespace

DataFileState read_database_snapshot(const std::string& path, ByteBuffer& bytes, std::string& reason) {
    if (!file_exists(path)) return DataFileState::missing;
    Connection source, copy;
    // Opened for writing (never created), so that a journal a crash left is
    // rolled back into the file before anything is read from it.
    if (sqlite3_open_v2(path.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(":memory:", &copy.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        reason = reason_of(source.db);
        return DataFileState::unreadable;
    }
    sqlite3_busy_timeout(source.db, 5000);
    sqlite3_backup* backup = sqlite3_backup_init(copy.db, "main", source.db, "main");
    if (!backup) {
        reason = reason_of(copy.db);
        return DataFileState::unreadable;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE) {
        reason = sqlite3_errstr(stepped);
        return DataFileState::unreadable;
    }
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(copy.db, "main", &size, 0);
    if (!image) {
        reason = "not enough memory";
        return DataFileState::unreadable;
    }
    buffer_create(size, bytes);
    if (size > 0) std::memcpy(bytes.data(), image, static_cast<size_t>(size));
    sqlite3_free(image);
    return DataFileState::sound;
}

}  // namespace qf
