// UTF-8 texts: validity, NFC, case, the sort key, counts, cuts, caret steps
// and the exact Windows-1252 pair, on names from many scripts and on
// ill-formed bytes.
#include "platform/unicode_text.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <thread>
#include <vector>


namespace qf {
namespace {

// One text through iconv, the reference the exact pair is checked against.
std::string iconv_cp1252_to_utf8(const std::string& text) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(no converter)";
    std::string in = text, out(text.size() * 4 + 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    size_t in_left = in.size(), out_left = out.size();
    const size_t done = iconv(cd, &inp, &in_left, &outp, &out_left);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return "(not converted)";
    out.resize(out.size() - out_left);
    return out;
}


using namespace std::string_literals;

const std::string replacement = "\uFFFD";

// Texts whose bytes are not all well-formed UTF-8, each as it reads with
// every maximal ill-formed piece made one U+FFFD.
const struct {
    std::string text, repaired;
} ill_formed[] = {
    {"\x80", replacement},                                                // a stray continuation byte
    {"\xFF", replacement},                                                // never in UTF-8
    {"a\xC0\xAF" "b", "a" + replacement + replacement + "b"},             // overlong '/' in two bytes
    {"\xE0\x80\xAF", replacement + replacement + replacement},            // overlong '/' in three
    {"\xC1\xBF", replacement + replacement},                              // overlong DEL
    {"x\xED\xA0\x80y", "x" + replacement + replacement + replacement + "y"},  // a lone high surrogate
    {"\xED\xBF\xBF", replacement + replacement + replacement},            // a lone low surrogate
    {"a\xE2\x82", "a" + replacement},                                     // '€' cut short at the end
    {"a\xE2\x82" "b", "a" + replacement + "b"},                           // '€' cut short inside
    {"\xF0\x9F\x98", replacement},                                        // an emoji cut short
    {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // above U+10FFFF
    {"\xF5\x80\x80\x80", replacement + replacement + replacement + replacement},  // no such lead byte
    {"e\xCC\x81\xCC", "e\xCC\x81" + replacement},                         // a mark, then a cut one
    {"\xC3\xA9\x80\x80\xC3", "\xC3\xA9" + replacement + replacement + replacement},
};

// Well-formed names from many scripts, composed.
const std::string names[] = {
    "Dvořák", "Łukasz Wiśniewski", "Şükrü Öztürk", "Nguyễn Thị Minh Khai", "Ελένη Παπαδοπούλου",
    "Дмитрий Шостакович", "王小明", "محمد", "Zoë 😀 Ng", "Ångström", "Straße",
};

// Character starts of a well-formed text, found without the functions under
// test: every byte that is not a continuation byte.
std::vector<size_t> char_starts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// Boundaries as next_char walks them from the start, both ends included.
std::vector<size_t> walked_forward(const std::string& text) {
    std::vector<size_t> at{0};
    while (at.back() < text.size()) {
        const size_t next = next_char(text, at.back());
        if (next <= at.back()) return at;  // no progress: the test fails on the comparison
        at.push_back(next);
    }
    return at;
}

std::vector<size_t> walked_backward(const std::string& text) {
    std::vector<size_t> at{text.size()};
    while (at.back() > 0) {
        const size_t previous = previous_char(text, at.back());
        if (previous >= at.back()) break;
        at.push_back(previous);
    }
    std::reverse(at.begin(), at.end());
    return at;
}

TEST(UnicodeValidity, TellsWellFormedFromIllFormed) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII\t~", true},
        {"zero\0byte"s, true},
        {"\x7F", true},
        {"\xC2\x80", true},              // U+0080, the smallest two-byte character
        {"\xDF\xBF", true},              // U+07FF
        {"\xE0\xA0\x80", true},          // U+0800, the smallest three-byte one
        {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},          // U+E000, just above them
        {"\xEF\xBF\xBF", true},          // U+FFFF
        {"\xF0\x90\x80\x80", true},      // U+10000
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last one
        {"\xF0\x9F\x98\x80", true},      // 😀
        {"\xC0\x80", false},             // overlong NUL
        {"\xE0\x9F\xBF", false},         // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", false},     // overlong U+FFFF
        {"\xED\xA0\x80", false},         // U+D800
        {"\xED\xBF\xBF", false},         // U+DFFF
        {"\xF4\x90\x80\x80", false},     // U+110000
        {"\xC3", false},                 // cut at the end
        {"\xC3(", false},                // a lead byte without its continuation
        {"\xBF", false},                 // a continuation byte alone
        {"\xFE\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8_text(c.text), c.valid) << testing::PrintToString(c.text);
    for (const auto& name : names) EXPECT_TRUE(valid_utf8_text(name)) << name;
    for (const auto& c : ill_formed) {
        EXPECT_FALSE(valid_utf8_text(c.text)) << testing::PrintToString(c.text);
        EXPECT_TRUE(valid_utf8_text(c.repaired)) << testing::PrintToString(c.repaired);
    }
}

TEST(UnicodeNfc, ComposesWhatIsDecomposedAndKeepsTheRest) {
    const struct {
        std::string text, composed;
    } cases[] = {
        {"", ""},
        {"ASCII stays\0as it is"s, "ASCII stays\0as it is"s},
        {"e\u0301", "é"},
        {"Dvor\u030Ca\u0301k", "Dvořák"},
        {"Nguye\u0302\u0303n Thi\u0323", "Nguyễn Thị"},
        {"Nguye\u0303\u0302n", "Nguyẽ\u0302n"},  // marks of one class keep their order
        {"A\u030Angstro\u0308m", "Ångström"},
        {"\u212Bngstr\u00F6m", "Ångström"},  // the Angstrom sign is the letter Å
        {"\u1100\u1161", "\uAC00"},             // Hangul jamo make one syllable
        {"\u0387", "\u00B7"},                   // a singleton that never stays
        {"q\u0307\u0323", "q\u0323\u0307"},     // marks in canonical order
        {"\u0301", "\u0301"},                   // a mark on nothing stays a mark
        {"e\xCC\x81\xCC", "é" + replacement},    // composed, and the cut mark replaced
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nfc(c.text), c.composed) << testing::PrintToString(c.text);
        EXPECT_EQ(nfc(c.composed), c.composed) << testing::PrintToString(c.composed);
    }
    for (const auto& name : names) EXPECT_EQ(nfc(name), name);
    for (const auto& c : ill_formed) EXPECT_EQ(nfc(c.text), nfc(c.repaired)) << testing::PrintToString(c.text);
}

TEST(UnicodeCase, MapsFullyInTheRootLocale) {
    const struct {
        std::string text, lower, upper;
    } cases[] = {
        {"", "", ""},
        {"Mixed ASCII\0Text 09!"s, "mixed ascii\0text 09!"s, "MIXED ASCII\0TEXT 09!"s},
        {"ŁUKASZ", "łukasz", "ŁUKASZ"},
        {"Łukasz Wiśniewski", "łukasz wiśniewski", "ŁUKASZ WIŚNIEWSKI"},
        {"straße", "straße", "STRASSE"},
        {"Şükrü Öztürk", "şükrü öztürk", "ŞÜKRÜ ÖZTÜRK"},
        {"Dvořák", "dvořák", "DVOŘÁK"},
        {"Nguyễn Thị", "nguyễn thị", "NGUYỄN THỊ"},
        {"Ελένη", "ελένη", "ΕΛΈΝΗ"},
        {"ΟΔΥΣΣΕΥΣ", "οδυσσευς", "ΟΔΥΣΣΕΥΣ"},  // the final sigma at the end of the word
        {"Дмитрий Шостакович", "дмитрий шостакович", "ДМИТРИЙ ШОСТАКОВИЧ"},
        {"王小明 محمد", "王小明 محمد", "王小明 محمد"},
        {"Zoë 😀", "zoë 😀", "ZOË 😀"},
        {"ﬁx", "ﬁx", "FIX"},                     // the ligature has no single capital
        {"Iİı", "ii\u0307ı", "IİI"},             // no Turkish dotless i: root rules
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lower_text(c.text), c.lower) << c.text;
        EXPECT_EQ(upper_text(c.text), c.upper) << c.text;
    }
    for (const auto& c : ill_formed) {
        EXPECT_EQ(lower_text(c.text), lower_text(c.repaired)) << testing::PrintToString(c.text);
        EXPECT_EQ(upper_text(c.text), upper_text(c.repaired)) << testing::PrintToString(c.text);
        EXPECT_TRUE(valid_utf8_text(upper_text(c.text))) << testing::PrintToString(c.text);
    }
}

TEST(UnicodeFold, LatinBecomesAsciiOtherScriptsStayAllUpperCase) {
    const struct {
        std::string text, key;
    } cases[] = {
        {"Ångström", "ANGSTROM"},
        {"Øberg", "OBERG"},
        {"Öztürk", "OZTURK"},
        {"Dvořák", "DVORAK"},
        {"Dvor\u030Ca\u0301k", "DVORAK"},  // decomposed
        {"Straße", "STRASSE"},
        {"Łukasz Wiśniewski", "LUKASZ WISNIEWSKI"},
        {"Şükrü Öztürk", "SUKRU OZTURK"},
        {"Nguyễn Thị Minh Khai", "NGUYEN THI MINH KHAI"},
        {"Æsir", "AESIR"},
        {"Đorđević", "DORDEVIC"},
        {"Þórður", "THORDUR"},
        {"Zoë 😀", "ZOE 😀"},
        {"“Ruth” – Ørsted", "\"RUTH\" - ORSTED"},
        {"Ελένη Παπαδοπούλου", "ΕΛΈΝΗ ΠΑΠΑΔΟΠΟΎΛΟΥ"},
        {"ε\u0301λενη", "ΈΛΕΝΗ"},  // kept Greek, composed
        {"Дмитрий Шостакович", "ДМИТРИЙ ШОСТАКОВИЧ"},
        {"Йошкар-Ола", "ЙОШКАР-ОЛА"},  // the breve stays: Й is a letter of its own
        {"王小明", "王小明"},
        {"محمد", "محمد"},
        {"é\0à"s, "E\0A"s},
        {"ɩ", "I"},  // Latin iota has an ASCII form only as a capital
        {"\u2145\u0358x", "DX"},  // a symbol that becomes a Latin letter loses its mark too
    };
    // Marks whose canonical order differs from the order they stand in: the
    // key must still be its own key.
    const std::string reordered[] = {"zbnfc\u0612\u0652", "c\u0652\u0612", "a\u0301\u0323"};
    for (const auto& text : reordered) {
        const std::string key = fold_to_ascii_upper(text);
        EXPECT_EQ(fold_to_ascii_upper(key), key) << text;
    }
    for (const auto& c : cases) {
        EXPECT_EQ(fold_to_ascii_upper(c.text), c.key) << c.text;
        EXPECT_EQ(fold_to_ascii_upper(c.key), c.key) << c.key;  // a key is its own key
    }
    for (const auto& c : ill_formed) {
        EXPECT_EQ(fold_to_ascii_upper(c.text), fold_to_ascii_upper(c.repaired)) << testing::PrintToString(c.text);
        EXPECT_TRUE(valid_utf8_text(fold_to_ascii_upper(c.text))) << testing::PrintToString(c.text);
    }
}

TEST(UnicodeFold, AsciiGivesItsAsciiUpperCaseByteForByte) {
    std::string every_ascii_byte, expected;
    for (int b = 0; b < 128; ++b) {
        every_ascii_byte += static_cast<char>(b);
        expected += static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    const std::string texts[] = {every_ascii_byte, "o'brien-smith, jr.", "\0\0x"s, ""};
    for (const auto& text : texts) {
        std::string upper = text;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        EXPECT_EQ(fold_to_ascii_upper(text), upper) << testing::PrintToString(text);
    }
    EXPECT_EQ(fold_to_ascii_upper(every_ascii_byte), expected);
    // The same ASCII with one letter outside ASCII takes the table's way, and
    // with one outside the table ICU's; the ASCII comes out the same in both.
    EXPECT_EQ(fold_to_ascii_upper(every_ascii_byte + "é"), expected + "E");
    EXPECT_EQ(fold_to_ascii_upper(every_ascii_byte + "ř"), expected + "R");
    EXPECT_EQ(unicode_detail::fold_through_icu(every_ascii_byte), expected);
}

std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Every character below U+0300 alone folds, upper-cases, lower-cases and
// title-cases through the tables as ICU gives it, and its sort key made a
// character at a time is its fold and its upper case. Four threads fill the
// tables at once, each in its own order, before the answers are compared.
TEST(UnicodeFoldTable, EveryCharacterBelowU0300FoldsAndChangesCaseAsIcuDoes) {
    constexpr char32_t end = 0x300;
    struct Answers {
        std::vector<std::string> fold = std::vector<std::string>(end), upper = std::vector<std::string>(end),
                                 lower = std::vector<std::string>(end), title = std::vector<std::string>(end),
                                 key = std::vector<std::string>(end);
    };
    std::vector<Answers> by_thread(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < by_thread.size(); ++t)
        threads.emplace_back([&, t] {
            for (char32_t k = 0; k < end; ++k) {
                const char32_t c = t % 2 == 0 ? k : end - 1 - k;
                by_thread[t].fold[c] = fold_to_ascii_upper(utf8_of(c));
                by_thread[t].upper[c] = upper_text(utf8_of(c));
                by_thread[t].lower[c] = lower_text(utf8_of(c));
                by_thread[t].title[c] = title_case_char(c);
                if (!sort_key_by_character(utf8_of(c), by_thread[t].key[c])) by_thread[t].key[c] = "(none)";
            }
        });
    for (auto& thread : threads) thread.join();
    for (char32_t c = 0; c < end; ++c) {
        const std::string fold = unicode_detail::fold_through_icu(utf8_of(c));
        const std::string upper = unicode_detail::upper_through_icu(utf8_of(c));
        const std::string lower = unicode_detail::lower_through_icu(utf8_of(c));
        const std::string title = unicode_detail::title_case_char_through_icu(c);
        // A character makes its key by itself when neither its fold nor its
        // upper case is empty, holds a space or takes more than four bytes.
        const auto plain = [](const std::string& t) { return !t.empty() && t.size() <= 4 && t.find(' ') == std::string::npos; };
        const std::string key = c < 0x80 || (plain(fold) && plain(upper)) ? fold + '\0' + upper : "(none)";
        for (size_t t = 0; t < by_thread.size(); ++t) {
            const auto where = [&] { return "U+" + std::to_string(c) + " thread " + std::to_string(t); };
            EXPECT_EQ(by_thread[t].fold[c], fold) << where();
            EXPECT_EQ(by_thread[t].upper[c], upper) << where();
            EXPECT_EQ(by_thread[t].lower[c], lower) << where();
            EXPECT_EQ(by_thread[t].title[c], title) << where();
            EXPECT_EQ(by_thread[t].key[c], key) << where();
        }
        EXPECT_TRUE(valid_utf8_text(fold)) << std::hex << static_cast<uint32_t>(c);
        EXPECT_EQ(nfc(utf8_of(c)), unicode_detail::nfc_through_icu(utf8_of(c))) << std::hex << static_cast<uint32_t>(c);
    }
    // Most European letters make their keys by themselves.
    std::string made;
    for (const char* text : {"é", "Ø", "ß", "Ł", "ř", "Æ"}) EXPECT_TRUE(sort_key_by_character(text, made)) << text;
}

// A text of characters below U+0300 is in NFC as it stands: each of them is
// a starter (combining class 0) that NFC keeps wherever it stands (quick
// check Yes), and such a text is in NFC whatever their order.
TEST(UnicodeFoldTable, CharactersBelowU0300AreStartersThatNfcKeeps) {
    for (UChar32 c = 0; c < 0x300; ++c) {
        EXPECT_EQ(u_getCombiningClass(c), 0) << c;
        EXPECT_EQ(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), UNORM_YES) << c;
    }
    EXPECT_EQ(nfc("e\u0301"), "é");  // a mark from U+0300 on still goes to ICU
    EXPECT_EQ(nfc("\xC3"), "\uFFFD");
}

// Texts of characters below U+0300 fold and upper-case through the tables as
// ICU does the whole text: the letters that fold to two (Æ, Œ, Ĳ, Ǆ, ß), what follows
// them in either case, the letters without a capital (ĸ, ª, º), and the
// letters whose capital brings a mark (ŉ, ǰ).
TEST(UnicodeFoldTable, TextsBelowU0300FoldAndUpperCaseAsIcuDoesThemWhole) {
    const std::string contexts[] = {
        "Æble", "æble", "ÆBLE", "Æ", "æ", "Æª", "Æĸ", "Ææ", "ÆÆ", "Æ1", "Æ æ", "aÆb", "ÆØÅ æøå",
        "Œuvre", "œuvre", "Ĳssel", "ĳssel", "ǅemal", "ǆemal", "Ǆ", "ǈubljana", "ǋ", "Ǳa", "ǲa",
        "Straße", "ßa", "ŉa", "ǰx", "ĸa", "ªb", "ºC", "ÞÓRÐUR", "þórður", "Ŀl", "ŀl", "ſ", "Ǝ",
        "ɐɑɒ", "ʼn", "ˆ", "\u00A0x\u00A0", "\u0080\u009F", "a\0æ\0b"s,
    };
    for (const auto& text : contexts) {
        EXPECT_EQ(fold_to_ascii_upper(text), unicode_detail::fold_through_icu(text)) << text;
        EXPECT_EQ(upper_text(text), unicode_detail::upper_through_icu(text)) << text;
        EXPECT_EQ(lower_text(text), unicode_detail::lower_through_icu(text)) << text;
    }

    // Random texts, from a fixed seed so that a failure repeats: half the
    // characters from a pool of the awkward ones above and ASCII, half from
    // anywhere below U+0300.
    std::vector<char32_t> pool;
    for (const std::string& text : contexts)
        for (size_t at = 0; at < text.size(); at = next_char(text, at)) pool.push_back(char_at(text, at));
    for (char32_t c : U"aAzZ 09'-.") pool.push_back(c);
    test::FixedRandom next;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const size_t length = 1 + next() % 12;
        for (size_t i = 0; i < length; ++i) {
            const uint64_t r = next();
            text += utf8_of(r % 2 == 0 ? pool[(r >> 1) % pool.size()] : static_cast<char32_t>((r >> 1) % 0x300));
        }
        ASSERT_EQ(fold_to_ascii_upper(text), unicode_detail::fold_through_icu(text)) << testing::PrintToString(text);
        ASSERT_EQ(upper_text(text), unicode_detail::upper_through_icu(text)) << testing::PrintToString(text);
        ASSERT_EQ(lower_text(text), unicode_detail::lower_through_icu(text)) << testing::PrintToString(text);
        ASSERT_EQ(nfc(text), unicode_detail::nfc_through_icu(text)) << testing::PrintToString(text);
        // The key made a character at a time, when it can be, is the text's
        // fold and upper case as ICU gives them for the whole text.
        std::string key;
        if (sort_key_by_character(text, key)) {
            ASSERT_EQ(key, unicode_detail::fold_through_icu(text) + '\0' + unicode_detail::upper_through_icu(text))
                << testing::PrintToString(text);
        }
    }
}

