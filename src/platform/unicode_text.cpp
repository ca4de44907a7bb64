#include "platform/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/latin_fold_table.h"

namespace qf {
namespace {

const uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// How many bytes from `at` on are ASCII, eight at a time where it can.
size_t ascii_run(std::string_view text, size_t at) {
    const size_t start = at;
    for (uint64_t eight = 0; at + 8 <= text.size(); at += 8) {
        std::memcpy(&eight, text.data() + at, 8);
        if ((eight & 0x8080808080808080ULL) != 0) break;
    }
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80) ++at;
    return at - start;
}


// Whether the text is well-formed UTF-8 made only of characters below
// U+0300 (ASCII, and two-byte forms that lead with 0xC2..0xCB).
bool below_u0300(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            i += ascii_run(text, i);
            continue;
        }
        if (s[i] < 0xC2 || s[i] > 0xCB || i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
        i += 2;
    }
    return true;
}

[[noreturn]] void icu_failed(const char* what, UErrorCode status) {
    throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

// ICU counts in int32_t.
icu::StringPiece icu_piece(std::string_view text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("text too long for ICU");
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

// The text itself when it is well-formed; otherwise its repaired copy
// (repaired_utf8) in `storage`.
std::string_view well_formed(std::string_view text, std::string& storage) {
    if (valid_utf8_text(text)) return text;
    storage = repaired_utf8(text);
    return storage;
}

const icu::Normalizer2& nfc_normalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) icu_failed("NFC normaliser", status);
    return *normalizer;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// ICU's "Latin-ASCII" transliterator, made on first use. A Transliterator is
// not safe to share between threads without synchronisation, and making one
// per call costs far more than the call, so one is shared under a mutex.
class LatinToAscii {
public:
    LatinToAscii() {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parse_error;
        transliterator_.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8("Latin-ASCII"),
                                                                  UTRANS_FORWARD, parse_error, status));
        if (U_FAILURE(status) || !transliterator_) icu_failed("Latin-ASCII transliterator", status);
    }

    // Twice: a mark on a symbol that only the first pass makes a Latin
    // letter (ⅅ + U+0358 -> D + U+0358) goes in the second.
    void apply(icu::UnicodeString& text) {
        const std::lock_guard<std::mutex> lock(mutex_);
        transliterator_->transliterate(text);
        transliterator_->transliterate(text);
    }

    static LatinToAscii& instance() {
        static LatinToAscii shared;  // a throwing constructor leaves it to be tried again
        return shared;
    }

private:
    std::mutex mutex_;
    std::unique_ptr<icu::Transliterator> transliterator_;
};

// Whether a cut may fall at the character boundary `at` (0 < at < size): not
// between CR and LF, and not before a character that extends the one before
// it (a mark, a variation selector, an emoji modifier, a joiner).
bool good_cut(std::string_view text, size_t at) {
    const uint8_t* s = bytes_of(text);
    if (s[at] < 0x80) return !(s[at] == '\n' && s[at - 1] == '\r');
    size_t i = at;
    UChar32 c;
    U8_NEXT(s, i, text.size(), c);
    if (c < 0) return true;
    const int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind != U_GCB_EXTEND && kind != U_GCB_SPACING_MARK && kind != U_GCB_ZWJ;
}

}  // namespace

std::string unicode_detail::nfc_through_icu(std::string_view text) {
    std::string storage;
    const icu::StringPiece source = icu_piece(well_formed(text, storage));
    const icu::Normalizer2& normalizer = nfc_normalizer();
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, source.length());
    normalizer.normalizeUTF8(0, source, sink, nullptr, status);
    if (U_FAILURE(status)) icu_failed("NFC", status);
    return out;
}

void nfc_in_place(std::string& text) {
    if (!below_u0300(text)) text = unicode_detail::nfc_through_icu(text);
}

std::string nfc(std::string_view text) {
    // Every character below U+0300 is a starter that nothing composes with
    // and that stays as it is in NFC, so a text of them is in NFC already.
    if (below_u0300(text)) return std::string(text);
    return unicode_detail::nfc_through_icu(text);
}

