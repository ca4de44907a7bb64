// What the keyboard, the wheel and the mouse do to the entry list: moving
// the current entry, scrolling, ticking entries (one, a range, or painted
// over with the mouse), the filter, and opening an entry by double click.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/drop_list.h"
#include "toolkit/input.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"

namespace qf {

namespace {

// Two presses on one row this close together are a double click.
constexpr uint32_t double_click_ms = 500;

// Box corners x2 and y2 are exclusive, while `mouse_inside` takes inclusive corners, hence the -1.
bool inside(const Ui& ui, const VehicleBox& box) { return mouse_inside(ui, box.x1, box.y1, box.x2 - 1, box.y2 - 1) != 0; }

// `list_bottom` is inclusive, so the exclusive corner is one below it.
VehicleBox list_box(const VehicleLayout& g) { return {g.list_left, g.list_top, g.list_right, g.list_bottom + 1}; }

void redraw_rows(VehicleScreen& s) { draw_vehicle_screen(s, false); }

void set_mark(VehicleLog& log, int position, int value) {
    // Positions outside the list are ignored, such as -1 when the list is empty.
    if (position >= 0 && position < log.entry_count()) log.marks.put_byte(position, value);
}

void tick_range(VehicleLog& log, int from, int to, int value = 1) {
    // Both ends are included, in either order.
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) set_mark(log, i, value);
}

// The marks after the current entry moved: Shift ticks it too, Ctrl alone
// keeps the marks, no modifier ticks only it.
void moved_selection(VehicleScreen& s) {
    const InputState& in = s.ui.input;
    if (in.shift_down != 0) {
        tick_entry(s.log, s.log.current_entry);
    } else if (in.ctrl_down == 0) {
        clear_marks(s.log);
        tick_entry(s.log, s.log.current_entry);
    }
}

void after_key(VehicleScreen& s) {
    // Marks are recounted before the redraw so the shown count matches the ticks.
    count_marks(s.log);
    redraw_rows(s);
}

void step_up(VehicleScreen& s) {
    VehicleLog& log = s.log;
    if (log.current_entry <= 0) return;
    --log.current_entry;
    moved_selection(s);
    // `top` follows the current entry upward so it stays visible.
    if (log.current_entry < log.top) log.top = log.current_entry;
    after_key(s);
}

void step_down(VehicleScreen& s) {
    VehicleLog& log = s.log;
    if (log.current_entry >= log.entry_count() - 1) return;
    ++log.current_entry;
    moved_selection(s);
    // For example, with 20 rows and `top` 0, moving to entry 20 makes `top` 1.
    if (log.current_entry > log.top + s.g.rows - 1) log.top = log.current_entry - s.g.rows + 1;
    after_key(s);
}

}  // namespace

void step_current_entry(VehicleScreen& s, int delta) {
    if (delta < 0) step_up(s);
    else step_down(s);
}

