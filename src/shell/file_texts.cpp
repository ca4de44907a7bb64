#include "shell/file_texts.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "shell/byte_scan.h"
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

// The part of a record's texts that a load turns: from its span's start to
// the zero byte that ends its last text (or the record's end when a text
// has none) in a marked file, whose texts are judged one by one; to the end
// of the last byte from 0x80 up among them in a file without a marker, whose
// texts after that byte are ASCII.
struct TextBlock {
    int32_t begin = 0;  // offsets inside the record
    int32_t end = 0;
};

// What a load needs of a record's texts (find_high_texts): whether a byte
// from 0x80 up lies in them, where the last such byte ends, and how many
// bytes more the texts take in UTF-8 when those bytes are Windows-1252 (each
// takes two or three).
struct TextScan {
    int32_t end = 0;
    bool high = false;
    int32_t grown = 0;
    bool high_past = false;  // a byte from 0x80 up lies past the texts
};

// The UTF-8 form of each Windows-1252 byte: its size and its bytes.
struct Utf8Form {
    uint8_t size;
    char bytes[3];
};

std::array<Utf8Form, 256> make_utf8_forms() {
    std::array<Utf8Form, 256> forms{};
    for (int b = 0; b < 256; ++b) {
        const std::string form = utf8_of_code_point(static_cast<int32_t>(cp1252_code_point(static_cast<unsigned char>(b))));
        forms[static_cast<size_t>(b)].size = static_cast<uint8_t>(form.size());
        std::memcpy(forms[static_cast<size_t>(b)].bytes, form.data(), form.size());
    }
    return forms;
}

const std::array<Utf8Form, 256> utf8_forms = make_utf8_forms();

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

#ifdef __SSE2__
// The sixteen bytes at `p`, and masks of those of them (before `valid`
// bytes) that are zero and that are from 0x80 up.
struct Step {
    __m128i bytes;
    uint32_t zeros;
    uint32_t highs;
};

inline Step step_at(const char* p, size_t valid) {
    Step step;
    step.bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t mask = valid >= 16 ? 0xFFFFu : (1u << valid) - 1;
    step.zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(step.bytes, _mm_setzero_si128()))) & mask;
    step.highs = static_cast<uint32_t>(_mm_movemask_epi8(step.bytes)) & mask;
    return step;
}
#endif

// Where the record's texts end: after the zero byte of the count-th text
// from `at`, else at the record's end (`length`). `readable` (at least
// `length`) says how many bytes from `record` may be read: the walk looks at
// sixteen at a step, the last step too, and leaves out what lies past the
// record.
int32_t texts_end(const char* record, int32_t at, int32_t length, int32_t count, size_t readable) {
    auto i = static_cast<size_t>(at);
    const auto n = static_cast<size_t>(length);
#ifdef __SSE2__
    for (; i < n && i + 16 <= readable; i += 16) {
        uint32_t zeros = step_at(record + i, n - i).zeros;
        // Texts are short, so a step often holds several of their ends:
        // they are counted at once, and only the step with the last is
        // looked at end by end.
        const int32_t ends = zero_bytes_in(zeros);
        if (ends < count) {
            count -= ends;
            continue;
        }
        for (; --count > 0;) zeros &= zeros - 1;
        return static_cast<int32_t>(i) + __builtin_ctz(zeros) + 1;
    }
#endif
    for (; i < n; ++i)
        if (record[i] == 0 && --count == 0) return static_cast<int32_t>(i) + 1;
    return length;
}

// The zero bytes among the `n` at `p` (`readable` bytes from `p` may be
// read): how many of a record's texts end there.
int32_t zero_bytes(const char* p, size_t n, size_t readable) {
    int32_t zeros = 0;
    size_t i = 0;
#ifdef __SSE2__
    for (; i < n && i + 16 <= readable; i += 16) zeros += zero_bytes_in(step_at(p + i, n - i).zeros);
#endif
    for (; i < n; ++i) zeros += p[i] == 0 ? 1 : 0;
    return zeros;
}

