// Font matching, text layout and text drawing behind Canvas and the printed
// document (Pango over fontconfig, HarfBuzz, FreeType and cairo). Internal to
// the platform layer.
//
// Texts are UTF-8. Ill-formed pieces (read as unicode_text.h reads them: each
// maximal ill-formed piece is one character), zero bytes and noncharacters
// (U+FDD0 to U+FDEF, U+FFFE and U+FFFF of every plane) are laid out as
// U+FFFD; byte offsets in and out always count in the text as given. Only
// the first 16 MiB of a text are laid out.
// Characters the requested face lacks are taken from the installed font that
// fontconfig ranks best for them; Arabic, Hebrew and the Indic scripts are
// shaped, and right-to-left runs are drawn in visual order.
//
// Windows-1252 characters and control characters are laid out glyph after
// glyph, without kerning or optional ligatures, each advancing by the width
// cairo gives its glyph at the exact em size (hinted and whole pixels on
// screen), and a control character (a tab, a line break) as the face's
// character map has it; so a text of the old code page keeps the widths and
// glyph positions it always had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/canvas.h"

typedef struct _cairo cairo_t;

namespace qf {

// Texts are UTF-8. `exact` lays texts out with unrounded glyph positions, as a printed page
// needs; the screen (false) puts every glyph on a whole pixel and uses
// hinted advances.
TextExtent font_measure(const FontRequest& font, const std::string& text, bool exact = false);
// y is the top of the text cell, x the left edge of the text (for a
// right-to-left text too).
void font_draw(cairo_t* cr, const FontRequest& font, int x, int y, uint32_t colour,
               const std::string& text, bool exact = false);

// The byte offset of the caret position nearest to x, which counts from the
// left edge of the text as drawn: where a click at x puts the caret. Caret
// positions are the boundaries of user-perceived characters, so a letter
// and its combining marks, or a Devanagari cluster, are never cut. Left of
// a left-to-right text gives 0, right of it the text's size (a right-to-left
// text the other way round).
size_t text_offset_at(const FontRequest& font, const std::string& text, int x, bool exact = false);
// The x (from the text's left edge) where the caret stands at byte_offset.
// An offset inside a character counts as the start of that character, one
// past the end as the end.
int text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset,
                  bool exact = false);

// How many glyphs of the text no installed font could give (Pango draws
// such a character as a box with its number in it).
// Texts of Windows-1252 characters the font's face has are laid out without
// Pango (the same glyphs and places, far less work); off, every text goes
// through Pango. On by default; tests turn it off to compare the two.
void use_plain_text_layouts(bool on);
int font_missing_glyphs(const FontRequest& font, const std::string& text, bool exact = false);

}  // namespace qf
