// The password generator: alphabets, many draws per option set, the redraw
// that makes every chosen class appear, the strength, and what a vault line
// keeps when a password is put into it.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <ostream>
#include <set>
#include <string>

#include "platform/sealing.h"
#include "vault/password_generator.h"

namespace qf {
namespace {

// is_symbol counts the printable ASCII range from '!' to '~' minus letters and digits, so the 94
// visible characters split into 52 letters, 10 digits and 32 symbols, and space is in no class;
// these are the sizes the cases below expect.
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_symbol(char c) { return c >= '!' && c <= '~' && !is_letter(c) && !is_digit(c); }

// Fills the options field by field, so each case reads as one call in the order length, letters,
// digits, symbols, leave out look-alikes.
PasswordOptions make_options(int length, bool letters, bool digits, bool symbols, bool no_look_alikes) {
    PasswordOptions o;
    o.length = length;
    o.letters = letters;
    o.digits = digits;
    o.symbols = symbols;
    o.leave_out_look_alikes = no_look_alikes;
    return o;
}

// ---- alphabets ---------------------------------------------------------------

TEST(PasswordGenerator, AlphabetsHoldEachCharacterOnceAndLeaveOutLookAlikesWhenAsked) {
    // Sizes add up across classes: 52 + 10 + 32 = 94, and leaving look-alikes out drops 4 letters,
    // 2 digits and 3 symbols, so 48 + 8 + 29 = 85, nine fewer.
    const struct {
        const char* name;
        PasswordOptions options;
        size_t size;
    } cases[] = {
        {"letters", make_options(20, true, false, false, false), 52},
        {"digits", make_options(20, false, true, false, false), 10},
        {"symbols", make_options(20, false, false, true, false), 32},
        {"all", make_options(20, true, true, true, false), 94},
        // O o l I; 0 1; | ` '
        {"letters without look-alikes", make_options(20, true, false, false, true), 48},
        {"digits without look-alikes", make_options(20, false, true, false, true), 8},
        {"symbols without look-alikes", make_options(20, false, false, true, true), 29},
        {"all without look-alikes", make_options(20, true, true, true, true), 85},
        {"none", make_options(20, false, false, false, false), 0},
    };
    for (const auto& c : cases) {
        const std::string alphabet = password_alphabet(c.options);
        EXPECT_EQ(alphabet.size(), c.size) << c.name;
        // A set built from the alphabet collapses repeats, so equal sizes prove each character
        // appears only once.
        EXPECT_EQ(std::set<char>(alphabet.begin(), alphabet.end()).size(), alphabet.size()) << c.name;
        for (char ch : alphabet) {
            // A character passes only if it belongs to a class the options turned on, so no class
            // leaks into an alphabet that did not ask for it.
            EXPECT_TRUE((c.options.letters && is_letter(ch)) || (c.options.digits && is_digit(ch)) ||
                        (c.options.symbols && is_symbol(ch)))
                << c.name << ": " << ch;
            if (c.options.leave_out_look_alikes) {
                EXPECT_EQ(password_look_alikes.find(ch), std::string_view::npos) << c.name << ": " << ch;
            }
        }
    }
}

// ---- many draws per option set -------------------------------------------------

struct DrawCase {
    const char* name;
    PasswordOptions options;
};

// gtest calls PrintTo when it reports a failing parameter, so failures show the case name instead
// of raw bytes.
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class PasswordDraws : public testing::TestWithParam<DrawCase> {};

// Every draw has the length asked for, holds only characters of the
// alphabet, at least one of each chosen class and no look-alike when they
// are left out; over all draws every character of the alphabet turns up.
TEST_P(PasswordDraws, HonourLengthClassesAndAlphabet) {
    const PasswordOptions& o = GetParam().options;
    const std::string alphabet = password_alphabet(o);
    std::set<char> seen;
    // The coverage check at the end is statistical: 2000 draws of 8 to 50 characters give 16,000
    // or more characters over an alphabet of at most 94, so each character should turn up many
    // times.
    constexpr int draws = 2000;
    for (int n = 0; n < draws; ++n) {
        const std::string password = generate_password(o);
        ASSERT_EQ(password.size(), static_cast<size_t>(o.length)) << password;
        bool letter = false, digit = false, symbol = false;
        for (char c : password) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << password;
            if (o.leave_out_look_alikes) {
                ASSERT_EQ(password_look_alikes.find(c), std::string_view::npos) << password;
            }
            letter |= is_letter(c);
            digit |= is_digit(c);
            symbol |= is_symbol(c);
            seen.insert(c);
        }
        // Equality checks both ways: a chosen class must appear in every draw, and a class not
        // chosen must never appear.
        ASSERT_EQ(letter, o.letters) << password;
        ASSERT_EQ(digit, o.digits) << password;
        ASSERT_EQ(symbol, o.symbols) << password;
    }
    EXPECT_EQ(seen.size(), alphabet.size());
}

// The naming lambda turns each case's name into the test name, so names must stay unique and be
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Vault, PasswordDraws,
    testing::Values(DrawCase{"ShortestLettersOnly", make_options(8, true, false, false, false)},
                    DrawCase{"ShortestDigitsOnly", make_options(8, false, true, false, false)},
                    DrawCase{"ShortestSymbolsOnly", make_options(8, false, false, true, false)},
                    DrawCase{"ShortestAllClasses", make_options(8, true, true, true, false)},
                    DrawCase{"DefaultAllClasses", make_options(20, true, true, true, false)},
                    DrawCase{"DefaultWithoutLookAlikes", make_options(20, true, true, true, true)},
                    DrawCase{"LongestLettersAndDigitsWithoutLookAlikes", make_options(50, true, true, false, true)},
                    DrawCase{"DigitsAndSymbolsWithoutLookAlikes", make_options(12, false, true, true, true)},
                    DrawCase{"LettersAndSymbols", make_options(9, true, false, true, false)}),
    [](const testing::TestParamInfo<DrawCase>& info) { return std::string(info.param.name); });