// The bytes from 0x80 up among the `count` texts from `at` of the record
// (as scan_texts, `readable` bytes from `record` may be read): whether there
// are any, what they add to the texts' size in UTF-8 when they are
// Windows-1252, and in `end` where the last of them ends (the texts after
// it are ASCII, so a turn of the texts may stop there). The walk goes
// sixteen bytes a step and counts the texts' ends only before each such
// byte, to tell whether it lies inside the texts: in a record of European
// names there are few of them, and none in most records.
TextScan find_high_texts(const char* record, int32_t at, int32_t length, int32_t count, size_t readable) {
    TextScan scan;
    const auto* s = reinterpret_cast<const uint8_t*>(record);
    const auto n = static_cast<size_t>(length);
    auto i = static_cast<size_t>(at), counted = i;  // the texts' ends before `counted` are counted
    while (i < n) {
#ifdef __SSE2__
        if (i + 16 <= readable) {
            // A whole step inside the record needs no mask.
            const uint32_t highs =
                i + 16 <= n ? static_cast<uint32_t>(_mm_movemask_epi8(
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + i))))
                            : step_at(record + i, n - i).highs;
            if (highs == 0) {
                i += std::min<size_t>(16, n - i);
                continue;
            }
            i += static_cast<size_t>(__builtin_ctz(highs));
        } else
#endif
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        count -= zero_bytes(record + counted, i - counted, readable - counted);
        if (count <= 0) {
            scan.high_past = true;
            break;
        }
        scan.high = true;
        scan.grown += utf8_forms[s[i]].size - 1;
        counted = ++i;
        scan.end = static_cast<int32_t>(i);
    }
    return scan;
}

// A record whose texts hold a byte above 0x7F, with where they lie and what
// reading them as Windows-1252 adds to their size.
struct HighRecord {
    RecordPlace place;
    TextBlock block;
    bool marker = false;  // a marker record instead (on the way in)
    int32_t grown = 0;
    int32_t text_count = 0;
};

// Whether the record's bytes after its header are all ASCII. Most records
// are, which this quick look tells before the layout is asked where their
// texts lie: every layout's texts start at its min_length (a record's header
// ends there), so a byte from 0x80 up in the texts lies in that part.
inline bool plain_record(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place) {
    const int32_t from = std::clamp(layout.min_length, 0, place.length);
    return !has_high_byte(chars_at(set, place.offset) + from, static_cast<size_t>(place.length - from));
}

// Whether the texts of a record that is not plain hold a byte above 0x7F;
// `high` then says where (its block from the texts' start to the end of the
// last such byte), what Windows-1252 adds, and how many texts the record has.
// `kept` is set when a byte from 0x80 up after the header lies outside the
// texts (it stays as it is).
bool high_texts_beyond_header(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place,
                              HighRecord& high, bool& kept) {
    const TextSpan span = layout.texts ? layout.texts(set.data, place.offset, place.length) : TextSpan{};
    if (span.count <= 0 || span.at >= place.length || span.at < 0) {
        kept = true;
        return false;
    }
    const TextScan scan = find_high_texts(chars_at(set, place.offset), span.at, place.length, span.count,
                                          set.data.size() - static_cast<size_t>(place.offset));
    // The look for such bytes (plain_record) starts at min_length, the
    // texts maybe later.
    if (scan.high_past || !scan.high || span.at > layout.min_length) kept = true;
    high = {place, {span.at, scan.end}, false, scan.grown, span.count};
    return scan.high;
}

inline bool is_marker(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place) {
    return static_cast<size_t>(place.length) == layout.marker.size() && !layout.marker.empty() &&
           bytes_at(set, place.offset, place.length) == layout.marker;
}

// The record's bytes from `at` to its end (`length`; `readable` bytes from
// `record` may be read) written at `out`, which has room for them and
// sixteen bytes more, with the characters of its `count` texts from `at`
// (each ended by a zero byte, the last at the record's end at the latest)
// turned from UTF-8 into Windows-1252. Returns the end of what was written,
// or null when such a character has no Windows-1252 byte (or a piece of a
// text is not UTF-8); `turned` says whether any character was turned. The
// walk goes sixteen bytes a step and counts the texts' ends only before a
// byte from 0x80 up, to tell whether it lies inside the texts.
char* put_texts_as_cp1252(const char* record, int32_t at, int32_t length, int32_t count, size_t readable,
                          char* out, bool& turned) {
    const auto* s = reinterpret_cast<const uint8_t*>(record);
    const auto n = static_cast<size_t>(length);
    auto i = static_cast<size_t>(at), counted = i;  // the texts' ends before `counted` are counted
    turned = false;
    while (i < n) {
#ifdef __SSE2__
        if (i + 16 <= readable) {
            // The bytes before the first from 0x80 up go across as they
            // are. All sixteen are written, which the room allows: what is
            // written never runs ahead of what is read. A whole step inside
            // the record needs no mask.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + i));
            const uint32_t highs = i + 16 <= n ? static_cast<uint32_t>(_mm_movemask_epi8(bytes))
                                               : step_at(record + i, n - i).highs;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            const size_t plain = highs == 0 ? std::min<size_t>(16, n - i) : __builtin_ctz(highs);
            out += plain;
            i += plain;
            if (highs == 0) continue;
        } else
#endif
        if (s[i] < 0x80) {
            *out++ = static_cast<char>(s[i++]);
            continue;
        }
        count -= zero_bytes(record + counted, i - counted, readable - counted);
        if (count <= 0) {
            // The texts have ended: the rest goes as it is.
            std::memcpy(out, record + i, n - i);
            return out + (n - i);
        }
        const int byte = cp1252_byte_at(s, i, n);
        if (byte < 0) return nullptr;
        *out++ = static_cast<char>(byte);
        counted = i;
        turned = true;
    }
    return out;
}

