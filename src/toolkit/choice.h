// The choice dialog: a short list of options in a raised panel with a row of
// buttons, for picking a format or a layout before an import, export or print.
#pragma once

#include <string>
#include <vector>

namespace qf {

struct Ui;

// Button size and spacing of the choice dialog.
constexpr int choice_button_width = 70, choice_button_height = 25;

// Where everything of one choice dialog lies.
struct ChoiceLayout {
    std::vector<std::string> title_lines, options, buttons;
    int left = 0, top = 0, right = 0, bottom = 0;              // the panel
    int list_x1 = 0, list_y1 = 0, list_x2 = 0, list_y2 = 0;    // the option list, corners included
    int button_x = 0, button_y = 0;                            // the first button's top-left corner
};

// title, options and buttons are "|"-separated; an empty title has no lines.
ChoiceLayout layout_choice(Ui& ui, const std::string& title, const std::string& options,
                           const std::string& buttons);

// Draws the whole panel into the back buffer (not presented).
void draw_choice(Ui& ui, const ChoiceLayout& layout, int selected);

// Lets the user pick an option and confirm it with a button. An option text
// may hold one "+": the part after it is shown flush right. The options are
// also left in the dialog_values slots. selected comes in as the option to
// preselect (clamped into the list) and goes out as the option selected.
// result receives the 0-based number of the chosen button; a press on the
// option already selected counts as the first button. When the program is
// asked to quit while the panel is open, result keeps its value.
void show_choice(Ui& ui, const std::string& title, const std::string& options, const std::string& buttons,
                 int& result, int& selected);

}  // namespace qf
