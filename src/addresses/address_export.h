// Taking contacts out: the addresses as vCard 2.1 business cards,
// comma-separated text with a title line, a list of e-mail addresses, or
// plain text blocks. Every line, the last included, ends with CR LF; texts
// are Windows-1252 bytes as stored.
//
// The writers take the records to write, in order, so the caller decides
// which (the window: the selected ones it lists; the command line: every
// address, or the selected ones) and no writer changes the book.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "addresses/address_book.h"

namespace qf {

enum class ExportFormat : int { vcard = 0, csv = 1, emails = 2, text = 3 };

// The options of the export dialogue, in ExportFormat order.
inline const std::string export_format_options =
    "Business Card (vCard)|Comma Separated Text (CSV)|Email Address List|Plain Text";
// ".vcf", ".csv", ".txt", ".txt".
const char* export_extension(ExportFormat format);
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
int32_t write_csv_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                       const ExportProgress& progress = {});
int32_t write_email_list(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                         const ExportProgress& progress = {});
int32_t write_text_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                        const ExportProgress& progress = {});
// The writer of the format.
int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        std::string& out, const ExportProgress& progress = {});

// Takes the next piece of an export's text; false when it could not be
// written (the writer then stops).
using ExportDrain = std::function<bool(const std::string& piece)>;
// The writer of the format, handing its text to `drain` in pieces of about
// 64 KB, the rest at the end, instead of collecting it: a long export to a
// file never holds its whole text. -1 when the drain refused a piece.
int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        const ExportDrain& drain, const ExportProgress& progress = {});

// The name typed for an export file as it is used: trimmed, in lower case,
// with the format's extension appended unless a period is among its last
// four characters ("contacts" gives "contacts.vcf", "a.bak" stays).
std::string export_file_name(const std::string& typed, ExportFormat format);

}  // namespace qf