// Windows-1252 bytes (`n` of them, and `readable` bytes from `text` may be
// read) written at `out` as UTF-8, sixteen bytes a step across ASCII; `out`
// has room for the UTF-8 text and sixteen bytes more.
char* put_block_as_utf8(const char* text, size_t n, size_t readable, char* out) {
    size_t i = 0;
    const auto put = [&] {
        const Utf8Form& form = utf8_forms[static_cast<unsigned char>(text[i++])];
        std::memcpy(out, form.bytes, 3);
        out += form.size;
    };
#ifdef __SSE2__
    while (i < n && i + 16 <= readable) {
        const Step step = step_at(text + i, n - i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), step.bytes);
        if (step.highs == 0) {
            const size_t taken = std::min<size_t>(16, n - i);
            out += taken;
            i += taken;
            continue;
        }
        const int first_high = __builtin_ctz(step.highs);
        out += first_high;
        i += static_cast<size_t>(first_high);
        put();
    }
#endif
    while (i < n) {
        if (static_cast<unsigned char>(text[i]) < 0x80) *out++ = text[i++];
        else put();
    }
    return out;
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
    // Bytes that a caller writing into the piece (room) may write past what
    // it keeps.
    static constexpr size_t slack = 16;

    // With `wipe` what a piece held (a vault's texts) does not stay behind
    // in the kept room.
    explicit PieceWriter(const std::function<bool(const uint8_t* bytes, int64_t count)>& write, bool wipe = false)
        : write_(write), piece_(kept_room()), wipe_(wipe) {}
    ~PieceWriter() {
        if (wipe_) std::memset(piece_, 0, std::max(used_, touched_));
    }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;
    void add(const char* bytes, size_t count) {
        if (!ok_ || count == 0) return;
        if (used_ + count > piece_size) flush();
        if (count >= piece_size) {
            ok_ = ok_ && write_(reinterpret_cast<const uint8_t*>(bytes), static_cast<int64_t>(count));
        } else {
            std::memcpy(piece_ + used_, bytes, count);
            used_ += count;
        }
    }
    void add(std::string_view bytes) { add(bytes.data(), bytes.size()); }
    // Room at the end of the piece for `count` bytes (less than a piece) and
    // `slack` more, for a caller that writes them where they go; put(n)
    // then keeps the first n.
    char* room(size_t count) {
        if (used_ + count > piece_size) flush();
        touched_ = std::max(touched_, used_ + count + slack);
        return piece_ + used_;
    }
    void put(size_t count) { used_ += count; }
    bool ok() const { return ok_; }
    bool finish() {
        flush();
        return ok_;
    }

private:
    // A quarter of a megabyte: few writes for a large book, and few pages
    // to touch for the one save of a command-line import.
    static constexpr size_t piece_size = 1 << 18;
    void flush() {
        touched_ = std::max(touched_, used_);
        if (ok_ && used_ > 0) ok_ = write_(reinterpret_cast<const uint8_t*>(piece_), static_cast<int64_t>(used_));
        used_ = 0;
    }
    // The room of a piece is kept from one save to the next: a large book is
    // saved after every change, and new memory costs more to touch than the
    // copy into it. It is not cleared first: only what a save writes into it
    // is ever read, and pages never written are never touched. A thread has
    // one writer at a time.
    static char* kept_room() {
        thread_local std::unique_ptr<char[]> kept(new char[piece_size + slack]);
        return kept.get();
    }
    const std::function<bool(const uint8_t*, int64_t)>& write_;
    char* piece_;
    bool wipe_ = false;
    size_t used_ = 0;     // bytes of the piece in use
    size_t touched_ = 0;  // the most bytes the piece held, or were written into it
    bool ok_ = true;
};

