/*
 * Draws combo boxes (an inset face with a down-arrow button) and runs the pop-up list that opens
 * from them. drop_list_layout sizes and places the list, adding a scroll bar when its rows cannot
 * hold every item and pulling it back onto the screen. draw_drop_list paints it, and
 * show_drop_list saves the screen and runs a DropListRun loop. That loop turns mouse, wheel and
 * key input into a highlighted item, and the screen is then restored. The chosen item's index
 * lands in selected, or -1 when the list is dismissed or the program is asked to quit.
 */
#include "toolkit/drop_list.h"

#include <algorithm>
#include <cctype>

#include "platform/unicode_text.h"
#include "toolkit/buttons.h"
#include "toolkit/input.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Subtracted from the box's right edge, both for the arrow button and for the text area left of
// it.
constexpr int arrow_width = 16;  // the combo box's arrow button
constexpr int frame_room = 6;    // black frame and raised face around the list
constexpr int bottom_margin = 30;
constexpr int side_margin = 10;
constexpr int min_scroll_rows = 5;
// A list of more than nine items that would run past the bottom margin is cut short and scrolls; a
// shorter one keeps all its rows and moves up instead.
constexpr int max_unscrolled_items = 9;  // longer lists scroll rather than move up

// y for a text of the current text_height centred in a box of that height.
int centred_top(const Ui& ui, int top, int box_height) { return top + (box_height - ui.text_height) / 2; }

// The measuring call sets ui.text_height for the small font, which centred_top reads; the text is
// clipped to the box and starts 3 pixels in from x1.
void draw_box_text(Ui& ui, int x1, int y1, int clip_x2, int y2, const std::string& text, uint32_t text_colour,
                   uint32_t face_colour) {
    Canvas& dc = ui.back;
    set_clip(dc, x1, y1, clip_x2, y2);
    fill_rect(dc, face_colour, x1, y1, clip_x2 - 1, y2 - 1);
    draw_text(ui, dc, 0, 0, align_measure, text_colour, ui.fonts.small, text);
    draw_text(ui, dc, x1 + 3, centred_top(ui, y1, y2 - y1 + 1), align_left, text_colour, ui.fonts.small, text);
    reset_clip(ui);
}

void draw_combo_arrow(Ui& ui, int state, int x2, int y1, int y2) {
    // The button's right and bottom edges are passed one past x2 and y2. combo_clicked draws state
    // 1 while the input is held and state 0 afterwards.
    draw_button(ui, state, x2 - arrow_width, y1, x2 + 1, y2 + 1, std::string(1, caption_arrow_down), 0);
}

}  // namespace

void draw_combo(Ui& ui, int first_time, int x1, int y1, int x2, int y2, const std::string& text,
                uint32_t text_colour, uint32_t face_colour) {
    // Only a first drawing paints the inset frame and the arrow; later calls repaint just the text
    // area left of the arrow.
    if (first_time) {
        draw_inset_box(ui, x1, y1, x2, y2, face_colour);
        draw_combo_arrow(ui, 0, x2, y1, y2);
    }
    draw_box_text(ui, x1, y1, x2 - arrow_width, y2, text, text_colour, face_colour);
}

// Unlike draw_combo, the text spans the whole width with no arrow room, in the field's colours.
// The int argument is ignored.
void draw_combo_text(Ui& ui, int, int x1, int y1, int x2, int y2, const std::string& text) {
    draw_box_text(ui, x1, y1, x2, y2, text, colour_text, colour_field);
}

int combo_clicked(Ui& ui, int x1, int y1, int x2, int y2) {
    // A press anywhere in the box counts, not only on the arrow; the result is 1 for a click and 0
    // otherwise.
    if (!mouse_hit(ui, x1, y1, x2 + 1, y2 + 1)) return 0;
    int ax = x2 - arrow_width;
    draw_combo_arrow(ui, 1, x2, y1, y2);
    present(ui, ax, y1, x2 + 1 - ax, y2 + 1 - y1);
    wait_input_idle(ui);
    draw_combo_arrow(ui, 0, x2, y1, y2);
    present(ui, ax, y1, x2 + 1 - ax, y2 + 1 - y1);
    return 1;
}

// ---- The list ----

