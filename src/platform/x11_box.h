// The message box window straight through Xlib, for displays SDL cannot draw
// on (an 8-bit X visual has no SDL window surface). Internal to the platform
// layer.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace qf {

// Shows the box's picture in a window of its own, centred on the screen, and
// waits for a click on OK, Return, keypad Enter, Escape or the close box.
// `stop` is asked about ten times a second; true ends the box at once.
// False when the display cannot be opened.
bool run_x11_box(const BoxPicture& box, const std::function<bool()>& stop);

}  // namespace qf