// How one record that is not plain (plain_record) must be written: as_is
// when its texts are ASCII (a marker record among them), cp1252 when they
// fit Windows-1252, the record as the file holds it then written at `to`
// (room for the record's length and PieceWriter::slack more) and its size
// in `size`; utf8 when a text does not fit (what lies at `to` is then of no
// use).
FileCoding turn_high_record(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place, char* to,
                            size_t& size) {
    if (is_marker(set, layout, place)) return FileCoding::as_is;
    const TextSpan span = layout.texts ? layout.texts(set.data, place.offset, place.length) : TextSpan{};
    if (span.count <= 0 || span.at >= place.length || span.at < 0) return FileCoding::as_is;
    const char* record = chars_at(set, place.offset);
    bool turned = false;
    // Windows-1252 never takes more bytes than UTF-8.
    char* end = put_texts_as_cp1252(record, span.at, place.length, span.count,
                                    set.data.size() - static_cast<size_t>(place.offset), to + span.at, turned);
    if (!end) return FileCoding::utf8;
    if (!turned) return FileCoding::as_is;
    std::memcpy(to, record, static_cast<size_t>(span.at));
    size = static_cast<size_t>(end - to);
    put_length(to, size);
    return FileCoding::cp1252;
}

// The same for any record, into `out`: most are plain, which is told inline.
inline FileCoding turn_record(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place,
                              std::string& out) {
    if (plain_record(set, layout, place)) return FileCoding::as_is;
    out.resize(static_cast<size_t>(place.length) + PieceWriter::slack);
    size_t size = 0;
    const FileCoding coding = turn_high_record(set, layout, place, out.data(), size);
    out.resize(coding == FileCoding::cp1252 ? size : 0);
    return coding;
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

// How the set is written, found by one walk that also hands the file's
// bytes to `writer` when they differ from the set's: records whose texts are
// ASCII go as they lie, the others are turned into Windows-1252 as they are
// met, straight into the writer's piece. The first text that Windows-1252
// cannot hold ends the walk: the file is then UTF-8, holding the set's bytes
// as they are, and what was handed on is of no use. For cp1252 every byte
// has been handed on; for as_is only the set's first `handed` bytes, as they
// lie (none for a set of ASCII texts; a record whose bytes above 0x7F lie
// past its texts hands on the bytes before it). The walk stops too once the
// writer fails (the writer says so).
FileCoding put_cp1252_records(const RecordSet& set, const RecordTextLayout& layout, PieceWriter& writer,
                              int32_t& handed) {
    FileCoding coding = FileCoding::as_is;
    int32_t done = 0;  // the set's bytes before this are handed on
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        const RecordPlace place{offset, length};
        if (plain_record(set, layout, place)) return true;
        writer.add(chars_at(set, done), static_cast<size_t>(offset - done));
        done = offset;
        size_t size = 0;
        switch (turn_high_record(set, layout, place, writer.room(static_cast<size_t>(length)), size)) {
        case FileCoding::as_is: return writer.ok();
        case FileCoding::utf8: coding = FileCoding::utf8; return false;
        case FileCoding::cp1252: break;
        }
        writer.put(size);
        done = offset + length;
        coding = FileCoding::cp1252;
        return writer.ok();
    });
    if (coding == FileCoding::cp1252) writer.add(chars_at(set, done), static_cast<size_t>(usable_length(set) - done));
    handed = done;
    return coding;
}

