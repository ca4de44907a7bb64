#include "shell/file_texts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shell/data_files.h"
#include "shell/text_coding.h"

namespace qf {
namespace {

int32_t usable_length(const RecordSet& set) {
    return static_cast<int32_t>(std::clamp<int64_t>(set.used, 0, set.data.size()));
}

const char* chars_at(const RecordSet& set, int64_t offset) {
    return reinterpret_cast<const char*>(set.data.data()) + offset;
}

std::string_view bytes_at(const RecordSet& set, int64_t offset, int64_t count) {
    return {chars_at(set, offset), static_cast<size_t>(count)};
}

// The record's text block: from its span's start to the zero byte that ends
// its last text (or the record's end when a text has none).
struct TextBlock {
    int32_t begin = 0;  // offsets inside the record
    int32_t end = 0;
};

// Where the record's texts end (after the zero byte of the count-th text
// from `at`, else at the record's end) and whether a byte above 0x7F lies
// before that. Every save and load asks this of every record, so sixteen
// bytes are looked at in one step.
struct TextScan {
    int32_t end = 0;
    bool high = false;
};

#ifdef __SSE2__
// The number of bits set in a 16-bit mask (one per zero byte of a step),
// without the library call that a plain x86-64 build makes of a popcount.
inline int32_t zero_bytes_in(uint32_t mask) {
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return static_cast<int32_t>((mask + (mask >> 8)) & 0x1Fu);
}
#endif

// Whether any of the `n` bytes at `p` is from 0x80 up: records are short, so
// sixteen bytes a step are gathered without a branch for each step.
inline bool any_high_byte(const char* p, size_t n) {
#ifdef __SSE2__
    if (n >= 16) {
        __m128i gathered = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
        for (size_t i = 0; i + 16 < n; i += 16)
            gathered = _mm_or_si128(gathered, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        return _mm_movemask_epi8(gathered) != 0;
    }
#endif
    return ascii_prefix_length(p, n) != n;
}

TextScan scan_texts(const char* record, int32_t at, int32_t length, int32_t count) {
    TextScan scan;
    int32_t i = at;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= length; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + i));
        auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
        const auto highs = static_cast<uint32_t>(_mm_movemask_epi8(chunk));
        // Texts are short, so a step often holds several of their ends:
        // they are counted at once, and only the step with the last is
        // looked at end by end.
        const int32_t ends = zero_bytes_in(zeros);
        if (ends < count) {
            count -= ends;
            scan.high = scan.high || highs != 0;
            continue;
        }
        for (; --count > 0;) zeros &= zeros - 1;
        const int last = __builtin_ctz(zeros);
        scan.high = scan.high || (highs & ((2u << last) - 1)) != 0;
        scan.end = i + last + 1;
        return scan;
    }
#endif
    for (; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(record[i]);
        if (byte == 0 && --count == 0) {
            scan.end = i + 1;
            return scan;
        }
        scan.high = scan.high || byte >= 0x80;
    }
    scan.end = length;
    return scan;
}

// A record whose texts hold a byte above 0x7F, with where they lie.
struct HighRecord {
    RecordPlace place;
    TextBlock block;
    bool marker = false;  // a marker record instead (on the way in)
};

// Whether the record's texts hold a byte above 0x7F; `block` then says where
// they lie.
bool high_texts(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place, TextBlock& block) {
    // Most records are ASCII from their header to their end, which a quick
    // look tells before the layout is asked where their texts lie: every
    // layout's texts start at its min_length (a record's header ends there),
    // so a byte from 0x80 up in the texts lies in that part.
    const char* record = chars_at(set, place.offset);
    const int32_t from = std::clamp(layout.min_length, 0, place.length);
    if (!any_high_byte(record + from, static_cast<size_t>(place.length - from))) return false;
    const TextSpan span = layout.texts ? layout.texts(set.data, place.offset, place.length) : TextSpan{};
    if (span.count <= 0 || span.at >= place.length || span.at < 0) return false;
    const TextScan scan = scan_texts(record, span.at, place.length, span.count);
    block = {span.at, scan.end};
    return scan.high;
}