TEST(UnicodeSortKey, AsciiAsBeforeOtherTextsFoldedThenUpperCase) {
    EXPECT_EQ(text_sort_key("Smith, John 2"), "SMITH, JOHN 2");
    EXPECT_EQ(text_sort_key("a\0b"s), "A\0B"s);
    EXPECT_EQ(text_sort_key("Müller"), "MULLER\0MÜLLER"s);
    EXPECT_EQ(text_sort_key("Ørsted"), "ORSTED\0ØRSTED"s);
    EXPECT_EQ(text_sort_key("Ελένη"), "ΕΛΈΝΗ\0ΕΛΈΝΗ"s);
    // In byte order: the ASCII ties, then the accented forms in a fixed
    // order, then the next longer name; Greek after every Latin name.
    const std::string in_order[] = {"Muller", "Mûller", "Müller", "Mullera", "Mźller", "Zeta", "Ελένη"};
    for (size_t i = 1; i < std::size(in_order); ++i)
        EXPECT_LT(text_sort_key(in_order[i - 1]), text_sort_key(in_order[i])) << in_order[i];
    EXPECT_EQ(text_sort_key("muller"), text_sort_key("MULLER"));
    EXPECT_EQ(text_sort_key("müller"), text_sort_key("MÜLLER"));
}

