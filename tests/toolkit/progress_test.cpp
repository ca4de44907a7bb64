/*
 * Tests the progress panel: how done and total become a whole percentage, and which calls to
 * show_progress actually present a frame. Other tests check the bar's fill and the text's two
 * colours, and hide_progress putting back what lay under the panel. The optional Cancel button is
 * tested by queuing events in held_events for progress_cancel_asked to consume. A virtual clock
 * checks the delay before the panel first shows and the spacing between redraws. Most tests use
 * shown_at_once so every call may draw; the timing and quick-work tests keep the default waits.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_ui.h"
#include "toolkit/progress.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// On a 1024 x 768 window the panel runs from (397, 354) to (627, 416) and the
// bar box from (412, 384) to (612, 402).
constexpr int bar_x1 = 412, bar_x2 = 612, bar_y1 = 384, bar_y2 = 402;
// Two rows below bar_y1, where the fill colour can be tested without the text's pixels getting in
// the way.
constexpr int bar_mid_y = 386;  // a row of the bar above the text's ink

// The drawing tests look at the panel itself, so it shows from the first
// call and redraws at every change.
ProgressWindow shown_at_once() {
    // A default ProgressWindow waits before it first shows and between redraws (see the timing
    // tests); zeroing both makes every call allowed to draw.
    ProgressWindow progress;
    progress.show_after_ms = 0;
    progress.redraw_every_ms = 0;
    return progress;
}

struct PercentCase {
    int64_t done, total;
    int percent;
};

class ProgressPercentTest : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercentTest, TruncatesIntoZeroToHundred) {
    EXPECT_EQ(progress_percent(GetParam().done, GetParam().total), GetParam().percent);
}

// 9 of 1000 truncates to 0 and 10 gives 1. Values past the total clamp to 100, and negatives clamp
// to 0. A total of zero or below counts as finished. INT64_MAX - 1 of INT64_MAX must give 99, so
// the percentage must be computed without overflowing 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercentTest,
                         testing::Values(PercentCase{0, 1000, 0}, PercentCase{9, 1000, 0}, PercentCase{10, 1000, 1},
                                         PercentCase{999, 1000, 99}, PercentCase{1000, 1000, 100},
                                         PercentCase{1500, 1000, 100}, PercentCase{-5, 1000, 0},
                                         PercentCase{0, 0, 100}, PercentCase{3, -2, 100},
                                         PercentCase{INT64_MAX - 1, INT64_MAX, 99}));

TEST(ProgressTest, ThousandStepsRedrawAtMostHundredAndOneTimes) {
    test::TestUi t;
    ProgressWindow progress = shown_at_once();
    // Only changes of percentage redraw: the values 0 to 100 give at most 101 frames, and the
    // lower bound of 100 allows for the 0 % frame.
    for (int done = 1; done <= 1000; ++done) show_progress(t.ui, progress, "Sorting", "Sorting...", done, 1000);
    EXPECT_LE(t.platform.frames_presented, 101);
    EXPECT_GE(t.platform.frames_presented, 100);
    EXPECT_EQ(progress.last_percent, 100);
}

TEST(ProgressTest, FirstCallDrawsPanelTitleAndBar) {
    test::TestUi t;
    ProgressWindow progress = shown_at_once();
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
    ProgressWindow progress = shown_at_once();
    show_progress(t.ui, progress, "Export", "Halfway", 1, 2);
    int light = 0, accent = 0;
    // The same text is drawn twice at the bar's top row, once in each colour, so it can change
    // colour where the fill ends.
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
    ProgressWindow progress = shown_at_once();
    show_progress(t.ui, progress, "Sorting", "Done", 0, 0);
    EXPECT_EQ(progress.last_percent, 100);
    // 0 of 0 reads as 100 %, so the fill reaches the bar's last column before bar_x2.
    EXPECT_EQ(t.ui.back.pixel(bar_x1, bar_mid_y), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(bar_x2 - 1, bar_mid_y), colour_selection);
}

TEST(ProgressTest, HundredPercentRedrawsEveryCall) {
    test::TestUi t;
    ProgressWindow progress = shown_at_once();
    show_progress(t.ui, progress, "Saving", "a", 5, 5);
    // Staying at 100 % still presents a frame, so the final text ("b") reaches the screen.
    show_progress(t.ui, progress, "Saving", "b", 5, 5);
    EXPECT_EQ(t.platform.frames_presented, 2);
    EXPECT_TRUE(t.drew("b"));
}

TEST(ProgressTest, HideRestoresWhatLayUnderThePanel) {
    test::TestUi t;
    uint32_t before = t.ui.back.pixel(bar_x1 + 5, bar_mid_y);
    // x 630 is three pixels right of the panel's right edge at 627, where its shadow falls.
    uint32_t shadow_before = t.ui.back.pixel(627 + 3, 380);
    ProgressWindow progress = shown_at_once();
    show_progress(t.ui, progress, "Sorting", "x", 1, 2);
    ASSERT_NE(t.ui.back.pixel(bar_x1 + 5, bar_mid_y), before);
    hide_progress(t.ui, progress);
    EXPECT_EQ(t.ui.back.pixel(bar_x1 + 5, bar_mid_y), before);
    EXPECT_EQ(t.ui.back.pixel(627 + 3, 380), shadow_before);
    // Hiding resets last_percent to -1 and gives up the saved copy of the screen, so the next
    // show_progress starts a fresh panel.
    EXPECT_EQ(progress.last_percent, -1);
    EXPECT_FALSE(progress.saved.valid());

    // A second operation shows a fresh panel with its own title.
    t.texts.clear();
    show_progress(t.ui, progress, "Exporting", "y", 0, 10);
    EXPECT_TRUE(t.drew("Exporting"));
}

// ---- the Cancel button ------------------------------------------------------------

struct CancelCase {
    // Printed by PrintTo and used as the test's parameter name.
    const char* name;
    bool button;     // the panel has one
    bool shown;      // the panel shows
    std::vector<PlatformEvent> held;
    bool cancelled;
    size_t left;     // held events left afterwards
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

// Builds a mouse event at (x, y) with the left button unless another is given; all other fields
// keep their defaults.
PlatformEvent press(EventKind kind, int x, int y, MouseButton b = MouseButton::left) {
    PlatformEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = b;
    return e;
}

// Builds a key event; position and button keep their defaults.
PlatformEvent key(EventKind kind, Key k) {
    PlatformEvent e;
    e.kind = kind;
    e.key = k;
    return e;
}

// The button lies at (477, 414) to (547, 439) on a 1024 x 768 window.
const std::vector<CancelCase> cancel_cases = {
    {"ClickOnTheButton", true, true,
     {press(EventKind::mouse_down, 500, 420), press(EventKind::mouse_up, 500, 420), key(EventKind::key_down, Key::f1)},
     true, 1},
    {"Escape", true, true, {key(EventKind::key_down, Key::escape), key(EventKind::key_up, Key::escape)}, true, 0},
    {"ClickBesideTheButton", true, true,
     {press(EventKind::mouse_down, 470, 420), press(EventKind::mouse_up, 470, 420)}, false, 2},
    {"RightClick", true, true,
     {press(EventKind::mouse_down, 500, 420, MouseButton::right), press(EventKind::mouse_up, 500, 420)}, false, 2},
    {"NoButton", false, true, {press(EventKind::mouse_down, 500, 420), key(EventKind::key_down, Key::escape)}, false,
     2},
    {"PanelNotShownYet", true, false, {key(EventKind::key_down, Key::escape)}, false, 1},
};

class ProgressCancelTest : public testing::TestWithParam<CancelCase> {};

TEST_P(ProgressCancelTest, TakesThePressOutOfTheHeldInput) {
    const CancelCase& c = GetParam();
    test::TestUi t;
    ProgressWindow progress = shown_at_once();
    progress.cancel_button = c.button;
    // A 1000 ms wait keeps the panel hidden, so progress_cancel_asked runs while nothing is shown.
    if (!c.shown) progress.show_after_ms = 1000;
    show_progress(t.ui, progress, "Downloading Update...", "", 10, 100);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The box is checked so that the event coordinates in cancel_cases fall inside or outside it
    // as intended.
    progress_cancel_box(t.ui, x1, y1, x2, y2);
    ASSERT_EQ(x1, 477);
    ASSERT_EQ(y1, 414);
    // Queued events stand for input that arrived during the work; progress_cancel_asked may take
    // some of them out.
    for (const PlatformEvent& e : c.held) t.ui.held_events.push_back(e);
    EXPECT_EQ(progress_cancel_asked(t.ui, progress), c.cancelled);
    // A button click takes both mouse events and leaves F1 (1 left), and Escape takes its down and
    // up (0 left). Misses, a right click, a panel without a button and a panel not yet shown leave
    // every event in place.
    EXPECT_EQ(t.ui.held_events.size(), c.left);
    EXPECT_EQ(t.drew("Cancel"), c.button && c.shown);
}

INSTANTIATE_TEST_SUITE_P(Input, ProgressCancelTest, testing::ValuesIn(cancel_cases),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// The taller panel goes away whole.
TEST(ProgressTest, PanelWithCancelIsDrawnAndTakenAway) {
    test::TestUi t;
    // A copy of the screen before the panel, to compare against after hiding.
    const Canvas before = [&] {
        Canvas c;
        save_screen(t.ui, c);
        return c;
    }();
    ProgressWindow progress = shown_at_once();
    progress.cancel_button = true;
    show_progress(t.ui, progress, "Downloading Update...", "", 30, 100);
    // (480, 430) lies inside the button, which spans (477, 414) to (547, 439).
    EXPECT_NE(t.ui.back.pixel(480, 430), before.pixel(480, 430));  // the button
    t.shot("progress_cancel");
    hide_progress(t.ui, progress);
    int differing = 0;
    // x 380 to 649 and y 340 to 469 take in the taller panel, its button and shadow; every pixel
    // must match the earlier copy.
    for (int y = 340; y < 470; ++y)
        for (int x = 380; x < 650; ++x) differing += t.ui.back.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST(ProgressTest, HideWithoutPanelChangesNothing) {
    test::TestUi t;
    uint32_t before = t.ui.back.pixel(500, 390);
    ProgressWindow progress = shown_at_once();
    hide_progress(t.ui, progress);
    EXPECT_EQ(t.ui.back.pixel(500, 390), before);
}

// The work's own pace: the virtual clock moves on before every update.
struct TimedCase {
    uint32_t ms_per_step;
    int steps;
    int min_frames, max_frames;
};

class ProgressTimingTest : public testing::TestWithParam<TimedCase> {};

TEST_P(ProgressTimingTest, ShowsLateAndRedrawsAtMostEvery33Ms) {
    const TimedCase c = GetParam();
    test::TestUi t;
    ProgressWindow progress;
    uint32_t first_frame_at = 0;
    std::vector<uint32_t> frames;
    // The clock moves before each call, so the first call already sees ms_per_step elapsed; every
    // presented frame is recorded with its tick time.
    for (int done = 0; done <= c.steps; ++done) {
        t.platform.advance(c.ms_per_step);
        const int before = t.platform.frames_presented;
        show_progress(t.ui, progress, "Sorting Records", "x", done, c.steps);
        if (t.platform.frames_presented != before) {
            frames.push_back(t.platform.ticks());
            if (frames.size() == 1) first_frame_at = frames.back();
        }
    }
    const int count = static_cast<int>(frames.size());
    EXPECT_GE(count, c.min_frames);
    EXPECT_LE(count, c.max_frames);
    // With no frame the panel never showed: last_percent stays -1 and the bar's area still matches
    // the background image.
    if (count == 0) {
        EXPECT_EQ(progress.last_percent, -1);
        EXPECT_EQ(t.ui.back.pixel(bar_x1 + 2, bar_mid_y), t.ui.background_image.pixel(bar_x1 + 2, bar_mid_y));
        return;
    }
    EXPECT_GE(first_frame_at, 250u);
    // Every redraw but the last (100 %) keeps its distance from the one before.
    for (size_t i = 1; i + 1 < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 33u) << i;
    EXPECT_EQ(progress.last_percent, 100);
}

// 1 ms × 201 calls reaches only 201 ms, under the 250 ms wait. 2 ms × 1001 calls is about 2000 ms,
// and after the wait about 1750 / 33 ≈ 53 frames remain. At 100 ms each, every call changes the
// percentage by 5, so most of the 21 values show once the wait is over.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTimingTest,
    testing::Values(
        // 300 records at a fraction of a millisecond each: no panel at all.
        TimedCase{1, 200, 0, 0},
        // 1000 steps of 2 ms: the panel shows after 250 ms, then about every
        // 33 ms; far fewer than the hundred percent changes.
        TimedCase{2, 1000, 40, 60},
        // Slow steps of 100 ms: every change of percentage shows.
        TimedCase{100, 20, 17, 21}));

TEST(ProgressTest, HideAfterQuickWorkLeavesTheScreenAlone) {
    test::TestUi t;
    ProgressWindow progress;
    // With the default waits and no time passing, neither call draws, and hiding has nothing to
    // restore.
    show_progress(t.ui, progress, "Sorting Records", "0%", 0, 10);
    show_progress(t.ui, progress, "Sorting Records", "100%", 10, 10);
    hide_progress(t.ui, progress);
    EXPECT_EQ(t.platform.frames_presented, 0);
    EXPECT_FALSE(t.drew("Sorting Records"));
    // The next piece of work starts its own clock.
    t.platform.ms_per_clock_read = 300;
    show_progress(t.ui, progress, "Searching...", "0%", 0, 10);
    EXPECT_EQ(t.platform.frames_presented, 0);
    show_progress(t.ui, progress, "Searching...", "10%", 1, 10);
    EXPECT_TRUE(t.drew("Searching..."));
}

}  // namespace
}  // namespace qf
