// The main frame: the title bar with the program's name, its four buttons,
// the update offer and the three module tabs. Every screen and modal loop
// polls it once per turn, so these controls stay live everywhere.
#pragma once

#include <string>

namespace qf {

struct Ui;

// The program's name and version as the title bar shows it.
constexpr const char* frame_title = "Quillfield 2.12";

// Copies the whole background texture into the back buffer; screens start a
// full redraw with it.
void draw_page_background(Ui& ui);

void draw_main_frame(Ui& ui);
void draw_tab(Ui& ui, int not_current, int x1, int y1, int x2, int y2, const std::string& label);

// Pumps one event (waiting when wait is true) and handles the frame's own
// controls; tab receives the index of a clicked module tab, else -1.
void frame_poll(Ui& ui, bool wait, int& tab);

// One turn of a module screen: waits for the next event through the frame.
// True when the screen must end: a tab for another module was clicked
// (ui.next_module names it) or the program is asked to quit.
bool module_frame_poll(Ui& ui);

// Help.htm beside the program in the browser, else the web help page.
void open_help(Ui& ui);

}  // namespace qf
