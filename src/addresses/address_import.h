// Bringing contacts in from other programs: vCard files and comma-separated
// text, read from a file (or from the clipboard's text written to a file),
// each card or line added as one address.
//
// Text at the edge: a file that is valid UTF-8, or that starts with a UTF-8
// byte-order mark, is read as UTF-8; any other file is taken as
// Windows-1252 bytes and turned into UTF-8 while it is read. Texts are then
// normalised to NFC. Files are read in blocks of 64 KB and
// a vCard line never reaches more than 16 KB, so no reader holds the whole
// file and no line can grow without end; a comma-separated row is read to its
// end however long it is, keeping the first 81 characters of each column.
//
// Every imported address is tidied like a typed one, its names capitalised,
// and a name already in the book gets a running number " (02)". The book is
// sorted once, after the last address.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/address_book.h"
#include "shell/files.h"

namespace qf {

// The reader never looks further ahead than this from its position.
constexpr int32_t import_chunk_size = 16384;
// The file is read in blocks of this size (a few chunks, so that a long file
// takes few reads).
constexpr int32_t read_block_size = 65536;
// Files of at least this many bytes are read in two halves at once, one by a
// second thread; the book ends up as a reading from start to end leaves it.
constexpr int64_t parallel_import_size = 512 * 1024;

// How an import reads its file. The defaults serve every real file; tests
// and fuzzing make the sizes small, so that a small input meets every
// refill of the reader's text (a vCard line longer than the look-ahead is
// then cut where a long line is cut).
struct ImportOptions {
    int32_t look_ahead = import_chunk_size;  // at least 16; also the longest vCard line
    int32_t block_size = read_block_size;    // at least 1
    int64_t parallel_from = parallel_import_size;
};

// ---- the file as text ------------------------------------------------------------

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool valid_utf8(const std::string& bytes);

// An import file read forward in chunks, as UTF-8 text.
class ImportSource {
public:
    // False when the file cannot be opened for reading; `error` says why.
    bool open(const std::string& path, std::string& error, const ImportOptions& options = {});
    // A second reader of the bytes [begin, end) of the file `whole` reads,
    // with a file handle of its own and the same reading of the text (begin
    // must not fall inside a character). False when the file cannot be opened.
    bool open_part(const std::string& path, const ImportSource& whole, int64_t begin, int64_t end);
    // The reader takes the file as ending at `end` (before anything is read).
    void end_at(int64_t end) { size_ = std::min(size_, end); }
    int64_t size() const { return size_; }
    // Bytes of the file behind the reader (for the progress bar).
    int64_t position() const;
    bool at_end();
    // Back to the first byte.
    void rewind();

    // The next line: the text up to the first CR or LF within one chunk (a
    // CR LF pair is one line end); a chunk without a line end is one line.
    // False at the end of the file.
    bool read_line(std::string& line);
    // The same line as a view into the reader's own text, valid until the
    // next call of a reader or of peek. The reader never looks at a line's
    // bytes again, so the caller may change them where they are.
    bool read_line(std::string_view& line);
    // The next byte of the text without taking it, -1 at the end. Views of
    // earlier lines stay valid unless nothing was left ahead of the reader.
    int peek();
    // True when a line was read to the end of the text held so far, so that
    // looking further moves the text (and ends the life of earlier views).
    bool needs_fill() const { return available() == 0 && read_ < size_; }
    // The next record of comma-separated text: a double quote toggles the
    // quoted state and is not kept, except that two of them inside quotes
    // stand for one kept quote; the separator outside quotes ends a column,
    // a line end outside quotes ends the record, a line end inside quotes is
    // kept as one space; a column keeps its first 81 characters. The record
    // is read to its end however long it is; a quote never closed runs to
    // the end of the file, and then `unclosed` is set. False at the end.
    bool read_csv_record(std::vector<std::string>& columns, char separator = ',', bool* unclosed = nullptr);
    // The separator of the comma-separated text ahead: a tab when the first
    // record (as far as the look-ahead reaches) holds a tab and no comma
    // outside quotes, else a comma. Takes nothing.
    char csv_separator();

private:
    bool fill();
    size_t available() const { return window_.size() - start_; }
    void consume(size_t count) { start_ += count; }

