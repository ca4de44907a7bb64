/*
 * Hit-tests, lays out, draws and drives the vertical scroll bar of a list. scroll_bar_geometry
 * turns the bar's rectangle and the list's first, visible and total rows into pixel rows, and both
 * drawing and input start from it. scroll_bar_input applies one mouse sample: a fresh press is
 * sorted by start_press, a held one is advanced by continue_press, and first is always clamped
 * afterwards. track_scroll_bar repeats that until the button is released, redrawing through the
 * caller's callback and waiting between steps as the returned delay asks. The caller keeps first,
 * grab, delay and drag_mode between calls.
 */
#include "toolkit/scroll_bar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "toolkit/buttons.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Smallest thumb height in pixels, so a long list still leaves something to grab.
constexpr int min_thumb = 8;

int nearest(double v) { return static_cast<int>(std::lround(v)); }

// Arrow buttons are square on ordinary screens and twice as high on wide
// ones, where the bar would otherwise feel cramped.
int arrow_height(const Ui& ui, int x1, int x2) {
    const ScreenGeometry& g = ui.geometry;
    // The full-screen aspect ratio rounded to a whole number, e.g. 1024/768 rounds to 1 (square
    // arrows) and 2560/1080 rounds to 2; a zero height counts as ratio 1.
    int ratio = g.full_screen_height > 0 ? nearest(static_cast<double>(g.full_screen_width) / g.full_screen_height) : 1;
    return std::max(ratio, 1) * (x2 - x1);
}

// Keeps first within 0 ... total - visible; when total is below visible the upper bound is
// negative and 0 wins, e.g. visible 10, total 50, first 45 gives 40.
int clamp_first(int first, int visible, int total) { return std::max(0, std::min(first, total - visible)); }

// The first row that puts the thumb's grabbed point under the pointer.
int thumb_first(const ScrollBarGeometry& g, int y, int grab, int first) {
    if (g.pixels_per_row <= 0) return first;
    // Inverts v = pixels_per_row * first + d with the grab offset removed; when the thumb fills
    // the track (ratio 0) first is kept.
    return static_cast<int>(std::floor((y - g.d - grab + 1) / g.pixels_per_row));
}

// Sorts a new press by where it landed: the track above or below the thumb pages, inside the thumb
// starts a drag, and the arrows step one row. A press outside every region leaves mode at
// drag_none.
void start_press(const Ui& ui, const ScrollBarGeometry& g, int y1, int y2, int visible, int& first, int& grab,
                 int& delay, int& mode) {
    int y = ui.input.mouse_y;
    if (y >= g.d && y < g.v) {
        first -= visible;
        mode = drag_page_up;
        delay = scroll_first_wait;
    } else if (y >= g.w && y < g.e) {
        first += visible;
        mode = drag_page_down;
        delay = scroll_first_wait;
    } else if (y > g.v && y < g.w) {
        mode = drag_thumb;
        // Grab remembers how far below the thumb's top the pointer took hold, so the thumb does
        // not jump under the pointer.
        grab = y - g.v;
        first = thumb_first(g, y, grab, first);
    } else if (y > y1 && y < g.d) {
        first -= 1;
        mode = drag_up_arrow;
        delay = scroll_first_wait;
    } else if (y >= g.e && y < y2) {
        first += 1;
        mode = drag_down_arrow;
        delay = scroll_first_wait;
    }
}

// Repeats the action of a held press; the arrows and paging use the shorter repeat wait after the
// first step.
void continue_press(const Ui& ui, const ScrollBarGeometry& g, int visible, int& first, int& grab, int& delay,
                    int& mode) {
    int y = ui.input.mouse_y;
    switch (mode) {
    case drag_thumb: first = thumb_first(g, y, grab, first); break;
    case drag_up_arrow:
        first -= 1;
        delay = scroll_repeat_wait;
        break;
    case drag_down_arrow:
        first += 1;
        delay = scroll_repeat_wait;
        break;
    case drag_page_up:
        // Paging stops once the thumb has reached the pointer, which then
        // holds the thumb where it touched it.
        if (g.v < y) {
            mode = drag_thumb;
            grab = y - g.v;
        } else {
            first -= visible;
            delay = scroll_repeat_wait;
        }
        break;
    case drag_page_down:
        // Paging down stops once the thumb's bottom has passed the pointer; grab is still measured
        // from the thumb's top, as for a press on the thumb.
        if (y < g.w) {
            mode = drag_thumb;
            grab = y - g.v;
        } else {
            first += visible;
            delay = scroll_repeat_wait;
        }
        break;
    default: break;
    }
}

}  // namespace