bool is_marker(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place) {
    return !layout.marker.empty() && static_cast<size_t>(place.length) == layout.marker.size() &&
           bytes_at(set, place.offset, place.length) == layout.marker;
}

void put_length(char* record, size_t length) {
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Calls text(piece) for each text of a block, its zero byte included.
template <typename Text>
void each_text(std::string_view texts, Text text) {
    size_t at = 0;
    while (at < texts.size()) {
        size_t end = texts.find('\0', at);
        end = end == std::string_view::npos ? texts.size() : end + 1;
        text(texts.substr(at, end - at));
        at = end;
    }
}

// A text block as the program takes it in. A file without a marker holds
// Windows-1252. A marked file's texts are kept, each on its own, when they are
// well-formed UTF-8, and read as Windows-1252 when not: one bad text costs no
// good one its characters.
size_t taken_size(std::string_view texts, bool marked, int32_t& bad_texts) {
    if (!marked) return cp1252_as_utf8_size(texts);
    size_t size = 0;
    each_text(texts, [&](std::string_view text) {
        if (valid_utf8_text(text)) {
            size += text.size();
        } else {
            ++bad_texts;
            size += cp1252_as_utf8_size(text);
        }
    });
    return size;
}

char* put_taken(std::string_view texts, bool marked, char* out) {
    if (!marked) return put_cp1252_as_utf8(texts, out);
    each_text(texts, [&](std::string_view text) {
        if (valid_utf8_text(text)) {
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        } else {
            out = put_cp1252_as_utf8(text, out);
        }
    });
    return out;
}

// Gathers what is written into pieces of about 1 MB, so a file gets few
// large writes (each save asks the disk to start on every piece); a long run
// of bytes goes to `write` as it lies.
class PieceWriter {
public:
    // With `wipe` what a piece held (a vault's texts) does not stay behind
    // in the kept room.
    explicit PieceWriter(const std::function<bool(const uint8_t* bytes, int64_t count)>& write, bool wipe = false)
        : write_(write), piece_(room()), wipe_(wipe) {
        piece_.clear();
        piece_.reserve(piece_size);
    }
    ~PieceWriter() {
        if (wipe_) piece_.assign(std::max(piece_.size(), touched_), '\0');
        piece_.clear();
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    void add(const char* bytes, size_t count) {
        if (!ok_ || count == 0) return;
        if (piece_.size() + count > piece_size) flush();
        if (count >= piece_size) {
            ok_ = ok_ && write_(reinterpret_cast<const uint8_t*>(bytes), static_cast<int64_t>(count));
        } else {
            piece_.append(bytes, count);
        }
    }
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
    bool ok() const { return ok_; }
    bool finish() {
        flush();
        return ok_;
    }

private:
    static constexpr size_t piece_size = 1 << 20;
    void flush() {
        touched_ = std::max(touched_, piece_.size());
        if (ok_ && !piece_.empty())
            ok_ = write_(reinterpret_cast<const uint8_t*>(piece_.data()), static_cast<int64_t>(piece_.size()));
        piece_.clear();
    }
    // The room of a piece is kept from one save to the next: a large book is
    // saved after every change, and new memory costs more to touch than the
    // copy into it. A thread has one writer at a time.
    static std::string& room() {
        thread_local std::string kept;
        return kept;
    }
    const std::function<bool(const uint8_t*, int64_t)>& write_;
    std::string& piece_;
    bool wipe_ = false;
    size_t touched_ = 0;  // the most bytes the piece held
    bool ok_ = true;
};

// How one record must be written: as_is when its texts are ASCII (a marker
// record among them), else whether they fit Windows-1252; `block` says
// where the texts lie.
FileCoding record_coding(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place, TextBlock& block) {
    if (!high_texts(set, layout, place, block) || is_marker(set, layout, place)) return FileCoding::as_is;
    return fits_cp1252(bytes_at(set, place.offset + block.begin, block.end - block.begin)) ? FileCoding::cp1252
                                                                                            : FileCoding::utf8;
}

// The record at `place` into `out` with its text block turned by
// `convert(texts, to)`, which writes at most `room` bytes at `to` and returns
// their end, or null when it cannot (false, `out` then holds no useful
// record); the record's length follows its new size.
template <typename Convert>
bool converted_record(const RecordSet& set, RecordPlace place, TextBlock block, size_t room, Convert convert,
                      std::string& out) {
    const char* record = chars_at(set, place.offset);
    const auto rest = static_cast<size_t>(place.length - block.end);
    out.resize(static_cast<size_t>(block.begin) + room + rest);
    char* end = convert(std::string_view(record + block.begin, static_cast<size_t>(block.end - block.begin)),
                        out.data() + block.begin);
    if (!end) return false;
    std::memcpy(out.data(), record, static_cast<size_t>(block.begin));
    std::memcpy(end, record + block.end, rest);
    out.resize(static_cast<size_t>(end - out.data()) + rest);
    put_length(out.data(), out.size());
    return true;
}

// The record with its texts in Windows-1252, in `out` (the record as it is
// should a text not fit, which the coding was judged to rule out).
void cp1252_record(const RecordSet& set, const HighRecord& high, std::string& out) {
    const auto block_size = static_cast<size_t>(high.block.end - high.block.begin);
    if (!converted_record(set, high.place, high.block, block_size, put_utf8_as_cp1252, out))
        out.assign(chars_at(set, high.place.offset), static_cast<size_t>(high.place.length));
}

// How the set is written, found by one walk that also hands the file's
// bytes to `writer` when they differ from the set's: records whose texts are
// ASCII go as they lie, the others are turned into Windows-1252 as they are
// met. The first text that Windows-1252 cannot hold ends the walk: the file
// is then UTF-8, holding the set's bytes as they are, and what was handed on
// is of no use. Until a record needs turning nothing is handed on, so for a
// set of ASCII texts (as_is) the writer gets nothing at all. The walk stops
// too once the writer fails (cp1252 is returned; the writer says so).
FileCoding put_cp1252_records(const RecordSet& set, const RecordTextLayout& layout, PieceWriter& writer) {
    FileCoding coding = FileCoding::as_is;
    int32_t done = 0;  // the set's bytes before this are handed on
    std::string record;
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        const RecordPlace place{offset, length};
        TextBlock block;
        if (!high_texts(set, layout, place, block) || is_marker(set, layout, place)) return true;
        // Windows-1252 never takes more bytes than UTF-8.
        record.resize(static_cast<size_t>(length));
        const char* source = chars_at(set, offset);
        std::memcpy(record.data(), source, static_cast<size_t>(block.begin));
        char* end = put_utf8_as_cp1252(
            std::string_view(source + block.begin, static_cast<size_t>(block.end - block.begin)),
            record.data() + block.begin);
        if (!end) {
            coding = FileCoding::utf8;
            return false;
        }
        const auto rest = static_cast<size_t>(length - block.end);
        std::memcpy(end, source + block.end, rest);
        record.resize(static_cast<size_t>(end - record.data()) + rest);
        put_length(record.data(), record.size());
        writer.add(chars_at(set, done), static_cast<size_t>(offset - done));
        writer.add(record);
        done = offset + length;
        coding = FileCoding::cp1252;
        return writer.ok();
    });
    if (coding == FileCoding::cp1252) writer.add(chars_at(set, done), static_cast<size_t>(usable_length(set) - done));
    return coding;
}