int DropList::rows_right() const { return x + width - (scrolls ? drop_list_bar_room : 0); }
// The bar takes the rightmost drop_list_bar_room pixels, starting 2 pixels in; rows_right stops
// the rows short of that strip.
int DropList::bar_x1() const { return x + width - drop_list_bar_room + 2; }
int DropList::bar_x2() const { return x + width - 1; }

namespace {

// Measured in the text font, the same one draw_row draws with, so the widest item fits.
int widest_item(Ui& ui, const std::vector<std::string>& items, int count) {
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        draw_text(ui, ui.back, 0, 0, align_measure, colour_caption, ui.fonts.text, items[i]);
        widest = std::max(widest, ui.text_width);
    }
    return widest;
}

void draw_row(Ui& ui, const std::vector<std::string>& items, const DropList& list, int r) {
    Canvas& dc = ui.back;
    const int lh = ui.fonts.line_height;
    int top = list.y + r * lh, right = list.rows_right() - 1;
    int item = list.first + r;
    // Rows past the last item are filled blank. This happens when a caller's height gives more
    // rows than there are items.
    if (item >= list.count) {
        fill_rect(dc, colour_button, list.x, top, right, top + lh - 1);
        return;
    }
    bool lit = item == list.highlight;
    fill_rect(dc, lit ? colour_selection : colour_button, list.x, top, right, top + lh - 1);
    set_clip(dc, list.x, top, right + 1, top + lh);
    uint32_t colour = lit ? colour_selected_text : colour_caption;
    draw_text(ui, dc, 0, 0, align_measure, colour, ui.fonts.text, items[item]);
    draw_text(ui, dc, list.x + 2, centred_top(ui, top, lh), align_left, colour, ui.fonts.text, items[item]);
    reset_clip(ui);
}

}  // namespace

// Worked case with lh 20, screen height 600, y 500 and 12 items. The natural height of 240
// overflows, since 500 + 240 + 30 > 600. Because 12 > 9, height becomes max((600 - 500 - 30) / 20,
// 5) * 20 = 100, giving 5 rows with a scroll bar. The last check then moves y to 470. With 6
// items, y instead becomes 600 - 120 - 30 = 450.
DropList drop_list_layout(Ui& ui, const std::vector<std::string>& list_items, int x, int y, int width,
                          int height, int count) {
    const int lh = ui.fonts.line_height;
    const int sw = ui.geometry.screen_width, sh = ui.geometry.screen_height;
    DropList list;
    list.count = std::clamp(count, 0, static_cast<int>(list_items.size()));
    if (width == 0) width = widest_item(ui, list_items, list.count) + 15;
    if (height == 0) {
        height = list.count * lh;
        if (y + height + bottom_margin > sh) {
            if (list.count > max_unscrolled_items)
                height = std::max((sh - y - bottom_margin) / lh, min_scroll_rows) * lh;
            else
                y = sh - list.count * lh - bottom_margin;
        }
    }
    // At least one row, even when the given height is smaller than a line.
    list.rows = std::max(height / lh, 1);
    // A list that cannot show every item gets a scroll bar beside its rows.
    list.scrolls = list.rows < list.count;
    if (list.scrolls) width += drop_list_bar_room;
    if (x + width + side_margin > sw) x = sw - width - side_margin;
    if (y + height + bottom_margin > sh) y = sh - height - bottom_margin;
    list.x = x;
    list.y = y;
    list.width = width;
    list.height = height;
    return list;
}

void draw_drop_list(Ui& ui, const std::vector<std::string>& list_items, const DropList& list, bool first_time,
                    int drag_mode) {
    const int lh = ui.fonts.line_height;
    int x2 = list.x + list.width, y2 = list.y + list.height;
    // The shadow, black frame and raised face lie frame_room pixels outside the rows and are drawn
    // once.
    if (first_time) {
        drop_shadow(ui, list.x - frame_room, list.y - frame_room, x2 + frame_room, y2 + frame_room);
        fill_rect(ui.back, colour_black, list.x - frame_room, list.y - frame_room, x2 + frame_room - 1,
                  y2 + frame_room - 1);
        draw_button(ui, 0, list.x - frame_room + 1, list.y - frame_room + 1, x2 + frame_room - 1,
                    y2 + frame_room - 1, "", 0);
    }
    for (int r = 0; r < list.rows; ++r) draw_row(ui, list_items, list, r);
    // Fills the strip below the last whole row when the height is not a multiple of the line
    // height.
    if (list.rows * lh < list.height)
        fill_rect(ui.back, colour_button, list.x, list.y + list.rows * lh, list.rows_right() - 1, y2 - 1);
    if (list.scrolls)
        draw_scroll_bar(ui, list.bar_x1(), list.y, list.bar_x2(), y2 - 1, list.rows, list.count, list.first,
                        drag_mode);
}