namespace {

void page_up(VehicleScreen& s) {
    VehicleLog& log = s.log;
    const int old = log.current_entry;
    // With 20 rows, `top` 30 becomes 10 and entry 10 becomes current. With Shift the range back to
    // the old entry is ticked.
    log.top = std::max(log.top - s.g.rows, 0);
    log.current_entry = log.top;
    if (s.ui.input.shift_down != 0) tick_range(log, log.current_entry, old);
    else moved_selection(s);
    after_key(s);
}

void page_down(VehicleScreen& s) {
    VehicleLog& log = s.log;
    const int old = log.current_entry, rows = s.g.rows, count = log.entry_count();
    // `top` stays between 0 and count − rows. For example, with 45 entries, 20 rows and `top` 20,
    // `top` becomes 25 and the current entry 44.
    log.top = std::max(std::min(log.top + rows, count - rows), 0);
    log.current_entry = std::min(log.top + rows - 1, count - 1);
    if (s.ui.input.shift_down != 0) tick_range(log, old, log.current_entry);
    else moved_selection(s);
    after_key(s);
}

bool list_keys(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    const int key = ui.input.key_code;
    switch (key) {
    // Arrows and page keys repeat while held down.
    case key_up: repeat_while_held(ui, key, [&] { step_up(s); }); return true;
    case key_down: repeat_while_held(ui, key, [&] { step_down(s); }); return true;
    case key_page_up: repeat_while_held(ui, key, [&] { page_up(s); }); return true;
    case key_page_down: repeat_while_held(ui, key, [&] { page_down(s); }); return true;
    case key_home: {
        const int old = log.current_entry;
        log.current_entry = log.top = 0;
        if (ui.input.shift_down != 0) tick_range(log, 0, old);
        else moved_selection(s);
        after_key(s);
        // Home and End wait for the input to settle, so one press acts once.
        wait_input_idle(ui);
        return true;
    }
    case key_end: {
        const int old = log.current_entry;
        log.current_entry = log.entry_count() - 1;
        log.top = std::max(log.current_entry - s.g.rows + 1, 0);
        if (ui.input.shift_down != 0) tick_range(log, old, log.current_entry);
        else moved_selection(s);
        after_key(s);
        wait_input_idle(ui);
        return true;
    }
    default: return false;
    }
}

void turn_wheel(VehicleScreen& s) {
    VehicleLog& log = s.log;
    const int n = std::abs(s.ui.input.wheel_lines);
    // A positive wheel count scrolls toward the top.
    const int top = s.ui.input.wheel_lines > 0 ? std::max(log.top - n, 0)
                                               : std::max(std::min(log.top + n, log.entry_count() - s.g.rows), 0);
    // No redraw happens when the list is already at its edge.
    if (top == log.top) return;
    log.top = top;
    redraw_rows(s);
}

int row_under_pointer(const VehicleScreen& s) {
    // `floor` keeps a pointer above the list negative, and the result is clamped into 0 to count −
    // 1. For example, `list_top` 300, line height 16 and `mouse_y` 340 give row 2.
    const int row = static_cast<int>(std::floor(static_cast<double>(s.ui.input.mouse_y - s.g.list_top) / s.g.line_height));
    return std::max(std::min(s.log.top + row, s.log.entry_count() - 1), 0);
}

void open_by_double_click(VehicleScreen& s) {
    s.log.current_entry = row_under_pointer(s);
    scroll_into_view(s);
    redraw_rows(s);
    wait_input_idle(s.ui);
    // Marks are reset only if the dialog changed the records; otherwise they are just recounted.
    const uint32_t before = s.record_changes;
    edit_current_entry(s);
    settle_marks(s, before);
    draw_vehicle_screen(s, true);
}

// A press in the list: the row under the pointer becomes current. Shift
// paints from the previous current entry, a press in the tick box column
// paints from the pressed row (the opposite of its mark), anything else
// ticks only the current entry; holding the button drags the current entry
// along, past the list's edges too.
void press_in_list(VehicleScreen& s) {
    Ui& ui = s.ui;
    const InputState& in = ui.input;
    VehicleLog& log = s.log;
    const VehicleLayout& g = s.g;
    const int previous = log.current_entry;
    log.current_entry = row_under_pointer(s);
    bool painting = false;
    int anchor = log.current_entry;
    // Painting sets the opposite of the pressed row's mark, so pressing a ticked row unticks.
    const int state = log.marks.byte_at(log.current_entry) == 1 ? 0 : 1;
    if (in.shift_down != 0) {
        painting = true;
        // The previous entry may be -1, so it is clamped into the list.
        anchor = std::clamp(previous, 0, log.entry_count() - 1);
    } else if (in.mouse_x > g.cost_end && in.mouse_x < g.record_x) {
        painting = true;
    }
    int shown = -1;
    for (;;) {
        // Above or below the list the current entry moves one row per pass, so holding the pointer
        // there scrolls.
        if (in.mouse_y < g.list_top) log.current_entry = std::max(log.current_entry - 1, 0);
        else if (in.mouse_y > g.list_bottom) log.current_entry = std::min(log.current_entry + 1, log.entry_count() - 1);
        else log.current_entry = row_under_pointer(s);
        const bool changed = log.current_entry != shown;
        // While painting, the range from the anchor is ticked again on every pass. Otherwise only
        // the current entry stays ticked, and only when it changes.
        if (painting) tick_range(log, anchor, log.current_entry, state);
        else if (changed) fresh_marks(log);
        scroll_into_view(s);
        if (changed) {
            redraw_rows(s);
            shown = log.current_entry;
        }
        // The loop ends on release or a quit; the button is checked again after the input delay.
        if (in.mouse_buttons == 0 || in.quit_request != 0) break;
        input_delay(ui, 0);
        if (in.mouse_buttons == 0) break;
    }
    count_marks(log);
    redraw_rows(s);
}

bool press_or_double_click(VehicleScreen& s) {
    Ui& ui = s.ui;
    const int row = row_under_pointer(s);
    const uint32_t now = ui.platform.ticks();
    // A double click needs an earlier press on the same row, at most 500 ms before, with Shift up.
    const bool twice = s.pressed_before && row == s.last_press_row && now - s.last_press_at <= double_click_ms &&
                       ui.input.shift_down == 0;
    // After a double click the next press counts as a first one, so a third press does not open
    // the entry again.
    s.pressed_before = !twice;
    s.last_press_at = now;
    s.last_press_row = row;
    if (twice) open_by_double_click(s);
    else press_in_list(s);
    return true;
}

void tick_all_or_none(VehicleScreen& s) {
    VehicleLog& log = s.log;
    count_marks(log);
    // When every entry is ticked all are cleared; otherwise all are ticked.
    const int value = log.marked_count == log.entry_count() ? 0 : 1;
    for (int i = 0; i < log.entry_count(); ++i) set_mark(log, i, value);
    count_marks(log);
    draw_vehicle_screen(s, true);
    wait_input_idle(s.ui);
}

void choose_filter(VehicleScreen& s) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    const int x = g.filter_box_x + 3;
    std::vector<std::string> names(std::begin(display_filter_names), std::end(display_filter_names));
    int chosen = s.log.filter;
    show_drop_list(ui, names, x, 298, g.bar_right - 123 - x, 0, 4, chosen);
    // A negative choice means the list closed without a pick, and nothing changes.
    if (chosen >= 0) {
        s.log.filter = chosen;
        if (s.log.vehicle_count() > 0) {
            list_to_end(s);
            scroll_into_view(s);
        } else {
            // With no vehicles the entries are cleared and the view resets to row 0.
            clear_entries(s.log);
            s.log.top = s.log.current_entry = 0;
        }
        fresh_marks(s.log);
    }
    draw_vehicle_screen(s, true);
    wait_input_idle(ui);
}

}  // namespace