// Whether a record's texts do not fit Windows-1252: the first look of a
// save when the file was UTF-8 before, where such a record is usually met
// early and the walk ends there.
bool holds_text_beyond_cp1252(const RecordSet& set, const RecordTextLayout& layout) {
    bool found = false;
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        TextBlock block;
        found = record_coding(set, layout, {offset, length}, block) == FileCoding::utf8;
        return !found;
    });
    return found;
}

}  // namespace

std::string make_marker_record(std::string header, int text_count) {
    std::string record = std::move(header);
    record.resize(std::max<size_t>(record.size(), record_header_size), '\0');
    std::memcpy(record.data() + 4, "QLRK", 4);
    record += utf8_marker_text;
    record.append(static_cast<size_t>(std::max(text_count, 1)), '\0');
    put_length(record.data(), record.size());
    return record;
}

namespace {

// The record with its texts taken in (put_taken), in `out`.
void taken_record(const RecordSet& set, const HighRecord& change, bool marked, std::string& out) {
    // Windows-1252 bytes take up to three in UTF-8.
    const auto room = 3 * static_cast<size_t>(change.block.end - change.block.begin);
    converted_record(set, change.place, change.block, room,
                     [&](std::string_view texts, char* to) { return put_taken(texts, marked, to); }, out);
}

// The set's bytes with every change made, in a new block of `size` bytes;
// the old block goes to `original`.
bool rebuild_set(RecordSet& set, const std::vector<HighRecord>& changes, bool marked, int64_t size,
                 ByteBuffer& original) {
    ByteBuffer data;
    if (size > 0) {
        buffer_create(size, data);
        if (data.empty()) return false;
    }
    char* out = reinterpret_cast<char*>(data.data());
    const auto copy = [&](int64_t from, int64_t count) {
        std::memcpy(out, chars_at(set, from), static_cast<size_t>(count));
        out += count;
    };
    std::string record;
    int32_t done = 0;
    for (const HighRecord& change : changes) {
        copy(done, change.place.offset - done);
        done = change.place.offset + change.place.length;
        if (change.marker) continue;
        taken_record(set, change, marked, record);
        std::memcpy(out, record.data(), record.size());
        out += record.size();
    }
    copy(done, usable_length(set) - done);
    original = std::move(set.data);
    set.data = std::move(data);
    set.used = static_cast<int32_t>(size);
    return true;
}

// The set's texts taken in where they lie, for a file that is sound (every
// byte in a whole record, every text of a marked file UTF-8): no second block
// is made, which for a large file costs as much as the rest of the load. A
// file without a marker only grows (each Windows-1252 byte takes one to three
// in UTF-8), so its parts move up to their places from the last one back and
// no byte is overwritten before it is read; a marked file's texts stay as they
// are, and only its markers leave, the bytes after them moving down. False
// when the set could not grow (it is then as it was).
bool rebuild_in_place(RecordSet& set, const std::vector<HighRecord>& changes, bool marked, int64_t size) {
    const int32_t used = usable_length(set);
    if (size == 0) {
        buffer_free(set.data);
        set.used = 0;
        return true;
    }
    if (marked) {
        char* data = reinterpret_cast<char*>(set.data.data());
        int64_t out = 0, done = 0;
        for (const HighRecord& change : changes) {
            if (!change.marker) continue;
            std::memmove(data + out, data + done, static_cast<size_t>(change.place.offset - done));
            out += change.place.offset - done;
            done = change.place.offset + change.place.length;
        }
        std::memmove(data + out, data + done, static_cast<size_t>(used - done));
        buffer_resize(size, set.data);
        set.used = static_cast<int32_t>(size);
        return true;
    }
    if (size > static_cast<int64_t>(set.data.size())) {
        buffer_resize_exact(size, set.data);
        if (static_cast<int64_t>(set.data.size()) != size) return false;
    }
    char* data = reinterpret_cast<char*>(set.data.data());
    int64_t write_end = size, read_end = used;
    std::string record;
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
        const int64_t tail = change->place.offset + change->place.length;
        write_end -= read_end - tail;
        std::memmove(data + write_end, data + tail, static_cast<size_t>(read_end - tail));
        taken_record(set, *change, false, record);
        write_end -= static_cast<int64_t>(record.size());
        std::memcpy(data + write_end, record.data(), record.size());
        read_end = change->place.offset;
    }
    if (size < static_cast<int64_t>(set.data.size())) buffer_resize(size, set.data);
    set.used = static_cast<int32_t>(size);
    return true;
}

