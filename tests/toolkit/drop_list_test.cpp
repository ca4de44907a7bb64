/*
 * Tests the toolkit's drop list and combo box against a simulated screen and input queue.
 * drop_list_layout only computes where the list goes and how many rows it shows, so its results
 * are compared directly. show_drop_list runs the open list until input ends it, and writes the
 * chosen index, or -1, back into `selected`. Because of that, every run's clicks, keys and moves
 * are queued on t.platform before the list is opened. The combo tests drive draw_combo,
 * draw_combo_text and combo_clicked by setting the ui's mouse state directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ui.h"
#include "toolkit/drop_list.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// Row pitch in pixels; expected heights and click positions are multiples of it.
constexpr int lh = 23;

std::vector<std::string> numbered(int n) {
    std::vector<std::string> items;
    for (int i = 0; i < n; ++i) items.push_back("Item " + std::to_string(i));
    return items;
}

// Input position and size, then the expected layout; a height of 0 leaves the row count to the
// layout.
struct LayoutCase {
    int count, x, y, width, height;
    int out_x, out_y, out_width, out_height, rows;
    bool scrolls;
};

class DropListLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(DropListLayoutTest, PlacesTheListInsideTheWindow) {
    const LayoutCase& c = GetParam();
    test::TestUi t;
    std::vector<std::string> items = numbered(c.count);
    DropList l = drop_list_layout(t.ui, items, c.x, c.y, c.width, c.height, c.count);
    EXPECT_EQ(l.x, c.out_x);
    EXPECT_EQ(l.y, c.out_y);
    EXPECT_EQ(l.width, c.out_width);
    EXPECT_EQ(l.height, c.out_height);
    EXPECT_EQ(l.rows, c.rows);
    EXPECT_EQ(l.scrolls, c.scrolls);
    // The list's bottom plus 30 never passes 768. In the cases moved up, it lands exactly there:
    // 623 + 5 * 23 = 738, and 738 + 30 = 768.
    EXPECT_LE(l.y + l.height + 30, 768);
}

// Derived values: nine rows at 700 move up to 768 - 30 - 207 = 531. 222 is the 200 width plus the
// scroll bar. 950 + 200 overruns 1024, so x becomes 814, ending 10 pixels short of the edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropListLayoutTest,
    testing::Values(
        // Room below: all rows under the box.
        LayoutCase{5, 100, 100, 200, 0, 100, 100, 200, 5 * lh, 5, false},
        // Near the bottom: a short list moves up so that all its rows show...
        LayoutCase{5, 100, 700, 200, 0, 100, 623, 200, 5 * lh, 5, false},
        LayoutCase{9, 100, 700, 200, 0, 100, 531, 200, 9 * lh, 9, false},
        // ...a long one scrolls, at least five rows, with room for the bar.
        LayoutCase{10, 100, 700, 200, 0, 100, 623, 222, 5 * lh, 5, true},
        LayoutCase{30, 100, 700, 200, 0, 100, 623, 222, 5 * lh, 5, true},
        LayoutCase{30, 100, 600, 200, 0, 100, 600, 222, 6 * lh, 6, true},
        LayoutCase{30, 100, 200, 200, 0, 100, 200, 222, 23 * lh, 23, true},
        // Too far right: moved left.
        LayoutCase{5, 950, 100, 200, 0, 814, 100, 200, 5 * lh, 5, false},
        // A given height that holds fewer rows than items also scrolls.
        LayoutCase{10, 100, 100, 200, 4 * lh, 100, 100, 222, 4 * lh, 4, true}));

TEST(DropListLayoutTest, ZeroWidthTakesTheWidestItem) {
    test::TestUi t;
    std::vector<std::string> items{"Short", "A considerably longer item", "Mid length"};
    // Measuring the longest item with align_measure leaves its width in ui.text_width, which the
    // layout is expected to pad by 15.
    draw_text(t.ui, t.ui.back, 0, 0, align_measure, 0, t.ui.fonts.text, items[1]);
    int widest = t.ui.text_width;
    DropList l = drop_list_layout(t.ui, items, 100, 100, 0, 0, 3);
    EXPECT_EQ(l.width, widest + 15);
    // Only the items counted are measured.
    DropList two = drop_list_layout(t.ui, items, 100, 100, 0, 0, 1);
    // With a count of 1, only "Short" is measured, so the list is narrower.
    EXPECT_LT(two.width, l.width);
}

// A list opened at (300, 200), 200 wide: rows at 200 + 23 r.
struct DropListRun : testing::Test {
    test::TestUi t;
    std::vector<std::string> items = numbered(8);
    int x = 300, y = 200;

    // Ten pixels into row r; row 3 is at 200 + 69 + 10 = 279.
    int row_y(int r) const { return y + r * lh + 10; }
    // Returns the index show_drop_list wrote back; a negative count means every item.
    int open(int selected, int count = -1) {
        show_drop_list(t.ui, items, x, y, 200, 0, count < 0 ? static_cast<int>(items.size()) : count, selected);
        return selected;
    }
};

TEST_F(DropListRun, ClickOnARowChoosesIt) {
    // Sampled before the list opens, so the checks below prove the list restored both the back
    // buffer and the presented screen.
    uint32_t before = t.ui.back.pixel(350, row_y(3));
    t.platform.click(350, row_y(3));
    EXPECT_EQ(open(0), 3);
    // The screen under the list is back.
    EXPECT_EQ(t.ui.back.pixel(350, row_y(3)), before);
    EXPECT_EQ(t.platform.screen.pixel(350, row_y(3)), before);
}

TEST_F(DropListRun, PressOutsideCancels) {
    t.platform.click(100, 100);
    EXPECT_EQ(open(2), -1);
}

TEST_F(DropListRun, DragAcrossRowsChoosesWhereReleased) {
    t.platform.move(350, row_y(1));
    t.platform.press(350, row_y(1));
    t.platform.move(350, row_y(4), 10);
    t.platform.release(350, row_y(4), MouseButton::left, 10);
    EXPECT_EQ(open(0), 4);
}

TEST_F(DropListRun, ReleaseOffTheRowsChoosesNothing) {
    t.platform.move(350, row_y(1));
    t.platform.press(350, row_y(1));
    t.platform.move(350, 600, 10);
    t.platform.release(350, 600, MouseButton::left, 10);
    // The release off the rows leaves the list open; only this Escape ends it, so -1 shows the
    // release chose nothing.
    t.platform.key(Key::escape);
    EXPECT_EQ(open(0), -1);
}

TEST_F(DropListRun, PointerHighlightsTheRowUnderIt) {
    t.platform.move(350, row_y(5));
    t.platform.key(Key::enter);
    EXPECT_EQ(open(0), 5);
}

TEST_F(DropListRun, NothingHappensForNoItems) {
    int selected = 3;
    // A count of 0 returns at once: `selected` is untouched and no frame is shown.
    show_drop_list(t.ui, items, x, y, 200, 0, 0, selected);
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(t.platform.frames_presented, 0);
}

// With no input queued, the run ends as a cancel.
TEST_F(DropListRun, QuitCancels) { EXPECT_EQ(open(4), -1); }

// Keys: 'v' Down, '^' Up, '\n' Enter, '\x1b' Escape, anything else typed.
struct KeyCase {
    std::string keys;
    int selected, result;
};

class DropListKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DropListKeys, ChooseOrCancel) {
    test::TestUi t;
    std::vector<std::string> items = numbered(8);
    for (char c : GetParam().keys) {
        if (c == 'v') t.platform.key(Key::down);
        else if (c == '^') t.platform.key(Key::up);
        else if (c == '\n') t.platform.key(Key::enter);
        else if (c == '\x1b') t.platform.key(Key::escape);
        else t.platform.type(std::string(1, c));
    }
    int selected = GetParam().selected;
    show_drop_list(t.ui, items, 300, 200, 200, 0, 8, selected);
    EXPECT_EQ(selected, GetParam().result);
}

// A starting index outside 0..7 is clamped (50 to 7, -4 to 0), and arrows stop at the ends. Typing
// "5" matches no item, and without Enter the run ends cancelled.
INSTANTIATE_TEST_SUITE_P(Cases, DropListKeys,
                         testing::Values(KeyCase{"\n", 2, 2}, KeyCase{"v\n", 2, 3}, KeyCase{"^^\n", 2, 0},
                                         KeyCase{"^^^^\n", 2, 0}, KeyCase{"vvvv\n", 6, 7},
                                         KeyCase{"\n", 50, 7}, KeyCase{"\n", -4, 0}, KeyCase{"\x1b", 2, -1},
                                         KeyCase{"5", 2, -1}, KeyCase{"v\x1b", 2, -1}));

struct LetterCase {
    char letter;
    int result;
};

class DropListLetters : public testing::TestWithParam<LetterCase> {};

// Letters compare case-insensitively. 'm' lands on "Nimbus Roman" (5) since no name starts with M,
// 'l' finds the lowercase "liberation Mono", and 'z' falls back to the last item.
TEST_P(DropListLetters, JumpToFirstItemNotBeforeTheLetter) {
    test::TestUi t;
    std::vector<std::string> fonts{"Arial", "Courier New", "DejaVu Sans", "Georgia", "liberation Mono",
                                   "Nimbus Roman", "Times", "Verdana"};
    t.platform.type(std::string(1, GetParam().letter));
    t.platform.key(Key::enter);
    int selected = 0;
    show_drop_list(t.ui, fonts, 300, 100, 0, 0, 8, selected);
    EXPECT_EQ(selected, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Cases, DropListLetters,
                         testing::Values(LetterCase{'m', 5}, LetterCase{'M', 5}, LetterCase{'a', 0},
                                         LetterCase{'c', 1}, LetterCase{'l', 4}, LetterCase{'u', 7},
                                         LetterCase{'z', 7}));

// Initials count as they fold, as the lists are sorted: Øresund is an O,
// Łódź an L; a name of another script comes after every letter.
TEST(DropListInitials, BeyondAsciiCountAsTheirAsciiLetters) {
    const std::vector<std::string> fonts{"Arial", "Ångström", "Łódź Sans", "Noto", "Øresund", "Pala", "Ελληνικά"};
    const struct {
        char letter;
        int result;
    } cases[] = {{'b', 2}, {'l', 2}, {'m', 3}, {'o', 4}, {'p', 5}, {'q', 6}, {'z', 6}};
    for (const auto& c : cases) {
        test::TestUi t;
        t.platform.type(std::string(1, c.letter));
        t.platform.key(Key::enter);
        int selected = 0;
        show_drop_list(t.ui, fonts, 300, 100, 0, 0, 7, selected);
        EXPECT_EQ(selected, c.result) << c.letter;
    }
}

// Thirty items near the bottom: six rows at 600 with a bar at the right.
struct ScrollingList : testing::Test {
    test::TestUi t;
    std::vector<std::string> items = numbered(30);
    int x = 300, y = 600;
    // At y 600, 30 items get 6 rows, since 600 + 6 * 23 = 738.
    DropList layout() { return drop_list_layout(t.ui, items, x, y, 200, 0, 30); }
    int open(int selected) {
        show_drop_list(t.ui, items, x, y, 200, 0, 30, selected);
        return selected;
    }
    // Middle column of the scroll bar, used to aim clicks at it.
    int bar_x() { return (layout().bar_x1() + layout().bar_x2()) / 2; }
};

TEST_F(ScrollingList, HasAScrollBarAndDrawsOnlyTheRowsInView) {
    DropList l = layout();
    ASSERT_TRUE(l.scrolls);
    EXPECT_EQ(l.rows, 6);
    EXPECT_EQ(l.bar_x2(), x + 221);
    // The queued Escape lets the list draw once and then cancel, so only rows Item 0 to Item 5 are
    // drawn.
    t.platform.key(Key::escape);
    open(0);
    EXPECT_TRUE(t.drew("Item 5"));
    EXPECT_FALSE(t.drew("Item 6"));
}

TEST_F(ScrollingList, DownArrowScrollsOneRow) {
    // 730 is 8 pixels above the list's bottom, on the bar's down arrow. After one row of
    // scrolling, the first visible row is item 1.
    t.platform.click(bar_x(), y + 6 * lh - 8);
    t.platform.click(350, y + 10);
    EXPECT_EQ(open(0), 1);
}

TEST_F(ScrollingList, TrackBelowThumbPagesDown) {
    // 708 is on the track below the thumb; a page is the 6 rows in view, so the top row becomes
    // item 6.
    t.platform.click(bar_x(), y + 6 * lh - 30);
    t.platform.click(350, y + 10);
    EXPECT_EQ(open(0), 6);
}

TEST_F(ScrollingList, WheelScrolls) {
    // One notch down moves the view 3 rows.
    t.platform.wheel(-1);
    t.platform.click(350, y + 10);
    EXPECT_EQ(open(0), 3);
}

TEST_F(ScrollingList, PreselectedItemIsScrolledIntoView) {
    t.platform.click(350, y + 10);
    // Item 20 is brought in as the last row, so the view starts at 20 - 6 + 1 = 15.
    EXPECT_EQ(open(20), 15);
}

TEST_F(ScrollingList, DownKeyScrollsWhenLeavingTheView) {
    for (int i = 0; i < 7; ++i) t.platform.key(Key::down);
    t.platform.click(350, y + 10);
    EXPECT_EQ(open(0), 2);  // item 7 is the last row, so the view starts at 2
}

TEST(DropListPlacement, ShortListNearTheBottomShowsAllRowsAboveIt) {
    test::TestUi t;
    std::vector<std::string> items = numbered(5);
    t.platform.key(Key::escape);
    int selected = 0;
    show_drop_list(t.ui, items, 300, 700, 200, 0, 5, selected);
    int drawn = 0;
    for (const DrawnText& d : t.texts) {
        if (d.text.rfind("Item ", 0) != 0) continue;
        ++drawn;
        // Every row's text must lie between the moved top (623) and the bottom (738), taking text
        // as 20 high.
        EXPECT_GE(d.y, 623);
        EXPECT_LE(d.y + 20, 623 + 5 * lh);
    }
    EXPECT_GE(drawn, 5);
    EXPECT_TRUE(t.drew("Item 4"));
}

TEST(ComboTest, ClickInsideTheBoxIsReportedOnceReleased) {
    test::TestUi t;
    draw_combo(t.ui, 1, 100, 100, 300, 120, "Letter", colour_text, colour_field);
    // The release is queued, so combo_clicked can wait for it after seeing the press set below.
    t.platform.release(150, 110, MouseButton::left, 20);
    t.ui.input.mouse_buttons = 1;
    // (299, 120) lies on the box's edge and still counts as inside.
    t.ui.input.mouse_x = 299;
    t.ui.input.mouse_y = 120;
    EXPECT_EQ(combo_clicked(t.ui, 100, 100, 300, 120), 1);
    EXPECT_EQ(t.ui.input.mouse_buttons, 0);
    // At least one frame with the arrow pressed and one with it raised again.
    EXPECT_GE(t.platform.frames_presented, 2);
    // The arrow is raised again: its face is not the flat pressed colour.
    EXPECT_NE(t.ui.back.pixel(287, 103), colour_button);
}

TEST(ComboTest, PressOutsideOrNoPressIsNotAClick) {
    test::TestUi t;
    EXPECT_EQ(combo_clicked(t.ui, 100, 100, 300, 120), 0);
    t.ui.input.mouse_buttons = 1;
    // One pixel past the right edge 300 is outside; neither call presents a frame.
    t.ui.input.mouse_x = 301;
    t.ui.input.mouse_y = 110;
    EXPECT_EQ(combo_clicked(t.ui, 100, 100, 300, 120), 0);
    EXPECT_EQ(t.platform.frames_presented, 0);
}

TEST(ComboTest, BoxWithAndWithoutArrow) {
    test::TestUi t;
    draw_combo(t.ui, 1, 100, 100, 300, 120, "Dark", colour_accent, colour_list_back);
    draw_combo_text(t.ui, 1, 100, 200, 300, 220, "Light");
    ASSERT_EQ(t.texts.size(), 2u);
    EXPECT_EQ(t.texts[0].x, 103);
    EXPECT_EQ(t.texts[0].colour, colour_accent);
    // Text starts 3 pixels in and is centred in the 21-pixel box: 100 + (21 - 16) / 2 = 102.
    EXPECT_EQ(t.texts[0].y, 100 + (21 - 16) / 2);
    EXPECT_EQ(t.texts[1].x, 103);
    EXPECT_EQ(t.texts[1].colour, colour_text);
    EXPECT_EQ(t.ui.back.pixel(250, 101), colour_list_back);
    EXPECT_NE(t.ui.back.pixel(292, 101), colour_list_back);  // the arrow button
    EXPECT_EQ(t.ui.back.pixel(292, 201), colour_field);      // no arrow
}

TEST(DropListPicture, OpenListWithScrollBar) {
    test::TestUi t;
    std::vector<std::string> fonts{"Arial", "Bitstream Charter", "Courier New", "DejaVu Sans", "DejaVu Serif",
                                   "Georgia", "Liberation Mono", "Liberation Sans", "Liberation Serif",
                                   "Nimbus Roman", "Nimbus Sans", "Tahoma", "Times New Roman", "Verdana"};
    draw_combo(t.ui, 1, 300, 420, 520, 440, "Liberation Sans", colour_accent, colour_list_back);
    // From y 446 the list fits 12 of 14 rows, so it scrolls.
    DropList l = drop_list_layout(t.ui, fonts, 300, 446, 222, 0, static_cast<int>(fonts.size()));
    l.first = 2;
    l.highlight = 7;
    draw_drop_list(t.ui, fonts, l, true);
    EXPECT_TRUE(l.scrolls);
    // With first at 2, highlight 7 is view row 5, so row 5 is filled with the selection colour.
    EXPECT_EQ(t.ui.back.pixel(l.x + 100, l.y + 5 * lh + 2), colour_selection);
    t.shot("drop_list_open");
}

}  // namespace
}  // namespace qf