void scroll_into_view(VehicleScreen& s) {
    VehicleLog& log = s.log;
    // `top` is never negative. The rows are redrawn only when `top` had to move; a current entry
    // of -1 becomes 0.
    log.top = std::max(log.top, 0);
    if (log.current_entry < log.top) {
        log.current_entry = std::max(log.current_entry, 0);
        log.top = log.current_entry;
    } else if (log.current_entry > log.top + s.g.rows - 1) {
        log.top = std::max(log.current_entry - s.g.rows + 1, 0);
    } else {
        return;
    }
    draw_entry_rows(s);
    present_entry_list(s);
}

void clear_marks(VehicleLog& log) {
    buffer_free(log.marks);
    // The mark buffer is rebuilt at the list's size; an empty list gets no buffer at all.
    if (log.entry_count() > 0) {
        buffer_create(log.entry_count(), log.marks);
        buffer_fill(log.marks, 0, log.entry_count(), 0);
    }
    log.marked_count = 0;
}

void tick_entry(VehicleLog& log, int position) { set_mark(log, position, 1); }

void count_marks(VehicleLog& log) {
    int n = 0;
    for (int i = 0; i < log.entry_count(); ++i)
        if (log.marks.byte_at(i) == 1) ++n;
    log.marked_count = n;
}

void fresh_marks(VehicleLog& log) {
    clear_marks(log);
    tick_entry(log, log.current_entry);
    count_marks(log);
}

void settle_marks(VehicleScreen& s, uint32_t before) {
    if (s.record_changes != before) fresh_marks(s.log);
    else count_marks(s.log);
}

void list_to_end(VehicleScreen& s) {
    VehicleLog& log = s.log;
    // The vehicle is selected again to refresh its entries. The last page is shown, with the last
    // entry current (-1 when there are none).
    select_vehicle(log, current_vehicle_id(log));
    log.top = std::max(log.entry_count() - s.g.rows, 0);
    log.current_entry = log.entry_count() - 1;
}

bool handle_list_input(VehicleScreen& s) {
    Ui& ui = s.ui;
    const InputState& in = ui.input;
    VehicleLog& log = s.log;
    const int count = log.entry_count();
    const int ch = in.char_code;
    // List keys need at least one entry; the wheel is handled even on an empty list.
    if (count >= 1 && list_keys(s)) return true;
    if (in.wheel_lines != 0) {
        turn_wheel(s);
        return true;
    }
    if (count >= 1 && ch == ' ') {
        // Space toggles the current entry's mark.
        set_mark(log, log.current_entry, log.marks.byte_at(log.current_entry) == 1 ? 0 : 1);
        count_marks(log);
        redraw_rows(s);
        wait_input_idle(ui);
        return true;
    }
    if (count >= 1 && in.key_code == key_delete && log.current_entry >= 0) {
        delete_current_entry(s);
        // After a deletion only the new current entry stays ticked.
        fresh_marks(log);
        draw_vehicle_screen(s, true);
        wait_input_idle(ui);
        return true;
    }
    if (count >= 1 && in.mouse_buttons == 1 && inside(ui, list_box(s.g))) return press_or_double_click(s);
    const bool on_all_marks = in.mouse_buttons == 1 && inside(ui, all_marks_box(s.g));
    if (count >= 1 && (ch == 1 || on_all_marks)) {  // 1: Ctrl+A
        tick_all_or_none(s);
        return true;
    }
    const VehicleBox box = filter_box(s.g);
    // Tab or a click on the filter box opens the filter even on an empty list.
    if (ch == char_tab || combo_clicked(ui, s.g.list_left, box.y1, box.x2, box.y2) != 0) {
        choose_filter(s);
        return true;
    }
    return false;
}

bool track_entry_scroll_bar(VehicleScreen& s) {
    const VehicleLayout& g = s.g;
    // The bar covers the column right of the list. Dragging it redraws and presents the rows on
    // each move.
    return track_scroll_bar(s.ui, g.list_right + 1, g.list_top, g.bar_right, g.list_bottom, g.rows,
                            s.log.entry_count(), s.log.top, s.drag_mode, [&] {
                                draw_entry_rows(s);
                                present_entry_list(s);
                            });
}

}  // namespace qf
