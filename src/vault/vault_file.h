// The password vault's records and its enciphered file "password10.dat".
//
// Records (little-endian), the common record convention plus:
//   0 u32 record_length   4 "QLRK"   8 u32 id   12 u8 kind   13 u8 flag
//   14 title, then the texts, each ended by one zero byte:
//      kind 2: 15 lines "Name: Value";  kind 1: the 9 fixed-field values.
//   Kind 0 is a deleted record; any other kind is live.
//
// File: a 256-byte header (u8 length and the master password at 0, u32 data
// length L at 36, zeros elsewhere), enciphered as 16 AES blocks; then, when
// L > 0, the data region of L + 16 bytes: the records zero-filled to
// L div 16 + 1 whole blocks and enciphered, followed by L mod 16 zero bytes.
// The key is the master password cut or space-filled to 32 bytes (AES-256,
// electronic codebook). Other programs read and write this layout, so it is
// kept exactly as it is.
//
// Everything here runs on the interface thread. The screen passes the master
// password, the file path and its hooks in; nothing here draws.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/byte_buffer.h"
#include "shell/records.h"
#include "vault/sealed_vault_file.h"

namespace qf {

constexpr const char* vault_file_name = "password10.dat";
constexpr int32_t vault_header_size = 256;
constexpr int32_t vault_used_offset = 36;
constexpr int32_t vault_key_size = 32;
constexpr int32_t vault_master_max = 32;

constexpr int32_t vault_record_header = 14;  // length, signature, id, kind, flag
constexpr int32_t vault_lines = 15;          // texts after the title in a kind-2 record
constexpr int32_t vault_fixed_fields = 9;    // texts after the title in a kind-1 record
constexpr const char* vault_fixed_names =
    "User Name,Password,PIN,URL,Note 1,Note 2,Note 3,Note 4,Note 5";
constexpr int32_t record_work_size = 8192;   // where one record is assembled (16 texts of 81 four-byte characters)

enum VaultKind : int32_t { vault_deleted = 0, vault_fixed = 1, vault_lines_kind = 2 };

constexpr const char* vault_sort_caption = "Sorting Records";

// The name/value pairs of the record last parsed: slot i at byte
// i * vault_field_slot of each table holds a text of at most 81 characters
// (its byte length in 16 bits, then up to four UTF-8 bytes a character). A
// name includes its trailing colon.
constexpr int32_t vault_field_chars = 81;
constexpr int32_t vault_field_slot = 2 + 4 * vault_field_chars + 2;
constexpr int32_t vault_field_table_size = vault_lines * vault_field_slot;

struct VaultFields {
    ByteBuffer names;
    ByteBuffer values;
    int32_t count = 0;  // 0 ... 15 pairs

    std::string name(int32_t i) const { return slot_text(names, i); }
    std::string value(int32_t i) const { return slot_text(values, i); }

private:
    static std::string slot_text(const ByteBuffer& table, int32_t i) {
        const int64_t at = static_cast<int64_t>(i) * vault_field_slot;
        std::string text;
        const int32_t length = table.word_at(at);
        if (length <= vault_field_slot - 2) table.get_bytes(at + 2, length, text);
        return text;
    }
};

// Which file the vault was last read from, and so which one its saves write.
enum class VaultFormat {
    none,        // neither file exists: the first save creates a sealed file
    enciphered,  // "password10.dat", kept in its own layout while the user keeps it
    sealed,      // "password20.qfv" (sealed_vault_file.h); it wins when both exist
};

// The costs of the key derivation for sealed files. A header outside
// `limits` is refused unread; `new_file` are the costs of a new file's key
// (zero: measured on this machine by calibrate_sealed_kdf). Tests pass cheap
// costs of their own; the program keeps the defaults.
struct VaultSealing {
    SealedKdfLimits limits = sealed_file_limits;
    SealedKdfParams new_file{};
};

// The one vault of the program. records.used is the vault's `used`: bytes of
// plain record data, 0 for an empty vault, -1 when locked (the last load
// found that the master password does not open the file; nothing is in
// memory then). index.count is the number of live records.
//
// The live record set is plain text in memory by design; lock_vault (and the
// destructor) wipe it, the master password and the parsed fields.
struct Vault {
    RecordSet records;
    RecordIndex index;
    std::string master;  // the master password in force (at most 32 characters)
    VaultFields fields;
    VaultFormat format = VaultFormat::none;
    // A sealed vault's key while it is open, derived from `master`: saves and
    // the load that checks them derive nothing. Wiped by lock_vault.
    SealedVaultKey key;
    VaultSealing sealing;
    // The last load found the file damaged: shorter than its header, or a
    // size that disagrees with the data length in its header (the records
    // that were wholly there are kept). A copy of it was kept first.
    bool damaged = false;
    // What the user is told about the file after the last load: why it is
    // damaged and where its copy is, or why it could not be read. Empty when
    // the file was sound or missing.
    std::string file_message;

