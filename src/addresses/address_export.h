// Taking contacts out: the addresses as vCard 2.1 or vCard 4.0 business
// cards, comma-separated text with a title line, a list of e-mail addresses,
// or plain text blocks. Every line, the last included, ends with CR LF. An
// export whose texts all fit Windows-1252 is written in it (vCard 4.0
// always in UTF-8); one holding any other character is written in UTF-8:
// vCard 2.1 lines beyond ASCII as CHARSET=UTF-8 quoted-printable, and a
// file of the other formats begins with a byte-order mark.
//
// The writers take the records to write, in order, so the caller decides
// which (the window: the selected ones it lists; the command line: every
// address, or the selected ones) and no writer changes the book.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addresses/address_book.h"

namespace qf {

// A new format takes the next number, so the numbers of the others never change.
enum class ExportFormat : int { vcard = 0, csv = 1, emails = 2, text = 3, vcard4 = 4 };

// The options of the export dialogue, and the format of each in that order
// (the two vCard versions side by side).
inline const std::string export_format_options =
    "Business Card (vCard)|Business Card (vCard 4.0)|Comma Separated Text (CSV)|Email Address List|Plain Text";
inline constexpr ExportFormat export_formats_offered[] = {ExportFormat::vcard, ExportFormat::vcard4,
                                                          ExportFormat::csv, ExportFormat::emails, ExportFormat::text};
// The format of the dialogue's option (from 0; an option out of range gives vCard 2.1).
ExportFormat export_format_of_option(int option);
// The dialogue's option of the format.
int export_option_of_format(ExportFormat format);
// ".vcf" for both vCards, ".csv", ".txt" for the e-mail list and plain text.
const char* export_extension(ExportFormat format);
enum class ExportCoding { cp1252, utf8 };
// The character set an export of the addresses at `offsets` is written in.
ExportCoding export_coding(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets);
// What a file of that export starts with: the UTF-8 byte-order mark for CSV,
// the e-mail list and plain text in UTF-8, else nothing. The writers never
// write it themselves (standard output and the clipboard take none).
std::string_view export_file_mark(ExportFormat format, ExportCoding coding);
// The progress panel's title while the format is written.
const char* export_progress_title(ExportFormat format);

// Called once per address written or passed over; false asks the writer to stop.
using ExportProgress = std::function<bool(int64_t done, int64_t total)>;

// The offsets of the listed addresses whose selected byte is 1, in list order.
std::vector<int32_t> listed_selected_addresses(const AddressBook& book);
// Every live address in the book's order (only the selected ones when
// `selected_only`), whatever the book lists.
std::vector<int32_t> every_address(const AddressBook& book, bool selected_only);

// The UTC time as 20240105T093007Z.
std::string revision_stamp(std::time_t now);

// Each writer appends the addresses at `offsets` to `out` and returns how
// many it wrote (the e-mail list skips addresses without an e-mail address).
// One revision stamp serves every card of one export.
int32_t write_vcard_file(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                         std::string& out, const ExportProgress& progress = {});
// vCard 4.0 (RFC 6350), one card per address, in UTF-8, with no UID (record
// ids are used again after a deletion, so they name no contact for good):
//   N        Last;First;;;
//   FN       First and Last with a space between, else Company (may be empty)
//   ORG      Company, when there is one
//   ADR      ;;street;City;State;Zip;Country, when any of them has text, of
//            TYPE=work when there is a company, else TYPE=home (as in 2.1);
//            the street is Address 1 and Address 2 with a line break between
//            when both have text, else the one that has (so a lone Address 2
//            comes back as Address 1)
//   TEL      TYPE=home, TYPE=work, TYPE=cell: the three phones as text
//   EMAIL    the e-mail address
//   URL      the web site as stored
//   NOTE     Misc 1 to Misc 3 as lines, from the first with text to the last
//            with text, an empty one between kept as an empty line; an
//            importer that fills the Misc fields from the top gives back
//            Misc fields that were filled from the top
//   REV      the stamp
// Backslash, comma and semicolon are escaped with a backslash in every text,
// a line break as "\n"; lines longer than 75 bytes are folded (CR LF and a
// space), never inside a character.
int32_t write_vcard4_file(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                          std::string& out, const ExportProgress& progress = {});
// RFC 4180: a field holding a comma or a double quote is written between
// double quotes, each double quote inside it doubled.
int32_t write_csv_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                       const ExportProgress& progress = {});
int32_t write_email_list(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                         const ExportProgress& progress = {});
int32_t write_text_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                        const ExportProgress& progress = {});
// The writer of the format. A caller that has judged the character set of
// these addresses already (export_coding, for the file's mark) passes it in
// `coding`, so that the texts are not judged twice.
int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        std::string& out, const ExportProgress& progress = {},
                        std::optional<ExportCoding> coding = std::nullopt);

// Takes the next piece of an export's text; false when it could not be
// written (the writer then stops).
using ExportDrain = std::function<bool(const std::string& piece)>;
// The writer of the format, handing its text to `drain` in pieces of about
// 64 KB, the rest at the end, instead of collecting it: a long export to a
// file never holds its whole text. -1 when the drain refused a piece.
int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        const ExportDrain& drain, const ExportProgress& progress = {},
                        std::optional<ExportCoding> coding = std::nullopt);

// The name typed for an export file as it is used: trimmed, in lower case,
// with the format's extension appended unless a period is among its last
// four characters ("contacts" gives "contacts.vcf", "a.bak" stays).
std::string export_file_name(const std::string& typed, ExportFormat format);

}  // namespace qf