std::string unicode_detail::lower_through_icu(std::string_view text) {
    std::string storage;
    const icu::StringPiece source = icu_piece(well_formed(text, storage));
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, source.length());
    icu::CaseMap::utf8ToLower("", 0, source, sink, nullptr, status);  // "": the root locale
    if (U_FAILURE(status)) icu_failed("lower case", status);
    return out;
}

std::string unicode_detail::upper_through_icu(std::string_view text) {
    std::string storage;
    const icu::StringPiece source = icu_piece(well_formed(text, storage));
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, source.length());
    icu::CaseMap::utf8ToUpper("", 0, source, sink, nullptr, status);
    if (U_FAILURE(status)) icu_failed("upper case", status);
    return out;
}

namespace {

// One pass of the fold: canonical order first (the transliterator's rules
// see marks in the order they stand, so "c" + U+0612 + U+0652 and its
// reordered form would fold apart), upper case before the transliterator as
// well as after it (a few Latin letters have an ASCII form only as capitals:
// ɩ -> Ɩ -> I), and NFC at the end.
icu::UnicodeString fold_pass(const icu::UnicodeString& text) {
    const icu::Normalizer2& normalizer = nfc_normalizer();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded = normalizer.normalize(text, status);
    if (U_FAILURE(status)) icu_failed("NFC", status);
    folded.toUpper(icu::Locale::getRoot());
    LatinToAscii::instance().apply(folded);
    folded.toUpper(icu::Locale::getRoot());
    icu::UnicodeString composed = normalizer.normalize(folded, status);
    if (U_FAILURE(status)) icu_failed("NFC", status);
    return composed;
}

// The ASCII upper (or lower) case of the ASCII bytes at the start of `text`
// (of `n` bytes), written at `out`, eight bytes at a step; returns how many
// bytes that is, `n` when the text is all ASCII.
template <bool upper>
size_t case_ascii_prefix(const char* text, size_t n, char* out) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    constexpr char first = upper ? 'a' : 'A', last = upper ? 'z' : 'Z';
    size_t at = 0;
    for (uint64_t eight = 0; at + 8 <= n; at += 8) {
        std::memcpy(&eight, text + at, 8);
        if ((eight & high) != 0) break;
        // Bytes below 0x80 plus these never carry into the next byte: the
        // high bit of each byte says ">= first" and "> last".
        const uint64_t from_first = eight + (0x80 - first) * ones, past_last = eight + (0x80 - last - 1) * ones;
        eight ^= ((from_first & ~past_last) & high) >> 2;  // 0x20, the case bit
        std::memcpy(out + at, &eight, 8);
    }
    for (; at < n; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) break;
        out[at] = static_cast<char>(c >= first && c <= last ? c ^ 0x20 : c);
    }
    return at;
}

size_t upper_ascii_prefix(const char* text, size_t n, char* out) { return case_ascii_prefix<true>(text, n, out); }

// The ASCII upper case of the text's ASCII start into `out` (its room
// kept); returns how many bytes that is, the whole text's size when it is
// all ASCII.
size_t ascii_upper_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    return upper_ascii_prefix(text.data(), text.size(), out.data());
}

// A text made only of characters below U+0300 maps character by character
// for the fold and for the upper case: these characters hold no marks and
// take part in no composition. For the fold, what a transliterator rule may
// make of a neighbour's case (Æ before a small letter as "Ae", in some ICU
// versions) the upper case after it makes the same again; the root locale's
// upper case looks at no neighbour below U+0300. The unit tests and the fuzz
// target hold every character and random texts of them against ICU's answer
// for the whole text.
//
// The same holds for the lower case and the title case of one character:
// the root locale's lower case looks at no neighbour below U+0300 either.
//
// Maps such a text (its first `from` bytes ASCII and already in `out`, in
// upper case, or lower case with `upper` false) into `out`: ASCII to upper
// (lower) case, every other character to answer(c). False (with `out`
// holding no useful text) for a text with any other character or an answer
// that is not there (a null data pointer).
template <typename Answer, bool upper = true>
bool map_below_u0300(std::string_view text, size_t from, Answer answer, std::string& out) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    out.resize(from);
    out.reserve(n + 8);
    for (size_t i = from; i < n;) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            // A run of ASCII goes across whole, in upper case.
            const size_t at = out.size();
            out.resize(at + (n - i));
            const size_t run = case_ascii_prefix<upper>(text.data() + i, n - i, out.data() + at);
            out.resize(at + run);
            i += run;
            continue;
        }
        // Two-byte forms of U+0080..U+02FF lead with 0xC2..0xCB.
        if (b < 0xC2 || b > 0xCB || i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
        const std::string_view mapped = answer((static_cast<char32_t>(b & 0x1F) << 6) | (s[i + 1] & 0x3F));
        if (mapped.data() == nullptr) return false;
        out += mapped;
        i += 2;
    }
    return true;
}

