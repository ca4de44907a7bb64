// New passwords for vault lines: which characters may appear, how strong a
// password of them is, and the drawing itself. The panel that offers this
// in the record dialogs is password_generator_panel.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qf {

constexpr int password_min_length = 8;
constexpr int password_default_length = 20;

// Characters that are easily taken for one another on screen or on paper:
// zero and the letter O, one, l, I and the bar, the two single quotes.
constexpr std::string_view password_look_alikes = "0Oo1lI|`'";

struct PasswordOptions {
    int length = password_default_length;
    bool letters = true;  // a-z and A-Z
    bool digits = true;   // 0-9
    bool symbols = true;  // the 32 ASCII punctuation characters
    bool leave_out_look_alikes = false;
};

// The characters of one class in ASCII order, without the look-alikes when
// asked.
std::string password_letters(bool leave_out_look_alikes);
std::string password_digits(bool leave_out_look_alikes);
std::string password_symbols(bool leave_out_look_alikes);

// Every character a password may hold: the chosen classes, letters, then
// digits, then symbols. Empty when no class is on.
std::string password_alphabet(const PasswordOptions& options);

// length x log2(size of the alphabet); 0 when no class is on or the length
// is below 1.
double password_strength_bits(const PasswordOptions& options);

// How many classes are on.
int password_classes_on(const PasswordOptions& options);

// A source of random numbers: a number from 0 to bound - 1.
using RandomBelow = std::function<uint32_t(uint32_t bound)>;

// A password of options.length characters, each drawn uniformly from the
// alphabet, holding at least one character of every chosen class: a draw
// that misses a class is thrown away and drawn again whole, so every
// password that holds them all is equally likely. Empty when no class is
// on or the length is below the number of classes on. The first form draws
// from the system's generator (random_below in platform/sealing.h).
std::string generate_password(const PasswordOptions& options);
std::string generate_password(const PasswordOptions& options, const RandomBelow& below);

// What a vault line keeps when a password is put into it.
struct PasswordLine {
    std::string prefix;  // the line's name, a colon and a blank: "Bank PIN: "
    int room = 0;        // the characters left for the password in a line of line_chars
};

// The name is the text before the line's first colon, without the blanks
// around it; a line without a colon is all name. A line whose name is
// empty (an empty line, or one starting with its colon) is called
// "Password".
PasswordLine password_line(std::string_view line, int line_chars);

// The length to offer: wanted, brought between password_min_length and
// room. Below password_min_length when room is (there is then no room for
// a password).
int clamp_password_length(int wanted, int room);

}  // namespace qf
