// Text through Pango: Windows-1252 texts keep the widths the program always
// gave them, names in other scripts are drawn with real glyphs (fallback
// fonts, shaping, right-to-left order), ill-formed UTF-8 is drawn safely, and
// the caret hit-tests agree with what is drawn.
#include "platform/fonts.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "shell/text_coding.h"
#include "platform/printing.h"
#include "platform/unicode_text.h"

namespace qf {
namespace {

using namespace std::string_literals;

FontRequest request(const std::string& face, int height, int weight = 400) {
    FontRequest f;
    f.face = face;
    f.height = height;
    f.weight = weight;
    return f;
}

// Windows-1252 texts (as bytes of the code page): kerning pairs, ligature
// candidates, accented letters and the code page's 0x80-0x9F characters.
const std::string cp1252_texts[] = {
    "Hello, World",
    "The quick brown fox jumps over the lazy dog",
    "AV To Wa LT yy fi fl ffi",
    "M\xFC" "ller-L\xFC" "denscheidt Stra\xDF" "e 12",
    "Fa\xE7" "ade \x96 \x93quoted\x94 \x80" "100 \x85",
    "0123456789 ()[]{} @#%&*",
    "iiiiiiiiii WWWWWWWWWW",
};

// Widths the program gave these texts before it laid text out with Pango
// (cairo's own text drawing over the same faces), on screen and in print.
const struct {
    bool exact;
    const char* face;
    int weight, height;
    int widths[std::size(cp1252_texts)];
} earlier_widths[] = {
    {false, "Sans Expert", 400, 13, {62, 222, 113, 154, 132, 129, 143}},
    {false, "Sans Expert", 400, 16, {78, 283, 143, 197, 172, 168, 174}},
    {false, "Sans Expert", 400, 20, {98, 356, 178, 246, 215, 207, 215}},
    {false, "MS Sans Serif", 700, 13, {66, 241, 119, 165, 142, 132, 143}},
    {false, "MS Sans Serif", 700, 16, {85, 312, 154, 213, 183, 171, 184}},
    {false, "MS Sans Serif", 700, 20, {105, 385, 190, 262, 228, 211, 225}},
    {false, "Times New Roman", 400, 13, {61, 215, 117, 146, 129, 136, 143}},
    {false, "Times New Roman", 400, 16, {76, 261, 148, 178, 154, 162, 184}},
    {false, "Times New Roman", 400, 20, {96, 333, 185, 226, 199, 206, 225}},
    {false, "Courier New", 400, 13, {84, 301, 168, 203, 168, 161, 147}},
    {false, "Courier New", 400, 16, {96, 344, 192, 232, 192, 184, 168}},
    {false, "Courier New", 400, 20, {132, 473, 264, 319, 264, 253, 231}},
    {true, "Sans Expert", 400, 13, {63, 230, 115, 159, 139, 134, 139}},
    {true, "Sans Expert", 400, 16, {78, 283, 142, 196, 171, 165, 171}},
    {true, "Sans Expert", 400, 20, {97, 354, 177, 245, 214, 206, 214}},
    {true, "MS Sans Serif", 700, 13, {68, 249, 123, 169, 147, 137, 145}},
    {true, "MS Sans Serif", 700, 16, {84, 306, 151, 209, 181, 168, 179}},
    {true, "MS Sans Serif", 700, 20, {104, 383, 189, 261, 227, 211, 224}},
    {true, "Times New Roman", 400, 13, {62, 215, 118, 147, 128, 133, 146}},
    {true, "Times New Roman", 400, 16, {76, 264, 146, 181, 158, 164, 180}},
    {true, "Times New Roman", 400, 20, {95, 330, 182, 226, 198, 205, 225}},
    {true, "Courier New", 400, 13, {83, 296, 165, 200, 165, 158, 145}},
    {true, "Courier New", 400, 16, {102, 364, 203, 246, 203, 195, 178}},
    {true, "Courier New", 400, 20, {127, 456, 254, 307, 254, 244, 222}},
};

TEST(Fonts, WindowsTextsKeepTheirEarlierWidths) {
    for (const auto& row : earlier_widths) {
        const FontRequest font = request(row.face, row.height, row.weight);
        for (size_t i = 0; i < std::size(cp1252_texts); ++i) {
            SCOPED_TRACE(std::string(row.face) + " " + std::to_string(row.height) + (row.exact ? " exact: " : ": ") +
                         cp1252_to_utf8_exact(cp1252_texts[i]));
            EXPECT_EQ(font_measure(font, cp1252_to_utf8_exact(cp1252_texts[i]), row.exact).width, row.widths[i]);
            EXPECT_EQ(font_measure(font, cp1252_to_utf8_exact(cp1252_texts[i]), row.exact).height, row.height);
        }
    }
}

// Control characters take what the face's character map gives them, as
// before (no tab stops, no boxes with numbers): widths from the earlier code.
TEST(Fonts, ControlCharactersKeepTheirEarlierWidths) {
    const std::string texts[] = {"Name:\tValue", "line one\nline two", "x\x01y\x7fz\x1b", "tab\t\tend"};
    const struct {
        int height;
        int widths[std::size(texts)];
    } rows[] = {{13, {66, 81, 30, 41}}, {16, {84, 103, 36, 54}}, {20, {106, 131, 48, 69}}};
    for (const auto& row : rows)
        for (size_t i = 0; i < std::size(texts); ++i)
            EXPECT_EQ(font_measure(request("Sans Expert", row.height), texts[i]).width, row.widths[i])
                << row.height << ": text " << i;
}

TEST(Fonts, CanvasAndPrintMeasureAsTheFontsDo) {
    Canvas canvas(50, 50);
    PrintDocument document;
    for (const std::string& cp1252 : cp1252_texts) {
        const std::string text = cp1252_to_utf8_exact(cp1252);
        const FontRequest font = request("Sans Expert", 20);
        EXPECT_EQ(canvas.measure_text(font, text).width, font_measure(font, text).width);
        EXPECT_EQ(document.measure_text(font, text).width, font_measure(font, text, true).width);
    }
}

// A Windows-1252 text on screen is a row of whole-pixel advances, one glyph
// for each character: no kerning, no ligatures, so the whole is the sum of
// its characters (also in faces that kern and join "fi").
TEST(Fonts, ScreenAdvancesAddUpWithoutKerningOrLigatures) {
    for (const char* face : {"Sans Expert", "Times New Roman", "DejaVu Sans", "DejaVu Serif", "Noto Sans", "Noto Serif"}) {
        const FontRequest font = request(face, 16);
        for (const std::string& text : {"AVAWAT To Ta"s, "yyy LT Wa"s, "office fjord ffi fl"s}) {
            int sum = 0;
            for (char c : text) sum += font_measure(font, std::string(1, c)).width;
            EXPECT_EQ(font_measure(font, text).width, sum) << face << ": " << text;
            EXPECT_EQ(text_offset_x(font, text, 2), font_measure(font, text.substr(0, 2)).width) << face << ": " << text;
        }
    }
}

// A white image that UTF-8 texts are drawn into as the canvas draws them.
class Sheet {
public:
    Sheet(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
    }
    ~Sheet() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // Draws, and checks that cairo took every glyph and cluster it was given.
    void draw(const FontRequest& font, int x, int y, const std::string& text) {
        font_draw(cr_, font, x, y, rgb(0, 0, 0), text);
        EXPECT_EQ(cairo_status(cr_), CAIRO_STATUS_SUCCESS) << text;
        cairo_surface_flush(surface_);
    }
    void fill(int x, int y, int width, int height, uint32_t rgb) {
        cairo_set_source_rgb(cr_, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0);
        cairo_rectangle(cr_, x, y, width, height);
        cairo_fill(cr_);
        cairo_surface_flush(surface_);
    }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    bool white(int x, int y) const {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                            y * cairo_image_surface_get_stride(surface_));
        return (row[x] & 0xFFFFFF) == 0xFFFFFF;
    }
    // Whether any pixel of the columns [x1, x2) is not white.
    bool ink(int x1, int x2) const {
        for (int y = 0; y < height(); ++y)
            for (int x = std::max(x1, 0); x < std::min(x2, width()); ++x)
                if (!white(x, y)) return true;
        return false;
    }
    // The columns that hold ink: first and one past the last (0, 0 for none).
    std::pair<int, int> ink_columns() const {
        int first = width(), last = -1;
        for (int x = 0; x < width(); ++x)
            if (ink(x, x + 1)) first = std::min(first, x), last = x;
        return last < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
    }
    bool write_png(const std::string& path) const {
        return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// The fonts keep the texts they laid out last; well past that number, in
// either order, every text still measures and hit-tests as itself.
TEST(Fonts, KeptLayoutsAnswerForTheirOwnText) {
    for (bool exact : {false, true}) {
        const FontRequest font = request("Sans Expert", 16);
        const double x_width = exact ? font_measure(font, std::string(1000, 'x'), true).width / 1000.0
                                     : font_measure(font, "x").width;
        // Lengths up to 1500, so long texts (kept one at a time) take turns
        // with short ones.
        std::vector<int> order(400);
        for (int i = 0; i < 400; ++i) order[i] = i < 300 ? i + 1 : 1000 + 5 * i - 1500;
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1) std::reverse(order.begin(), order.end());
            if (pass == 2) std::rotate(order.begin(), order.begin() + 150, order.end());
            for (int n : order) {
                const std::string text(static_cast<size_t>(n), 'x');
                ASSERT_NEAR(font_measure(font, text, exact).width, n * x_width, 1.0) << n;
                ASSERT_EQ(text_offset_at(font, text, 100000, exact), text.size());
                ASSERT_NEAR(text_offset_x(font, text, text.size() / 2, exact), (n / 2) * x_width, 1.0) << n;
            }
        }
    }
}

// Draws the text as the printed document does, into a recording surface
// (which takes text with its glyphs, as a PDF does); false when cairo
// refused it, after which the surface would take nothing more.
bool prints(const FontRequest& font, const std::string& text) {
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / 600, 72.0 / 600);
    font_draw(cr, font, 10, 10, 0, text, true);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return ok;
}

