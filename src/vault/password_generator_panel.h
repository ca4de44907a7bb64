// The generator's panel, opened from the record dialogs for the line that
// holds the caret: the length, the character classes, look-alikes left out
// or not, the strength in bits and a preview of the password that Use puts
// into the line.
#pragma once

#include <functional>
#include <string>

#include "vault/password_generator.h"

namespace qf {

struct Ui;

// Where the panel's parts lie for passwords of up to `room` characters.
struct GeneratorLayout {
    int left = 0, top = 0, right = 0, bottom = 0;  // the panel, both corners included
    int label_x = 0;                               // the left edge of the captions
    int value_x = 0;                               // the left edge of what they caption
    int length_y = 0;                              // the length row
    int minus_x = 0, number_x1 = 0, number_x2 = 0, plus_x = 0;  // its arrows and number box
    int check_y[4] = {};                           // letters, digits, symbols, look-alikes
    int strength_y = 0;
    int preview_x1 = 0, preview_y1 = 0, preview_x2 = 0, preview_y2 = 0;  // the preview box, corners included
    int button_x = 0, button_y = 0;  // the first of Use, New and Cancel
};

constexpr int generator_button_width = 70, generator_button_height = 25;
constexpr int generator_arrow_size = 23;
// A check row reacts to presses on its box and caption, this high.
constexpr int generator_check_height = 20;

GeneratorLayout generator_layout(Ui& ui, int room);

// Opens the panel over whatever is on screen and lets the user choose.
// room: the most characters the password may have (at least
// password_min_length). options come in as the panel starts (the length
// brought into 8 ... room, letters switched on when no class is) and go out
// as the user left them. True when the user chose Use (the button, U or
// Enter): password then holds the preview shown, of options.length
// characters. False for Cancel (the button, C or Escape) or a request to
// quit, which stays asked for; password is then untouched. Keys: Left and
// Right shorten and lengthen by one, Page Down and Page Up by five, Home
// and End go to the shortest and the longest; L, D and S switch letters,
// digits and symbols, W look-alikes; N draws a new password. A class that
// is the only one on cannot be switched off.
// fits, when given, says whether a password shows whole where it goes; a
// draw it refuses is drawn again.
bool show_password_generator(Ui& ui, int room, PasswordOptions& options, std::string& password,
                             const std::function<bool(const std::string&)>& fits = {});

}  // namespace qf
