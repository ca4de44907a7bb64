/*
 * Converts text between Windows-1252 bytes and UTF-8. One table of code points for bytes 0x80-0x9F
 * serves both directions, and every other byte stands for the code point of its own value. The
 * encoding direction decodes each UTF-8 sequence and writes one byte per character back into the
 * same buffer. The string form therefore copies the text and trims it to the returned length.
 */
#include "platform/charset.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qf {
namespace {

// Code points of 0x80-0x9F in Windows-1252; 0 where the code page has a hole.
constexpr uint16_t high_block[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Only bytes 0x80-0x9F differ from their code points, so only the table is searched. Anything
// else, including U+0080-U+009F themselves, becomes '?'.
char to_cp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (high_block[i] != 0 && high_block[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

std::string cp1252_to_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c >= 0x80 && c < 0xA0) {
            uint32_t cp = high_block[c - 0x80];
            // A hole in the table becomes U+FFFD rather than a C1 control.
            append_utf8(out, cp != 0 ? cp : 0xFFFD);
        } else {
            append_utf8(out, c);
        }
    }
    return out;
}

size_t utf8_to_cp1252_in_place(char* text, size_t length) {
    // Every character takes no more bytes in Windows-1252 than in UTF-8, so
    // the output never overtakes the input.
    size_t i = 0, out = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // A run of ASCII is copied as it is.
            const size_t end = i + ascii_prefix_length(text + i, length - i);
            if (out != i) std::memmove(text + out, text + i, end - i);
            out += end - i;
            i = end;
            continue;
        }
        int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // Also true when the last continuation byte would lie past the end of the text.
        if (extra < 0 || i + static_cast<size_t>(extra) >= length) {
            ++i;  // a stray continuation byte or a cut sequence
            continue;
        }
        // 0x3F >> extra keeps the payload bits of the lead byte. For example, C3 A9 gives 3, then
        // (3 << 6) | 0x29 = 0xE9, which is written as the single byte 0xE9.
        uint32_t cp = c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
        // possible new start.
        if (!ok) { ++i; continue; }
        text[out++] = to_cp1252(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string utf8_to_cp1252(const std::string& text) {
    std::string out = text;
    out.resize(utf8_to_cp1252_in_place(out.data(), out.size()));
    return out;
}

}  // namespace qf
