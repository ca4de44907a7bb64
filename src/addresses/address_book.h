// The address book's data: one record per contact in a single record set,
// the file "address10.dat" as an exact image of that set, the index of the
// records the screen lists, and the rewrites that delete records.
//
// Record layout (little-endian):
//   0  u32  size of the whole record, header included
//   4  4    "QLRK"
//   8  u32  id, unique within the book, kept when the record is edited
//   12 u8   kind: 1 live address, 0 dead (an old copy replaced by an edit)
//   13 u8   selected: 1 ticked, 0 not
//   14 u32  reserved, written as 0, never read
//   18      the 17 field texts in AddressField order, each ended by a zero byte
// The file is the records back to back: no header, no padding, no trailer.
// Texts are UTF-8 in memory; the file holds them in Windows-1252 while they
// all fit it, else in UTF-8 behind a marker record (shell/file_texts.h).
//
// Writes go through the crash-safe file layer: a failed write leaves the old
// file whole and the data in memory as it was, and reports a sentence for the
// user. Walks take a WalkPoll so the screen can keep the window alive; when it
// asks to stop, a rewrite is abandoned before anything is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/byte_buffer.h"
#include "shell/file_texts.h"
#include "shell/records.h"

namespace qf {

enum AddressField : int {
    address_first = 0,
    address_last,
    address_company,
    address_line1,
    address_line2,
    address_city,
    address_state,
    address_zip,
    address_country,
    address_home_phone,
    address_work_phone,
    address_cell_phone,
    address_email,
    address_web_site,
    address_misc1,
    address_misc2,
    address_misc3,
    address_field_count
};

using AddressFields = std::array<std::string, address_field_count>;

// The captions of the fields, in order, as the add and edit dialogs show them.
inline const std::string address_field_labels =
    "First|Last|Company|Address 1|Address 2|City|State|Zip/Postal Code|Country|"
    "Home Phone|Work Phone|Cell Phone|Email|Web Site|Misc 1|Misc 2|Misc 3";

// Offsets inside a record.
constexpr int32_t address_size_at = 0;
constexpr int32_t address_id_at = 8;
constexpr int32_t address_kind_at = 12;
constexpr int32_t address_selected_at = 13;
constexpr int32_t address_reserved_at = 14;
constexpr int32_t address_texts_at = 18;

constexpr int32_t address_kind_dead = 0;
constexpr int32_t address_kind_live = 1;
// A field holds at most this many characters (one dialog slot), of up to
// four bytes each in UTF-8.
constexpr int32_t address_text_max = 81;
constexpr int32_t address_text_max_bytes = 4 * address_text_max;
// Room for a record of 17 full fields.
constexpr int32_t address_work_size = 8192;

struct AddressBook {
    std::string file;        // full path of address10.dat
    RecordSet records;       // records.data and records.used
    RecordIndex index;       // offsets of the listed records; index.count of them
    int32_t current = 0;     // position in index of the address whose details show
    int32_t top = 0;         // position in index of the first visible row
    int32_t selected_only = 0;  // 0 "All addresses", 1 "Selected addresses"
    int32_t all_selected = 0;   // 1 when count > 0 and every listed address is selected
    int32_t last_import_id = -1;
    // New ids are taken above this as well as above every id present. While
    // contacts are synced with a server, the sync keeps it at the highest id
    // it ever paired with a card, so the id of a deleted contact never comes
    // back on a new one (0: ids follow only the records present).
    uint32_t id_floor = 0;
    // Set when the file exists but could not be read: nothing is written over
    // it, so a passing disk or permission problem cannot cost the whole book.
    bool file_unreadable = false;
    // Why writes are refused when that is not the plain unreadable case (a
    // damaged file of which no copy could be kept).
    std::string write_refusal;
    ByteBuffer work;         // the record work area a new record is assembled in
    // Counts changes to the records in memory (selection ticks included);
    // saved_changes is its value when the set last matched the file. Leaving
    // the screen writes the file only when the two differ.
    uint32_t changes = 0;
    uint32_t saved_changes = 0;
    // The character set the file had when it was last read or written: a
    // guess that orders a save's work (every save judges the texts anew).
    FileCoding file_coding = FileCoding::as_is;
    // Whether, as the file was last read, every byte after a record's header
    // was ASCII or part of a text read as Windows-1252 (the file had no
    // marker), so that every record fit Windows-1252 again. Any change to the
    // records clears it: it serves what runs right after a load (the
    // command-line export, which need not judge the texts then).
    bool read_texts_fit_cp1252 = false;