// Takes the texts in (texts_from_file); `covered` (if given) gets the
// number of bytes that belong to whole records. With `original_when_damaged`
// the file's own bytes go to `original` only when the file is damaged, and a
// sound file's texts are taken in where they lie.
FileTexts take_texts(RecordSet& set, const RecordTextLayout& layout, ByteBuffer* original,
                     int64_t* covered = nullptr, bool original_when_damaged = false) {
    FileTexts result;
    int64_t whole = 0;
    // Marker records and records whose texts hold bytes above 0x7F, in file
    // order; every other byte stays as it is.
    std::vector<HighRecord> changes;
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        const RecordPlace place{offset, length};
        whole += length;
        TextBlock block;
        if (is_marker(set, layout, place)) {
            result.marked = true;
            changes.push_back({place, {}, true});
        } else if (high_texts(set, layout, place, block)) {
            changes.push_back({place, block, false});
        }
        return true;
    });
    if (covered) *covered += whole;
    if (changes.empty()) return result;
    result.coding = result.marked ? FileCoding::utf8 : FileCoding::cp1252;

    int64_t size = usable_length(set);
    for (const HighRecord& change : changes) {
        if (change.marker) {
            size -= change.place.length;
            continue;
        }
        const int32_t block_size = change.block.end - change.block.begin;
        size += static_cast<int64_t>(taken_size(bytes_at(set, change.place.offset + change.block.begin, block_size),
                                                result.marked, result.bad_texts)) -
                block_size;
    }
    // Windows-1252 bytes take up to three in UTF-8; a set counts its bytes in
    // 32 bits.
    if (size > INT32_MAX) {
        result.too_large = true;
        return result;
    }
    // Without the memory for them the texts cannot be read; the set is as
    // it was.
    if (original_when_damaged && whole == usable_length(set) && result.bad_texts == 0) {
        if (!rebuild_in_place(set, changes, result.marked, size)) result.too_large = true;
        return result;
    }
    ByteBuffer dropped;
    if (!rebuild_set(set, changes, result.marked, size, original ? *original : dropped))
        result.too_large = true;
    return result;
}

}  // namespace