// Names in other scripts. `cuts` says whether the caret may stand between
// any two characters (not inside Devanagari clusters).
const struct {
    const char* script;
    std::string text;
    bool right_to_left;
    bool cuts;
} names[] = {
    {"Han", "王小明", false, true},
    {"Arabic", "محمد", true, true},
    {"Greek", "Αλέξανδρος", false, true},
    {"Cyrillic", "Дмитрий", false, true},
    {"Latin beyond Windows-1252", "Łukasz Dvořák", false, true},
    {"Hebrew", "שלום", true, true},
    {"Devanagari", "देवनागरी", false, false},
    {"Hangul", "김민준", false, true},
};

// Character starts of a well-formed text and its end.
std::vector<size_t> boundaries(const std::string& text) {
    std::vector<size_t> at;
    for (size_t i = 0; i < text.size(); i = next_char(text, i)) at.push_back(i);
    at.push_back(text.size());
    return at;
}

// The text drawn black on white at (3, 2) of an image of its width plus
// margins: the image's bytes.
std::string drawn(const FontRequest& font, const std::string& text, bool exact) {
    const int width = font_measure(font, text, exact).width + 12, height = font.height + 8;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    font_draw(cr, font, 3, 2, 0, text, exact);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const std::string bytes(reinterpret_cast<const char*>(cairo_image_surface_get_data(surface)),
                            static_cast<size_t>(cairo_image_surface_get_stride(surface)) * height);
    cairo_surface_destroy(surface);
    return bytes;
}