TEST(UnicodeInitial, FirstByteOfTheFirstCharacterFolded) {
    const struct {
        std::string text;
        unsigned char initial;
    } cases[] = {
        {"", 0},         {"smith", 'S'},  {"Øberg", 'O'}, {"æble", 'A'}, {"Ångström", 'A'},
        {"łukasz", 'L'}, {"Dvořák", 'D'}, {"ǆemal", 'D'}, {"1st", '1'},  {"'t Hooft", '\''},
        {"Ελένη", 0xCE}, {"王", 0xE7},    {"\xFF", 0xEF},  // ill-formed: U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(folded_initial(c.text), c.initial) << testing::PrintToString(c.text);
}

TEST(UnicodeCharacters, CodePointsPropertiesAndTitleCase) {
    const std::string text = "aé\xFF€😀";
    EXPECT_EQ(char_at(text, 0), U'a');
    EXPECT_EQ(char_at(text, 1), U'é');
    EXPECT_EQ(char_at(text, 3), U'\uFFFD');
    EXPECT_EQ(char_at(text, 4), U'€');
    EXPECT_EQ(char_at(text, 7), U'😀');
    EXPECT_EQ(char_at(text, 11), 0u);
    EXPECT_EQ(char_at(text, 2), U'\uFFFD');  // inside a character: a stray continuation byte

    const struct {
        char32_t c;
        bool upper, lower, space, punctuation;
        std::string title;
    } cases[] = {
        {U'a', false, true, false, false, "A"},
        {U'Ł', true, false, false, false, "Ł"},
        {U'ł', false, true, false, false, "Ł"},
        {U'ǆ', false, true, false, false, "ǅ"},
        {U'Ǆ', true, false, false, false, "ǅ"},
        {U'ß', false, true, false, false, "Ss"},
        {U'ŉ', false, true, false, false, "ʼN"},
        {U'ª', false, true, false, false, "ª"},
        {U'王', false, false, false, false, "王"},
        {U'1', false, false, false, false, "1"},
        {U'\u00A0', false, false, true, false, "\u00A0"},
        {U'\u2003', false, false, true, false, "\u2003"},
        {U'-', false, false, false, true, "-"},
        {U'–', false, false, false, true, "–"},
        {U'«', false, false, false, true, "«"},
        {U'’', false, false, false, true, "’"},
        {U'€', false, false, false, false, "€"},
        {U'\u0301', false, false, false, false, "\u0301"},
        {0xD800, false, false, false, false, "\uFFFD"},
        {0x110000, false, false, false, false, "\uFFFD"},
    };
    for (const auto& c : cases) {
        const std::string name = "U+" + std::to_string(static_cast<uint32_t>(c.c));
        EXPECT_EQ(is_upper_case(c.c), c.upper) << name;
        EXPECT_EQ(is_lower_case(c.c), c.lower) << name;
        EXPECT_EQ(is_white_space(c.c), c.space) << name;
        EXPECT_EQ(is_punctuation(c.c), c.punctuation) << name;
        EXPECT_EQ(title_case_char(c.c), c.title) << name;
    }
}

TEST(UnicodeFold, GivesTheSameKeysFromManyThreadsAtOnce) {
    std::vector<std::string> expected;
    for (const auto& name : names) expected.push_back(fold_to_ascii_upper(name));
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 100; ++round)
                for (size_t i = 0; i < std::size(names); ++i)
                    if (fold_to_ascii_upper(names[i]) != expected[i]) ++mismatches[t];
        });
    for (auto& thread : threads) thread.join();
    for (const int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(UnicodeCount, CountsCodePoints) {
    const struct {
        std::string text;
        size_t count;
    } cases[] = {
        {"", 0},
        {"a\0b"s, 3},
        {"Dvořák", 6},
        {"Dvor\u030Ca\u0301k", 8},
        {"王小明", 3},
        {"محمد", 4},
        {"😀😀", 2},
        {"Ελένη", 5},
        {"\xC0\xAF", 2},             // C0 starts nothing: two pieces
        {"\xED\xA0\x80", 3},         // a surrogate: three pieces
        {"\xE2\x82", 1},             // a cut sequence is one piece
        {"\xF0\x9F\x98" "a", 2},
        {"\xF4\x90\x80\x80", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(char_count(c.text), c.count) << testing::PrintToString(c.text);
    for (const auto& name : names) EXPECT_EQ(char_count(name), char_starts(name).size()) << name;
    for (const auto& c : ill_formed)
        EXPECT_EQ(char_count(c.text), char_count(c.repaired)) << testing::PrintToString(c.text);
}

TEST(UnicodeSteps, NextAndPreviousWalkTheSameBoundaries) {
    const struct {
        std::string text;
        std::vector<size_t> boundaries;
    } cases[] = {
        {"", {0}},
        {"ab", {0, 1, 2}},
        {"aé😀王", {0, 1, 3, 7, 10}},
        {"e\u0301", {0, 1, 3}},                  // a mark is a code point of its own
        {"\xC0\xAF", {0, 1, 2}},
        {"\xE2\x82" "b", {0, 2, 3}},
        {"\xE1\x80\x80\x80", {0, 3, 4}},         // a whole character, then a stray byte
        {"\x80\x80\xC3\xA9", {0, 1, 2, 4}},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", {0, 3, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(walked_forward(c.text), c.boundaries) << testing::PrintToString(c.text);
        EXPECT_EQ(walked_backward(c.text), c.boundaries) << testing::PrintToString(c.text);
    }
    std::vector<std::string> texts(std::begin(names), std::end(names));
    for (const auto& c : ill_formed) texts.push_back(c.text);
    for (const auto& text : texts) {
        const auto forward = walked_forward(text);
        EXPECT_EQ(walked_backward(text), forward) << testing::PrintToString(text);
        EXPECT_EQ(forward.size(), char_count(text) + 1) << testing::PrintToString(text);
        EXPECT_EQ(next_char(text, text.size() + 5), text.size());
        EXPECT_EQ(previous_char(text, text.size() + 5), previous_char(text, text.size()));
    }
    for (const auto& name : names) {
        auto starts = char_starts(name);
        starts.push_back(name.size());
        EXPECT_EQ(walked_forward(name), starts) << name;
    }
}

// A text as the pieces a cut must keep whole, each one character with the
// marks and joiners that belong to it.
struct Clusters {
    std::vector<std::string> pieces;
    std::string text() const {
        std::string all;
        for (const auto& p : pieces) all += p;
        return all;
    }
};

Clusters singles(const std::string& text) {
    Clusters c;
    const auto starts = char_starts(text);
    for (size_t i = 0; i < starts.size(); ++i)
        c.pieces.push_back(text.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : text.size()) - starts[i]));
    return c;
}

std::vector<Clusters> cut_cases() {
    std::vector<Clusters> cases;
    for (const auto& name : names) cases.push_back(singles(name));
    cases.push_back({{"D", "v", "o", "r\u030C", "a\u0301", "k"}});
    cases.push_back({{"N", "g", "u", "y", "e\u0302\u0303", "n"}});
    cases.push_back({{"\u0301", "a", "e\u0301\u0301\u0301"}});    // a mark with no base, and a pile
    cases.push_back({{"ε\u0301", "λ"}});
    cases.push_back({{"👍🏽", "😀", "x"}});                          // an emoji modifier
    cases.push_back({{"❤\uFE0F", "x"}});                           // a variation selector
    cases.push_back({{"a\u200D", "b"}});                           // a joiner stays with what it follows
    cases.push_back({{"\u0E01\u0E33", "\u0E01"}});                 // a spacing mark (Thai)
    cases.push_back({{"\u0915\u093F", "\u0937"}});                 // a Devanagari vowel sign
    cases.push_back({{"a", "\r\n", "b", "\r", "\r\n"}});
    cases.push_back({{"a\u20DD", "x"}});                            // an enclosing mark
    return cases;
}

TEST(UnicodeCut, NeverSplitsACharacterNorItsMarksAtAnyLimit) {
    for (const auto& c : cut_cases()) {
        const std::string text = c.text();
        // Where a cut may fall: the ends of the pieces, with their character
        // and byte counts.
        std::vector<size_t> cut_bytes{0}, cut_chars{0};
        for (const auto& piece : c.pieces) {
            cut_bytes.push_back(cut_bytes.back() + piece.size());
            cut_chars.push_back(cut_chars.back() + char_starts(piece).size());
        }
        for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
            size_t want_by_chars = 0, want_by_bytes = 0;
            for (size_t k = 0; k < cut_bytes.size(); ++k) {
                if (cut_chars[k] <= limit) want_by_chars = cut_bytes[k];
                if (cut_bytes[k] <= limit) want_by_bytes = cut_bytes[k];
            }
            EXPECT_EQ(cut_at_chars(text, limit), want_by_chars) << text << " at " << limit << " characters";
            EXPECT_EQ(cut_at_bytes(text, limit), want_by_bytes) << text << " at " << limit << " bytes";
        }
    }
}

