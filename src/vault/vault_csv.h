// Passwords in and out of the vault as comma-separated text, the form that
// password programs and browsers export and import.
//
// Reading: the first row names the columns. Titles are matched in any
// letter case and any order: KeePassXC's "Group", "Title", "Username",
// "Password", "URL", "Notes" (and "TOTP", "Icon", "Last Modified",
// "Created", which are passed over), the browsers' "name", "url",
// "username", "password", "note" and Firefox's "httpRealm",
// "formActionOrigin", "guid" and time columns (passed over). Fields are
// quoted as RFC 4180 says (a quoted field may hold commas, doubled quotes
// and line breaks); rows end with CR LF, LF or CR; a UTF-8 byte-order mark
// is skipped. A file that is not valid UTF-8 is read as Windows-1252. A
// quote that is never closed runs to the end of the file, which is then that
// row's last field.
//
// Each row becomes a kind-2 record: its title (the row's title, else its
// name, else its address's host, else its user name), then the lines
// "User Name: ...", "Password: ...", "URL: ..." and one "Note: ..." line for
// each line of its note; an empty value gives no line. The vault's limits
// hold: a title and a whole line have at most 60 characters (the add
// dialog's fields), a record at most 15 lines. A row a record cannot hold
// exactly is left out whole and named in the summary; nothing is ever cut.
//
// Writing: KeePassXC's column layout, every field quoted, LF line ends,
// UTF-8 without a byte-order mark, as `keepassxc-cli export --format csv`
// writes its first six columns.
//
// Nothing here draws or touches a file; the screen's flows are in
// vault_transfer.h. Every text that held a record's values is wiped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vault/vault_file.h"

namespace qf {

// The most characters of a title, and of a whole line ("Password: " and its
// value together), as the add dialog takes them.
constexpr int32_t vault_line_chars = 60;
// A file larger than this is no list of passwords; the import refuses it
// before reading it.
constexpr int64_t vault_csv_max_bytes = 64 * 1024 * 1024;
// The group every exported record is put in: the name KeePassXC gives the top
// group of a new database, which its import takes as that top group.
constexpr const char* vault_csv_group = "Passwords";

// One record to be: the title and its lines ("Name: Value"), at most 15.
struct VaultCsvEntry {
    std::string title;
    std::vector<std::string> lines;

    VaultCsvEntry() = default;
    VaultCsvEntry(VaultCsvEntry&&) noexcept = default;
    VaultCsvEntry& operator=(VaultCsvEntry&&) noexcept = default;
    VaultCsvEntry(const VaultCsvEntry&) = delete;
    VaultCsvEntry& operator=(const VaultCsvEntry&) = delete;
    ~VaultCsvEntry();
};

// Why a row was left out.
enum class VaultCsvFault : int {
    too_long = 0,       // a title or a line would pass 60 characters
    too_many_lines,     // the record would need more than 15 lines
    control,            // a value other than the note holds a line break, a tab or another control character
    password_blank,     // the password begins or ends with a space, which the vault does not keep
};
constexpr int vault_csv_fault_count = 4;

struct VaultCsvLeftOut {
    int32_t count = 0;
    std::vector<std::string> names;  // the first few rows' titles, shortened, for the summary
};

enum class VaultCsvStatus {
    read,        // the rows were read (entries may still be empty)
    no_text,     // the file holds nothing
    no_columns,  // the first row names no column of a password list
};

struct VaultCsvImport {
    VaultCsvStatus status = VaultCsvStatus::read;
    std::vector<VaultCsvEntry> entries;  // the rows that fit, in file order
    VaultCsvLeftOut left_out[vault_csv_fault_count];
    int32_t empty_rows = 0;        // rows with nothing to import, passed over without a word
    bool unclosed_quote = false;   // the last row's quote was never closed
};

// Reads a file's bytes.
VaultCsvImport read_vault_csv(std::string_view bytes);

// The sentence the user is shown after an import of `imported` records:
// "12 imported; 2 left out because a value is longer than a line holds:
// Bank, Mail." Each reason names its first five rows, then "and N more".
std::string vault_csv_summary(const VaultCsvImport& import, int32_t imported);

// The record's line for a value: "User Name: anna".
std::string vault_csv_line(std::string_view name, std::string_view value);

// ---- writing ---------------------------------------------------------------

// The file's first line, with its LF.
constexpr const char* vault_csv_header = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n";

// The columns of one record, taken from its title and lines:
//   Username  the first line named User Name, Username, Login or User;
//   Password  the first line named Password;
//   URL       the first line named URL, Web Site or Website;
//   Notes     every other line, joined by LF: a "Note" line as its value
//             alone, any other as "Name: Value" (a line without a name as
//             its text).
// Kind-1 records give their fixed fields the same way (PIN and Note 1 ...
// Note 5 go to the notes, the notes as their text).
struct VaultCsvColumns {
    std::string title, user, password, url, notes;
    ~VaultCsvColumns();
};
VaultCsvColumns vault_csv_columns(const Vault& vault, int32_t offset);

// One field between double quotes, each double quote inside doubled.
void append_csv_quoted(std::string& out, std::string_view field);

// The whole file for every live record of the vault, in the order the vault
// lists them; `written` is how many records that is. The caller wipes the
// text.
std::string write_vault_csv(const Vault& vault, int32_t& written);

}  // namespace qf