    Vault() = default;
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;
    ~Vault();

    int32_t used() const { return records.used; }
    bool sealed() const { return format == VaultFormat::sealed; }
    int32_t count() const { return index.count; }
    bool locked() const { return records.used < 0; }
};

// What the operations that walk or sort records call back into.
struct SortProgress {
    // (0, a) starts the panel afresh, then (s, a) for each step s of a.
    std::function<void(int32_t done, int32_t total)> update;
    std::function<void()> close;
};

struct VaultContext {
    std::string path;       // the vault file
    WalkPoll poll;          // the main-frame poll between records; false: quitting
    SortProgress progress;  // the "Sorting Records" panel
};

enum class VaultLoad {
    no_file,     // no file, or one shorter than the header (damaged): an empty vault
    opened,      // used >= 0
    locked,      // the master password does not open the file (used -1)
    unreadable,  // the file exists but could not be read (or memory ran out);
                 // kept locked (used -1) so that no save replaces it
};

enum class VaultSave {
    written,
    unchanged,  // nothing to do (sorting an empty vault)
    no_master,  // the master password is empty after trimming: nothing written
    refused,    // locked, an over-long password, or records not whole in memory
    failed,     // the file could not be written; the old file stays
};

// The outcome of an add, edit or delete for the screen.
struct VaultChange {
    VaultSave saved = VaultSave::refused;
    int32_t select_id = -1;  // the record the screen selects afterwards
    std::string error;       // a sentence for the user when the save failed
};

// ---- texts and keys -------------------------------------------------------

// The master password's first 32 bytes, filled on the right with spaces to
// exactly 32. The caller wipes the result.
std::string vault_key(const std::string& master);

// ---- the file -------------------------------------------------------------

// The sealed file beside the enciphered one: the same folder and
// sealed_vault_file_name (empty for an empty path).
std::string sealed_vault_path(const std::string& vault_path);

// True when either vault file exists beside `vault_path`.
bool vault_file_exists(const std::string& vault_path);

// Reads the vault under `master` (used as given, not trimmed): the sealed
// file when it exists (see load_sealed_vault), else the enciphered one at
// context.path, as follows. `master` becomes the vault's master. Afterwards used is -1, 0 or the data length,
// and the index is rebuilt. A header length beyond the data read is cut to
// the whole blocks that are there. A damaged file (damaged is set) is kept
// beside itself first (keep_damaged_copy); when that fails, or when the file
// cannot be read, the vault stays locked (unreadable) so no save replaces it.
// file_message then says what happened.
VaultLoad load_vault(Vault& vault, const VaultContext& context, const std::string& master);

// The same on a file image already in memory (the reader behind load_vault).
VaultLoad open_vault_image(Vault& vault, const ByteBuffer& image, int64_t size,
                           const std::string& master, const WalkPoll& poll = {});

// Writes the file from the records under `master` with leading and trailing
// spaces removed (the trimmed text becomes the vault's master): the sealed
// file for a sealed vault and for a new one (format none), else the
// enciphered one at `path`. A sealed save under the master the key was
// derived from derives nothing; a new master gets a new salt and the key's
// costs (a new file: vault.sealing's, or calibrated). The file is
// enciphered in memory and written through the atomic save, so a failure
// leaves the previous file; the records in memory stay plain either way.
// Callers load again after a successful save, which checks what was written.
VaultSave save_vault(Vault& vault, const std::string& path, const std::string& master,
                     std::string& error);

// The complete file image save_vault writes, in `image` (enciphered).
VaultSave make_vault_image(const Vault& vault, const std::string& master, ByteBuffer& image);

// Wipes and frees the records, the index, the parsed fields, the master
// password and the key; the vault is locked (used -1) with no master.
void lock_vault(Vault& vault);

// ---- the sealed file -------------------------------------------------------

// Reads the sealed file at `sealed_path`. With the key held for `master`
// (the vault's own master) the file is opened with it and nothing is
// derived; otherwise the key is derived from `master`. A wrong password
// locks the vault (locked). A file that cannot be trusted (cut short, its
// records changed, an unknown version, costs outside the limits, not a
// vault) is kept as a damaged copy and the vault stays locked with the
// reason in file_message (unreadable), so that no save replaces it.
VaultLoad load_sealed_vault(Vault& vault, const VaultContext& context, const std::string& sealed_path,
                            const std::string& master);

// Writes the open vault's records as the sealed file under `master` (see
// save_vault).
VaultSave save_sealed_vault(Vault& vault, const std::string& sealed_path, const std::string& master,
                            std::string& error);

// Moves an open enciphered vault into a new sealed file under `master`
// (trimmed; it becomes the vault's master): the sealed file is written, read
// back and compared with the records, and only then is the enciphered file
// removed. On failure the sealed file is removed again and the vault stays
// as it was, enciphered. The caller loads again after a written upgrade.
VaultSave upgrade_vault(Vault& vault, const VaultContext& context, const std::string& master, std::string& error);

// The plain record bytes as the files hold them (Windows-1252 while every
// text fits, else UTF-8 with its marker): the records themselves, or
// `converted` when a conversion was needed.
std::span<const uint8_t> vault_plain_image(const Vault& vault, std::string& converted);

// ---- records --------------------------------------------------------------

// True when the record at `offset` is live (kind above 0).
bool vault_record_live(const Vault& vault, int32_t offset);

// Rebuilds the index of live records (kind above 0), polling once per step;
// the walk ends early when the poll says the program is quitting.
void index_vault(Vault& vault, const WalkPoll& poll = {});

// Drops deleted records and damaged bytes in memory.
void compact_vault_records(Vault& vault);
// The same, then saves and (when the save succeeded) loads again.
VaultSave compact_vault(Vault& vault, const VaultContext& context, const std::string& master,
                        std::string& error);

// Orders the live records by vault_sort_key and drops deleted ones, in
// memory, with the progress panel and one poll per step.
void sort_vault_records(Vault& vault, const SortProgress& progress, const WalkPoll& poll);
// The same, then saves and (when the save succeeded) loads again. Nothing
// happens when the vault holds no data.
VaultSave sort_vault(Vault& vault, const VaultContext& context, const std::string& master,
                     std::string& error);

// The title and the next three texts joined by single spaces, trimmed and in
// upper case. When a text is not ASCII: that join with the texts folded
// (fold_to_ascii_upper), a zero byte, then the join with the texts in upper
// case (upper_text), so "Øresund" sorts among the O's. Keys compare byte by
// byte as unsigned values.
std::string vault_sort_key(const Vault& vault, int32_t offset);

struct VaultRecordInfo {
    int32_t offset = -1;  // -1 when the position lists no record
    int32_t id = 0;
    int32_t kind = 0;
    int32_t flag = 0;
    std::string title;
};

// Reads the record at `position` of the index and fills vault.fields with
// its name/value pairs (lines empty after trimming are left out).
VaultRecordInfo parse_vault_record(Vault& vault, int32_t position);

// Assembles a record in `work` (made record_work_size bytes and zeroed) from the title
// and the 15 lines in dialog_values slots 0 ... 15, exactly as typed.
// Returns the record's length.
int32_t build_vault_record(ByteBuffer& work, const ByteBuffer& dialog_values, int32_t id,
                           int32_t kind);

// Appends the record assembled in `work` to the records. False when memory
// could not be had; the records are then unchanged.
bool append_vault_record(Vault& vault, const ByteBuffer& work);

// Position in the index of the live record with this id, or -1.
int32_t find_vault_position(const Vault& vault, int32_t id);

// Adds a kind-2 record from dialog_values with the next free id, sorts,
// saves and loads. select_id is the new record's id.
VaultChange add_vault_record(Vault& vault, const VaultContext& context, const std::string& master,
                             const ByteBuffer& dialog_values);

// Adds `count` kind-2 records at once, with the next free ids in order:
// record i from the dialog_values slots (title, then the 15 lines) that
// `fill(i, slots)` leaves in a zeroed table of dialog_values_size bytes.
// Then sorts, saves and loads once. When memory runs out on the way none is
// added (the records are as they were) and saved is refused. select_id is
// the first new record's id.
VaultChange add_vault_records(Vault& vault, const VaultContext& context, const std::string& master,
                              int32_t count, const std::function<void(int32_t i, ByteBuffer& slots)>& fill);

// Replaces the record at `position` by a kind-2 record from dialog_values
// with the same id and flag byte, sorts, saves and loads.
VaultChange replace_vault_record(Vault& vault, const VaultContext& context,
                                 const std::string& master, const ByteBuffer& dialog_values,
                                 int32_t position);

// Deletes the record at `position`, compacts, saves and loads. select_id is
// the id of the record one above it (its own id when it was the first, which
// then no longer exists).
VaultChange delete_vault_record(Vault& vault, const VaultContext& context,
                                const std::string& master, int32_t position);

}  // namespace qf
