/*
 * Tests the input layer: WNDPROC applies one platform event to ui.input, and pump_input takes
 * events from the scripted platform queue of a test::TestUi. Most tests queue or send events,
 * pump, and then read fields such as key_code, char_code, mouse_buttons and wheel_lines. The later
 * tests cover input_delay, wait_input_idle and the screen alarm, which also depend on the platform
 * clock. They show how many events a pump takes and when it waits.
 */
#include <gtest/gtest.h>

#include "test_ui.h"
#include "toolkit/input.h"

namespace qf {
namespace {

// Builds a key-down event; letter stays 0 for keys that are not letters.
PlatformEvent key_down(Key k, char letter = 0) {
    PlatformEvent e;
    e.kind = EventKind::key_down;
    e.key = k;
    e.letter = letter;
    return e;
}

// One row of the key table: navigation, function and digit keys report only key_code, while Enter,
// Escape, Backspace and Tab report only char_code.
struct KeyCase {
    Key key;
    int key_code;
    int char_code;
};

class KeyTableTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTableTest, KeyDownRecordsItsCodes) {
    test::TestUi t;
    // Cleared first so the last check proves that any key press turns the caret on.
    t.ui.input.caret_on = 0;
    WNDPROC(t.ui, key_down(GetParam().key));
    EXPECT_EQ(t.ui.input.key_code, GetParam().key_code);
    EXPECT_EQ(t.ui.input.char_code, GetParam().char_code);
    EXPECT_EQ(t.ui.input.caret_on, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    testing::Values(KeyCase{Key::up, 72, 0}, KeyCase{Key::down, 80, 0}, KeyCase{Key::left, 75, 0},
                    KeyCase{Key::right, 77, 0}, KeyCase{Key::home, 71, 0}, KeyCase{Key::end, 79, 0},
                    KeyCase{Key::page_up, 73, 0}, KeyCase{Key::page_down, 81, 0},
                    KeyCase{Key::insert, 82, 0}, KeyCase{Key::del, 83, 0}, KeyCase{Key::f1, 1, 0},
                    KeyCase{Key::f12, 12, 0}, KeyCase{Key::digit1, 49, 0}, KeyCase{Key::digit3, 51, 0},
                    KeyCase{Key::enter, 0, 13}, KeyCase{Key::escape, 0, 27},
                    KeyCase{Key::backspace, 0, 8}, KeyCase{Key::tab, 0, 9}, KeyCase{Key::other, 0, 0}));

// Ctrl with a letter gives its alphabet position as char_code: 'a' gives 1 and 'z' gives 26.
TEST(InputTest, CtrlLetterTypesControlCodes) {
    test::TestUi t;
    t.platform.hold_ctrl(true);
    t.platform.push(key_down(Key::letter, 'a'));
    t.platform.push(key_down(Key::letter, 'z'));
    pump_input(t.ui, true);  // applies the Ctrl step and the first key
    EXPECT_EQ(t.ui.input.char_code, 1);
    EXPECT_EQ(t.ui.input.ctrl_down, 1);
    // With false the second key, already queued, is still taken.
    pump_input(t.ui, false);
    EXPECT_EQ(t.ui.input.char_code, 26);
}

// A letter key alone sets no character; the character comes from the text event, decoded from
// UTF-8 into one code point.
TEST(InputTest, LetterWithoutCtrlWaitsForItsText) {
    test::TestUi t;
    WNDPROC(t.ui, key_down(Key::letter, 'q'));
    EXPECT_EQ(t.ui.input.char_code, 0);
    PlatformEvent text;
    text.kind = EventKind::text;
    text.text = "\xC3\xA9";  // e acute
    WNDPROC(t.ui, text);
    EXPECT_EQ(t.ui.input.char_code, 0xE9);
}

// A text event with several characters hands out one character on each pump, not all of them at
// once.
TEST(InputTest, MultiCharacterTextArrivesOnePerPump) {
    test::TestUi t;
    PlatformEvent text;
    text.kind = EventKind::text;
    text.text = "ab";
    t.platform.push(text);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.char_code, 'a');
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.char_code, 'b');
}