FileTexts texts_from_file(RecordSet& set, const RecordTextLayout& layout, ByteBuffer* original) {
    return take_texts(set, layout, original);
}

LoadedTexts take_file_texts(RecordSet& set, const RecordTextLayout& layout, const std::string& not_records) {
    // Whether bytes belong to no whole record is known only after the walk
    // that finds the texts, so the file's own bytes are kept whenever they
    // change and let go when the file is sound after all.
    int64_t covered = 0;
    const int32_t used = usable_length(set);
    LoadedTexts loaded;
    const FileTexts texts = take_texts(set, layout, &loaded.original, &covered, true);
    const bool damaged = covered != used;
    if (!damaged && texts.bad_texts == 0) buffer_free(loaded.original);
    loaded.too_large = texts.too_large;
    loaded.coding = texts.coding;
    if (damaged) {
        loaded.damage = not_records;
    } else if (texts.bad_texts > 0) {
        loaded.damage = "some of its texts are not the UTF-8 text it says it holds (they are shown as Windows-1252 text)";
    }
    return loaded;
}

FileCoding file_coding(const RecordSet& set, const RecordTextLayout& layout, const std::vector<RecordPlace>* places) {
    if (!places) {
        const std::function<bool(const uint8_t*, int64_t)> ignore = [](const uint8_t*, int64_t) { return true; };
        PieceWriter nowhere(ignore);
        return put_cp1252_records(set, layout, nowhere);
    }
    FileCoding coding = FileCoding::as_is;
    for (const RecordPlace& place : *places) {
        TextBlock block;
        if (!set.data.holds(place.offset, place.length)) continue;
        const FileCoding record = record_coding(set, layout, place, block);
        if (record == FileCoding::utf8) return FileCoding::utf8;
        if (record == FileCoding::cp1252) coding = FileCoding::cp1252;
    }
    return coding;
}