namespace {

// One open list: its layout, what the user is doing with the mouse and the
// keys, and how it ended.
class DropListRun {
public:
    DropListRun(Ui& ui, const std::vector<std::string>& items, const DropList& list)
        : ui_(ui), items_(items), list_(list) {}

    int run(int selected) {
        // show_drop_list only runs a list with at least one item, so this clamp has a valid range.
        list_.highlight = std::clamp(selected, 0, list_.count - 1);
        scroll_into_view();
        draw_drop_list(ui_, items_, list_, true);
        present(ui_, list_.x - frame_room, list_.y - frame_room, list_.width + 2 * frame_room + 9,
                list_.height + 2 * frame_room + 9);
        // Starting from the current pointer row and button state means a button already held is
        // not taken as a new press.
        pointer_row_ = pointer_row();
        was_down_ = ui_.input.mouse_buttons != 0;
        while (!done_) {
            pump_input_brief(ui_, 20);
            // A quit request ends the list at once with -1, whatever is highlighted.
            if (ui_.input.quit_request > 0) return -1;
            turn();
        }
        return result_;
    }

private:
    void turn() {
        // A mouse action that ends the list skips the wheel and the keys in the same turn.
        handle_mouse();
        if (done_) return;
        handle_wheel();
        handle_keys();
    }

    void finish(int result) {
        result_ = result;
        done_ = true;
    }

    // The screen row under the pointer, or -1 off the rows.
    int pointer_row() const {
        const InputState& in = ui_.input;
        int lh = ui_.fonts.line_height;
        if (in.mouse_x < list_.x || in.mouse_x >= list_.rows_right()) return -1;
        if (in.mouse_y < list_.y || in.mouse_y >= list_.y + list_.rows * lh) return -1;
        return (in.mouse_y - list_.y) / lh;
    }

    int item_at(int row) const {
        if (row < 0) return -1;
        int item = list_.first + row;
        return item < list_.count ? item : -1;
    }

    bool on_scroll_bar() const {
        return list_.scrolls && mouse_inside(ui_, list_.bar_x1(), list_.y, list_.bar_x2() + 1, list_.y + list_.height);
    }

    void handle_mouse() {
        bool down = ui_.input.mouse_buttons != 0;
        if (down && !was_down_) {
            if (on_scroll_bar()) {
                track_scroll_bar();
                // Tracking returns only once the button is up or a quit is asked, so the next turn
                // sees no press.
                was_down_ = false;
                return;
            }
            // A press outside the list dismisses it with -1.
            if (!mouse_inside(ui_, list_.x, list_.y, list_.x + list_.width, list_.y + list_.height)) {
                finish(-1);
                return;
            }
            tracking_ = pointer_row() >= 0;
        }
        int row = pointer_row();
        bool moved = row != pointer_row_;
        pointer_row_ = row;
        // The highlight follows the pointer across rows even with no button down, and on every
        // turn while a press that began on a row is held.
        if ((moved || (tracking_ && down)) && item_at(row) >= 0) set_highlight(item_at(row));
        if (tracking_ && !down) {
            tracking_ = false;
            // Releasing over an item chooses it; releasing elsewhere just stops the tracking.
            if (item_at(row) >= 0) finish(item_at(row));
        }
        was_down_ = down;
    }