// A key-up clears both codes, even when they came from two different key presses.
TEST(InputTest, KeyUpClearsKeyAndCharacter) {
    test::TestUi t;
    WNDPROC(t.ui, key_down(Key::enter));
    WNDPROC(t.ui, key_down(Key::down));
    PlatformEvent up;
    up.kind = EventKind::key_up;
    WNDPROC(t.ui, up);
    EXPECT_EQ(t.ui.input.key_code, 0);
    EXPECT_EQ(t.ui.input.char_code, 0);
}

TEST(InputTest, WaitingPumpSeesAHeldKeyOncePerPoll) {
    test::TestUi t;
    t.platform.key_down(Key::down);
    t.platform.move(5, 5, 10);
    pump_input(t.ui, true);
    // 80 is the Down code from the key table.
    EXPECT_EQ(t.ui.input.key_code, 80);
    pump_input(t.ui, true);  // a mouse move: the held key was cleared before waiting
    EXPECT_EQ(t.ui.input.key_code, 0);
}

// Without Ctrl one notch scrolls wheel_lines_per_notch lines; with Ctrl it scrolls one line. The
// value lasts for one message only.
TEST(InputTest, WheelLinesFollowCtrlAndLastOneMessage) {
    test::TestUi t;
    t.platform.wheel(1);
    t.platform.hold_ctrl(true);
    t.platform.wheel(-1);
    t.platform.hold_ctrl(false);
    t.platform.move(1, 1);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.wheel_lines, wheel_lines_per_notch);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.wheel_lines, -1);
    pump_input(t.ui, true);  // the Ctrl release step and the move
    EXPECT_EQ(t.ui.input.wheel_lines, 0);
}

// Pressing a button captures the pointer, so the move and release far outside the window still
// arrive. The release clears the buttons and the capture.
TEST(InputTest, CaptureFollowsButtonsAndReleaseOutsideClearsThem) {
    test::TestUi t;
    t.platform.press(100, 100, MouseButton::left);
    t.platform.move(-50, 2000);
    t.platform.release(-50, 2000, MouseButton::left);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_buttons, 1);
    EXPECT_TRUE(t.platform.captured);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_x, -50);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_buttons, 0);
    EXPECT_FALSE(t.platform.captured);
}

// Left is bit 0 and right is bit 1, so both give 3. mouse_hit returns the button mask only while
// the pointer at (10,20) lies in the rectangle.
TEST(InputTest, RightButtonUsesBitOne) {
    test::TestUi t;
    t.platform.press(10, 20, MouseButton::right);
    t.platform.press(10, 20, MouseButton::left);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_buttons, 2);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_buttons, 3);
    EXPECT_EQ(mouse_hit(t.ui, 10, 20, 11, 21), 3);
    EXPECT_EQ(mouse_hit(t.ui, 11, 20, 20, 30), 0);  // left edge excluded on the right side
    EXPECT_EQ(mouse_inside(t.ui, 0, 0, 11, 21), 1);
}

// Each timer event toggles caret_on. A close event sets quit_request to 1, and after that
// pump_input reads nothing.
TEST(InputTest, CloseAndTimerEvents) {
    test::TestUi t;
    t.ui.input.caret_on = 1;
    PlatformEvent tick;
    tick.kind = EventKind::timer;
    WNDPROC(t.ui, tick);
    EXPECT_EQ(t.ui.input.caret_on, 0);
    WNDPROC(t.ui, tick);
    EXPECT_EQ(t.ui.input.caret_on, 1);
    PlatformEvent close;
    close.kind = EventKind::close;
    WNDPROC(t.ui, close);
    EXPECT_EQ(t.ui.input.quit_request, 1);
    int frames = t.platform.frames_presented;
    t.platform.key(Key::down);
    pump_input(t.ui, true);  // nothing is taken once a quit was asked for
    // The steps queued by the key stay unread, and no frame is presented.
    EXPECT_EQ(t.platform.steps_left(), 2u);
    EXPECT_EQ(t.platform.frames_presented, frames);
}