bool file_image(const RecordSet& set, const RecordTextLayout& layout, std::string& image) {
    image.clear();
    const std::function<bool(const uint8_t*, int64_t)> append = [&](const uint8_t* bytes, int64_t count) {
        image.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        return true;
    };
    FileCoding coding = FileCoding::as_is;
    {
        // A vault's image: its texts are wiped from the kept room.
        PieceWriter writer(append, true);
        coding = put_cp1252_records(set, layout, writer);
        writer.finish();
    }
    if (coding == FileCoding::as_is) return false;
    if (coding == FileCoding::utf8) {
        image.clear();
        image.reserve(static_cast<size_t>(usable_length(set)) + layout.marker.size());
        image.append(layout.marker).append(chars_at(set, 0), static_cast<size_t>(usable_length(set)));
    }
    return true;
}

bool save_record_file(const std::string& path, const RecordSet& set, const RecordTextLayout& layout,
                      std::string& error, FileCoding* coding) {
    const int32_t used = usable_length(set);
    const auto save_utf8 = [&] {
        if (coding) *coding = FileCoding::utf8;
        SafeSave save;
        return begin_data_file_save(save, path, error) &&
               save.write(layout.marker.data(), static_cast<int64_t>(layout.marker.size()), error) &&
               save.write(chars_at(set, 0), used, error) && save.commit(error);
    };
    // A file that was UTF-8 most likely still is, which the first text
    // beyond Windows-1252 tells; otherwise the walk that turns the texts
    // into Windows-1252 finds out on its way, so most saves walk the set once.
    if (coding && *coding == FileCoding::utf8 && holds_text_beyond_cp1252(set, layout)) return save_utf8();
    SafeSave save;
    if (!begin_data_file_save(save, path, error)) return false;
    const std::function<bool(const uint8_t*, int64_t)> write = [&](const uint8_t* bytes, int64_t count) {
        return save.write(bytes, count, error);
    };
    FileCoding found = FileCoding::as_is;
    {
        PieceWriter writer(write);
        found = put_cp1252_records(set, layout, writer);
        if (found == FileCoding::as_is) writer.add(chars_at(set, 0), static_cast<size_t>(used));
        if (found != FileCoding::utf8 && !writer.finish()) return false;
    }
    if (found == FileCoding::utf8) {
        save.abandon();
        return save_utf8();
    }
    if (!save.commit(error)) return false;
    if (coding) *coding = found;
    return true;
}

bool write_file_records_in_order(const RecordSet& set, const RecordTextLayout& layout,
                                 const std::vector<RecordPlace>& order,
                                 const std::function<bool(const uint8_t* bytes, int64_t count)>& write) {
    const FileCoding coding = file_coding(set, layout, &order);
    if (coding == FileCoding::as_is) return write_records_in_order(set, order, write);
    PieceWriter writer(write);
    if (coding == FileCoding::utf8) writer.add(layout.marker);
    std::string converted;
    for (const RecordPlace& place : order) {
        if (!set.data.holds(place.offset, place.length)) continue;
        HighRecord high{place, {}};
        if (coding == FileCoding::cp1252 && high_texts(set, layout, place, high.block) &&
            !is_marker(set, layout, place)) {
            cp1252_record(set, high, converted);
            writer.add(converted);
        } else {
            writer.add(chars_at(set, place.offset), static_cast<size_t>(place.length));
        }
    }
    return writer.finish();
}

}  // namespace qf