// A draw that misses a chosen class is thrown away whole and drawn again,
// so the result is the second draw as it came, not the first one patched.
TEST(PasswordGenerator, RedrawsWholeUntilEveryChosenClassIsPresent) {
    // Letters and digits give an alphabet of 52 + 10 = 62, which is why every call below must ask
    // for a bound of 62.
    const PasswordOptions o = make_options(8, true, true, false, false);
    // Letters are the alphabet's first 52 characters, "A" first; digits follow.
    std::deque<uint32_t> answers = {0, 1, 2, 3, 4, 5, 6, 7,          // ABCDEFGH: no digit
                                    52, 0, 0, 0, 0, 0, 0, 27};       // 0AAAAAAb
    int asked = 0;
    // The callback supplies each character's index below the bound, one call per character. The
    // first eight answers pick A to H, which lack a digit, so the whole draw is dropped. The next
    // eight pick index 52 ('0'), six 'A's, and 27, which is 'b' because 26 capitals come first.
    // Sixteen calls in all prove nothing was patched.
    const std::string password = generate_password(o, [&](uint32_t bound) {
        EXPECT_EQ(bound, 62u);
        ++asked;
        const uint32_t next = answers.front();
        answers.pop_front();
        return next;
    });
    EXPECT_EQ(password, "0AAAAAAb");
    EXPECT_EQ(asked, 16);
}

TEST(PasswordGenerator, NothingWithoutAClassOrRoomForEveryClass) {
    // No class gives an empty string. Length 2 cannot hold three chosen classes and length 0 holds
    // none, so both also give empty; length 3 is the shortest that fits three.
    EXPECT_EQ(generate_password(make_options(20, false, false, false, false)), "");
    EXPECT_EQ(generate_password(make_options(2, true, true, true, false)), "");
    EXPECT_EQ(generate_password(make_options(0, true, false, false, false)), "");
    EXPECT_EQ(generate_password(make_options(3, true, true, true, false)).size(), 3u);
}