// The fold of each of these characters comes with the program
// (latin_fold_table.h, written from ICU by tools/write_fold_table.cpp):
// building the transliterator costs a command-line import more time and
// memory than the import itself.
constexpr auto latin_fold_views = [] {
    std::array<std::string_view, latin_fold::end - latin_fold::first> views{};
    for (size_t k = 0; k < views.size(); ++k) views[k] = latin_fold::folds[k];
    return views;
}();

std::string_view latin_fold_of(char32_t c) { return latin_fold_views[c - latin_fold::first]; }

// The upper case (or lower case, or title case of one character) of each,
// filled from ICU the first time a text holds the character (ICU's case
// mapping needs no building).
class CaseTable {
public:
    // Constant-initialised: the tables lie in the program's image and cost
    // a command-line run nothing until a character is looked up.
    explicit constexpr CaseTable(std::string (*through_icu)(char32_t)) : through_icu_(through_icu) {}

    std::string_view operator()(char32_t c) {
        Entry& entry = entries_[c - latin_fold::first];
        uint8_t state = entry.state.load(std::memory_order_acquire);
        if (state == 0) state = fill(c, entry);
        if (state == too_long) return {};
        return {entry.bytes, state - 1u};
    }

private:
    struct Entry {
        // 0: not filled yet; 1 + the answer's length; too_long when it does
        // not fit (a text with the character then goes to ICU whole).
        std::atomic<uint8_t> state{0};
        char bytes[15] = {};
    };
    static constexpr uint8_t too_long = 255;

    uint8_t fill(char32_t c, Entry& entry) {
        const std::lock_guard<std::mutex> lock(mutex_);
        uint8_t state = entry.state.load(std::memory_order_relaxed);
        if (state != 0) return state;  // filled while this thread waited
        const std::string answer = through_icu_(c);
        if (answer.size() < sizeof entry.bytes) {
            std::memcpy(entry.bytes, answer.data(), answer.size());
            state = static_cast<uint8_t>(answer.size() + 1);
        } else {
            state = too_long;
        }
        entry.state.store(state, std::memory_order_release);
        return state;
    }

    std::string (*through_icu_)(char32_t);
    Entry entries_[latin_fold::end - latin_fold::first];
    std::mutex mutex_;
};

std::string upper_of_char(char32_t c) { return unicode_detail::upper_through_icu(utf8_of_code_point(static_cast<int32_t>(c))); }
std::string lower_of_char(char32_t c) { return unicode_detail::lower_through_icu(utf8_of_code_point(static_cast<int32_t>(c))); }

constinit CaseTable upper_table{upper_of_char};
constinit CaseTable lower_table{lower_of_char};
constinit CaseTable title_table{unicode_detail::title_case_char_through_icu};


}  // namespace

std::string unicode_detail::fold_through_icu(std::string_view text) {
    std::string storage;
    icu::UnicodeString folded = fold_pass(icu::UnicodeString::fromUTF8(icu_piece(well_formed(text, storage))));
    // A key must fold to itself. One pass almost always gets there; a mark
    // that a pass moves next to a letter can need another, and the passes
    // only ever take marks away, so a few suffice.
    for (int pass = 0; pass < 4; ++pass) {
        icu::UnicodeString again = fold_pass(folded);
        if (again == folded) break;
        folded = std::move(again);
    }
    std::string out;
    folded.toUTF8String(out);
    return out;
}

namespace {

// The fold and the upper case of each character U+0080..U+02FF side by
// side, for the sort key of a text made of them (sort_key_by_character):
// filled from the fold table and the upper-case table the first time a text
// holds the character. A character whose fold or upper case is empty, holds
// a space or takes more than four bytes is not used (the text then goes the
// long way).
class KeyTable {
public:
    struct Entry {
        // 0: not filled yet; 1: used; 2: not used.
        std::atomic<uint8_t> state{0};
        uint8_t fold_size = 0, upper_size = 0;
        char fold[4] = {}, upper[4] = {};
    };