// Texts of Windows-1252 characters skip Pango: what they draw and measure,
// and where their carets stand, must be exactly what Pango's line gives.
// Each character alone (some faces lack some, and Pango then takes another
// face), and whole texts.
TEST(Fonts, PlainTextsAreLaidOutAsPangoLaysThemOut) {
    struct PlainLayoutsBackOn {
        ~PlainLayoutsBackOn() { use_plain_text_layouts(true); }
    } back_on;
    std::vector<std::string> texts;
    for (int c = 1; c <= 0xFF; ++c) texts.push_back("x" + cp1252_to_utf8_exact(std::string(1, static_cast<char>(c))) + "x");
    for (const std::string& text : cp1252_texts) texts.push_back(cp1252_to_utf8_exact(text));
    texts.push_back("Name:\tValue \x01\x7f\x1b end");
    struct Outcome {
        int width = 0;
        std::vector<int> carets;
        std::string pixels;
        bool operator==(const Outcome&) const = default;
    };
    const auto outcome = [](const FontRequest& font, const std::string& text, bool exact) {
        Outcome o;
        o.width = font_measure(font, text, exact).width;
        for (size_t at : boundaries(text)) o.carets.push_back(text_offset_x(font, text, at, exact));
        o.pixels = drawn(font, text, exact);
        return o;
    };
    for (const char* face : {"Sans Expert", "MS Sans Serif", "Times New Roman", "Courier New", "DejaVu Serif"})
        for (int height : {13, 20})
            for (bool exact : {false, true}) {
                const FontRequest font = request(face, height, height == 20 ? 700 : 400);
                std::vector<Outcome> by_pango, plain;
                use_plain_text_layouts(false);
                for (const std::string& text : texts) by_pango.push_back(outcome(font, text, exact));
                use_plain_text_layouts(true);
                for (const std::string& text : texts) plain.push_back(outcome(font, text, exact));
                for (size_t i = 0; i < texts.size(); ++i)
                    ASSERT_TRUE(plain[i] == by_pango[i]) << face << " " << height << (exact ? " exact: " : ": ") << texts[i];
            }
}

