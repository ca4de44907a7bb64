/*
 * Tests the timed clearing of copied text. copy_text_cleared_later puts the text on the platform
 * clipboard and arms a deadline of ui.clipboard_clear_seconds. pump_input clears the clipboard
 * when that deadline passes while it waits for an event, and clear_copied_text does it at exit. In
 * both cases the clipboard is cleared only while it still holds the copied text. A setting of zero
 * seconds arms nothing, and ms_until_clipboard_clear reports -1 whenever no clearing is pending.
 */
#include <gtest/gtest.h>

#include "test_ui.h"
#include "toolkit/clipboard.h"
#include "toolkit/input.h"

namespace qf {
namespace {

// Waits through the screen's pump until the script's next event.
void idle_until_next_event(test::TestUi& t) { pump_input(t.ui, true); }

TEST(ClipboardClearing, ClearedWhenTheTimeIsUpWhileTheProgramWaits) {
    test::TestUi t;
    t.ui.clipboard_clear_seconds = 30;
    copy_text_cleared_later(t.ui, "s3cret");
    EXPECT_EQ(t.platform.clipboard, "s3cret");
    // 29 s is one second short of the 30 s deadline. The move wakes the pump before the deadline
    // passes.
    t.platform.wait(29000);
    t.platform.move(5, 5);
    idle_until_next_event(t);
    EXPECT_EQ(t.platform.clipboard, "s3cret");  // 29 s: still there
    // The deadline falls 1 s into this 60 s wait. The pump must clear the clipboard then and keep
    // waiting for the move.
    t.platform.wait(60000);
    t.platform.move(6, 6);
    // Taken before pumping, so the difference measures the whole wait, not just the wait up to the
    // clearing.
    const uint32_t before = t.platform.ticks();
    idle_until_next_event(t);
    EXPECT_EQ(t.platform.clipboard, "");
    // The wait went on after the clearing until the event came.
    EXPECT_EQ(t.platform.ticks() - before, 60000u);
    // The event that ended the wait was still delivered.
    EXPECT_EQ(t.ui.input.mouse_x, 6);
    EXPECT_EQ(ms_until_clipboard_clear(t.ui), -1);
}

TEST(ClipboardClearing, WhatTheUserCopiedSinceIsKept) {
    test::TestUi t;
    t.ui.clipboard_clear_seconds = 30;
    copy_text_cleared_later(t.ui, "s3cret");
    // Simulates the user copying something else before the deadline.
    t.platform.clipboard = "the user's own text";
    // Past the 30 s deadline. The clipboard must not be cleared, and the pending clearing must be
    // dropped.
    t.platform.wait(31000);
    t.platform.move(5, 5);
    idle_until_next_event(t);
    EXPECT_EQ(t.platform.clipboard, "the user's own text");
    EXPECT_EQ(ms_until_clipboard_clear(t.ui), -1);
}

TEST(ClipboardClearing, AtExitOnlyWhileItStillHoldsTheCopy) {
    // Runs once with the copy still on the clipboard and once after it has been replaced.
    for (bool replaced : {false, true}) {
        test::TestUi t;
        t.ui.clipboard_clear_seconds = 30;
        copy_text_cleared_later(t.ui, "s3cret");
        if (replaced) t.platform.clipboard = "mine";
        clear_copied_text(t.ui, true);
        EXPECT_EQ(t.platform.clipboard, replaced ? "mine" : "") << replaced;
    }
}

TEST(ClipboardClearing, ZeroSecondsNeverClears) {
    test::TestUi t;
    // Zero means no deadline: nothing is armed, and the exit call leaves the text alone.
    t.ui.clipboard_clear_seconds = 0;
    copy_text_cleared_later(t.ui, "s3cret");
    EXPECT_EQ(ms_until_clipboard_clear(t.ui), -1);
    clear_copied_text(t.ui, true);
    EXPECT_EQ(t.platform.clipboard, "s3cret");
}

}  // namespace
}  // namespace qf
