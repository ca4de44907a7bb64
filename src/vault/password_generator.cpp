// The password generator's alphabet, strength and draw.
#include "vault/password_generator.h"

#include <algorithm>
#include <cmath>

#include "platform/sealing.h"
#include "platform/unicode_text.h"

namespace qf {

namespace {

// Walks first to last inclusive in ASCII order and keeps each character, unless look-alikes are
// left out and the character is in password_look_alikes; '0' to '9' with look-alikes left out
// gives the eight digits 2 to 9.
std::string characters_between(char first, char last, bool leave_out_look_alikes) {
    std::string out;
    for (char c = first; c <= last; ++c)
        if (!leave_out_look_alikes || password_look_alikes.find(c) == std::string_view::npos) out += c;
    return out;
}

// Which class a character of the alphabet belongs to: 0 letters, 1 digits,
// 2 symbols.
int class_of(char c) {
    // Every character that is not an ASCII letter or digit counts as class 2, and password_symbols
    // relies on this to pick the punctuation out of '!' to '~'.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return 0;
    if (c >= '0' && c <= '9') return 1;
    return 2;
}

// Only spaces and tabs are stripped, from both ends; an all-blank text comes back empty, and the
// result points into the caller's text.
std::string_view trim_blanks_of(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string password_letters(bool leave_out_look_alikes) {
    return characters_between('A', 'Z', leave_out_look_alikes) + characters_between('a', 'z', leave_out_look_alikes);
}

std::string password_digits(bool leave_out_look_alikes) {
    return characters_between('0', '9', leave_out_look_alikes);
}

// '!' to '~' covers 94 characters; taking out 52 letters and 10 digits leaves 32 symbols, or 29
// once the bar, backquote and single quote are left out.
std::string password_symbols(bool leave_out_look_alikes) {
    std::string out;
    for (char c = '!'; c <= '~'; ++c)
        if (class_of(c) == 2 && (!leave_out_look_alikes || password_look_alikes.find(c) == std::string_view::npos))
            out += c;
    return out;
}

std::string password_alphabet(const PasswordOptions& options) {
    std::string alphabet;
    if (options.letters) alphabet += password_letters(options.leave_out_look_alikes);
    if (options.digits) alphabet += password_digits(options.leave_out_look_alikes);
    if (options.symbols) alphabet += password_symbols(options.leave_out_look_alikes);
    return alphabet;
}

int password_classes_on(const PasswordOptions& options) {
    return (options.letters ? 1 : 0) + (options.digits ? 1 : 0) + (options.symbols ? 1 : 0);
}

// Uses the alphabet's size alone: the default 20 characters from all 94 give 20 × log2(94), about
// 131.1 bits.
double password_strength_bits(const PasswordOptions& options) {
    const size_t size = password_alphabet(options).size();
    if (size == 0 || options.length < 1) return 0;
    return options.length * std::log2(static_cast<double>(size));
}

std::string generate_password(const PasswordOptions& options) {
    return generate_password(options, [](uint32_t bound) { return random_below(bound); });
}

std::string generate_password(const PasswordOptions& options, const RandomBelow& below) {
    const std::string alphabet = password_alphabet(options);
    const int classes = password_classes_on(options);
    // A length below the number of classes could never hold one character of each class, so the
    // loop below would never end; an empty string is returned instead.
    if (alphabet.empty() || options.length < std::max(classes, 1)) return {};
    const bool wanted[3] = {options.letters, options.digits, options.symbols};
    const auto size = static_cast<uint32_t>(alphabet.size());
    std::string out(static_cast<size_t>(options.length), ' ');
    // Draws the whole password again until it holds every wanted class; with length 8 and all
    // three classes on, a draw of eight letters is thrown away.
    for (;;) {
        bool seen[3] = {false, false, false};
        for (char& c : out) {
            // A source that answers out of range must not read past the alphabet.
            c = alphabet[std::min(below(size), size - 1)];
            // Alphabet characters only come from wanted classes, so only those classes can be
            // marked here.
            seen[class_of(c)] = true;
        }
        bool complete = true;
        for (int k = 0; k < 3; ++k) complete = complete && (!wanted[k] || seen[k]);
        if (complete) return out;
    }
}

// For "Bank PIN : 1234" and 40 line characters, the name is "Bank PIN", the prefix "Bank PIN: " is
// 10 characters, and room is 30; room never goes below 0.
PasswordLine password_line(std::string_view line, int line_chars) {
    const size_t colon = line.find(':');
    std::string_view name = trim_blanks_of(colon == std::string_view::npos ? line : line.substr(0, colon));
    PasswordLine result;
    result.prefix = std::string(name.empty() ? std::string_view("Password") : name) + ": ";
    result.room = std::max(0, line_chars - static_cast<int>(char_count(result.prefix)));
    return result;
}

// With room 30, wanted 4 gives 8 and wanted 50 gives 30; with room 5 the answer is 5 whatever is
// wanted.
int clamp_password_length(int wanted, int room) {
    if (room < password_min_length) return room;
    return std::clamp(wanted, password_min_length, room);
}

}  // namespace qf