TEST(Fonts, NamesInOtherScriptsGetRealGlyphs) {
    for (const auto& name : names) {
        SCOPED_TRACE(name.script);
        for (int height : {13, 16, 20}) {
            for (const char* face : {"Sans Expert", "Times New Roman"}) {
                EXPECT_EQ(font_missing_glyphs(request(face, height), name.text), 0);
                EXPECT_EQ(font_missing_glyphs(request(face, height), name.text, true), 0);
            }
        }
        // Every character is drawn where its caret box says, and has ink of
        // its own there.
        const FontRequest font = request("Sans Expert", 20);
        const int width = font_measure(font, name.text).width;
        ASSERT_GT(width, 0);
        Sheet sheet(width + 20, 30);
        sheet.draw(font, 10, 5, name.text);
        EXPECT_TRUE(prints(request("Times New Roman", 100), name.text));
        const auto [first, last] = sheet.ink_columns();
        EXPECT_GE(first, 10 - 2);
        EXPECT_LE(last, 10 + width + 2);
        EXPECT_GT(last - first, width / 2);
        if (!name.cuts) continue;
        const std::vector<size_t> at = boundaries(name.text);
        for (size_t i = 0; i + 1 < at.size(); ++i) {
            const int a = text_offset_x(font, name.text, at[i]), b = text_offset_x(font, name.text, at[i + 1]);
            if (name.text[at[i]] == ' ') continue;
            EXPECT_TRUE(sheet.ink(10 + std::min(a, b), 10 + std::max(a, b))) << "character at byte " << at[i];
        }
    }
}

TEST(Fonts, ACharacterNoFontHasCountsAsMissing) {
    const FontRequest font = request("Sans Expert", 20);
    // Private-use characters of plane 15, which no installed font fills.
    EXPECT_EQ(font_missing_glyphs(font, "ab\U000F0001c\U000F0002"), 2);
    EXPECT_EQ(font_missing_glyphs(font, "abc"), 0);
}

// Shaping: joined Arabic letters and Devanagari conjuncts take other glyphs
// than the letters alone, which cairo's own text drawing never did.
TEST(Fonts, ScriptsThatJoinAreShaped) {
    const FontRequest font = request("Sans Expert", 20);
    for (const std::string& word : {"محمد"s, "क्षत्रिय"s, "سلام"s}) {
        int alone = 0;
        const std::vector<size_t> at = boundaries(word);
        for (size_t i = 0; i + 1 < at.size(); ++i)
            alone += font_measure(font, word.substr(at[i], at[i + 1] - at[i])).width;
        EXPECT_LT(font_measure(font, word).width, alone) << word;
    }
}

TEST(Fonts, RightToLeftTextsRunFromTheRight) {
    const FontRequest font = request("Sans Expert", 20);
    for (const auto& name : names) {
        if (!name.cuts) continue;
        SCOPED_TRACE(name.script);
        const int width = font_measure(font, name.text).width;
        const std::vector<size_t> at = boundaries(name.text);
        std::vector<int> xs;
        for (size_t offset : at) xs.push_back(text_offset_x(font, name.text, offset));
        EXPECT_EQ(xs.front(), name.right_to_left ? width : 0);
        EXPECT_EQ(xs.back(), name.right_to_left ? 0 : width);
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            if (name.right_to_left)
                EXPECT_GT(xs[i], xs[i + 1]);
            else
                EXPECT_LT(xs[i], xs[i + 1]);
        }
    }
}

// Caret round trips: a click on a caret position's x gives that position, a
// click a little to either side of the middle between two positions the
// nearer one, and clicks outside the text its ends.
const struct {
    const char* kind;
    std::string text;
    bool right_to_left;
} caret_texts[] = {
    {"ASCII", "Hello, Wim", false},
    {"accented Latin", "Crème brûlée à Łódź", false},
    {"Han", "王小明", false},
    {"Arabic", "محمد علي", true},
    {"Windows-1252 marks", "€ “x” — ‰", false},
};