    const Entry* operator()(char32_t c) {
        Entry& entry = entries_[c - latin_fold::first];
        uint8_t state = entry.state.load(std::memory_order_acquire);
        if (state == 0) state = fill(c, entry);
        return state == 1 ? &entry : nullptr;
    }

private:
    uint8_t fill(char32_t c, Entry& entry) {
        const std::string_view fold = latin_fold_of(c), upper = upper_table(c);
        const auto plain = [](std::string_view mapped) {
            return mapped.data() != nullptr && !mapped.empty() && mapped.size() <= 4 &&
                   mapped.find(' ') == std::string_view::npos;
        };
        const std::lock_guard<std::mutex> lock(mutex_);
        uint8_t state = entry.state.load(std::memory_order_relaxed);
        if (state != 0) return state;  // filled while this thread waited
        state = 2;
        if (plain(fold) && plain(upper)) {
            std::memcpy(entry.fold, fold.data(), fold.size());
            std::memcpy(entry.upper, upper.data(), upper.size());
            entry.fold_size = static_cast<uint8_t>(fold.size());
            entry.upper_size = static_cast<uint8_t>(upper.size());
            state = 1;
        }
        entry.state.store(state, std::memory_order_release);
        return state;
    }

    Entry entries_[latin_fold::end - latin_fold::first];
    std::mutex mutex_;
};

constinit KeyTable key_table;

}  // namespace

bool sort_key_by_character(std::string_view text, std::string& key) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    // A character of two bytes gives at most four of either, an ASCII byte
    // one: the fold is written from the start, the upper case behind room
    // for the longest fold and the zero byte, and moved up to it at the end.
    // Each character's four bytes are written whole, which that room allows.
    key.resize(4 * n + 1);
    char* const start = key.data();
    char* fold = start;
    char* const upper_start = start + 2 * n + 1;
    char* upper = upper_start;
    for (size_t i = 0; i < n;) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            // A run of ASCII: the same upper case for both.
            const size_t run = upper_ascii_prefix(text.data() + i, n - i, fold);
            std::memcpy(upper, fold, run);
            fold += run;
            upper += run;
            i += run;
            continue;
        }
        // Two-byte forms of U+0080..U+02FF lead with 0xC2..0xCB.
        if (b < 0xC2 || b > 0xCB || i + 1 >= n || (s[i + 1] & 0xC0) != 0x80) return false;
        const KeyTable::Entry* entry = key_table((static_cast<char32_t>(b & 0x1F) << 6) | (s[i + 1] & 0x3F));
        if (!entry) return false;
        std::memcpy(fold, entry->fold, 4);
        std::memcpy(upper, entry->upper, 4);
        fold += entry->fold_size;
        upper += entry->upper_size;
        i += 2;
    }
    *fold++ = '\0';
    const auto upper_size = static_cast<size_t>(upper - upper_start);
    std::memmove(fold, upper_start, upper_size);
    key.resize(static_cast<size_t>(fold - start) + upper_size);
    return true;
}

void upper_text_into(std::string_view text, std::string& out) {
    const size_t ascii = ascii_upper_into(text, out);
    if (ascii == text.size() || map_below_u0300(text, ascii, std::ref(upper_table), out)) return;
    out = unicode_detail::upper_through_icu(text);
}

void lower_text_into(std::string_view text, std::string& out) {
    out.resize(text.size());
    const size_t ascii = case_ascii_prefix<false>(text.data(), text.size(), out.data());
    if (ascii == text.size() || map_below_u0300<CaseTable&, false>(text, ascii, lower_table, out)) return;
    out = unicode_detail::lower_through_icu(text);
}

std::string lower_text(std::string_view text) {
    std::string out;
    lower_text_into(text, out);
    return out;
}

std::string upper_text(std::string_view text) {
    std::string out;
    upper_text_into(text, out);
    return out;
}

void fold_to_ascii_upper_into(std::string_view text, std::string& out) {
    const size_t ascii = ascii_upper_into(text, out);
    if (ascii == text.size() || map_below_u0300(text, ascii, latin_fold_of, out)) return;
    out = unicode_detail::fold_through_icu(text);
}