    FileHandle file_;
    int32_t look_ahead_ = import_chunk_size;
    int32_t block_size_ = read_block_size;
    int64_t begin_ = 0;       // the first byte this reader reads
    int64_t size_ = 0;
    int64_t read_ = 0;        // bytes of the file taken into the window
    bool utf8_ = false;    // the file is UTF-8
    std::string window_;      // text not yet consumed, from start_
    size_t start_ = 0;
    ByteBuffer chunk_;        // the bytes of the last read
};

// ---- adding imported addresses ----------------------------------------------------

// The highest running number seen for each key (a name or a company in
// lower case): an open table whose keys lie end to end in one text, so an
// import of many addresses asks for memory only when the table doubles.
class RepeatNumbers {
public:
    // The number kept for `key`, 0 when it has none.
    int find(std::string_view key) const;
    // Keeps `number` for `key` unless a higher one is kept already.
    void raise(std::string_view key, int number);

private:
    struct Slot {
        size_t hash = 0;
        uint32_t key_at = 0, key_size = 0;
        int number = 0;  // 0 for a free slot
    };
    const Slot* slot_of(std::string_view key, size_t hash) const;
    void grow();

    std::vector<Slot> slots_;
    std::string keys_;
    size_t count_ = 0;
};

// Reports progress (bytes done of the file's size); false asks the import to
// stop after the address in hand.
using ImportProgress = std::function<bool(int64_t done, int64_t total)>;

// One import into a book: knows the names already there (so a repeat is
// found without walking the book) and the next free id.
class AddressImport {
public:
    explicit AddressImport(AddressBook& book);

    // add_imported_address: when any field has text, the address is tidied
    // (Last equal to Company is dropped, First and Last capitalised, the
    // address tidied as a typed one), a repeated name numbered, and the
    // record appended (not sorted). The texts are tidied where they are, so
    // `fields` holds what was stored. False when the book could not grow.
    bool add(AddressFields& fields);
    // The two steps of add, for an importer that tidies on another thread:
    // the tidying, which needs nothing of the book (false when the address
    // has no text at all, so that there is nothing to add), and the rest.
    static bool tidy_imported_address(AddressFields& fields);
    bool add_tidied(AddressFields& fields);
    // add_tidied for an address given as a record's text block (the texts,
    // each ended by a zero byte, as append_record_texts writes them): an
    // address that needs no number is copied into the book as it stands.
    bool add_texts(std::string_view texts);

    int32_t added() const { return added_; }
    int32_t last_id() const { return book_.last_import_id; }
    bool out_of_memory() const { return out_of_memory_; }
    AddressBook& book() { return book_; }

private:
    // Notes the name and the company of an address in the book.
    void note_name(std::string_view first, std::string_view last, std::string_view company);
    // add_texts, with the same address as texts when the caller has them.
    bool add_block(std::string_view texts, AddressFields* tidied);
    // The number kept for the address's name (its company when it has no
    // name), 0 when there is none or nothing to number.
    int repeat_of(std::string_view first, std::string_view last, std::string_view company);
    // Appends the record of the text block and notes its names; false (and
    // out of memory) when the book could not grow.
    bool append(std::string_view block, std::string_view first, std::string_view last, std::string_view company);