// Example: y1 0, y2 299, arrows 16 high gives d 16, e 283; total 100, visible 10, first 20 gives
// pixels_per_row 2.67, v 69, w 98.
ScrollBarGeometry scroll_bar_geometry(const Ui& ui, int x1, int y1, int x2, int y2, int visible, int total,
                                      int first) {
    ScrollBarGeometry g;
    g.ah = arrow_height(ui, x1, x2);
    g.d = y1 + g.ah;
    g.e = y2 - g.ah;
    // When every row fits, the thumb fills the track and pixels_per_row stays 0, which thumb_first
    // treats as "do not move".
    if (visible < total && total > 0) {
        g.pixels_per_row = static_cast<double>(g.e - g.d) / total;
        // The thumb's top is held at least min_thumb above the track's end so it never slides off.
        g.v = nearest(std::min(g.pixels_per_row * first + g.d, static_cast<double>(g.e - min_thumb)));
        g.w = nearest(std::min(static_cast<double>(g.e + 1),
                               g.v + std::max(static_cast<double>(min_thumb), g.pixels_per_row * visible + 2)));
    } else {
        g.v = g.d;
        g.w = g.e + 1;
    }
    return g;
}

void draw_scroll_bar(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int first, int drag_mode) {
    ScrollBarGeometry g = scroll_bar_geometry(ui, x1, y1, x2, y2, visible, total, first);
    fill_rect(ui.back, colour_scroll, x1, g.d, x2, g.e);
    draw_button(ui, 0, x1, g.v, x2 + 1, g.w, "", 0);
    // Only the arrow modes make a button look pressed; the thumb and the track never do.
    draw_button(ui, drag_mode == drag_up_arrow ? 1 : 0, x1, y1, x2 + 1, y1 + g.ah, std::string(1, caption_arrow_up), 0);
    draw_button(ui, drag_mode == drag_down_arrow ? 1 : 0, x1, y2 - g.ah + 1, x2 + 1, y2 + 1,
                std::string(1, caption_arrow_down), 0);
}

void scroll_bar_input(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int& first, int& grab,
                      int& delay, int& drag_mode) {
    // The delay is reset on every call, so a call that steps nothing asks for no wait.
    delay = scroll_no_wait;
    if (ui.input.mouse_buttons == 0) {
        drag_mode = drag_none;
        return;
    }
    if (drag_mode == drag_none) {
        int x = ui.input.mouse_x;
        // A new press counts only strictly inside the bar's width; a held one is followed wherever
        // the pointer goes.
        if (x <= x1 || x >= x2) return;
        // Clamped before the geometry is built, so hit-testing uses the thumb where it is actually
        // drawn.
        first = clamp_first(first, visible, total);
        ScrollBarGeometry g = scroll_bar_geometry(ui, x1, y1, x2, y2, visible, total, first);
        start_press(ui, g, y1, y2, visible, first, grab, delay, drag_mode);
    } else {
        ScrollBarGeometry g = scroll_bar_geometry(ui, x1, y1, x2, y2, visible, total, first);
        continue_press(ui, g, visible, first, grab, delay, drag_mode);
    }
    first = clamp_first(first, visible, total);
}

bool track_scroll_bar(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int& first, int& drag_mode,
                      const std::function<void()>& redraw) {
    const InputState& in = ui.input;
    if (in.mouse_buttons == 0) return false;
    // Works on a copy so that first, and a redraw, change only when the row actually moved.
    int moved = first, grab = 0, delay = scroll_no_wait;
    drag_mode = drag_none;
    scroll_bar_input(ui, x1, y1, x2, y2, visible, total, moved, grab, delay, drag_mode);
    if (drag_mode == drag_none) return false;
    // -1 matches no mode, so the first pass always redraws and shows the pressed arrow.
    int shown_mode = -1;
    for (;;) {
        if (moved != first || drag_mode != shown_mode) {
            first = moved;
            shown_mode = drag_mode;
            redraw();
        }
        if (in.mouse_buttons == 0 || in.quit_request != 0) break;
        // With no wait due the input is only pumped briefly; otherwise input_delay gets 1 for the
        // first wait of a held press and 0 for the repeats.
        if (delay == scroll_no_wait) pump_input_brief(ui, 20);
        else input_delay(ui, delay == scroll_first_wait ? 1 : 0);
        scroll_bar_input(ui, x1, y1, x2, y2, visible, total, moved, grab, delay, drag_mode);
    }
    // The closing redraw with drag_none draws the arrows released again.
    drag_mode = drag_none;
    redraw();
    return true;
}

}  // namespace qf
