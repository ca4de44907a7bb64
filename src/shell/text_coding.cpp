#include "shell/text_coding.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qf {
namespace {

const uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Windows-1252's 0x80-0x9F; the five bytes the code page leaves undefined
// stand for the C1 controls of the same number.
constexpr uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The Windows-1252 byte of a code point, or -1 when the code page has none.
int cp1252_byte(int32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int k = 0; k < 32; ++k)
        if (cp1252_high[k] == c) return 0x80 + k;
    return -1;
}

// Walks the characters of a text past its ASCII runs; visit(c) gets each
// other code point (negative for an ill-formed piece) and returns false to
// stop. True when the walk reached the end.
template <typename Visit>
bool walk_high(std::string_view text, Visit visit) {
    const uint8_t* s = bytes_of(text);
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        i += ascii_prefix_length(text.data() + i, n - i);
        if (i >= n) break;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (!visit(c)) return false;
    }
    return true;
}

}  // namespace

size_t ascii_prefix_length(const char* text, size_t length) {
    // Most text is ASCII: sixteen bytes (or eight) without a high bit pass at
    // once, and the first high bit found is placed without a byte loop. The
    // texts of a record are short, so the end is looked at in one step too.
    size_t at = 0;
#ifdef __SSE2__
    if (length >= 16) {
        // Long texts (an export's pieces) pass sixty-four bytes a step, the
        // four loads gathered before one look.
        const auto load = [text](size_t from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from)); };
        for (; at + 64 <= length; at += 64) {
            const __m128i gathered =
                _mm_or_si128(_mm_or_si128(load(at), load(at + 16)), _mm_or_si128(load(at + 32), load(at + 48)));
            if (_mm_movemask_epi8(gathered) != 0) break;
        }
        for (; at + 16 <= length; at += 16) {
            const auto high = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at))));
            if (high != 0) return at + static_cast<size_t>(__builtin_ctz(high));
        }
        if (at == length) return at;
        // The last sixteen bytes, over some already found to be ASCII.
        const auto high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + length - 16))));
        return high == 0 ? length : length - 16 + static_cast<size_t>(__builtin_ctz(high));
    }
#endif
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (uint64_t eight = 0; at + 8 <= length; at += 8) {
        std::memcpy(&eight, text + at, 8);
        const uint64_t high = eight & 0x8080808080808080ULL;
        if (high != 0) return at + static_cast<size_t>(__builtin_ctzll(high)) / 8;
    }
#endif
    while (at < length && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at;
}

std::string utf8_of_code_point(int32_t c) {
    std::string out;
    append_utf8(out, c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : static_cast<uint32_t>(c));
    return out;
}

int32_t next_code_point(std::string_view text, size_t& at) {
    if (at >= text.size()) return -1;
    UChar32 c;
    U8_NEXT(bytes_of(text), at, text.size(), c);
    return c;
}

bool valid_utf8_text(std::string_view text) {
    return walk_high(text, [](int32_t c) { return c >= 0; });
}

bool fits_cp1252(std::string_view utf8) {
    return walk_high(utf8, [](int32_t c) { return c >= 0 && cp1252_byte(c) >= 0; });
}

size_t cp1252_as_utf8_size(std::string_view cp1252) {
    size_t size = cp1252.size();
    size_t i = 0;
    while (i < cp1252.size()) {
        i += ascii_prefix_length(cp1252.data() + i, cp1252.size() - i);
        for (; i < cp1252.size() && static_cast<unsigned char>(cp1252[i]) >= 0x80; ++i) {
            const unsigned char b = static_cast<unsigned char>(cp1252[i]);
            size += b < 0xA0 && cp1252_high[b - 0x80] >= 0x800 ? 2 : 1;
        }
    }
    return size;
}

namespace {

// Copies the run of ASCII at `at` of `text` to `out` whole, stepping both
// past it.
void copy_ascii_run(std::string_view text, size_t& at, char*& out) {
    const size_t run = ascii_prefix_length(text.data() + at, text.size() - at);
    std::memcpy(out, text.data() + at, run);
    out += run;
    at += run;
}

}  // namespace

