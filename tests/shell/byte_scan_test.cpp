// The sixteen-byte scans against plain loops, for every length around the
// step and every place of the wanted bytes (the last step overlaps the one
// before it, which is where a scan would go wrong).
#include "shell/byte_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shell/text_coding.h"

namespace qf {
namespace {

size_t plain_find(const std::string& text, const std::string& wanted) {
    const size_t at = text.find_first_of(wanted);
    return at == std::string::npos ? std::string_view::npos : at;
}

TEST(ByteScan, FindsTheFirstWantedByteAtEveryLengthAndPlace) {
    for (size_t length = 0; length <= 40; ++length) {
        for (size_t place = 0; place <= length; ++place) {
            // One wanted byte at `place` (none when place == length), another after it.
            std::string text(length, 'x');
            if (place < length) text[place] = ';';
            if (place + 3 < length) text[place + 3] = '\\';
            // In a block of exactly its length, so that a read past its end is
            // caught by the address checker.
            const auto block = std::make_unique<char[]>(length + (length == 0));
            std::copy(text.begin(), text.end(), block.get());
            const std::string_view view(block.get(), length);
            EXPECT_EQ(find_first_byte(view, ';'), plain_find(text, ";")) << length << " " << place;
            EXPECT_EQ(find_first_byte(view, ',', ';', '\\'), plain_find(text, ",;\\")) << length << " " << place;
            EXPECT_EQ(find_first_byte(view, '\\'), plain_find(text, "\\")) << length << " " << place;
            // A view that ends before a wanted byte does not find it.
            EXPECT_EQ(find_first_byte(view.substr(0, place), ';'), std::string_view::npos) << length << " " << place;
        }
    }
}

// Short texts that end at a page's end are looked at byte by byte; texts
// that start there in one step.
TEST(ByteScan, ShortTextsAtAPageEdge) {
    alignas(4096) static char pages[2 * 4096];
    for (size_t length = 0; length < 16; ++length) {
        for (const size_t start : {4096 - length, size_t{4096}, 4096 - length - 1}) {
            char* text = pages + start;
            std::fill(text, text + length, 'x');
            if (length > 0) text[length - 1] = ';';
            const size_t expected = length > 0 ? length - 1 : std::string_view::npos;
            EXPECT_EQ(find_first_byte(std::string_view(text, length), ';', ','), expected) << length << " " << start;
            if (length > 0) text[length - 1] = 'x';
        }
    }
}

TEST(ByteScan, AnEmptyViewWithoutBytesFindsNothing) {
    EXPECT_EQ(find_first_byte(std::string_view(), '\0'), std::string_view::npos);
    EXPECT_EQ(find_first_byte(std::string_view(), ',', ';'), std::string_view::npos);
}

TEST(ByteScan, LiteralsAndDoubleSpaces) {
    struct Case {
        std::string text;
        bool voice, double_space;
    };
    const Case cases[] = {{"", false, false},
                          {"VOICE", true, false},
                          {"TEL;TYPE=WORK,VOICE", true, false},
                          {"TEL;TYPE=WORK,VOIC", false, false},
                          {"VVOICE  ", true, true},
                          {"a  b", false, true},
                          {" a b ", false, false},
                          {std::string(15, 'x') + "  " + std::string(15, 'x'), false, true},
                          {std::string(31, 'x') + " ", false, false},
                          {std::string(17, 'V') + "OICE", true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(contains(c.text, "VOICE"), c.voice) << c.text;
        EXPECT_EQ(has_double_space(c.text), c.double_space) << c.text;
    }
}

// Upper and lower case of the ASCII letters, against a plain loop, and
// whether the text was all ASCII, which the same look tells: every length
// around the step of sixteen and the groups of eight, from every seventh
// start of all the bytes, in a block of exactly its length (the last step
// or group overlaps the one before).
TEST(ByteScan, ChangesTheCaseOfAsciiLettersOnlyAndTellsAnAsciiText) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    struct Way {
        const char* name;
        bool (*change)(char*, size_t);
        char from;  // the letters that change: from..from + 25
    };
    const Way ways[] = {{"upper", upper_ascii_in_place, 'a'}, {"lower", lower_ascii_in_place, 'A'}};
    for (const Way& way : ways) {
        for (size_t length = 0; length <= 40; ++length) {
            for (size_t start = 0; start + length <= all.size(); start += 7) {
                const std::string text = all.substr(start, length);
                std::string expected = text;
                bool ascii = true;
                for (char& c : expected) {
                    if (c >= way.from && c <= way.from + 25) c = static_cast<char>(c ^ 0x20);
                    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
                }
                const auto block = std::make_unique<char[]>(length + (length == 0));
                std::copy(text.begin(), text.end(), block.get());
                EXPECT_EQ(way.change(block.get(), length), ascii) << way.name << " " << length << " " << start;
                EXPECT_EQ(std::string(block.get(), length), expected) << way.name << " " << length << " " << start;
            }
        }
    }
    // Bytes from 0x80 up are never taken for letters.
    const std::string before = all;
    EXPECT_FALSE(upper_ascii_in_place(all.data(), all.size()));
    EXPECT_EQ(all.substr('a' - 1, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(all.substr(0x7F), before.substr(0x7F));
    EXPECT_FALSE(lower_ascii_in_place(all.data(), all.size()));
    EXPECT_EQ(all.substr('A' - 1, 26), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(all.substr(0x7F), before.substr(0x7F));
}

// Whether a text holds a byte from 0x80 up, with one at every place of
// every length around the steps, and none.
TEST(ByteScan, HighByteAtEveryLengthAndPlace) {
    for (size_t length = 0; length <= 70; ++length) {
        const auto block = std::make_unique<char[]>(length + 1);
        std::fill(block.get(), block.get() + length, 'a');
        EXPECT_FALSE(has_high_byte(block.get(), length)) << length;
        for (size_t place = 0; place < length; ++place) {
            block[place] = '\x80';
            EXPECT_TRUE(has_high_byte(block.get(), length)) << length << " " << place;
            block[place] = 'a';
        }
    }
}

// How much of a text is ASCII, against a plain loop, with its first byte
// from 0x80 at every place of every length around the steps of sixty-four,
// sixteen and eight.
TEST(ByteScan, AsciiPrefixAtEveryLengthAndPlace) {
    for (size_t length = 0; length <= 140; ++length) {
        for (size_t place = 0; place <= length; ++place) {
            for (const char high : {'\x80', '\xFF', '\xC3'}) {
                std::string text(length, 'a');
                if (place < length) text[place] = high;
                if (place + 5 < length) text[place + 5] = '\xE9';
                const auto block = std::make_unique<char[]>(length + (length == 0));
                std::copy(text.begin(), text.end(), block.get());
                size_t expected = 0;
                while (expected < length && static_cast<unsigned char>(text[expected]) < 0x80) ++expected;
                EXPECT_EQ(ascii_prefix_length(block.get(), length), expected) << length << " " << place;
                EXPECT_EQ(all_ascii(std::string_view(block.get(), length)), expected == length);
            }
        }
    }
}

}  // namespace
}  // namespace qf