    // Runs the bar until the button is released; arrows and the track repeat
    // at the held-key pace.
    void track_scroll_bar() {
        // scroll_bar_input updates first, grab, delay and mode. The delay picks the pause: a brief
        // poll when there is no wait, a longer pause before the first repeat, then short ones.
        int grab = 0, delay = scroll_no_wait, mode = drag_none;
        for (;;) {
            int old_first = list_.first, old_mode = mode;
            scroll_bar_input(ui_, list_.bar_x1(), list_.y, list_.bar_x2(), list_.y + list_.height - 1, list_.rows,
                             list_.count, list_.first, grab, delay, mode);
            if (list_.first != old_first || mode != old_mode) redraw(mode);
            if (ui_.input.mouse_buttons == 0 || ui_.input.quit_request > 0) return;
            if (delay == scroll_no_wait) pump_input_brief(ui_, 20);
            else input_delay(ui_, delay == scroll_first_wait ? 1 : 0);
        }
    }

    void handle_wheel() {
        if (ui_.input.wheel_lines == 0) return;
        // A positive wheel count moves toward the top. With 12 items and 5 rows, first stays
        // within 0 to 7.
        int first = std::clamp(list_.first - ui_.input.wheel_lines, 0, std::max(0, list_.count - list_.rows));
        if (first == list_.first) return;
        list_.first = first;
        redraw();
    }

    void handle_keys() {
        int key = ui_.input.key_code;
        if (key == key_up || key == key_down) {
            // Up and Down stop at the first and last items rather than wrapping.
            set_highlight(std::clamp(list_.highlight + (key == key_up ? -1 : 1), 0, list_.count - 1));
            // One step, a longer pause before the first repeat, then quick repeats.
            input_delay(ui_, key_repeating_ ? 0 : 1);
            key_repeating_ = true;
            return;
        }
        key_repeating_ = false;
        int c = ui_.input.char_code;
        // Enter chooses the highlighted item, and an ASCII letter jumps to it. Any other character
        // closes the list with -1, while keys that carry no character are ignored.
        if (c == char_enter) finish(list_.highlight);
        else if (c < 128 && std::isalpha(c)) set_highlight(letter_item(std::toupper(c)));
        else if (c != 0) finish(-1);
    }

    // The first item whose initial is the letter or a later one.
    int letter_item(int letter) const {
        // Relies on the items being sorted by folded initial. A letter with no items jumps to the
        // next later initial, or to the last item when none is later.
        for (int i = 0; i < list_.count; ++i) {
            const std::string& text = items_[i];
            // The initial folded as the lists are sorted: Øberg counts as an O.
            const int initial = folded_initial(text);
            if (initial >= letter) return i;
        }
        return list_.count - 1;
    }

    void set_highlight(int item) {
        if (item == list_.highlight) return;
        list_.highlight = item;
        scroll_into_view();
        redraw();
    }

    void scroll_into_view() {
        // Keeps the highlight between first and first + rows - 1, scrolling by the least amount.
        if (list_.highlight < list_.first) list_.first = list_.highlight;
        if (list_.highlight >= list_.first + list_.rows) list_.first = list_.highlight - list_.rows + 1;
    }

    void redraw(int drag_mode = drag_none) {
        // Only the rows and bar are repainted and presented; the frame drawn by run stays.
        draw_drop_list(ui_, items_, list_, false, drag_mode);
        present(ui_, list_.x, list_.y, list_.width, list_.height);
    }

    Ui& ui_;
    const std::vector<std::string>& items_;
    // A copy, so scrolling and highlighting never reach the caller's layout.
    DropList list_;
    int pointer_row_ = -1;
    bool was_down_ = false, tracking_ = false, key_repeating_ = false;
    bool done_ = false;
    int result_ = -1;
};

}  // namespace

void show_drop_list(Ui& ui, const std::vector<std::string>& list_items, int x, int y, int width, int height,
                    int count, int& selected) {
    DropList list = drop_list_layout(ui, list_items, x, y, width, height, count);
    // An empty list returns at once, leaving selected and the screen untouched.
    if (list.count <= 0) return;
    Canvas saved;
    save_screen(ui, saved);
    // The click or key that opened the list must not act on it.
    wait_input_idle(ui);
    selected = DropListRun(ui, list_items, list).run(selected);
    // The whole saved screen is put back, not just the list's area, before it is presented.
    restore_rect(ui, saved, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height);
    present_all(ui);
    // Waiting again keeps the click or key that closed the list from reaching the caller.
    wait_input_idle(ui);
}

}  // namespace qf