char* put_cp1252_as_utf8(std::string_view cp1252, char* out) {
    // Runs of ASCII go across whole; each other byte becomes two or three.
    const size_t n = cp1252.size();
    size_t i = 0;
    while (i < n) {
        copy_ascii_run(cp1252, i, out);
        for (; i < n && static_cast<unsigned char>(cp1252[i]) >= 0x80; ++i) {
            const unsigned char b = static_cast<unsigned char>(cp1252[i]);
            const uint32_t c = b < 0xA0 ? cp1252_high[b - 0x80] : b;
            if (c < 0x800) {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
            } else {
                *out++ = static_cast<char>(0xE0 | (c >> 12));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void append_cp1252_as_utf8(std::string_view cp1252, std::string& out) {
    const size_t start = out.size();
    out.resize(start + cp1252_as_utf8_size(cp1252));
    put_cp1252_as_utf8(cp1252, out.data() + start);
}

std::string cp1252_to_utf8_exact(std::string_view cp1252) {
    std::string out;
    append_cp1252_as_utf8(cp1252, out);
    return out;
}

char* put_utf8_as_cp1252(std::string_view utf8, char* out) {
    const uint8_t* s = bytes_of(utf8);
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        copy_ascii_run(utf8, i, out);
        if (i >= n) break;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        const int byte = c < 0 ? -1 : cp1252_byte(c);
        if (byte < 0) return nullptr;
        *out++ = static_cast<char>(byte);
    }
    return out;
}

int cp1252_byte_at(const uint8_t* s, size_t& i, size_t n) {
    const uint8_t lead = s[i];
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
        const int c = ((lead & 0x1F) << 6) | (s[i + 1] & 0x3F);
        i += 2;
        return c >= 0xA0 ? c : cp1252_byte(c);
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    return c < 0 ? -1 : cp1252_byte(c);
}

int64_t utf8_as_cp1252_in_place(char* text, size_t size) {
    // Each character is read before anything is written over it, since the
    // written text never runs ahead of the read one. Nothing moves up to the
    // first character to turn; after it each run of ASCII moves down whole.
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    size_t i = ascii_prefix_length(text, size);
    char* const first = text + i;  // where the first turned character goes
    char* out = first;
    while (i < size) {
        const int byte = cp1252_byte_at(s, i, size);
        if (byte < 0) {
            // What was turned goes back: each of its bytes turns into the
            // very character it came from, so the text is as it was.
            const std::string turned = cp1252_to_utf8_exact(std::string_view(first, static_cast<size_t>(out - first)));
            std::memcpy(first, turned.data(), turned.size());
            return -1;
        }
        *out++ = static_cast<char>(byte);
        const size_t run = ascii_prefix_length(text + i, size - i);
        std::memmove(out, text + i, run);
        out += run;
        i += run;
    }
    return out - text;
}

char32_t cp1252_code_point(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? cp1252_high[byte - 0x80] : byte;
}


bool utf8_to_cp1252_exact(std::string_view utf8, std::string& out) {
    // Windows-1252 never takes more bytes than UTF-8.
    out.resize(utf8.size());
    char* end = put_utf8_as_cp1252(utf8, out.data());
    if (!end) return false;
    out.resize(static_cast<size_t>(end - out.data()));
    return true;
}

std::string repaired_utf8(std::string_view text) {
    if (valid_utf8_text(text)) return std::string(text);
    const uint8_t* s = bytes_of(text);
    const size_t n = text.size();
    std::string out;
    out.reserve(n + n / 2);
    size_t i = 0;
    while (i < n) {
        const size_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(text.data() + start, i - start);
    }
    return out;
}

std::string utf8_or_cp1252(std::string_view text) {
    return valid_utf8_text(text) ? std::string(text) : cp1252_to_utf8_exact(text);
}

}  // namespace qf