TEST(Fonts, CaretHitTestsAgreeWithCaretPositions) {
    for (bool exact : {false, true}) {
        for (int height : {13, 20}) {
            const FontRequest font = request("Sans Expert", height);
            for (const auto& c : caret_texts) {
                SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(height) + (exact ? " exact" : ""));
                const std::vector<size_t> at = boundaries(c.text);
                const int width = font_measure(font, c.text, exact).width;
                for (size_t i = 0; i < at.size(); ++i) {
                    const int x = text_offset_x(font, c.text, at[i], exact);
                    EXPECT_EQ(text_offset_at(font, c.text, x, exact), at[i]) << "offset " << at[i];
                    if (i + 1 == at.size()) continue;
                    const int next = text_offset_x(font, c.text, at[i + 1], exact);
                    if (std::abs(next - x) < 4) continue;
                    const int step = next > x ? 1 : -1;
                    const int middle = (x + next) / 2;
                    EXPECT_EQ(text_offset_at(font, c.text, middle - 2 * step, exact), at[i]);
                    EXPECT_EQ(text_offset_at(font, c.text, middle + 2 * step, exact), at[i + 1]);
                }
                const size_t left = c.right_to_left ? c.text.size() : 0;
                const size_t right = c.right_to_left ? 0 : c.text.size();
                EXPECT_EQ(text_offset_at(font, c.text, -50, exact), left);
                EXPECT_EQ(text_offset_at(font, c.text, width + 50, exact), right);
            }
        }
    }
}

TEST(Fonts, CaretsNeverCutALetterFromItsMarks) {
    const FontRequest font = request("Sans Expert", 20);
    // "é" as e + combining acute, then x; and a Devanagari cluster.
    for (const std::string& text : {"e\u0301x"s, "क्षa"s}) {
        const int width = font_measure(font, text).width;
        const std::vector<size_t> inside = text == "e\u0301x" ? std::vector<size_t>{1, 2} : std::vector<size_t>{1, 2, 3, 4, 5, 7, 8};
        for (int x = -5; x <= width + 5; ++x) {
            const size_t offset = text_offset_at(font, text, x);
            EXPECT_TRUE(std::find(inside.begin(), inside.end(), offset) == inside.end())
                << text << " at x " << x << " gives " << offset;
        }
    }
    // An offset inside a character counts as the character's start.
    EXPECT_EQ(text_offset_x(font, "王小明", 4), text_offset_x(font, "王小明", 3));
    EXPECT_EQ(text_offset_x(font, "王小明", 99), font_measure(font, "王小明").width);
}

TEST(Fonts, CanvasAndPrintHitTestTheSameWay) {
    const Canvas canvas(10, 10);
    const PrintDocument document;
    const FontRequest font = request("Sans Expert", 20);
    const std::string text = "Łódź 王";
    for (int x : {-3, 0, 7, 19, 30, 45, 80}) {
        EXPECT_EQ(canvas.text_offset_at(font, text, x), text_offset_at(font, text, x));
        EXPECT_EQ(document.text_offset_at(font, text, x), text_offset_at(font, text, x, true));
    }
    for (size_t offset : {0, 2, 4, 7, 9}) {
        EXPECT_EQ(canvas.text_offset_x(font, text, offset), text_offset_x(font, text, offset));
        EXPECT_EQ(document.text_offset_x(font, text, offset), text_offset_x(font, text, offset, true));
    }
}

// Ill-formed UTF-8 and zero bytes are laid out as U+FFFD, one for each
// ill-formed piece, and offsets still count in the text as given.
const struct {
    std::string text, repaired;
    std::vector<size_t> carets;  // every caret position in `text`
} damaged[] = {
    {"\xFF\xFE" "ab", "\uFFFD\uFFFD" "ab", {0, 1, 2, 3, 4}},
    {"a\xE2\x82", "a\uFFFD", {0, 1, 3}},
    {"a\xE2\x82" "b", "a\uFFFD" "b", {0, 1, 3, 4}},
    {"\xC0\xAF" "x", "\uFFFD\uFFFD" "x", {0, 1, 2, 3}},
    {"x\xED\xA0\x80y", "x\uFFFD\uFFFD\uFFFDy", {0, 1, 2, 3, 4, 5}},
    {"a\0b"s, "a\uFFFD" "b", {0, 1, 2, 3}},
    {"\xC3\xA9\x80", "é\uFFFD", {0, 2, 3}},
    // Noncharacters, which cairo would refuse in a PDF's text.
    {"a\xEF\xBF\xBE" "b", "a\uFFFD" "b", {0, 1, 4, 5}},
    {"\xEF\xB7\x90\xF0\x9F\xBF\xBF", "\uFFFD\uFFFD", {0, 3, 7}},
};

