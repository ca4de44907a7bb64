// The picture of a system message box: what the program shows before its
// window exists (and for the few messages that must not wait for a screen).
// The platform puts the picture in a small window of its own.
#pragma once

#include <string>

#include "platform/platform.h"

namespace qf {

// The caption in a title strip, the text wrapped beside the alert sign (for
// BoxIcon::error) and an OK button, in the look of the program's panels.
// Paragraphs of the text are separated by '\n'. Needs no window.
BoxPicture draw_message_box(Platform& platform, const std::string& caption, const std::string& text,
                            BoxIcon icon);

}  // namespace qf
