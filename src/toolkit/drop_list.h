// Drop-down boxes and the list that pops up from them: printer and font
// choice, the importer's field mapping, choices on the vehicle screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

struct Ui;

// The box: on the first drawing a sunken frame in the face colour and a
// down-arrow button at its right end (x2 - 16 ... x2); every time the text
// area is refilled and the text drawn at x1 + 3, vertically centred, with
// the small font. Not presented.
void draw_combo(Ui& ui, int first_time, int x1, int y1, int x2, int y2, const std::string& text,
                uint32_t text_colour, uint32_t face_colour);

// A read-only box of the same look without the arrow: white face, black
// text. The first argument is there to match draw_combo's calls.
void draw_combo_text(Ui& ui, int first_time, int x1, int y1, int x2, int y2, const std::string& text);

// 1 when a mouse button is down inside the box (both corners included):
// the arrow button is shown pressed until the input has gone quiet.
int combo_clicked(Ui& ui, int x1, int y1, int x2, int y2);

// Where an open list lies. x, y, width and height are the list itself (rows
// and, when it scrolls, the scroll bar at its right edge), inside a frame
// of 6 pixels.
struct DropList {
    int x = 0, y = 0, width = 0, height = 0;
    int count = 0;     // items shown
    int rows = 0;      // rows that fit in the height
    bool scrolls = false;
    int first = 0;     // first item in view
    int highlight = 0; // the item under the selection bar

    int rows_right() const;  // one past the rows' last column
    int bar_x1() const;      // the scroll bar's columns, when it scrolls
    int bar_x2() const;
};

// Room a scroll bar takes at the list's right edge.
constexpr int drop_list_bar_room = 22;

// Fits a list of count items under (x, y): width 0 takes the widest item,
// height 0 all rows when they fit, else a scrolling list (more than nine
// items) or a list moved up until it fits. The list is then moved inside
// the window. first and highlight are left at 0.
DropList drop_list_layout(Ui& ui, const std::vector<std::string>& list_items, int x, int y, int width,
                          int height, int count);

// Draws the list into the back buffer (not presented); first_time adds the
// shadow and the raised frame around it. drag_mode is the scroll bar's
// (ScrollDrag), so a held arrow looks pressed.
void draw_drop_list(Ui& ui, const std::vector<std::string>& list_items, const DropList& list, bool first_time,
                    int drag_mode = 0);

// Pops up the first count of list_items and lets the user pick one with the
// mouse, the wheel, Up/Down, a letter or Enter. selected comes in as the
// item to highlight and goes out as the chosen item, or -1 when the user
// cancelled (a press outside the list, another key, or a quit request).
// Nothing happens when count is 0.
void show_drop_list(Ui& ui, const std::vector<std::string>& list_items, int x, int y, int width, int height,
                    int count, int& selected);

}  // namespace qf
