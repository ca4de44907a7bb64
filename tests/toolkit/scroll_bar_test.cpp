#include <gtest/gtest.h>

#include "test_ui.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// A bar 20 pixels wide from (100, 100) to (119, 499): on a 4:3 desktop the
// arrows are 19 high, so the track runs from 119 to 480 (361 pixels).
constexpr int x1 = 100, y1 = 100, x2 = 119, y2 = 499;

struct GeometryCase {
    int full_width, full_height;
    int visible, total, first;
    int ah, d, e, v, w;
};

class ScrollBarGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(ScrollBarGeometryTest, ThumbAndArrows) {
    const GeometryCase& c = GetParam();
    test::TestUi t;
    t.ui.geometry.full_screen_width = c.full_width;
    t.ui.geometry.full_screen_height = c.full_height;
    ScrollBarGeometry g = scroll_bar_geometry(t.ui, x1, y1, x2, y2, c.visible, c.total, c.first);
    EXPECT_EQ(g.ah, c.ah);
    EXPECT_EQ(g.d, c.d);
    EXPECT_EQ(g.e, c.e);
    EXPECT_EQ(g.v, c.v);
    EXPECT_EQ(g.w, c.w);
    EXPECT_GE(g.w - g.v, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollBarGeometryTest,
    testing::Values(
        // A = 3.61 pixels per row.
        GeometryCase{1024, 768, 10, 100, 0, 19, 119, 480, 119, 157},
        GeometryCase{1024, 768, 10, 100, 40, 19, 119, 480, 263, 301},
        GeometryCase{1024, 768, 10, 100, 90, 19, 119, 480, 444, 481},
        // A long list: the thumb keeps its 8 pixels.
        GeometryCase{1024, 768, 10, 1000, 400, 19, 119, 480, 263, 271},
        GeometryCase{1024, 768, 20, 30, 10, 19, 119, 480, 239, 481},
        // Everything in view: the thumb fills the track.
        GeometryCase{1024, 768, 10, 10, 0, 19, 119, 480, 119, 481},
        GeometryCase{1024, 768, 10, 4, 0, 19, 119, 480, 119, 481},
        GeometryCase{1024, 768, 10, 0, 0, 19, 119, 480, 119, 481},
        // A wide desktop doubles the arrows.
        GeometryCase{1920, 1080, 10, 10, 0, 38, 138, 461, 138, 462}));

// Drives the bar with a held button at (x, y).
struct BarDriver {
    test::TestUi t;
    int visible = 10, total = 100;
    int first = 40, grab = 0, delay = 99, mode = drag_none;