    AddressBook& book_;
    int32_t next_id_ = 1;
    int32_t added_ = 0;
    bool out_of_memory_ = false;
    // The highest number found so far for a (first, last) pair and for a
    // company, compared in lower case with any " (nn)" taken off.
    RepeatNumbers named_, companies_;
    std::string key_;  // the key in hand, its room kept from one address to the next
    std::string texts_;  // the text block of the address in hand, likewise
};

// A numbered text split as the repeat check reads it: "John (02)" gives
// "John" and 2; a text without a number gives itself and 1.
std::string strip_repeat_number(const std::string& text, int& number);

// ---- vCard ----------------------------------------------------------------------------

// done_cut_short: every row was read, but the last one ends inside quotes
// that are never closed, so the file may have been cut short.
enum class ImportStatus { done, cannot_open, no_text, cancelled, stopped, out_of_memory, done_cut_short };

// Splits a vCard value at every comma and semicolon that no backslash
// escapes, each part with its spaces collapsed. In a card of version 2.1 (or
// without a version) an escaped comma or semicolon becomes ", " or "; " where
// it stands; in version 3.0 and 4.0 "\," "\;" and "\\" become "," ";" and
// "\", and "\n" becomes `line_break`.
std::vector<std::string> split_vcard_value(const std::string& value, bool modern = false,
                                           const std::string& line_break = ", ");

// Stores the text in the first empty one of Misc 1, Misc 2, Misc 3; when all
// three have text it is dropped.
void put_in_misc(AddressFields& fields, const std::string& text);

// Reads every card of the file and adds it. `error` names the reason when the
// file cannot be opened. A file of `options.parallel_from` bytes or more is
// read in two halves at once.
ImportStatus import_vcard_file(const std::string& path, AddressImport& target, const ImportProgress& progress,
                               std::string& error, const ImportOptions& options = {});
// Where the second half of a file of `size` bytes can begin: just after a
// line end, at a line that is exactly "BEGIN:VCARD" and is followed by a line
// that does not continue it, after a line that cannot run on into it (a
// quoted-printable value's soft line break, "=" at the end of the line, takes
// the next line in; so may an empty line inside such a run). -1 when no such
// place lies a little before the middle.
int64_t vcard_halves_meet_at(const std::string& path, int64_t size);

// ---- comma-separated text ---------------------------------------------------------

// For each field, in field order: 0 not mapped, k column k of a line (from 1).
using CsvMapping = std::array<int, address_field_count>;

// What a file's titles say about its rows. Any file gets the first guess of
// the mapping from keywords in its titles. The exports of the large mail
// service (both its older and its newer titles) and of the desktop mail
// program are recognised by their titles and mapped by them; besides, their
// rows name each phone number's kind in a column of its own ("Phone 1 -
// Type" or "- Label" beside "Phone 1 - Value"), and they hold several
// addresses, of which a row's first with any text is taken.
struct CsvLayout {
    CsvMapping guess{};
    struct TypedPhone {
        int kind = 0, value = 0;  // columns, from 1
    };
    std::vector<TypedPhone> phones;
    // Address 1, Address 2, City, State, Zip/Postal Code, Country as
    // columns (0: none), in the order they are tried; the first is the one
    // the guess maps.
    using AddressColumns = std::array<int, 6>;
    std::vector<AddressColumns> addresses;
};
CsvLayout read_csv_layout(const std::vector<std::string>& titles);

// The first guess from the titles of the file's first line.
CsvMapping guess_csv_mapping(const std::vector<std::string>& titles);

// The fields of one row: every mapped field takes its column. With a
// layout's typed phones, each phone field the mapping leaves unmapped takes
// the row's first number of its kind (a mobile number is a Cell Phone; fax
// and pager numbers are left out; numbers of any other kind go to Home Phone
// when it is still free). While the address fields are mapped as the layout
// guessed, a row whose first address is empty takes its next one with text.
void fill_csv_fields(const CsvLayout& layout, const CsvMapping& mapping, const std::vector<std::string>& columns,
                     AddressFields& fields);

// Asked with the file's first line; true accepts `mapping` (which comes in
// as the guess).
using CsvMappingChooser = std::function<bool(const std::vector<std::string>& titles, CsvMapping& mapping)>;

// True for a line that is taken for the title line: at least three of its
// columns contain "first", "last" or "address" in any letter case.
bool is_csv_title_line(const std::vector<std::string>& columns);

// Reads the file's rows and adds one address per row as the chosen mapping
// says; the title line is skipped while no row has been added yet. Columns
// are separated by tabs when the first line holds tabs and no comma outside
// quotes, else by commas. done_cut_short when the last row's quotes were
// never closed.
ImportStatus import_csv_file(const std::string& path, AddressImport& target, const CsvMappingChooser& choose,
                             const ImportProgress& progress, std::string& error, const ImportOptions& options = {});

// ---- after the import --------------------------------------------------------------

// Sorts and rewrites the book once, listing all addresses, top and current 0.
// False with a sentence in `error` when the file could not be written (the
// addresses stay in memory); an empty `error` when the walk was stopped.
bool finish_import(AddressBook& book, std::string& error, const WalkPoll& poll = {});
// The same file, written without rebuilding the book in memory (which keeps
// its import order): for the command line, which ends after the import.
bool finish_import_to_file(AddressBook& book, std::string& error);

}  // namespace qf
