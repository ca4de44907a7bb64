// UTF-8 and Windows-1252 as texts are stored. Every text inside the program
// is UTF-8; the data files keep Windows-1252 while their texts fit it, so
// these are the conversions at the files' edge, and the checks that go with
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qf {

// How many bytes from the start of [text, text + length) are ASCII.
size_t ascii_prefix_length(const char* text, size_t length);
inline bool all_ascii(std::string_view text) { return ascii_prefix_length(text.data(), text.size()) == text.size(); }

// True when the text is well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF, no cut sequence).
bool valid_utf8_text(std::string_view text);

// The UTF-8 bytes of one code point (U+FFFD for a surrogate or a number
// beyond U+10FFFF).
std::string utf8_of_code_point(int32_t c);
// The code point starting at `at`, stepping `at` past it; -1 for an
// ill-formed piece (which the step passes as one).
int32_t next_code_point(std::string_view text, size_t& at);

// Windows-1252 <-> UTF-8 without loss. The five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same
// number, so every byte string survives the way there and back.
std::string cp1252_to_utf8_exact(std::string_view cp1252);
void append_cp1252_as_utf8(std::string_view cp1252, std::string& out);
// The same in steps: the size of the UTF-8 text, and the text written at
// `out` (which has room for that size), returning its end.
size_t cp1252_as_utf8_size(std::string_view cp1252);
char* put_cp1252_as_utf8(std::string_view cp1252, char* out);
// The exact inverse: false when the text is not well-formed UTF-8 or holds a
// character that Windows-1252 cannot (`out` then holds no useful text).
bool utf8_to_cp1252_exact(std::string_view utf8, std::string& out);
// The same written at `out` (room for utf8.size() bytes is enough),
// returning the end of the text, or null where utf8_to_cp1252_exact is false.
char* put_utf8_as_cp1252(std::string_view utf8, char* out);
// Whether utf8_to_cp1252_exact would succeed, without making the text.
bool fits_cp1252(std::string_view utf8);
// Turns the text at `text` (of `size` bytes) from UTF-8 into Windows-1252
// where it lies (Windows-1252 never takes more bytes): the new size, or -1
// where utf8_to_cp1252_exact is false (the text is then left as it was).
int64_t utf8_as_cp1252_in_place(char* text, size_t size);

// One character each way: the code point of a Windows-1252 byte, and the
// Windows-1252 byte of the UTF-8 character at s[i] (i < n, s[i] from 0x80
// up), stepping i past it; -1 when the code page has none or the piece is
// ill-formed (i then steps past that piece).
char32_t cp1252_code_point(unsigned char byte);
int cp1252_byte_at(const uint8_t* s, size_t& i, size_t n);

// The text with every ill-formed piece replaced by U+FFFD, for a place that
// must show or hand on something readable (a file name that is not UTF-8).
std::string repaired_utf8(std::string_view text);
// The text as UTF-8: itself when well-formed, else read as Windows-1252
// (which keeps every byte), as texts from outside that name no character set
// are taken.
std::string utf8_or_cp1252(std::string_view text);

}  // namespace qf