    void input(int x, int y, int buttons = 1) {
        t.ui.input.mouse_x = x;
        t.ui.input.mouse_y = y;
        t.ui.input.mouse_buttons = buttons;
        scroll_bar_input(t.ui, x1, y1, x2, y2, visible, total, first, grab, delay, mode);
    }
};

struct PressCase {
    int x, y;
    int first, mode, delay;
};

class ScrollBarPressTest : public testing::TestWithParam<PressCase> {};

// With first row 40 the thumb covers rows 263 to 300.
TEST_P(ScrollBarPressTest, NewPressByRegion) {
    const PressCase& c = GetParam();
    BarDriver b;
    b.input(c.x, c.y);
    EXPECT_EQ(b.first, c.first);
    EXPECT_EQ(b.mode, c.mode);
    EXPECT_EQ(b.delay, c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ScrollBarPressTest,
    testing::Values(PressCase{110, 110, 39, drag_up_arrow, scroll_first_wait},
                    PressCase{110, 200, 30, drag_page_up, scroll_first_wait},
                    PressCase{110, 280, 40, drag_thumb, scroll_no_wait},
                    PressCase{110, 350, 50, drag_page_down, scroll_first_wait},
                    PressCase{110, 485, 41, drag_down_arrow, scroll_first_wait},
                    // The bar's edge columns and the first row answer to nothing.
                    PressCase{100, 200, 40, drag_none, scroll_no_wait},
                    PressCase{119, 200, 40, drag_none, scroll_no_wait},
                    PressCase{110, 100, 40, drag_none, scroll_no_wait}));

TEST(ScrollBarTest, HeldArrowStepsWithRepeatWaits) {
    BarDriver b;
    b.input(110, 485);
    EXPECT_EQ(b.first, 41);
    EXPECT_EQ(b.delay, scroll_first_wait);
    b.input(30, 600);  // the arrow keeps stepping wherever the pointer goes
    EXPECT_EQ(b.first, 42);
    EXPECT_EQ(b.delay, scroll_repeat_wait);
    b.input(30, 600, 0);
    EXPECT_EQ(b.mode, drag_none);
    EXPECT_EQ(b.first, 42);
}

TEST(ScrollBarTest, ArrowsStopAtTheEnds) {
    BarDriver b;
    b.first = 0;
    b.input(110, 110);
    EXPECT_EQ(b.first, 0);
    b.input(110, 110, 0);
    b.first = 90;
    b.input(110, 485);
    EXPECT_EQ(b.first, 90);
}

TEST(ScrollBarTest, HeldTrackPagesUntilTheThumbReachesThePointerThenDrags) {
    BarDriver b;
    b.first = 0;  // thumb at 119-156
    std::vector<int> firsts;
    b.input(110, 400);
    firsts.push_back(b.first);
    for (int i = 0; i < 12 && b.mode == drag_page_down; ++i) {
        b.input(110, 400);
        firsts.push_back(b.first);
    }
    // Rows 70 put the thumb at 372-409, under the pointer.
    EXPECT_EQ(firsts, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 70}));
    EXPECT_EQ(b.mode, drag_thumb);
    EXPECT_EQ(b.grab, 400 - 372);
    b.input(110, 400);
    EXPECT_EQ(b.first, 70);  // holding still keeps the thumb where it is
    b.input(110, 300);       // then the thumb follows the pointer
    EXPECT_EQ(b.first, 42);
}

TEST(ScrollBarTest, HeldTrackAbovePagesUp) {
    BarDriver b;
    b.first = 90;  // thumb at 444-480
    b.input(110, 200);
    EXPECT_EQ(b.first, 80);
    while (b.mode == drag_page_up) b.input(110, 200);
    EXPECT_EQ(b.mode, drag_thumb);
    ScrollBarGeometry g = scroll_bar_geometry(b.t.ui, x1, y1, x2, y2, 10, 100, b.first);
    EXPECT_LT(g.v, 200);
    EXPECT_GE(g.w, 200);
}

TEST(ScrollBarTest, ThumbDragFollowsThePointerAndClamps) {
    BarDriver b;
    b.input(110, 280);  // grab 17 pixels into the thumb at 263
    EXPECT_EQ(b.grab, 17);
    b.input(110, 300);
    EXPECT_EQ(b.first, 45);  // floor((300 - 119 - 17 + 1) / 3.61)
    b.input(110, 50);
    EXPECT_EQ(b.first, 0);
    b.input(110, 700);
    EXPECT_EQ(b.first, 90);
}

TEST(ScrollBarTest, ListThatFitsIgnoresTrackPresses) {
    for (int y : {130, 300, 470}) {
        BarDriver b;
        b.visible = 10;
        b.total = 10;
        b.first = 0;
        b.input(110, y);
        EXPECT_EQ(b.first, 0) << y;
        b.input(110, y + 40);
        EXPECT_EQ(b.first, 0) << y;
    }
}

TEST(ScrollBarTest, FirstOutOfRangeIsClampedOnPress) {
    BarDriver b;
    b.first = 500;
    b.input(110, 485);
    EXPECT_EQ(b.first, 90);
}

TEST(ScrollBarTest, DrawsTrackThumbAndPressedArrow) {
    test::TestUi t;
    draw_scroll_bar(t.ui, x1, y1, x2, y2, 10, 100, 40, drag_down_arrow);
    // Track above and below the thumb (263-300).
    EXPECT_EQ(t.ui.back.pixel(110, 200), colour_scroll);
    EXPECT_EQ(t.ui.back.pixel(110, 400), colour_scroll);
    EXPECT_NE(t.ui.back.pixel(110, 280), colour_scroll);
    // The pressed down arrow has the flat face colour; the raised up arrow a
    // gradient a little lighter.
    EXPECT_EQ(t.ui.back.pixel(104, 495), colour_button);
    EXPECT_NE(t.ui.back.pixel(104, 104), colour_button);
}

}  // namespace
}  // namespace qf
