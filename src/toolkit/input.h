// Input capture: the window procedure records desktop events in InputState,
// and every screen loop pumps one event at a time and then looks at it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace qf {

struct Ui;

struct InputState {
    int mouse_x = 0, mouse_y = 0;
    int mouse_buttons = 0;  // bit 0 left, bit 1 right
    int key_code = 0;       // held key (see key_code_of); 0 after any release
    int char_code = 0;      // last typed character (a Unicode code point); 0 after any release
    // The letter ('a' ... 'z') of the key that typed char_code when it was
    // Ctrl with a letter, else 0: tells Ctrl+H from Backspace (both type 8).
    int ctrl_letter = 0;
    // What an input method is composing (CJK and the like): shown at the
    // caret of the field being edited until it is typed or given up.
    std::string composing;
    bool composing_changed = false;
    const void* composing_field = nullptr;  // the field last edited, which shows it (compared, never followed)
    int wheel_lines = 0;    // lines from the last wheel turn, above 0 away from the user
    int caret_on = 0;       // blink phase of the text caret
    int shift_down = 0, ctrl_down = 0;
    int quit_request = 0;   // 0 run; 1 the system asked to close; 2 the user quit
    int active_window = 0;  // 1 while the program is the active application
    int mouse_captured = 0;
};

// Key codes of the cursor block, function keys and the digits 1-3.
enum KeyCode : int {
    key_f1 = 1, key_f12 = 12,
    key_home = 71, key_up = 72, key_page_up = 73, key_left = 75, key_right = 77,
    key_end = 79, key_down = 80, key_page_down = 81, key_insert = 82, key_delete = 83,
    key_digit1 = 49, key_digit2 = 50, key_digit3 = 51,
};

// Character codes of the keys that arrive as characters.
enum CharCode : int { char_backspace = 8, char_tab = 9, char_enter = 13, char_escape = 27 };

// The code stored in key_code for a key, or 0 for keys outside the table.
int key_code_of(Key key);

// Lines one wheel notch scrolls (X11 has no system setting for it).
constexpr int wheel_lines_per_notch = 3;

// The window procedure: records one event in ui.input.
void WNDPROC(Ui& ui, const PlatformEvent& event);

// Takes one event when quit_request is 0. wait = true clears key_code and
// char_code and blocks until an event arrives; wait = false clears
// wheel_lines and takes an event only if one is queued. Then mouse capture
// follows the buttons.
void pump_input(Ui& ui, bool wait);
// Like pump_input(ui, false), but when nothing is queued it sleeps up to
// max_ms for the next event. Loops that spin until the user lets go use this,
// so a held button or an idle wait costs no processor time.
void pump_input_brief(Ui& ui, int max_ms);
// Keeps the window serviced while a walk, a save or a progress panel runs:
// takes the events queued so far, acts at once only on a request to quit and
// on repaints, and keeps everything else (clicks, keys, typed characters) in
// ui.held_events. The pumps deliver held events first, in their order, once
// the work is over, so input made meanwhile is acted on and not lost. The
// desktop is asked at most every work_pump_interval_ms, counted from
// begin_work; cheap to call often.
void begin_work(Ui& ui);
void pump_during_work(Ui& ui);
// Lets `ms` pass with the window serviced as during work: input that comes
// meanwhile is held for the pumps that follow (a button shown pressed for a
// moment must not swallow what the user typed next).
void pause_keeping_input(Ui& ui, int ms);
constexpr uint32_t work_pump_interval_ms = 30;
// Pumps until no button, character or key is pending.
void wait_input_idle(Ui& ui);
// Pumps until nothing is pending or a time has passed: mode 0 25 ms, 1 300 ms,
// 2 100 ms, else 0 ms.
void input_delay(Ui& ui, int mode);

// Starts (or with 0 stops) the caret's blink timer and remembers the
// interval in ui.caret_timer_ms, so a panel opened over another one can put
// the outer panel's blink back when it closes.
void set_caret_timer(Ui& ui, int interval_ms);

int mouse_hit(const Ui& ui, int x1, int y1, int x2, int y2);
int mouse_inside(const Ui& ui, int x1, int y1, int x2, int y2);

// A held key's pace: one step at once, the next after 300 ms, then one
// every 25 ms while the key stays down.
void repeat_while_held(Ui& ui, int key, const std::function<void()>& step);

}  // namespace qf
