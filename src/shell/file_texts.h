// The character set of a record file's texts. Inside the program every text
// is UTF-8. On disk a record file keeps the layout other programs read: while
// every text of the file can be written in Windows-1252 it is written so,
// byte for byte as those programs expect; a file holding any text that
// Windows-1252 cannot hold is written with its texts in UTF-8 and begins with
// a marker record that says so. The marker is a dead record (kind 0, id 0,
// the full count of texts, the first of them "UTF-8"), which a program that
// knows no marker skips and drops when it rewrites the file; the file it
// writes then holds Windows-1252 again, and is read so.
//
// Each file names where its records keep texts (RecordTextLayout). Bytes that
// belong to no whole record, and the bytes of a record after its texts (a
// vehicle's photo), are never converted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/byte_buffer.h"
#include "shell/records.h"

namespace qf {

// `count` texts, each ended by a zero byte, from byte `at` of the record;
// count 0 when the record has none.
struct TextSpan {
    int32_t at = 0;
    int32_t count = 0;
};

struct RecordTextLayout {
    int32_t min_length = record_header_size;  // as the file's record walk takes it
    // Where the record at `offset` (of that length) keeps its texts.
    std::function<TextSpan(const ByteBuffer& data, int32_t offset, int32_t length)> texts;
    // The whole marker record, as written at the head of a UTF-8 file.
    std::string marker;
};

// The first text of every marker record.
inline constexpr const char* utf8_marker_text = "UTF-8";

// A marker record: `header` (its first bytes, the length and signature
// included, which are filled in here) followed by `text_count` texts, the
// first "UTF-8" and the others empty.
std::string make_marker_record(std::string header, int text_count);

enum class FileCoding {
    as_is,    // no text holds a byte above 0x7F: the bytes are the same either way
    cp1252,   // every text fits Windows-1252
    utf8,     // some text does not: UTF-8 behind the marker
};

struct FileTexts {
    bool marked = false;        // the file began (or held) a marker
    int32_t bad_texts = 0;      // texts of a marked file that were not UTF-8
    bool too_large = false;     // the texts would not fit a set in UTF-8 (nothing changed)
    // How the file was written: utf8 when marked, else cp1252 when a text
    // held a byte above 0x7F, else as_is.
    FileCoding coding = FileCoding::as_is;
    // Every byte after the header of each whole record is now ASCII or part
    // of a text read as Windows-1252, so every record fits Windows-1252 again
    // (false for a marked file, whose texts were not judged so).
    bool texts_fit_cp1252 = false;
};

// Turns the bytes of a file, read into `set`, into the texts the program works
// with: a file without a marker has its texts read as Windows-1252 (every byte
// kept); a marked file's texts are taken as they are, except that one that is
// not well-formed UTF-8 is read as Windows-1252 too and counted in bad_texts
// (the file is then damaged). Every marker record leaves the set; the save
// puts one back when it is needed. When the bytes changed, the file's own
// bytes are moved to `original` (if given), for a damaged file's copy.
FileTexts texts_from_file(RecordSet& set, const RecordTextLayout& layout, ByteBuffer* original = nullptr);

// A file just read into `set`, its texts taken in (texts_from_file) and the
// file judged: `damage` says what is wrong with it for the user (empty when it
// is sound): `not_records` when bytes belong to no whole record, a sentence
// of its own when a marked file's texts are not UTF-8. `original` holds the
// file's own bytes when taking the texts in changed the set (else it is
// empty and the set holds them), for the damaged file's copy.
struct LoadedTexts {
    bool too_large = false;  // the reason is texts_too_long_reason
    FileCoding coding = FileCoding::as_is;  // as FileTexts::coding
    bool texts_fit_cp1252 = false;          // as FileTexts::texts_fit_cp1252
    std::string damage;
    ByteBuffer original;
    const ByteBuffer& file_bytes(const RecordSet& set) const { return original.empty() ? set.data : original; }
};
inline constexpr const char* texts_too_long_reason = "its texts are too long to be read";
LoadedTexts take_file_texts(RecordSet& set, const RecordTextLayout& layout, const std::string& not_records);

// How the records at `places` (every whole record of the set when `places` is
// null) must be written.
FileCoding file_coding(const RecordSet& set, const RecordTextLayout& layout,
                       const std::vector<RecordPlace>* places = nullptr);

// The bytes of the file for the whole set: the marker, when needed, then the
// used bytes with their texts converted. Bytes that are no whole record are
// kept as they lie. Returns false when the set can be written as it is (the
// image is then untouched), true with the file's bytes in `image`.
bool file_image(const RecordSet& set, const RecordTextLayout& layout, std::string& image);

// Saves the set as the file holds it, crash-safe (save_data_file): false with
// a sentence in `error` when it could not be written. Every record is judged
// on every save; `coding`, when given, is a guess at the outcome that only
// decides the order of the work (the coding the file had when it was last
// read or written), and is set to the coding written.
bool save_record_file(const std::string& path, const RecordSet& set, const RecordTextLayout& layout,
                      std::string& error, FileCoding* coding = nullptr);

// The records at `order`, in that order, as the file holds them (the marker
// first when needed), handed to `write` in pieces of about 256 KB.
bool write_file_records_in_order(const RecordSet& set, const RecordTextLayout& layout,
                                 const std::vector<RecordPlace>& order,
                                 const std::function<bool(const uint8_t* bytes, int64_t count)>& write);

}  // namespace qf