// The hook draws the bar in navy or grey from active_window. The hook runs twice over the three
// events, and an expose with a navy back buffer still shows grey while the program is inactive.
TEST(InputTest, DeactivationKeepsTheGreyTitleForRepaints) {
    test::TestUi t;
    int redraws = 0;
    t.ui.hooks.draw_main_frame = [&] {
        ++redraws;
        uint32_t bar = t.ui.input.active_window ? rgb(0, 0, 128) : rgb(128, 128, 128);
        t.ui.back.fill_rect(bar, 0, 0, t.ui.geometry.screen_width, 50);
    };
    PlatformEvent e;
    e.kind = EventKind::focus_lost;
    WNDPROC(t.ui, e);
    EXPECT_EQ(t.ui.input.active_window, 0);
    EXPECT_EQ(t.platform.screen.pixel(10, 10), rgb(128, 128, 128));
    // A screen that redraws the bar in the active colour meanwhile does not
    // show through a repaint while the program is inactive.
    t.ui.back.fill_rect(rgb(0, 0, 128), 0, 0, 1024, 50);
    e.kind = EventKind::expose;
    WNDPROC(t.ui, e);
    EXPECT_EQ(t.platform.screen.pixel(10, 10), rgb(128, 128, 128));
    e.kind = EventKind::focus_gained;
    WNDPROC(t.ui, e);
    EXPECT_EQ(t.platform.screen.pixel(10, 10), rgb(0, 0, 128));
    EXPECT_EQ(redraws, 2);
}

TEST(InputTest, InputDelayEndsOnReleaseOrAfterItsTime) {
    struct Case {
        int mode;
        uint32_t release_after;  // ms until the key is let go
        uint32_t expected_elapsed;
    };
    // Case {1, 40, 40} shows that releasing the key ends the 300 ms wait of mode 1 early. Mode 0
    // waits 25 ms, mode 2 waits 100 ms and mode 5 does not wait.
    const Case cases[] = {{1, 1000, 300}, {0, 1000, 25}, {2, 1000, 100}, {1, 40, 40}, {5, 1000, 0}};
    for (const Case& c : cases) {
        test::TestUi t;
        t.platform.key_down(Key::down);
        pump_input(t.ui, true);
        t.platform.key_up(Key::down, c.release_after);
        uint32_t start = t.platform.ticks();
        input_delay(t.ui, c.mode);
        EXPECT_EQ(t.platform.ticks() - start, c.expected_elapsed) << "mode " << c.mode;
    }
}

// Button and key are both let go at 50 ms. The Up key queued after that must not be taken, so two
// steps remain.
TEST(InputTest, WaitInputIdleReturnsOnceEverythingIsReleased) {
    test::TestUi t;
    t.platform.press(1, 1);
    t.platform.key_down(Key::down);
    t.platform.release(1, 1, MouseButton::left, 50);
    t.platform.key_up(Key::down, 50);
    t.platform.key(Key::up, 10);  // after idle: must stay queued
    pump_input(t.ui, true);
    wait_input_idle(t.ui);
    EXPECT_EQ(t.ui.input.mouse_buttons, 0);
    EXPECT_EQ(t.ui.input.key_code, 0);
    EXPECT_EQ(t.platform.steps_left(), 2u);
}

// The alarm is set 60 s ahead, before a 120 s pause in the queue.
TEST(ScreenAlarmTest, RingsAtItsTimeOutsideDialogsAndOnce) {
    test::TestUi t;
    t.ui.alarm.set(t.platform.ticks(), 60000);
    t.platform.wait(120000);
    t.platform.move(5, 5);
    const uint32_t before = t.platform.ticks();
    pump_input(t.ui, true);
    // The wait ended at the alarm's time with an empty event.
    EXPECT_EQ(t.platform.ticks() - before, 60000u);
    // The move is not taken yet: the pump returned at the alarm.
    EXPECT_NE(t.ui.input.mouse_x, 5);
    EXPECT_FALSE(t.ui.alarm.armed);
    EXPECT_TRUE(t.ui.alarm.take());
    EXPECT_FALSE(t.ui.alarm.take());
    // Not again: the next wait lasts until the event.
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_x, 5);
    EXPECT_FALSE(t.ui.alarm.take());

    // While a dialog is open the alarm waits for the screen.
    t.ui.alarm.set(t.platform.ticks(), 1000);
    t.ui.open_dialogs = 1;
    t.platform.wait(5000);
    t.platform.move(7, 7);
    pump_input(t.ui, true);
    EXPECT_EQ(t.ui.input.mouse_x, 7);
    EXPECT_FALSE(t.ui.alarm.take());
    EXPECT_TRUE(t.ui.alarm.armed);
}

}  // namespace
}  // namespace qf
