// What the keyboard, the wheel and the mouse do to the address list: moving
// the current address, scrolling, ticking check boxes, switching the view.
// A step of the current address touches two rows, never the whole book.
#include <algorithm>
#include <cstdlib>

#include "addresses/address_screen_parts.h"
#include "toolkit/input.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

bool visible(const AddressScreen& s, int position) {
    return position >= s.book.top && position < s.book.top + s.g.rows;
}

bool inside(const Ui& ui, const ScreenBox& box) { return mouse_inside(ui, box.x1, box.y1, box.x2, box.y2) != 0; }

ScreenBox list_box(const AddressLayout& g) { return {g.list_left, g.list_top, g.list_right, g.list_bottom + 1}; }

void redraw_list(AddressScreen& s) {
    draw_address_rows(s);
    present_address_list(s);
    present_address_details(s);
}

// Moves the rows already drawn by one row instead of drawing them again;
// the row that comes into view is drawn by the caller.
void move_list_image(AddressScreen& s, bool down) {
    const AddressLayout& g = s.g;
    const int width = g.list_right - g.list_left, height = g.line_height * (g.rows - 1);
    const int from = down ? g.list_top : g.list_top + g.line_height;
    const int to = down ? g.list_top + g.line_height : g.list_top;
    s.ui.back.copy_from(s.ui.back, g.list_left, from, width, height, g.list_left, to);
}

void page(AddressScreen& s, int direction) {
    AddressBook& b = s.book;
    const int rows = s.g.rows, count = b.count();
    if (direction < 0) {
        b.top = std::max(0, b.top - rows);
        b.current = b.top;
    } else {
        b.top = std::max(0, std::min(b.top + rows, count - rows));
        b.current = std::min(count - 1, b.top + rows - 1);
    }
    redraw_list(s);
}

void turn_wheel(AddressScreen& s) {
    AddressBook& b = s.book;
    const int n = std::abs(s.ui.input.wheel_lines);
    const int top = s.ui.input.wheel_lines > 0 ? std::max(0, b.top - n)
                                               : std::max(0, std::min(b.top + n, b.count() - s.g.rows));
    if (top == b.top) return;
    b.top = top;
    draw_address_rows(s);
    present_address_list(s);
}

void toggle_current(AddressScreen& s) {
    AddressBook& b = s.book;
    set_address_selected(b, b.current, address_selected(b, b.current) != 0 ? 0 : 1);
    redraw_list(s);
    // The box above the list follows, so it never claims a state the rows
    // no longer have.
    update_all_selected(b);
    draw_header_check(s);
    present_header_check(s);
    save_address_book(s);
    wait_input_idle(s.ui);
}

void toggle_all(AddressScreen& s) {
    AddressBook& b = s.book;
    update_all_selected(b);
    b.all_selected = b.all_selected != 0 ? 0 : 1;
    for (int32_t i = 0; i < b.count(); ++i) set_address_selected(b, i, b.all_selected);
    draw_address_screen(s);
    save_address_book(s);
    wait_input_idle(s.ui);
}

void mark_range(AddressBook& b, int from, int to, int value) {
    for (int i = std::min(from, to); i <= std::max(from, to); ++i) set_address_selected(b, i, value);
}

void select_only(AddressBook& b, int position) {
    for (int32_t i = 0; i < b.count(); ++i) set_address_selected(b, i, i == position ? 1 : 0);
}

// A press in the list: a plain click selects one address; Shift, or a press
// on the check boxes, gives a range the inverse of the clicked address's
// tick. Dragging carries the current address along, scrolling past the
// list's edges. The changes reach the file with the next write.
void select_by_mouse(AddressScreen& s) {
    Ui& ui = s.ui;
    const InputState& in = ui.input;
    AddressBook& b = s.book;
    const AddressLayout& g = s.g;
    const int last = b.count() - 1;
    b.current = address_row_at(g, b, in.mouse_y);
    const bool on_checks = in.mouse_x >= g.list_left && in.mouse_x < g.column1;
    const bool range = in.shift_down != 0 || on_checks;
    const int value = address_selected(b, b.current) != 0 ? 0 : 1;
    // A Shift range always runs from the first listed address: that is where
    // it starts on entering the screen, and a press on the check boxes keeps
    // no start of its own for later Shift presses.
    const int start = in.shift_down != 0 ? 0 : b.current;
    int shown = -1;
    for (;;) {
        if (in.mouse_y < g.list_top) b.current = std::max(0, b.current - 1);
        else if (in.mouse_y > g.list_bottom) b.current = std::min(last, b.current + 1);
        else b.current = address_row_at(g, b, in.mouse_y);
        const bool moved = b.current != shown;
        if (range) mark_range(b, start, b.current, value);
        else if (moved) select_only(b, b.current);
        scroll_to_current(s);
        if (moved) {
            redraw_list(s);
            shown = b.current;
        }
        if (in.mouse_buttons == 0 || in.quit_request != 0) break;
        input_delay(ui, 0);
        if (in.mouse_buttons == 0) break;
    }
    update_all_selected(b);
    draw_address_screen(s);
}