std::string fold_to_ascii_upper(std::string_view text) {
    std::string out;
    fold_to_ascii_upper_into(text, out);
    return out;
}

bool ascii_text(std::string_view text) { return all_ascii(text); }

std::string text_sort_key(std::string_view text) {
    if (all_ascii(text)) return ascii_upper(text);
    std::string key = fold_to_ascii_upper(text);
    key += '\0';
    key += upper_text(text);
    return key;
}

unsigned char folded_initial(std::string_view text) {
    if (text.empty()) return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) return first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 'a' + 'A') : first;
    const std::string folded = fold_to_ascii_upper(text.substr(0, next_char(text, 0)));
    return folded.empty() ? 0 : static_cast<unsigned char>(folded[0]);
}

char32_t char_at(std::string_view text, size_t at) {
    const size_t n = text.size();
    if (at >= n) return 0;
    UChar32 c;
    U8_NEXT(bytes_of(text), at, n, c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

namespace {

// ICU takes any UChar32; what is no code point is no character either.
UChar32 icu_char(char32_t c) { return c > 0x10FFFF ? 0xFFFD : static_cast<UChar32>(c); }

}  // namespace

bool is_upper_case(char32_t c) { return u_isUUppercase(icu_char(c)) != 0; }
bool is_lower_case(char32_t c) { return u_isULowercase(icu_char(c)) != 0; }
bool is_white_space(char32_t c) { return u_isUWhiteSpace(icu_char(c)) != 0; }
bool is_punctuation(char32_t c) { return u_ispunct(icu_char(c)) != 0; }

std::string unicode_detail::title_case_char_through_icu(char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return "\xEF\xBF\xBD";
    icu::UnicodeString text(static_cast<UChar32>(c));
    // The whole text as one word, its first character title-cased as it
    // stands: no word breaker is made, and nothing else is looked at.
    text.toTitle(nullptr, icu::Locale::getRoot(),
                 U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string title_case_char(char32_t c) {
    if (c >= latin_fold::first && c < latin_fold::end) {
        const std::string_view title = title_table(c);
        if (title.data() != nullptr) return std::string(title);
    }
    return unicode_detail::title_case_char_through_icu(c);
}

size_t char_count(std::string_view text) {
    const uint8_t* s = bytes_of(text);
    const size_t n = text.size();
    size_t count = 0, i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            const size_t run = ascii_run(text, i);
            count += run;
            i += run;
            continue;
        }
        U8_FWD_1(s, i, n);
        ++count;
    }
    return count;
}

size_t next_char(std::string_view text, size_t at) {
    const size_t n = text.size();
    if (at >= n) return n;
    const uint8_t* s = bytes_of(text);
    U8_FWD_1(s, at, n);
    return at;
}

size_t previous_char(std::string_view text, size_t at) {
    if (at > text.size()) at = text.size();
    if (at == 0) return 0;
    // A character is at most four bytes, so ICU need not see further back;
    // the window keeps its int32_t offsets small whatever the text's length.
    const size_t base = at - (at < 4 ? at : 4);
    int32_t i = static_cast<int32_t>(at - base);
    const uint8_t* window = bytes_of(text) + base;
    U8_BACK_1(window, 0, i);
    return base + static_cast<size_t>(i);
}

size_t cut_at_chars(std::string_view text, size_t max_chars) {
    const size_t n = text.size();
    size_t best = 0, at = 0;
    for (size_t count = 0; count < max_chars && at < n; ++count) {
        at = next_char(text, at);
        if (at == n || good_cut(text, at)) best = at;
    }
    return best;
}

size_t cut_at_bytes(std::string_view text, size_t max_bytes) {
    const size_t n = text.size();
    if (max_bytes >= n) return n;
    // A byte that is not a continuation byte always starts a character;
    // from the nearest one at or before the limit, step to the last
    // boundary within it.
    const uint8_t* s = bytes_of(text);
    size_t at = max_bytes;
    while (at > 0 && U8_IS_TRAIL(s[at])) --at;
    for (size_t next = next_char(text, at); next <= max_bytes; next = next_char(text, at)) at = next;
    while (at > 0 && !good_cut(text, at)) at = previous_char(text, at);
    return at;
}

}  // namespace qf