    int32_t count() const { return index.count; }
    int32_t used() const { return records.used; }
};

// One address as read from the record set.
struct AddressEntry {
    int32_t offset = 0;
    int32_t id = 0;
    int32_t kind = 0;
    int32_t selected = 0;
    AddressFields fields;
};

// ---- the file ---------------------------------------------------------------

// Replaces the set by the file's bytes and rebuilds the index. A missing file
// is an empty book. False with a sentence in `error` when the file exists but
// cannot be read; the book is then empty and refuses to write the file.
// A damaged file (bytes that are no whole record) loads what can be read and
// returns true with a message for the user in `error`: its original bytes
// were kept beside it first, or, when that failed, the book refuses writes.
bool load_addresses(AddressBook& book, std::string& error, const WalkPoll& poll = {});
// Where address records keep their texts, and the marker of a UTF-8 file:
// 18 bytes of header (length, "QLRK", id 0, kind 0, selected 0, reserved 0),
// then "UTF-8" and 17 zero bytes (the 17 texts, all but the first empty).
const RecordTextLayout& address_text_layout();
// The bytes of the used part that belong to no whole record.
int32_t damaged_bytes(const RecordSet& records);
// Writes the used bytes when there are any; an empty set writes nothing.
bool save_addresses(AddressBook& book, std::string& error);
// Every change to the records in memory goes through here (or through the
// functions below that call it), so the book knows it differs from its file.
void mark_address_change(AddressBook& book);
// True when the records changed since they were last loaded or written.
bool address_book_changed(const AddressBook& book);

// ---- the index ----------------------------------------------------------------

// Lists every live record (and in view mode 1 only the selected ones), in
// buffer order, then recomputes all_selected.
void index_addresses(AddressBook& book, const WalkPoll& poll = {});
void update_all_selected(AddressBook& book);
// Position in the index of the listed address with that id, or -1.
int32_t position_of_id(const AddressBook& book, int32_t id);
// 1 + the highest id of any record in the set (1 for an empty set), and
// above book.id_floor.
int32_t next_address_id(const AddressBook& book);

// ---- one record -------------------------------------------------------------

// Length of the record at `offset` when it is a whole, signed address record
// inside the used bytes, else 0.
int32_t address_record_length(const RecordSet& records, int32_t offset);
// The first `field_count` texts of the record at `offset` (of that length).
// Texts are read only inside the record; a text without its zero byte ends
// with the record, and the fields after it are empty.
AddressFields read_address_texts(const RecordSet& records, int32_t offset, int32_t length,
                                 int field_count = address_field_count);
// The same as views into the set's bytes (valid while the set is unchanged),
// for walks that only look: `texts` has room for `field_count` views.
void view_address_texts(const RecordSet& records, int32_t offset, int32_t length, std::string_view* texts,
                        int field_count);
// The first `field_count` texts of a record's text block (the bytes after its
// header), read by the same rule.
void split_address_texts(std::string_view block, std::string_view* texts, int field_count);
// The listed address at `position`; false when there is none.
bool read_address(const AddressBook& book, int32_t position, AddressEntry& entry);
// Reads and writes the selected byte of the listed address at `position`.
int32_t address_selected(const AddressBook& book, int32_t position);
void set_address_selected(AddressBook& book, int32_t position, int32_t value);

// ---- dialog slots ---------------------------------------------------------------

// Field i travels in slot i of the dialog values as a length-prefixed text of
// at most 81 characters; longer texts are cut so no slot spills into the next.
AddressFields get_address_slots(const ByteBuffer& dialog_values);
void put_address_slots(ByteBuffer& dialog_values, const AddressFields& fields);

// ---- adding -------------------------------------------------------------------

// Assembles a record from dialog slots 0-16 in the book's work area, with
// selected = 0. Returns its size.
int32_t build_address_record(AddressBook& book, const ByteBuffer& dialog_values, int32_t id,
                             int32_t kind, int32_t reserved);
// The same from the 17 texts (each cut to 81 characters, as a slot holds).
int32_t build_address_record(AddressBook& book, const AddressFields& fields, int32_t id, int32_t kind,
                             int32_t reserved);
// Appends the assembled record to the set. False when the set could not grow
// (the set is then unchanged).
bool append_address_record(AddressBook& book);
// The text block of a record: the texts, each cut to a field's length and
// ended by a zero byte, appended to `block`.
void append_record_texts(const AddressFields& fields, std::string& block);
// Appends a record of that text block to the set, built where it goes (the
// work area is left as it was): for imports, which append many. False when
// the set could not grow (it is then unchanged).
bool append_address_block(AddressBook& book, std::string_view block, int32_t id, int32_t kind);

// ---- deleting -------------------------------------------------------------------

// Rewrites the file without the records of that id and reloads. The address
// listed above the deleted one becomes current (the first one when the
// deleted address was first); `top` is left for the screen to adjust.
// False with an empty `error` when the walk was stopped (nothing written).
bool delete_address(AddressBook& book, int32_t id, std::string& error, const WalkPoll& poll = {});
// Rewrites the file without the selected records and reloads.
bool delete_selected_addresses(AddressBook& book, std::string& error, const WalkPoll& poll = {});

// ---- shared by the rewrites ------------------------------------------------------

// Writes `image` (of `length` bytes) as the file and makes it the record set,
// then rebuilds the index. On a failed write nothing changes.
bool replace_address_file(AddressBook& book, ByteBuffer& image, int32_t length,
                          std::string& error, const WalkPoll& poll);
// The sentence given when the book refuses to overwrite an unreadable file.
std::string unreadable_file_sentence(const AddressBook& book);

}  // namespace qf
