// Pieces of the SDL desktop shared by the program's window and the message
// box window. Internal to the platform layer.
#pragma once

#include <SDL.h>

#include "platform/canvas.h"
#include "platform/platform.h"

namespace qf {

// Copies a rectangle of the canvas to the same place in the window.
void draw_to_window(SDL_Window* window, const Canvas& picture, int x, int y, int width, int height);

// Shows the box in a window of its own, centred on the display, and waits
// for OK, Enter, Escape or the close box. While `owner` is shown the box is
// modal over it: the owner's input is dropped, its window events and a quit
// request are handed back to the queue afterwards. False when no window
// could be made.
bool run_box_window(SDL_Window* owner, const BoxPicture& box);

}  // namespace qf
