// UTF-8 texts: validity, NFC, case, the sort and search key, character
// counts, cuts and caret steps, and the exact Windows-1252 pair. Built on ICU.
//
// Ill-formed UTF-8 (a stray or missing continuation byte, an overlong form,
// a surrogate, anything above U+10FFFF, a cut sequence) is read in pieces the
// way ICU reads it: each maximal ill-formed piece is one character, and every
// function that returns a text writes it as U+FFFD. So char_count, the cuts
// and the caret steps agree with the texts those functions give back.
//
// Texts longer than INT32_MAX bytes (ICU's limit) make the functions that
// return a text throw std::length_error; the others take any length. When
// ICU cannot give its normaliser or transliterator (its data missing), those
// functions throw std::runtime_error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/text_coding.h"

namespace qf {

// The text in Normalization Form C. A text made only of characters below
// U+0300 (ASCII, the Latin letters of Western and Central Europe) comes back
// unchanged without a look at ICU: each of them is a starter that stays as
// it is in NFC and with which nothing composes.
std::string nfc(std::string_view text);
// The same where the text lies, untouched when it is in NFC by that rule.
void nfc_in_place(std::string& text);

// Full Unicode case mapping in the root locale (no Turkish dotless i rules):
// "ŁUKASZ" -> "łukasz", "straße" -> "STRASSE". ASCII maps byte by byte.
std::string lower_text(std::string_view text);
// lower_text into `out` (its room kept): for loops over many texts.
void lower_text_into(std::string_view text, std::string& out);
std::string upper_text(std::string_view text);
// The same into `out` (its room kept): for loops over many texts.
void upper_text_into(std::string_view text, std::string& out);

// The key that sorts and searches: Latin letters lose their accents and
// become ASCII (Ł -> L, Ø -> O, ß -> ss, Æ -> AE, Đ -> D, and typographic
// quotes, dashes and ligatures their ASCII forms), then everything is upper
// case. Letters of other scripts (Greek, Cyrillic, CJK, Arabic...) stay in
// their script and are only upper-cased, so they sort after Latin. An ASCII
// text gives exactly its ASCII upper case, byte for byte (zero bytes too).
// The result is in NFC. Safe from any thread: the one shared ICU
// transliterator is used under a mutex.
//
// A text made only of characters below U+0300 (ASCII, Latin-1, Latin
// Extended-A and -B, the IPA letters and the spacing modifiers) is folded a
// character at a time from a table whose entries ICU fills on first use, so
// the common European names never wait on the shared transliterator; the
// table gives exactly what ICU gives for the whole text.
std::string fold_to_ascii_upper(std::string_view text);
// The same into `out` (its room kept): for loops over many texts.
void fold_to_ascii_upper_into(std::string_view text, std::string& out);

// The sort key of a text made only of characters below U+0300 none of whose
// folds or upper cases is empty or holds a space: its fold
// (fold_to_ascii_upper), a zero byte, then its upper case (upper_text), into
// `key`; false for any other text (`key` then holds nothing useful). Such a
// text folds and upper-cases character by character, so a text put
// together from pieces of it and spaces, and then trimmed of spaces, gives
// the same as its pieces do when each is folded or upper-cased first (what
// the address sort key relies on).
bool sort_key_by_character(std::string_view text, std::string& key);

// True when every byte of the text is ASCII.
bool ascii_text(std::string_view text);

// The key one text sorts by: an ASCII text gives its ASCII upper case, byte
// for byte; any other text its fold (fold_to_ascii_upper), a zero byte, then
// its upper case (upper_text). Keys compare as unsigned bytes, so "Müller"
// sorts right after the "MULLER" and "Muller" it ties with on the fold and
// before "MULLERA", forms that differ only in accents keep one fixed order,
// and texts of other scripts come after the Latin ones.
std::string text_sort_key(std::string_view text);

// The first byte of the fold of the text's first character: 'O' for "Øberg",
// 'A' for "æble", '1' for "1st", a byte from 0x80 up for a letter of another
// script; 0 for an empty text.
unsigned char folded_initial(std::string_view text);

// ---- single characters --------------------------------------------------------

// The code point of the character that starts at byte `at` (see next_char);
// an ill-formed piece reads as U+FFFD, an `at` at or past the end as 0.
char32_t char_at(std::string_view text, size_t at);

// Unicode properties as ICU knows them.
bool is_upper_case(char32_t c);   // Uppercase
bool is_lower_case(char32_t c);   // Lowercase
bool is_white_space(char32_t c);  // White_Space
bool is_punctuation(char32_t c);  // General_Category P* (dashes, quotes, brackets...)

// The character's full title-case mapping in the root locale, as UTF-8:
// "ł" -> "Ł", "ǆ" -> "ǅ", "ß" -> "Ss". A code point that is no character
// (a surrogate, above U+10FFFF) gives U+FFFD.
std::string title_case_char(char32_t c);

// Characters (code points; an ill-formed piece counts as one).
size_t char_count(std::string_view text);

// Byte length of the longest prefix of at most `max_chars` characters, or at
// most `max_bytes` bytes, that ends at a good cut. A good cut is the start or
// the end of the text, or a character boundary where the next character does
// not belong to the one before it: it is not a combining or spacing mark,
// a variation selector, an emoji modifier or a zero-width joiner (Unicode's
// Grapheme_Cluster_Break Extend, SpacingMark and ZWJ), and the cut does not
// separate CR from a following LF. So "e" + U+0301 is kept whole or left out
// whole.
size_t cut_at_chars(std::string_view text, size_t max_chars);
// cut_at_chars, quick for a text that is short in bytes already.
inline size_t kept_chars(std::string_view text, size_t max_chars) {
    return text.size() <= max_chars ? text.size() : cut_at_chars(text, max_chars);
}
size_t cut_at_bytes(std::string_view text, size_t max_bytes);

// Byte offsets of the character boundaries next to `at`, for the caret,
// Backspace and Delete: the start of the character that ends at `at` (0 at
// the start), and the end of the character that starts at `at` (the text's
// size at the end). An `at` past the end counts as the end.
size_t previous_char(std::string_view text, size_t at);
size_t next_char(std::string_view text, size_t at);

namespace unicode_detail {
// fold_to_ascii_upper as ICU's transliterator gives it, without the ASCII
// and the table shortcuts: what the shortcuts are checked against.
std::string fold_through_icu(std::string_view text);
// upper_text as ICU gives it, without those shortcuts.
std::string upper_through_icu(std::string_view text);
// lower_text, nfc and title_case_char as ICU gives them, without the
// shortcuts for characters below U+0300.
std::string lower_through_icu(std::string_view text);
std::string nfc_through_icu(std::string_view text);
std::string title_case_char_through_icu(char32_t c);
}  // namespace unicode_detail

}  // namespace qf
