/*
 * Checks Config, whose load reads name = value lines from a file over any values already given
 * with set; get returns a stored value or the caller's fallback. Names and values are trimmed. A
 * leading byte-order mark and CR line ends are accepted. Lines whose first non-blank character is
 * # are skipped, as are lines with no equals sign or no name, and a later line wins over an
 * earlier one. Overlong lines and oversized files are dropped, and whole_number accepts only plain
 * digits up to a given count.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qf {
namespace {

class ConfigTest : public testing::Test {
protected:
    test::TempFolder folder_;
    // Initialised from folder_, which works only because folder_ is declared first and so is
    // constructed first.
    const std::string path_ = folder_.path("quillfield.conf");
};

TEST_F(ConfigTest, ReadsNameValueLinesTolerantly) {
    // The content opens with a byte-order mark and mixes CRLF and LF line ends, and its last line
    // has no newline. It also carries a # inside a value, an indented comment, and lines with no
    // equals sign or no name.
    folder_.write("quillfield.conf",
        "\xEF\xBB\xBF"
        "# update server\r\n"
        "update_host = updates.example.org:8080\r\n"
        "  support_address=help@example.org  \n"
        "\tweb_site = http://example.org/#start\n"
        "   # indented comment = no\n"
        "a line without an equals sign\n"
        " = value without a name\n"
        "empty =\n"
        "twice = first\n"
        "twice = second");
    Config config;
    config.load(path_);
    EXPECT_EQ(config.get("update_host", ""), "updates.example.org:8080");
    EXPECT_EQ(config.get("support_address", ""), "help@example.org");
    EXPECT_EQ(config.get("web_site", ""), "http://example.org/#start");
    EXPECT_EQ(config.get("# indented comment", "none"), "none");
    // A name set to an empty value is present, so get returns "" and not the fallback.
    EXPECT_EQ(config.get("empty", "fallback"), "");
    EXPECT_EQ(config.get("twice", ""), "second");
    EXPECT_EQ(config.get("", "none"), "none");
}

TEST_F(ConfigTest, DefaultsStayForWhatTheFileDoesNotSet) {
    folder_.write("quillfield.conf", "a = from file\n");
    Config config;
    config.set("a", "default a");
    config.set("b", "default b");
    config.load(path_);
    // Loading a missing file changes nothing, so defaults and earlier loaded values stay.
    config.load(folder_.path("missing.conf"));
    EXPECT_EQ(config.get("a", ""), "from file");
    EXPECT_EQ(config.get("b", ""), "default b");
    EXPECT_EQ(config.get("c", "fallback"), "fallback");
}

TEST_F(ConfigTest, OverlongLinesAndOversizedFilesAreIgnored) {
    folder_.write("quillfield.conf", "long = " + std::string(5000, 'x') + "\nshort = yes\n");
    Config config;
    config.load(path_);
    EXPECT_EQ(config.get("long", "none"), "none");
    EXPECT_EQ(config.get("short", ""), "yes");

    // A file over 1 MiB is ignored whole, so even its valid first line is not read.
    folder_.write("quillfield.conf", "big = yes\n" + std::string(1024 * 1024, '#'));
    Config big;
    big.load(path_);
    EXPECT_EQ(big.get("big", "none"), "none");
}

}  // namespace
}  // namespace qf

namespace qf {
namespace {

// Settings of whole digits (clipboard_clear_seconds, vault_lock_minutes).
TEST(ConfigWholeNumber, TakesOnlyPlainDigitsWithinTheirLength) {
    const struct {
        const char* value;  // null: not set
        int expected;
    } cases[] = {{nullptr, 7}, {"", 7}, {"0", 0}, {"15", 15}, {"12345", 12345}, {"123456", 7},
                 {"-5", 7},    {"+5", 7}, {"5 ", 7}, {"5m", 7}, {"0x10", 7}};
    for (const auto& c : cases) {
        Config config;
        if (c.value != nullptr) config.set("minutes", c.value);
        // With a maximum of 5 digits, "12345" is accepted but "123456" falls back to 7. A sign, a
        // trailing space, a suffix or a hex prefix also fall back.
        EXPECT_EQ(config.whole_number("minutes", 7, 5), c.expected) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace qf