TEST(UnicodeCut, CutsIllFormedTextAtItsPieces) {
    for (const auto& c : ill_formed) {
        const auto boundaries = walked_forward(c.text);
        size_t last_by_chars = 0, last_by_bytes = 0;
        for (size_t limit = 0; limit <= c.text.size() + 1; ++limit) {
            const size_t by_chars = cut_at_chars(c.text, limit), by_bytes = cut_at_bytes(c.text, limit);
            EXPECT_TRUE(std::count(boundaries.begin(), boundaries.end(), by_chars)) << testing::PrintToString(c.text);
            EXPECT_TRUE(std::count(boundaries.begin(), boundaries.end(), by_bytes)) << testing::PrintToString(c.text);
            EXPECT_LE(char_count(c.text.substr(0, by_chars)), limit);
            EXPECT_LE(by_bytes, limit);
            EXPECT_GE(by_chars, last_by_chars);
            EXPECT_GE(by_bytes, last_by_bytes);
            last_by_chars = by_chars;
            last_by_bytes = by_bytes;
        }
        EXPECT_EQ(last_by_chars, c.text.size());
        EXPECT_EQ(last_by_bytes, c.text.size());
    }
}

TEST(UnicodeCp1252, EveryByteSurvivesTheWayThereAndBack) {
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        all_bytes += byte;
        const std::string utf8 = cp1252_to_utf8_exact(byte);
        EXPECT_TRUE(valid_utf8_text(utf8)) << b;
        EXPECT_EQ(char_count(utf8), 1u) << b;
        std::string back;
        ASSERT_TRUE(utf8_to_cp1252_exact(utf8, back)) << b;
        EXPECT_EQ(back, byte) << b;
        // Where the code page defines the byte, the C library's converter
        // agrees.
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) {
            EXPECT_EQ(utf8, iconv_cp1252_to_utf8(byte)) << b;
        }
    }
    std::string back;
    ASSERT_TRUE(utf8_to_cp1252_exact(cp1252_to_utf8_exact(all_bytes), back));
    EXPECT_EQ(back, all_bytes);

    const struct {
        unsigned char byte;
        std::string utf8;
    } cases[] = {
        {0x00, "\0"s},      {0x41, "A"},        {0x80, "€"},        {0x81, "\u0081"},
        {0x8A, "Š"},        {0x8D, "\u008D"},   {0x8F, "\u008F"},   {0x90, "\u0090"},
        {0x9D, "\u009D"},   {0x9F, "Ÿ"},        {0xA0, "\u00A0"},   {0xE9, "é"},
        {0xFF, "ÿ"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1252_to_utf8_exact(std::string(1, static_cast<char>(c.byte))), c.utf8);
}

