#include "toolkit/input.h"

#include <algorithm>

#include "platform/unicode_text.h"
#include "toolkit/clipboard.h"
#include "toolkit/ui.h"

namespace qf {

int key_code_of(Key key) {
    switch (key) {
    case Key::up: return key_up;
    case Key::down: return key_down;
    case Key::left: return key_left;
    case Key::right: return key_right;
    case Key::home: return key_home;
    case Key::end: return key_end;
    case Key::page_up: return key_page_up;
    case Key::page_down: return key_page_down;
    case Key::insert: return key_insert;
    case Key::del: return key_delete;
    case Key::digit1: return key_digit1;
    case Key::digit2: return key_digit2;
    case Key::digit3: return key_digit3;
    default: break;
    }
    if (key >= Key::f1 && key <= Key::f12) return static_cast<int>(key) - static_cast<int>(Key::f1) + key_f1;
    return 0;
}

namespace {

// Keys that type a control character of their own.
int char_of_key(Key key) {
    switch (key) {
    case Key::enter: return char_enter;
    case Key::escape: return char_escape;
    case Key::backspace: return char_backspace;
    case Key::tab: return char_tab;
    default: return 0;
    }
}

void on_activation(Ui& ui, bool active) {
    ui.input.active_window = active ? 1 : 0;
    if (ui.hooks.draw_main_frame) ui.hooks.draw_main_frame();
    int w = ui.geometry.screen_width, h = ui.geometry.screen_height;
    if (active) {
        ui.title_strip.release();
        present_all(ui);
    } else {
        // Keep the greyed title as it is now, so repaints while inactive show it.
        ui.title_strip.create(w, 50, ui.back.scale());
        ui.title_strip.copy_from(ui.back, 0, 0, w, 50, 0, 0);
        present(ui, 0, 0, w, 50);
        present(ui, 0, 50, w, h - 49);
    }
}

void on_paint(Ui& ui) {
    int w = ui.geometry.screen_width, h = ui.geometry.screen_height;
    if (ui.input.active_window || !ui.title_strip.valid()) {
        present_all(ui);
        return;
    }
    ui.platform.present(ui.title_strip, 0, 0, w, 50);
    present(ui, 0, 50, w, h - 49);
}

// Typed text arrives as UTF-8, a character or (from an input method) a whole
// composed piece at once; it goes on as code points, one per char_code, in
// NFC so that what was typed compares with what is stored.
void on_text(Ui& ui, const std::string& utf8) {
    if (!ui.input.composing.empty()) {
        ui.input.composing.clear();
        ui.input.composing_changed = true;
    }
    const std::string text = nfc(utf8);
    bool first = true;
    for (size_t at = 0; at < text.size();) {
        const int32_t c = next_code_point(text, at);
        if (c <= 0) continue;
        if (first) ui.input.char_code = c;
        else ui.pending_chars.push_back(c);
        first = false;
    }
}

void on_key_down(Ui& ui, const PlatformEvent& event) {
    InputState& in = ui.input;
    if (int code = key_code_of(event.key)) in.key_code = code;
    in.caret_on = 1;
    if (int c = char_of_key(event.key)) in.char_code = c;
    // Ctrl with a letter types the control codes 1-26 (no text event comes).
    in.ctrl_letter = 0;
    if (event.key == Key::letter && ui.platform.ctrl_held() && event.letter >= 'a' && event.letter <= 'z') {
        in.char_code = event.letter - 'a' + 1;
        in.ctrl_letter = event.letter;
    }
}

void set_button(InputState& in, MouseButton button, bool down) {
    int bit = button == MouseButton::left ? 1 : button == MouseButton::right ? 2 : 0;
    if (down) in.mouse_buttons |= bit;
    else in.mouse_buttons &= ~bit;
}

// Whether an event is the user's input, for the idle watch.
bool user_input(const Ui& ui, EventKind kind) {
    switch (kind) {
    case EventKind::text:
    case EventKind::composing:
    case EventKind::key_down:
    case EventKind::mouse_down:
    case EventKind::wheel: return true;
    case EventKind::mouse_move: return ui.input.active_window != 0;
    default: return false;
    }
}

}  // namespace

void WNDPROC(Ui& ui, const PlatformEvent& event) {
    InputState& in = ui.input;
    in.wheel_lines = 0;
    if (user_input(ui, event.kind)) ui.idle_watch.last_input_at = ui.platform.ticks();
    switch (event.kind) {
    case EventKind::focus_gained: on_activation(ui, true); break;
    case EventKind::focus_lost: on_activation(ui, false); break;
    case EventKind::text: on_text(ui, event.text); break;
    case EventKind::composing:
        in.composing = nfc(event.text);
        in.composing_changed = true;
        break;
    case EventKind::key_up:
        in.key_code = 0;
        in.char_code = 0;
        break;
    case EventKind::key_down: on_key_down(ui, event); break;
    case EventKind::mouse_down:
        set_button(in, event.button, true);
        in.mouse_x = event.x;
        in.mouse_y = event.y;
        in.caret_on = 1;
        break;
    case EventKind::mouse_up: set_button(in, event.button, false); break;
    case EventKind::wheel: {
        int lines = ui.platform.ctrl_held() ? 1 : wheel_lines_per_notch;
        in.wheel_lines = event.wheel > 0 ? lines : event.wheel < 0 ? -lines : 0;
        in.caret_on = 1;
        break;
    }
    case EventKind::mouse_move:
        in.mouse_x = event.x;
        in.mouse_y = event.y;
        break;
    case EventKind::expose: on_paint(ui); break;
    case EventKind::close: in.quit_request = 1; break;
    case EventKind::close_request: in.quit_request = 2; break;
    case EventKind::timer: in.caret_on ^= 1; break;
    case EventKind::none: break;
    }
    in.shift_down = ui.platform.shift_held() ? 1 : 0;
    in.ctrl_down = ui.platform.ctrl_held() ? 1 : 0;
}

namespace {

void follow_capture(Ui& ui) {
    InputState& in = ui.input;
    if (in.mouse_buttons > 0 && !in.mouse_captured) {
        ui.platform.capture_mouse(true);
        in.mouse_captured = 1;
    } else if (in.mouse_buttons == 0 && in.mouse_captured) {
        ui.platform.capture_mouse(false);
        in.mouse_captured = 0;
    }
}

// Characters beyond the first of one text event arrive one per pump.
bool take_pending_char(Ui& ui) {
    if (ui.pending_chars.empty()) return false;
    ui.input.char_code = ui.pending_chars.front();
    ui.pending_chars.pop_front();
    return true;
}

bool take_held_event(Ui& ui) {
    if (ui.held_events.empty()) return false;
    PlatformEvent event = std::move(ui.held_events.front());
    ui.held_events.pop_front();
    WNDPROC(ui, event);
    return true;
}

// Milliseconds until the idle watch is due (0 when overdue), or -1 when it
// is not armed or a dialog is open (the watch waits for the screen).
int ms_until_idle(Ui& ui) {
    const IdleWatch& watch = ui.idle_watch;
    if (watch.limit_ms <= 0 || !watch.expired || ui.open_dialogs > 0) return -1;
    const int32_t left =
        static_cast<int32_t>(watch.last_input_at + static_cast<uint32_t>(watch.limit_ms) - ui.platform.ticks());
    return std::max(0, left);
}

// Milliseconds until the screen's alarm is due (0 when overdue), or -1 when
// it is not armed or a dialog is open.
int ms_until_alarm(Ui& ui) {
    const ScreenAlarm& alarm = ui.alarm;
    if (!alarm.armed || ui.open_dialogs > 0) return -1;
    return std::max(0, static_cast<int32_t>(alarm.due_at - ui.platform.ticks()));
}

int earliest(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// A wait never outlasts a pending clipboard clearing, the idle watch nor the
// screen's alarm: the pump wakes up for them. After a clearing it goes on
// waiting; when the idle watch has run or the alarm rung, it returns an
// empty event so the screen can redraw or do its planned work.
bool wait_for_event(Ui& ui, PlatformEvent& event, int timeout_ms) {
    for (;;) {
        const int due_in = earliest(earliest(ms_until_clipboard_clear(ui), ms_until_idle(ui)), ms_until_alarm(ui));
        if (due_in < 0 || (timeout_ms >= 0 && timeout_ms <= due_in))
            return ui.platform.wait_event(event, timeout_ms);
        if (ui.platform.wait_event(event, due_in)) return true;
        clear_copied_text(ui, false);
        const bool idle_due = ms_until_idle(ui) == 0;
        if (idle_due) {
            ui.idle_watch.last_input_at = ui.platform.ticks();
            ui.idle_watch.expired();
        }
        const bool alarm_due = ms_until_alarm(ui) == 0;
        if (alarm_due) {
            ui.alarm.armed = false;
            ui.alarm.rang = true;
        }
        if (idle_due || alarm_due) {
            event = PlatformEvent{};
            event.kind = EventKind::none;
            return true;
        }
        if (timeout_ms >= 0) timeout_ms = std::max(0, timeout_ms - due_in);
    }
}

void fetch(Ui& ui, int timeout_ms) {
    if (ui.input.quit_request != 0) return;
    clear_copied_text(ui, false);
    if (!take_pending_char(ui) && !take_held_event(ui)) {
        PlatformEvent event;
        bool got = timeout_ms == 0 ? ui.platform.poll_event(event) : wait_for_event(ui, event, timeout_ms);
        if (got) WNDPROC(ui, event);
    }
    follow_capture(ui);
}

// What work may not postpone: a request to quit, and repainting the window
// from the back buffer.
bool acted_on_during_work(EventKind kind) {
    return kind == EventKind::close || kind == EventKind::close_request || kind == EventKind::expose;
}

}  // namespace

void pump_input(Ui& ui, bool wait) {
    if (ui.input.quit_request != 0) return;
    if (wait && ui.quit_after_save != 0 && ui.open_dialogs == 0) {
        ui.input.quit_request = ui.quit_after_save;
        ui.quit_after_save = 0;
        return;
    }
    if (wait) {
        ui.input.char_code = 0;
        ui.input.key_code = 0;
        fetch(ui, -1);
    } else {
        ui.input.wheel_lines = 0;
        fetch(ui, 0);
    }
}

void begin_work(Ui& ui) { ui.work_pumped_at = ui.platform.ticks(); }

void pump_during_work(Ui& ui) {
    const uint32_t now = ui.platform.ticks();
    if (now - ui.work_pumped_at < work_pump_interval_ms) return;
    ui.work_pumped_at = now;
    PlatformEvent event;
    while (ui.input.quit_request == 0 && ui.platform.poll_event(event)) {
        if (acted_on_during_work(event.kind)) WNDPROC(ui, event);
        else ui.held_events.push_back(std::move(event));
    }
}

void pause_keeping_input(Ui& ui, int ms) {
    const uint32_t start = ui.platform.ticks();
    for (;;) {
        const int elapsed = static_cast<int>(ui.platform.ticks() - start);
        if (elapsed >= ms || ui.input.quit_request != 0) return;
        PlatformEvent event;
        if (!ui.platform.wait_event(event, ms - elapsed)) continue;
        if (acted_on_during_work(event.kind)) WNDPROC(ui, event);
        else ui.held_events.push_back(std::move(event));
    }
}

void pump_input_brief(Ui& ui, int max_ms) {
    if (ui.input.quit_request != 0) return;
    ui.input.wheel_lines = 0;
    fetch(ui, max_ms > 0 ? max_ms : 0);
}

namespace {
bool input_pending(const InputState& in) {
    return in.mouse_buttons != 0 || in.char_code != 0 || in.key_code != 0;
}
}  // namespace

void wait_input_idle(Ui& ui) {
    while (input_pending(ui.input) && ui.input.quit_request == 0) pump_input_brief(ui, 20);
    // A quit request stops the pumping; what is still held is forgotten.
    if (ui.input.quit_request != 0) {
        ui.input.char_code = 0;
        ui.input.key_code = 0;
    }
}

void input_delay(Ui& ui, int mode) {
    int limit = mode == 0 ? 25 : mode == 1 ? 300 : mode == 2 ? 100 : 0;
    uint32_t start = ui.platform.ticks();
    for (;;) {
        if (!input_pending(ui.input) || ui.input.quit_request != 0) return;
        int elapsed = static_cast<int>(ui.platform.ticks() - start);
        if (elapsed >= limit) return;
        pump_input_brief(ui, limit - elapsed);
    }
}

void set_caret_timer(Ui& ui, int interval_ms) {
    ui.caret_timer_ms = interval_ms > 0 ? interval_ms : 0;
    ui.platform.set_caret_timer(ui.caret_timer_ms);
}

int mouse_hit(const Ui& ui, int x1, int y1, int x2, int y2) {
    const InputState& in = ui.input;
    if (in.mouse_buttons == 0) return 0;
    return mouse_inside(ui, x1, y1, x2, y2) ? in.mouse_buttons : 0;
}

int mouse_inside(const Ui& ui, int x1, int y1, int x2, int y2) {
    const InputState& in = ui.input;
    return (x1 <= in.mouse_x && in.mouse_x < x2 && y1 <= in.mouse_y && in.mouse_y < y2) ? 1 : 0;
}

void repeat_while_held(Ui& ui, int key, const std::function<void()>& step) {
    step();
    input_delay(ui, 1);
    while (ui.input.key_code == key && ui.input.quit_request == 0) {
        step();
        input_delay(ui, 0);
    }
}

void present(Ui& ui, int x, int y, int width, int height) { ui.platform.present(ui.back, x, y, width, height); }
void present_all(Ui& ui) { present(ui, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height); }

void save_screen(const Ui& ui, Canvas& saved) {
    saved.create(ui.geometry.screen_width, ui.geometry.screen_height, ui.back.scale());
    saved.copy_from(ui.back, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height, 0, 0);
}

void restore_rect(Ui& ui, const Canvas& source, int x, int y, int width, int height) {
    ui.back.copy_from(source, x, y, width, height, x, y);
}

}  // namespace qf
