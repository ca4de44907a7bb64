#include <gtest/gtest.h>

#include "test_ui.h"
#include "toolkit/progress.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// On a 1024 x 768 window the panel runs from (397, 354) to (627, 416) and the
// bar box from (412, 384) to (612, 402).
constexpr int bar_x1 = 412, bar_x2 = 612, bar_y1 = 384, bar_y2 = 402;
constexpr int bar_mid_y = 386;  // a row of the bar above the text's ink

struct PercentCase {
    int64_t done, total;
    int percent;
};

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, TruncatesIntoZeroToHundred) {
    EXPECT_EQ(progress_percent(GetParam().done, GetParam().total), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercentTest,
                         testing::Values(PercentCase{0, 1000, 0}, PercentCase{9, 1000, 0}, PercentCase{10, 1000, 1},
                                         PercentCase{999, 1000, 99}, PercentCase{1000, 1000, 100},
                                         PercentCase{1500, 1000, 100}, PercentCase{-5, 1000, 0},
                                         PercentCase{0, 0, 100}, PercentCase{3, -2, 100},
                                         PercentCase{INT64_MAX - 1, INT64_MAX, 99}));

TEST(ProgressTest, ThousandStepsRedrawAtMostHundredAndOneTimes) {
    test::TestUi t;
    ProgressWindow progress;
    for (int done = 1; done <= 1000; ++done) show_progress(t.ui, progress, "Sorting", "Sorting...", done, 1000);
    EXPECT_LE(t.platform.frames_presented, 101);
    EXPECT_GE(t.platform.frames_presented, 100);
    EXPECT_EQ(progress.last_percent, 100);
}

TEST(ProgressTest, FirstCallDrawsPanelTitleAndBar) {
    test::TestUi t;
    ProgressWindow progress;
    show_progress(t.ui, progress, "Importing", "Reading file", 250, 1000);
    EXPECT_TRUE(t.drew("Importing"));
    EXPECT_TRUE(t.drew("Reading file"));
    // A quarter of the bar filled, the rest dark.
    EXPECT_EQ(t.ui.back.pixel(bar_x1 + 2, bar_mid_y), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(bar_x1 + 49, bar_mid_y), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(bar_x1 + 50, bar_mid_y), colour_list_back);
    EXPECT_EQ(t.ui.back.pixel(bar_x2, bar_mid_y), colour_list_back);
    // The panel reached the window, shadow included.
    EXPECT_EQ(t.platform.screen.pixel(bar_x1 + 2, bar_mid_y), colour_selection);
    t.shot("progress_panel");
}

TEST(ProgressTest, TextChangesColourWhereTheFillEnds) {
    test::TestUi t;
    ProgressWindow progress;
    show_progress(t.ui, progress, "Export", "Halfway", 1, 2);
    int light = 0, accent = 0;
    for (const DrawnText& d : t.texts) {
        if (d.text != "Halfway") continue;
        EXPECT_EQ(d.y, bar_y1);
        if (d.colour == colour_selected_text) ++light;
        if (d.colour == colour_accent) ++accent;
    }
    EXPECT_EQ(light, 1);
    EXPECT_EQ(accent, 1);
}

TEST(ProgressTest, ZeroTotalShowsAFullBar) {
    test::TestUi t;
    ProgressWindow progress;
    show_progress(t.ui, progress, "Sorting", "Done", 0, 0);
    EXPECT_EQ(progress.last_percent, 100);
    EXPECT_EQ(t.ui.back.pixel(bar_x1, bar_mid_y), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(bar_x2 - 1, bar_mid_y), colour_selection);
}

TEST(ProgressTest, HundredPercentRedrawsEveryCall) {
    test::TestUi t;
    ProgressWindow progress;
    show_progress(t.ui, progress, "Saving", "a", 5, 5);
    show_progress(t.ui, progress, "Saving", "b", 5, 5);
    EXPECT_EQ(t.platform.frames_presented, 2);
    EXPECT_TRUE(t.drew("b"));
}

TEST(ProgressTest, HideRestoresWhatLayUnderThePanel) {
    test::TestUi t;
    uint32_t before = t.ui.back.pixel(bar_x1 + 5, bar_mid_y);
    uint32_t shadow_before = t.ui.back.pixel(627 + 3, 380);
    ProgressWindow progress;
    show_progress(t.ui, progress, "Sorting", "x", 1, 2);
    ASSERT_NE(t.ui.back.pixel(bar_x1 + 5, bar_mid_y), before);
    hide_progress(t.ui, progress);
    EXPECT_EQ(t.ui.back.pixel(bar_x1 + 5, bar_mid_y), before);
    EXPECT_EQ(t.ui.back.pixel(627 + 3, 380), shadow_before);
    EXPECT_EQ(progress.last_percent, -1);
    EXPECT_FALSE(progress.saved.valid());

    // A second operation shows a fresh panel with its own title.
    t.texts.clear();
    show_progress(t.ui, progress, "Exporting", "y", 0, 10);
    EXPECT_TRUE(t.drew("Exporting"));
}

TEST(ProgressTest, HideWithoutPanelChangesNothing) {
    test::TestUi t;
    uint32_t before = t.ui.back.pixel(500, 390);
    ProgressWindow progress;
    hide_progress(t.ui, progress);
    EXPECT_EQ(t.ui.back.pixel(500, 390), before);
}

}  // namespace
}  // namespace qf
