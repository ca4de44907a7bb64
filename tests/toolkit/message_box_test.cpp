// The system message box's picture and the line wrapping it uses.
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_ui.h"
#include "toolkit/message_box.h"

namespace qf {
namespace {

// Writes the face picture as a PNG into the folder that QF_SHOTS names, and does nothing when the
// variable is unset, so ordinary runs leave no files behind; the pressed picture is never saved.
void save_shot(const BoxPicture& box, const std::string& name) {
    if (const char* dir = std::getenv("QF_SHOTS")) box.face.write_png(std::string(dir) + "/" + name + ".png");
}

// One wrapping case: the input text, the widest pixel width any line may take, and the exact lines
// expected back.
struct WrapCase {
    std::string text;
    int widest;
    std::vector<std::string> lines;
};

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, BreaksBetweenWordsAndAtNewlines) {
    test::TestUi t;
    const WrapCase& c = GetParam();
    // Lines are compared first; each line is then drawn with align_measure, and its width is read
    // back from t.ui.text_width to check that it stays within widest.
    const std::vector<std::string> lines = wrap_text(t.ui, c.text, t.ui.fonts.text, c.widest);
    EXPECT_EQ(lines, c.lines);
    for (const std::string& line : lines) {
        draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_text, t.ui.fonts.text, line);
        EXPECT_LE(t.ui.text_width, c.widest) << line;
    }
}

// Empty text still yields one empty line, not an empty vector.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTextTest,
    testing::Values(WrapCase{"", 400, {""}},
                    WrapCase{"Unable to create window", 400, {"Unable to create window"}},
                    WrapCase{"Please close Quillfield and try again.", 150, {"Please close", "Quillfield and try", "again."}},
                    // A line break starts a new line; two give an empty one between.
                    WrapCase{"one\ntwo\n\nthree", 400, {"one", "two", "", "three"}},
                    // Blanks between words count once.
                    WrapCase{"a   b", 400, {"a b"}}));

TEST(WrapText, AWordWiderThanTheLineIsBrokenBetweenCharacters) {
    test::TestUi t;
    // The word has no blanks, so it can only be split between characters once it is wider than 120
    // pixels.
    const std::string word = "/home/ann/a/very/long/folder/name";
    const int widest = 120;
    const std::vector<std::string> lines = wrap_text(t.ui, "see " + word, t.ui.fonts.text, widest);
    // At least three lines ("see" plus two pieces of the word), so lines[1] and lines[2] exist for
    // the loop below.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "see");
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i) {
        joined += lines[i];
        draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_text, t.ui.fonts.text, lines[i]);
        EXPECT_LE(t.ui.text_width, widest) << lines[i];
        // The last piece has no following piece, so there is no next character to test it against.
        if (i + 1 == lines.size()) continue;
        // Each piece takes as many characters as fit.
        draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_text, t.ui.fonts.text,
                  lines[i] + lines[i + 1].front());
        // Adding the next piece's first character must overflow widest, which shows that each
        // piece is as long as the width allows.
        EXPECT_GT(t.ui.text_width, widest) << lines[i];
    }
    // The pieces joined back must equal the word, so no character is dropped or added at a break.
    EXPECT_EQ(joined, word);
}

TEST(MessageBoxPicture, CaptionTextAndOkButtonFitTheBox) {
    test::TestUi t;
    const BoxPicture box = draw_message_box(t.platform, "Quillfield is already running.",
                                            "Please close Quillfield and try again.", BoxIcon::error);
    save_shot(box, "message_box_running");
    ASSERT_TRUE(box.face.valid());
    ASSERT_TRUE(box.pressed.valid());
    EXPECT_EQ(box.title, "Quillfield is already running.");
    const int w = box.face.width(), h = box.face.height();
    // Face and pressed must be the same size so the pixel-by-pixel comparison below lines up.
    EXPECT_EQ(box.pressed.width(), w);
    EXPECT_EQ(box.pressed.height(), h);
    // The OK button is centred near the bottom, inside the box.
    EXPECT_EQ(box.ok.w, 70);
    EXPECT_EQ(box.ok.h, 25);
    // Integer halving lets the centres differ by one: with w 321, w / 2 is 160, and a 70-wide
    // button at x 125 is centred at 160.
    EXPECT_LE(std::abs(box.ok.x + box.ok.w / 2 - w / 2), 1);
    EXPECT_GT(box.ok.y + box.ok.h, h - 30);
    EXPECT_LT(box.ok.y + box.ok.h, h);
    // The title strip is the drag area and navy; only the button's pixels
    // differ when it is pushed in.
    EXPECT_EQ(box.caption_bar.h, 30);
    // Ten pixels in from the right edge and 20 rows down lies inside the 30-row caption bar, away
    // from the title text.
    EXPECT_EQ(box.face.pixel(w - 10, 20), rgb(0, 0, 128));
    int differing_outside = 0, differing_inside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (box.face.pixel(x, y) == box.pressed.pixel(x, y)) continue;
            // The button rectangle is half-open: x from ok.x up to, but not including, ok.x +
            // ok.w, and the same for y.
            const bool on_button = x >= box.ok.x && x < box.ok.x + box.ok.w && y >= box.ok.y && y < box.ok.y + box.ok.h;
            ++(on_button ? differing_inside : differing_outside);
        }
    EXPECT_EQ(differing_outside, 0);
    // More than 100 changed pixels inside means the pushed button looks clearly different.
    EXPECT_GT(differing_inside, 100);
}

TEST(MessageBoxPicture, LongTextWrapsAndKeepsTheBoxNarrow) {
    test::TestUi t;
    const std::string reason =
        "Some files could not be saved, so the changes kept for them are lost:\n"
        "Could not save /home/ann/.local/share/quillfield/address10.dat: No space left on device.\n"
        "Could not save /home/ann/.local/share/quillfield/setup10.dat: No space left on device.";
    const BoxPicture long_box = draw_message_box(t.platform, "Quillfield: changes not saved", reason, BoxIcon::error);
    const BoxPicture short_box = draw_message_box(t.platform, "Quillfield", "Unable to create window", BoxIcon::none);
    save_shot(long_box, "message_box_long");
    save_shot(short_box, "message_box_short");
    EXPECT_LE(long_box.face.width(), 520);
    // Adds up to 30 + 20 + 115 + 20 + 25 = 210 pixels: caption, margin, five 23-pixel text lines,
    // margin and button, so the wrapped reason must take at least five lines.
    EXPECT_GE(long_box.face.height(), 30 + 20 + 23 * 5 + 20 + 25);
    EXPECT_EQ(short_box.face.width(), 320);  // the least width
    EXPECT_LT(short_box.face.height(), long_box.face.height());
}

}  // namespace
}  // namespace qf