// Whether a record's texts do not fit Windows-1252: the first look of a
// save when the file was UTF-8 before, where such a record is usually met
// early and the walk ends there.
bool holds_text_beyond_cp1252(const RecordSet& set, const RecordTextLayout& layout) {
    bool found = false;
    std::string record;
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        found = turn_record(set, layout, {offset, length}, record) == FileCoding::utf8;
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
    if (marked) {
        converted_record(set, change.place, change.block, room,
                         [&](std::string_view texts, char* to) { return put_taken(texts, true, to); }, out);
        return;
    }
    // The quick turn writes sixteen bytes at a time.
    converted_record(set, change.place, change.block, room + 16,
                     [&](std::string_view texts, char* to) {
                         const auto readable = set.data.size() - static_cast<size_t>(texts.data() - chars_at(set, 0));
                         return put_block_as_utf8(texts.data(), texts.size(), readable, to);
                     },
                     out);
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
    bool kept = false;  // a byte from 0x80 up after a header lies outside the texts
    // Marker records and records whose texts hold bytes above 0x7F, in file
    // order; every other byte stays as it is.
    std::vector<HighRecord> changes;
    walk_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        const RecordPlace place{offset, length};
        whole += length;
        HighRecord high;
        if (is_marker(set, layout, place)) {
            result.marked = true;
            changes.push_back({place, {}, true});
        } else if (!plain_record(set, layout, place) && high_texts_beyond_header(set, layout, place, high, kept)) {
            changes.push_back(high);
        }
        return true;
    });
    result.texts_fit_cp1252 = !result.marked && !kept;
    if (covered) *covered += whole;
    if (changes.empty()) return result;
    result.coding = result.marked ? FileCoding::utf8 : FileCoding::cp1252;

    // A marked file's texts are judged text by text, so there a block runs
    // to the end of the record's last text.
    if (result.marked) {
        for (HighRecord& change : changes)
            if (!change.marker)
                change.block.end = texts_end(chars_at(set, change.place.offset), change.block.begin,
                                             change.place.length, change.text_count,
                                             set.data.size() - static_cast<size_t>(change.place.offset));
    }
    int64_t size = usable_length(set);
    for (const HighRecord& change : changes) {
        if (change.marker) {
            size -= change.place.length;
            continue;
        }
        if (!result.marked) {
            size += change.grown;
            continue;
        }
        const int32_t block_size = change.block.end - change.block.begin;
        size += static_cast<int64_t>(taken_size(bytes_at(set, change.place.offset + change.block.begin, block_size),
                                                true, result.bad_texts)) -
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
    loaded.texts_fit_cp1252 = texts.texts_fit_cp1252 && !texts.too_large;
    if (damaged) {
        loaded.damage = not_records;
    } else if (texts.bad_texts > 0) {
        loaded.damage = "some of its texts are not the UTF-8 text it says it holds (they are shown as Windows-1252 text)";
    }
    return loaded;
}

namespace {

// The records of a walk that were turned into Windows-1252: their bytes end
// to end, with which record each is (its position in the walk) and where its
// bytes end.
struct TurnedRecords {
    std::string bytes;
    std::vector<std::pair<size_t, size_t>> ends;
};

// How the records at `places` must be written; with `kept`, the records
// turned on the way are kept there, so that the write need not turn them
// again.
FileCoding judge_places(const RecordSet& set, const RecordTextLayout& layout, const std::vector<RecordPlace>& places,
                        TurnedRecords* kept) {
    FileCoding coding = FileCoding::as_is;
    std::string record;
    for (size_t k = 0; k < places.size(); ++k) {
        const RecordPlace& place = places[k];
        if (!set.data.holds(place.offset, place.length)) continue;
        switch (turn_record(set, layout, place, record)) {
        case FileCoding::as_is: continue;
        case FileCoding::utf8: return FileCoding::utf8;
        case FileCoding::cp1252: break;
        }
        coding = FileCoding::cp1252;
        if (kept) {
            kept->bytes += record;
            kept->ends.emplace_back(k, kept->bytes.size());
        }
    }
    return coding;
}

}  // namespace

FileCoding file_coding(const RecordSet& set, const RecordTextLayout& layout, const std::vector<RecordPlace>* places) {
    if (!places) {
        const std::function<bool(const uint8_t*, int64_t)> ignore = [](const uint8_t*, int64_t) { return true; };
        PieceWriter nowhere(ignore);
        int32_t handed = 0;
        return put_cp1252_records(set, layout, nowhere, handed);
    }
    return judge_places(set, layout, *places, nullptr);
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
        int32_t handed = 0;
        coding = put_cp1252_records(set, layout, writer, handed);
        writer.finish();
    }
    if (coding == FileCoding::as_is) {
        // What was handed on is the set's bytes as they lie.
        std::fill(image.begin(), image.end(), '\0');
        image.clear();
        return false;
    }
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
        int32_t handed = 0;
        found = put_cp1252_records(set, layout, writer, handed);
        if (found == FileCoding::as_is) writer.add(chars_at(set, handed), static_cast<size_t>(used - handed));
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
    TurnedRecords turned;
    const FileCoding coding = judge_places(set, layout, order, &turned);
    if (coding == FileCoding::as_is) return write_records_in_order(set, order, write);
    PieceWriter writer(write);
    if (coding == FileCoding::utf8) writer.add(layout.marker);
    size_t next = 0, from = 0;  // the next turned record, and where its bytes start
    for (size_t k = 0; k < order.size(); ++k) {
        const RecordPlace& place = order[k];
        if (!set.data.holds(place.offset, place.length)) continue;
        if (coding == FileCoding::cp1252 && next < turned.ends.size() && turned.ends[next].first == k) {
            const size_t end = turned.ends[next++].second;
            writer.add(turned.bytes.data() + from, end - from);
            from = end;
        } else {
            writer.add(chars_at(set, place.offset), static_cast<size_t>(place.length));
        }
    }
    return writer.finish();
}

}  // namespace qf
