// Scans of short texts for a few bytes, sixteen bytes at a step where the
// processor allows (SSE2, which every x86-64 has), byte by byte elsewhere.
// The importers run these over every line of a file, where the library's
// searches cost more in setting up than in looking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qf {

namespace byte_scan_detail {

#ifdef __SSE2__
inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The sixteen bytes from `p`, which may run past the end of the text they
// start (but not past its memory page, which is readable whole). The address
// checker cannot know that, so this load is left out of its checks; the
// bytes past the text never count.
#if defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
inline __m128i load16_in_page(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline unsigned first_bit(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }

// Bit i set where byte i of the sixteen is one of the wanted bytes.
template <typename... Bytes>
inline unsigned matches(__m128i bytes, Bytes... wanted) {
    __m128i any = _mm_setzero_si128();
    ((any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(wanted)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}
#endif

// Eight bytes at a time for texts shorter than a step: the letters from
// `first` to `first` + 25 in the eight bytes of `x` go to the other case
// (a byte from 0x80 up never counts as a letter).
template <char first>
inline uint64_t flip_case8(uint64_t x) {
    constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
    const uint64_t low7 = x & ~high;
    // No byte carries into the next: each is below 0x80 before the sum.
    const uint64_t from_first = low7 + (0x80 - first) * ones, past_last = low7 + (0x80 - first - 26) * ones;
    return x ^ (((from_first & ~past_last & ~x) & high) >> 2);
}

// The same for the `length` (8 to 15) bytes at `text`, as two groups of
// eight: the bytes they share are looked at twice, the second time in their
// new case, which no longer counts (so the second group is read after the
// first is written). Returns the bits of all the bytes or'ed together.
template <char first>
inline uint64_t flip_case_short(char* text, size_t length) {
    uint64_t head, tail;
    std::memcpy(&head, text, 8);
    const uint64_t seen = head;
    head = flip_case8<first>(head);
    std::memcpy(text, &head, 8);
    std::memcpy(&tail, text + length - 8, 8);
    const uint64_t all = seen | tail;
    tail = flip_case8<first>(tail);
    std::memcpy(text + length - 8, &tail, 8);
    return all;
}

}  // namespace byte_scan_detail

// Where the first of the wanted bytes lies in `text`, npos when none does.
// A text shorter than a step is looked at in one step too when the sixteen
// bytes from its start lie in one memory page; matches past its end are
// masked off.
template <typename... Bytes>
inline size_t find_first_byte(std::string_view text, Bytes... wanted) {
    const char* p = text.data();
    const size_t n = text.size();
    // An empty view may have no bytes behind it at all (a null pointer).
    if (n == 0) return std::string_view::npos;
    size_t at = 0;
#ifdef __SSE2__
    using namespace byte_scan_detail;
    constexpr uintptr_t page = 4096;
    if (n < 16 && (reinterpret_cast<uintptr_t>(p) & (page - 1)) <= page - 16) {
        const unsigned m = matches(load16_in_page(p), wanted...) & ((1u << n) - 1);
        return m ? first_bit(m) : std::string_view::npos;
    }
    for (; at + 16 <= n; at += 16)
        if (const unsigned m = matches(load16(p + at), wanted...)) return at + first_bit(m);
    // The last bytes are looked at as the last sixteen of the text, which
    // may cover bytes seen already: nothing past the end is ever read.
    if (n >= 16 && at < n) {
        const unsigned m = matches(load16(p + n - 16), wanted...) >> (16 - (n - at));
        return m ? at + first_bit(m) : std::string_view::npos;
    }
#endif
    for (; at < n; ++at)
        if (((p[at] == wanted) || ...)) return at;
    return std::string_view::npos;
}

// Whether any of the `n` bytes at `p` is from 0x80 up: for the many short
// texts of a book, thirty-two bytes a step are gathered without a branch
// for each.
inline bool has_high_byte(const char* p, size_t n) {
#ifdef __SSE2__
    if (n >= 16) {
        using namespace byte_scan_detail;
        __m128i gathered = load16(p + n - 16);
        size_t i = 0;
        for (; i + 32 < n; i += 32) gathered = _mm_or_si128(gathered, _mm_or_si128(load16(p + i), load16(p + i + 16)));
        // The bytes from i + 16 on lie in the last sixteen.
        if (i + 16 < n) gathered = _mm_or_si128(gathered, load16(p + i));
        return _mm_movemask_epi8(gathered) != 0;
    }
#endif
    uint64_t gathered = 0;
    size_t i = 0;
    for (uint64_t eight = 0; i + 8 <= n; i += 8) {
        std::memcpy(&eight, p + i, 8);
        gathered |= eight;
    }
    for (; i < n; ++i) gathered |= static_cast<unsigned char>(p[i]);
    return (gathered & 0x8080808080808080ULL) != 0;
}

// True when `text` holds `part` (a literal).
template <size_t N>
inline bool contains(std::string_view text, const char (&part)[N]) {
    constexpr size_t length = N - 1;
    size_t from = 0;
    while (from + length <= text.size()) {
        const size_t at = find_first_byte(text.substr(from, text.size() - from - length + 1), part[0]);
        if (at == std::string_view::npos) return false;
        if (std::memcmp(text.data() + from + at, part, length) == 0) return true;
        from += at + 1;
    }
    return false;
}

// True when two spaces follow each other somewhere in `text`.
inline bool has_double_space(std::string_view text) {
    size_t from = 0;
    while (from + 1 < text.size()) {
        const size_t at = find_first_byte(text.substr(from, text.size() - from - 1), ' ');
        if (at == std::string_view::npos) return false;
        if (text[from + at + 1] == ' ') return true;
        from += at + 1;
    }
    return false;
}

namespace byte_scan_detail {

// The ASCII letters from `first` to `first` + 25 change case (the case bit
// flipped), every other byte stays. Returns whether every byte is ASCII,
// which the same look tells.
template <char first>
inline bool flip_ascii_case_in_place(char* text, size_t length) {
    size_t at = 0;
#ifdef __SSE2__
    const __m128i before = _mm_set1_epi8(first - 1), after = _mm_set1_epi8(first + 26), case_bit = _mm_set1_epi8(0x20);
    __m128i seen = _mm_setzero_si128();
    const auto flip16 = [&](size_t from) {
        const __m128i bytes = load16(text + from);
        seen = _mm_or_si128(seen, bytes);
        // Signed comparisons: bytes from 0x80 up count as negative, never letters.
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(bytes, before), _mm_cmplt_epi8(bytes, after));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + from), _mm_xor_si128(bytes, _mm_and_si128(letters, case_bit)));
    };
    if (length >= 16) {
        for (; at + 16 <= length; at += 16) flip16(at);
        // The last bytes as the last sixteen: a letter already changed is
        // out of the range and stays as it is.
        if (at < length) flip16(length - 16);
        return _mm_movemask_epi8(seen) == 0;
    }
#endif
    if (length >= 8 && length <= 16) return (flip_case_short<first>(text, length) & 0x8080808080808080ULL) == 0;
    // Short texts (names, keys) mix both cases, so a byte's change is
    // computed rather than branched on.
    unsigned seen_bytes = 0;
    for (; at < length; ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        seen_bytes |= c;
        text[at] = static_cast<char>(c ^ (static_cast<unsigned>(static_cast<unsigned>(c - first) < 26u) << 5));
    }
    return seen_bytes < 0x80;
}

}  // namespace byte_scan_detail

// A-Z become a-z; every other byte stays. Returns whether every byte is
// ASCII, which the same look tells.
inline bool lower_ascii_in_place(char* text, size_t length) {
    return byte_scan_detail::flip_ascii_case_in_place<'A'>(text, length);
}

// a-z become A-Z; every other byte stays. Returns whether every byte is
// ASCII, which the same look tells.
inline bool upper_ascii_in_place(char* text, size_t length) {
    return byte_scan_detail::flip_ascii_case_in_place<'a'>(text, length);
}

}  // namespace qf