TEST(UnicodeCp1252, RefusesWhatTheCodePageCannotHold) {
    const struct {
        std::string utf8;
        bool held;
        std::string cp1252;
    } cases[] = {
        {"", true, ""},
        {"Öztürk", true, "\xD6zt\xFCrk"},
        {"Šárka – “€5”", true, "\x8A\xE1rka \x96 \x93\x80" "5\x94"},
        {"\u0081\u009D", true, "\x81\x9D"},
        {"Łukasz", false, ""},
        {"Dvořák", false, ""},
        {"\u0080", false, ""},   // 0x80 is the euro sign, so U+0080 has no byte
        {"\u009F", false, ""},
        {"e\u0301", false, ""},  // decomposed: the mark has no byte of its own
        {"😀", false, ""},
        {"Ελένη", false, ""},
    };
    // The turn where the text lies gives the same, and leaves a text that
    // does not fit as it was, with ASCII before and after it.
    const auto turned_in_place = [](std::string text) {
        const int64_t size = utf8_as_cp1252_in_place(text.data(), text.size());
        return size < 0 ? std::pair{false, text} : std::pair{true, text.substr(0, static_cast<size_t>(size))};
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(utf8_to_cp1252_exact(c.utf8, out), c.held) << c.utf8;
        if (c.held) {
            EXPECT_EQ(out, c.cp1252) << c.utf8;
            EXPECT_EQ(cp1252_to_utf8_exact(out), c.utf8) << c.utf8;
        }
        for (const std::string& text : {c.utf8, "Zoë " + c.utf8 + " x"}) {
            std::string held;
            const bool fits = utf8_to_cp1252_exact(text, held);
            EXPECT_EQ(turned_in_place(text), std::pair(fits, fits ? held : text)) << text;
        }
    }
    for (const auto& c : ill_formed) {
        std::string out;
        EXPECT_FALSE(utf8_to_cp1252_exact(c.text, out)) << testing::PrintToString(c.text);
        EXPECT_EQ(turned_in_place("é" + c.text), std::pair(false, "é" + c.text)) << testing::PrintToString(c.text);
    }
    // Long texts, whose ASCII moves down sixteen bytes at a time once enough
    // characters were turned, with a character that does not fit at their
    // end, in their middle, or none.
    std::string long_text;
    for (int i = 0; i < 60; ++i) long_text += std::string(static_cast<size_t>(i % 23), 'a' + i % 26) + "é€Š ";
    for (const std::string& text : {long_text, long_text + "Ł", long_text.substr(0, 700) + "Ł" + long_text,
                                    long_text + "\xC3"}) {
        std::string held;
        const bool fits = utf8_to_cp1252_exact(text, held);
        EXPECT_EQ(turned_in_place(text), std::pair(fits, fits ? held : text)) << text.size();
    }
}

}  // namespace
}  // namespace qf
