// Font matching and text drawing behind Canvas (fontconfig + FreeType +
// cairo). Internal to the platform layer.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/canvas.h"

namespace qf {

// Texts are UTF-8. `exact` measures and draws with unrounded glyph advances, as a printed
// page needs; the screen rounds them to whole pixels.
TextExtent font_measure(const FontRequest& font, const std::string& text, bool exact = false);
void font_draw(cairo_t* cr, const FontRequest& font, int x, int y, uint32_t colour,
               const std::string& text, bool exact = false);

}  // namespace qf
