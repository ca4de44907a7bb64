// Arbitrary bytes as a UTF-8 text: every function must give well-formed
// UTF-8, cut and step only at character boundaries (the same ones forwards
// and backwards), keep NFC's output and a sort key as they are on a second
// pass, and the Windows-1252 pair must bring back every byte string and
// every text it accepts. The fold's shortcuts must agree with ICU.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_text.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A text that Windows-1252 can hold must come back from it unchanged.
void check_cp1252_round_trip(const std::string& utf8) {
    std::string cp1252;
    if (qf::utf8_to_cp1252_exact(utf8, cp1252)) check(qf::cp1252_to_utf8_exact(cp1252) == utf8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The boundaries, walked forwards and then backwards.
    std::vector<bool> boundary(size + 1, false);
    size_t count = 0;
    for (size_t at = 0; at < size; ++count) {
        boundary[at] = true;
        const size_t next = qf::next_char(text, at);
        check(next > at && next <= size && next - at <= 4);
        at = next;
    }
    boundary[size] = true;
    check(qf::char_count(text) == count);
    size_t steps = 0;
    for (size_t at = size; at > 0; ++steps) {
        const size_t previous = qf::previous_char(text, at);
        check(previous < at && boundary[previous]);
        at = previous;
    }
    check(steps == count);

    // Cuts at a few limits taken from the data.
    const size_t limits[] = {0, 1, size / 2, size > 0 ? data[0] : 0u, size > 1 ? data[size - 1] * 3u : 0u, size,
                             size + 1};
    for (const size_t limit : limits) {
        const size_t by_chars = qf::cut_at_chars(text, limit);
        check(by_chars <= size && boundary[by_chars] && qf::char_count(std::string_view(text).substr(0, by_chars)) <= limit);
        const size_t by_bytes = qf::cut_at_bytes(text, limit);
        check(by_bytes <= size && by_bytes <= limit && boundary[by_bytes]);
        if (limit >= size) check(by_bytes == size);
    }

    const bool valid = qf::valid_utf8_text(text);
    const std::string composed = qf::nfc(text);
    check(qf::valid_utf8_text(composed));
    check(qf::nfc(composed) == composed);
    if (valid) check(qf::nfc(text) == composed);

    const std::string results[] = {composed, qf::lower_text(text), qf::upper_text(text), qf::fold_to_ascii_upper(text)};
    check(qf::fold_to_ascii_upper(results[3]) == results[3]);
    for (const auto& result : results) {
        check(qf::valid_utf8_text(result));
        check_cp1252_round_trip(result);
    }

    // An ASCII text folds to its ASCII upper case, byte for byte.
    bool ascii = true;
    std::string upper = text;
    for (char& c : upper) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    if (ascii) check(results[3] == upper && results[2] == upper);

    // The shortcuts of the fold and the upper case (ASCII, the tables below
    // U+0300) give what ICU gives for the whole text, and a sort key starts
    // with the fold.
    check(results[3] == qf::unicode_detail::fold_through_icu(text));
    check(results[2] == qf::unicode_detail::upper_through_icu(text));
    const std::string key = qf::text_sort_key(text);
    check(key.compare(0, results[3].size(), results[3]) == 0);
    if (ascii) check(key == results[3]);
    else check(key.size() > results[3].size() && key[results[3].size()] == '\0');

    // Every byte string survives Windows-1252 -> UTF-8 -> Windows-1252.
    const std::string utf8 = qf::cp1252_to_utf8_exact(text);
    check(qf::valid_utf8_text(utf8));
    std::string back;
    check(qf::utf8_to_cp1252_exact(utf8, back) && back == text);
    check_cp1252_round_trip(text);
    return 0;
}