// Strength is length × log2(alphabet size). For example 50 letters and digits without look-alikes
// use 48 + 8 = 56 characters, so 50 × log2 56 ≈ 290.37 bits. No class or zero length gives 0.
TEST(PasswordGenerator, StrengthIsLengthTimesBitsPerCharacter) {
    const struct {
        PasswordOptions options;
        double bits;
    } cases[] = {
        {make_options(20, true, true, true, false), 20 * std::log2(94.0)},  // 131.09
        {make_options(8, false, true, false, false), 8 * std::log2(10.0)},  // 26.58
        {make_options(50, true, true, false, true), 50 * std::log2(56.0)},  // 290.37
        {make_options(16, true, false, false, false), 16 * std::log2(52.0)},
        {make_options(12, false, false, false, false), 0},
        {make_options(0, true, true, true, false), 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(password_strength_bits(c.options), c.bits, 1e-9) << c.options.length;
    // Checks the rounded figure as well, to two decimals.
    EXPECT_NEAR(password_strength_bits(make_options(20, true, true, true, false)), 131.09, 0.01);
}

// ---- the line a password goes into -----------------------------------------------

TEST(PasswordGenerator, LineKeepsItsNameAndLeavesTheRestForThePassword) {
    // With a line width of 60, room is 60 minus the prefix length in characters. The name before
    // the first colon is trimmed and followed by ": ". Empty, blank or nameless lines fall back to
    // "Password: " (10, room 50). "Note: a: b" splits at its first colon, giving 6 and room 54.
    // "Wifi" has no colon, so the whole line is the name. "Clé: " counts 5 characters, room 55. 55
    // N plus ": " is 57, room 3. 72 characters floors room at 0.
    const struct {
        std::string line;
        std::string prefix;
        int room;
    } cases[] = {
        {"Password: old one", "Password: ", 50},
        {"", "Password: ", 50},
        {"   ", "Password: ", 50},
        {": no name", "Password: ", 50},
        {"Bank PIN:1234", "Bank PIN: ", 50},
        {"  Wifi key  :  abc", "Wifi key: ", 50},
        {"Note: a: b", "Note: ", 54},
        {"Wifi", "Wifi: ", 54},
        {"Clé: x", "Clé: ", 55},  // characters, not bytes
        {std::string(55, 'N') + ": x", std::string(55, 'N') + ": ", 3},
        {std::string(70, 'N'), std::string(70, 'N') + ": ", 0},
    };
    for (const auto& c : cases) {
        const PasswordLine line = password_line(c.line, 60);
        EXPECT_EQ(line.prefix, c.prefix) << c.line;
        EXPECT_EQ(line.room, c.room) << c.line;
    }
}

TEST(PasswordGenerator, LengthIsClampedToTheLinesRoom) {
    const struct {
        int wanted, room, length;
    } cases[] = {{20, 50, 20}, {5, 50, 8}, {60, 50, 50}, {20, 12, 12}, {8, 8, 8}, {20, 5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(clamp_password_length(c.wanted, c.room), c.length) << c.wanted << " " << c.room;
}

// ---- the random numbers under it -------------------------------------------------

TEST(PasswordGenerator, RandomBelowStaysBelowItsBoundAndReachesEveryValue) {
    // Bounds 0 and 1 both return 0 rather than failing, so callers need not guard them.
    EXPECT_EQ(random_below(0), 0u);
    EXPECT_EQ(random_below(1), 0u);
    // The two largest bounds sit near the top of the 32-bit range, where the result must still
    // stay below the bound.
    for (uint32_t bound : {2u, 3u, 10u, 94u, 0x80000001u, 0xFFFFFFFFu})
        for (int n = 0; n < 500; ++n) ASSERT_LT(random_below(bound), bound) << bound;
    std::set<uint32_t> seen;
    // 2000 draws below 10 should reach each of the ten values.
    for (int n = 0; n < 2000; ++n) seen.insert(random_below(10));
    EXPECT_EQ(seen.size(), 10u);
}

}  // namespace
}  // namespace qf