TEST(Fonts, IllFormedTextIsDrawnAsReplacementCharacters) {
    const FontRequest font = request("Sans Expert", 16);
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.repaired);
        EXPECT_EQ(font_measure(font, d.text).width, font_measure(font, d.repaired).width);
        EXPECT_EQ(font_missing_glyphs(font, d.text), 0);
        Sheet sheet(200, 20);
        sheet.draw(font, 0, 0, d.text);
        EXPECT_TRUE(sheet.ink(0, 200));
        EXPECT_TRUE(prints(request("Sans Expert", 100), d.text));
        // Clicks anywhere land on the text's own caret positions, and those
        // positions sit where the repaired text has its carets.
        const int width = font_measure(font, d.text).width;
        std::vector<size_t> seen;
        for (int x = -2; x <= width + 2; ++x) {
            const size_t offset = text_offset_at(font, d.text, x);
            EXPECT_TRUE(std::find(d.carets.begin(), d.carets.end(), offset) != d.carets.end()) << offset;
            if (std::find(seen.begin(), seen.end(), offset) == seen.end()) seen.push_back(offset);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, d.carets);
        const std::vector<size_t> repaired_at = boundaries(d.repaired);
        ASSERT_EQ(repaired_at.size(), d.carets.size());
        for (size_t i = 0; i < d.carets.size(); ++i)
            EXPECT_EQ(text_offset_x(font, d.text, d.carets[i]), text_offset_x(font, d.repaired, repaired_at[i]));
    }
}

TEST(Fonts, UnderlineSpansTheText) {
    FontRequest font = request("Sans Expert", 20);
    font.underline = true;
    const std::string text = "محمد and 王";
    const int width = font_measure(font, text).width;
    Sheet sheet(width + 20, 30);
    sheet.draw(font, 10, 0, text);
    // The underline is a solid row across the whole width below the
    // baseline, and no longer than the text.
    int underline = -1;
    for (int y = sheet.height() - 1; y >= 0 && underline < 0; --y) {
        bool solid = true;
        for (int x = 10; x < 10 + width && solid; ++x) solid = !sheet.white(x, y);
        if (solid) underline = y;
    }
    ASSERT_GE(underline, 14);
    EXPECT_TRUE(sheet.white(9, underline));
    EXPECT_TRUE(sheet.white(10 + width, underline));
}

// A picture of names in many scripts, regular, bold and underlined, each on
// its measured box with a tick at every caret position, for looking at.
TEST(Fonts, Shots) {
    const char* dir = std::getenv("QF_SHOTS");
    if (!dir) GTEST_SKIP() << "QF_SHOTS names no folder";
    const std::string lines[] = {
        "王小明  Wang Xiaoming  北京市朝阳区", "محمد علي — Mohammed Ali (Cairo) ١٢٣", "Ελένη Παπαδοπούλου, Дмитрий Шостакович",
        "Łukasz Dvořák, Şükrü Öztürk, Nguyễn Thị Minh Khai", "देवनागरी क्षत्रिय  हिन्दी", "שלום עולם abc 123",
        "김민준 / 山田太郎 / e\u0301 / bad:\xFF\xFE end", "Müller-Lüdenscheidt Straße 12 — “quoted” €100 …"};
    Sheet sheet(560, 16 + 3 * 28 * static_cast<int>(std::size(lines)));
    int y = 8;
    for (int style = 0; style < 3; ++style) {
        for (const std::string& line : lines) {
            FontRequest font = request("Sans Expert", 20, style == 1 ? 700 : 400);
            font.underline = style == 2;
            const int width = font_measure(font, line).width;
            sheet.fill(10, y, width, 20, 0xE8F0FF);
            for (size_t at : boundaries(line)) sheet.fill(10 + text_offset_x(font, line, at), y + 21, 1, 3, 0xFF0000);
            sheet.draw(font, 10, y, line);
            y += 28;
        }
    }
    EXPECT_TRUE(sheet.write_png(std::string(dir) + "/fonts_scripts.png"));
}

}  // namespace
}  // namespace qf
