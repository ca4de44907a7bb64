// How many device pixels the program draws for each of its layout pixels,
// as the user or the desktop asks it: the texts these requests come in.
#pragma once

#include <string>

namespace qf {

constexpr double smallest_ui_scale = 1;
constexpr double largest_ui_scale = 4;
constexpr double ui_scale_step = 0.25;

// A plain decimal number ("2", "1.5", " 1.75 "), or 0 when the text is
// anything else (empty, a sign, an exponent, letters, absurdly long).
double parse_scale_number(const std::string& text);

// The `ui_scale` setting: 1 to 4 in steps of 0.25, else 0 (not set, or a
// value the program cannot honour, which leaves the choice to the desktop).
double ui_scale_setting(const std::string& text);

// A scale the desktop gives, to the nearest quarter within 1 to 4; 0 stays
// 0 (the desktop gave none).
double nearest_quarter_scale(double scale);

// The value of Xft.dpi in the X resources (the RESOURCE_MANAGER text, one
// "name:\tvalue" per line), or 0 when it is not there or not a number.
double xft_dpi(const std::string& resources);

}  // namespace qf
