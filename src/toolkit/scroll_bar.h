// The vertical scroll bar beside every list: two arrow buttons and a track
// with a thumb. The list owns the state (first row, drag mode, grab offset)
// and feeds the bar the input after each pump.
#pragma once

#include <functional>

namespace qf {

struct Ui;

// What the held mouse button is doing to the bar.
enum ScrollDrag : int {
    drag_none = 0,
    drag_up_arrow = 1,
    drag_page_up = 2,   // track above the thumb
    drag_thumb = 3,
    drag_page_down = 4, // track below the thumb
    drag_down_arrow = 5,
};

// How long the caller waits before the next step of a held press.
enum ScrollDelay : int { scroll_no_wait = -1, scroll_repeat_wait = 0, scroll_first_wait = 1 };

// Pixel rows of a bar from (x1, y1) to (x2, y2): arrows ah high, the track
// from d to e, the thumb from v (its first pixel row) to w (one past its
// last); pixels_per_row is the track's length per list row (0 when the thumb
// fills the track).
struct ScrollBarGeometry {
    int ah = 0, d = 0, e = 0, v = 0, w = 0;
    double pixels_per_row = 0;
};

ScrollBarGeometry scroll_bar_geometry(const Ui& ui, int x1, int y1, int x2, int y2, int visible, int total,
                                      int first);

// Draws the bar into the back buffer (not presented); the arrow buttons look
// pressed while they are held (drag modes 1 and 5).
void draw_scroll_bar(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int first, int drag_mode);

// Applies the current mouse state to the bar: arrows step one row, the track
// pages until the thumb reaches the pointer and then drags it, the thumb
// drags. first ends clamped into 0 ... total - visible. delay says how long
// to wait before the next call (ScrollDelay).
void scroll_bar_input(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int& first, int& grab,
                      int& delay, int& drag_mode);

// Follows a press on the bar of a list until the button is released (or the
// program is asked to quit): `first` (the list's first visible row) and
// `drag_mode` change as the bar is used, and `redraw` is called whenever
// either changed and once more at the end, with drag_mode back at
// drag_none, so the caller draws its rows and the bar and presents them.
// False, with nothing done, when no button is down on the bar.
bool track_scroll_bar(Ui& ui, int x1, int y1, int x2, int y2, int visible, int total, int& first, int& drag_mode,
                      const std::function<void()>& redraw);

}  // namespace qf
