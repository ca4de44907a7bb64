// Push buttons, clickable texts, raised panels and small check boxes.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/text.h"

namespace qf {

struct Ui;

// Captions whose first character has one of these codes show a picture.
constexpr char caption_arrow_up = 1, caption_arrow_down = 2, caption_arrow_right = 3,
               caption_arrow_left = 4, caption_big_left = 14, caption_big_right = 15;
// An eye (open, or crossed out) before the rest of the caption's text.
constexpr char caption_eye_open = 5, caption_eye_shut = 6;

// Draws a button whose last column and row are x2 - 1 and y2 - 1; state bit 0
// set gives the pressed look. hotkey: position (from 1) of the caption letter
// to underline, 0 for none.
void draw_button(Ui& ui, int state, int x1, int y1, int x2, int y2, const std::string& caption, int hotkey);

// Draws nothing when idle; 1 when the button was activated by the mouse or
// the keyboard. hotkey > 0: that letter alone; < 0: Ctrl with letter -hotkey;
// 0: no keyboard.
int push_button(Ui& ui, int x1, int y1, int x2, int y2, const std::string& caption, int hotkey);

// A caption that works as a button.
int text_button(Ui& ui, int x, int y, int alignment, uint32_t colour, const FontSpec& font,
                const std::string& text);

// The soft shadow below and right of a panel from (x1, y1) to (x2, y2):
// nine fading lines of black, cut at the window edge.
void drop_shadow(Ui& ui, int x1, int y1, int x2, int y2);

// A raised textured panel with a soft shadow.
void draw_popup_panel(Ui& ui, int x1, int y1, int x2, int y2);

// A small check box; first_time draws the sunken box and the label. When
// marked is above 0 the mark is drawn and marked becomes 1.
void draw_check_option(Ui& ui, int first_time, int x, int y, int& marked, const std::string& label);

}  // namespace qf
