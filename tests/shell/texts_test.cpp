/*
 * Checks two text helpers: count_text uses the singular only for a count of exactly one, and the
 * trimming helpers remove only leading and trailing characters of a given set.
 */
#include "shell/texts.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

TEST(TextsTest, CountsReadAsPeopleSayThem) {
    struct Case {
        long long count;
        const char* text;
    };
    // Only 1 takes the singular; 0, 11, 21 and -1 all take the plural.
    for (const Case& c : {Case{0, "0 addresses"}, Case{1, "1 address"}, Case{2, "2 addresses"}, Case{11, "11 addresses"},
                          Case{21, "21 addresses"}, Case{-1, "-1 addresses"}})
        EXPECT_EQ(count_text(c.count, "address", "addresses"), c.text);
}

TEST(TextsTest, TrimTakesOnlyTheBlanksAtTheEnds) {
    EXPECT_EQ(trim_blanks("  a b  "), "a b");
    EXPECT_EQ(trim_blanks("\t a \t", " \t"), "a");
    std::string text = "   ";
    trim_blanks_in_place(text);
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace qf