bool list_keys(AddressScreen& s) {
    AddressBook& b = s.book;
    Ui& ui = s.ui;
    const int key = ui.input.key_code;
    switch (key) {
    case key_up: repeat_while_held(ui, key, [&] { step_current(s, -1); }); return true;
    case key_down: repeat_while_held(ui, key, [&] { step_current(s, 1); }); return true;
    case key_page_up: repeat_while_held(ui, key, [&] { page(s, -1); }); return true;
    case key_page_down: repeat_while_held(ui, key, [&] { page(s, 1); }); return true;
    case key_home:
        b.current = b.top = 0;
        redraw_list(s);
        wait_input_idle(ui);
        return true;
    case key_end:
        b.current = std::max(0, b.count() - 1);
        b.top = std::max(0, b.current - s.g.rows + 1);
        redraw_list(s);
        wait_input_idle(ui);
        return true;
    default: return false;
    }
}

bool view_mode_clicked(AddressScreen& s) {
    for (int mode = 0; mode < 2; ++mode) {
        if ((s.ui.input.mouse_buttons & 1) == 0 || !inside(s.ui, view_mode_box(s.g, mode))) continue;
        switch_view(s, mode, current_id(s.book, -1));
        draw_address_screen(s);
        wait_input_idle(s.ui);
        return true;
    }
    return false;
}

}  // namespace

void scroll_to_current(AddressScreen& s) {
    AddressBook& b = s.book;
    b.current = std::clamp(b.current, 0, std::max(0, b.count() - 1));
    if (b.current < b.top) b.top = b.current;
    else if (b.current > b.top + s.g.rows - 1) b.top = std::max(0, b.current - s.g.rows + 1);
    else return;
    redraw_list(s);
}

void select_address(AddressScreen& s, int32_t id) {
    if (id == -1) return;
    s.book.current = std::max(0, position_of_id(s.book, id));
    scroll_to_current(s);
}

int32_t current_id(const AddressBook& book, int32_t when_empty) {
    AddressEntry entry;
    return read_address(book, book.current, entry) ? entry.id : when_empty;
}

void switch_view(AddressScreen& s, int selected_only, int32_t remembered_id) {
    AddressBook& b = s.book;
    b.selected_only = selected_only;
    index_addresses(b);
    b.top = b.current = 0;
    select_address(s, remembered_id);
}

void step_current(AddressScreen& s, int delta) {
    AddressBook& b = s.book;
    const int count = b.count();
    if (count < 1) return;
    const int old = std::clamp(b.current, 0, count - 1);
    const int now = std::clamp(old + delta, 0, count - 1);
    b.current = now;
    if (now == old) return;
    if (!visible(s, old)) {
        // The list had been scrolled away from the current address: the new
        // one comes into view with all rows drawn anew.
        if (visible(s, now)) redraw_list(s);
        else scroll_to_current(s);
        return;
    }
    const bool scrolled = now < b.top || now > b.top + s.g.rows - 1;
    if (scrolled) {
        const bool down = now < b.top;
        b.top += down ? -1 : 1;
        move_list_image(s, down);
    }
    draw_address_row(s, old);
    draw_address_row(s, now);
    draw_address_scroll_bar(s);
    if (scrolled) {
        present_address_list(s);
    } else {
        present_address_row(s, old);
        present_address_row(s, now);
        const AddressLayout& g = s.g;
        present(s.ui, g.bar_x1, g.list_top, g.bar_x2 - g.bar_x1 + 1, g.list_bottom - g.list_top + 1);
    }
    present_address_details(s);
}

bool handle_list_input(AddressScreen& s) {
    Ui& ui = s.ui;
    const InputState& in = ui.input;
    AddressBook& b = s.book;
    const int count = b.count();
    const int ch = in.char_code;
    if (count >= 1 && list_keys(s)) return true;
    if (in.wheel_lines != 0) {
        turn_wheel(s);
        return true;
    }
    if (count >= 1 && ch == ' ') {
        toggle_current(s);
        return true;
    }
    if (count >= 1 && ch == char_enter) {
        edit_address_dialog(s);
        draw_address_screen(s);
        return true;
    }
    if (ch == char_tab) {
        switch_view(s, b.selected_only != 0 ? 0 : 1, current_id(b, 0));
        draw_address_screen(s);
        wait_input_idle(ui);
        return true;
    }
    if (view_mode_clicked(s)) return true;
    if (in.key_code == key_delete) {
        delete_selected_dialog(s);
        return true;
    }
    const bool on_list = inside(ui, list_box(s.g));
    if (count > 0 && (in.mouse_buttons & 2) != 0 && on_list) {
        b.current = address_row_at(s.g, b, in.mouse_y);
        scroll_to_current(s);
        draw_address_screen(s);
        edit_address_dialog(s);
        draw_address_screen(s);
        return true;
    }
    if (count > 0 && in.mouse_buttons == 1 && on_list) {
        select_by_mouse(s);
        return true;
    }
    const bool on_header_check = in.mouse_buttons == 1 && inside(ui, header_check_box(s.g));
    if (count > 0 && (ch == 1 || on_header_check)) {  // 1: Ctrl+A
        toggle_all(s);
        return true;
    }
    return false;
}

bool track_address_scroll_bar(AddressScreen& s) {
    const AddressLayout& g = s.g;
    return track_scroll_bar(s.ui, g.bar_x1, g.list_top, g.bar_x2, g.list_bottom, g.rows, s.book.count(), s.book.top,
                            s.drag_mode, [&] {
                                draw_address_rows(s);
                                present_address_list(s);
                            });
}

}  // namespace qf
