// Text, fonts, colours and the area primitives every panel is built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "shell/byte_buffer.h"

namespace qf {

struct Ui;

// The shared palette (0x00BBGGRR values).
constexpr uint32_t colour_heading = rgb(0, 80, 0);
constexpr uint32_t colour_label = rgb(0, 0, 100);
constexpr uint32_t colour_accent = rgb(255, 204, 0);
constexpr uint32_t colour_list_back = rgb(0, 0, 0);
constexpr uint32_t colour_selected_text = rgb(255, 255, 255);
constexpr uint32_t colour_selection = rgb(0, 120, 120);
constexpr uint32_t colour_text = rgb(0, 0, 0);
constexpr uint32_t colour_field = rgb(255, 255, 255);
constexpr uint32_t colour_list_text = rgb(255, 255, 255);
constexpr uint32_t colour_shadow = rgb(0, 0, 0);
constexpr uint32_t colour_button = rgb(192, 192, 192);
constexpr uint32_t colour_caption = rgb(0, 0, 0);
constexpr uint32_t colour_print_text = rgb(0, 0, 0);
constexpr uint32_t colour_scroll = rgb(120, 120, 120);
constexpr uint32_t colour_black = rgb(0, 0, 0);
constexpr uint32_t colour_white = rgb(255, 255, 255);
// The frame and hint of a field that refused a character because it is full.
constexpr uint32_t colour_field_full = rgb(200, 30, 30);

// FontSpec: 60 bytes laid out as a classic LOGFONT for single-byte text.
constexpr int32_t font_spec_size = 60;
constexpr int32_t font_spec_height = 0;     // 32-bit cell height in pixels
constexpr int32_t font_spec_weight = 16;    // 32-bit weight (400 regular, 700 bold)
constexpr int32_t font_spec_underline = 21; // byte
constexpr int32_t font_spec_face = 28;      // zero-terminated face name (at most 31 bytes)
using FontSpec = ByteBuffer;

FontSpec make_font_spec(int height, int weight, const std::string& face, bool underline = false);
FontRequest font_request(const FontSpec& spec);

// The six shared fonts and the row pitch, built by set_fonts.
struct Fonts {
    FontSpec text, text_bold, small, small_bold, heading, large;
    int line_height = 23;
};
void set_fonts(Fonts& fonts, int base_size);

// Splits a "|"-separated list (message lines, labels, captions); an empty
// text gives no items, "||" gives an empty item.
std::vector<std::string> split_list(const std::string& list);

// The width of the widest of the texts in the font (0 for none).
int widest_text(Ui& ui, const std::vector<std::string>& texts, const FontSpec& font);

// Breaks text into lines no wider than `widest` pixels in the font: words
// go to the next line as a whole, a word wider than a line is broken between
// characters, and every '\n' starts a new line (an empty one between two).
std::vector<std::string> wrap_text(Ui& ui, const std::string& text, const FontSpec& font, int widest);

// Texts longer than this are cut before they are measured or drawn.
constexpr size_t max_text_length = 159;

enum TextAlign : int { align_left = 0, align_right = 1, align_centre = 2, align_measure = 3 };

// Draws one line of Windows-1252 text with a transparent background; y is
// the top of the text cell. Sets ui.text_width and ui.text_height in every
// case, also for align_measure, which draws nothing.
void draw_text(Ui& ui, Canvas& dc, int x, int y, int alignment, uint32_t colour, const FontSpec& font,
               const std::string& text);
void draw_text_shadow(Ui& ui, Canvas& dc, int x, int y, int alignment, uint32_t colour,
                      const FontSpec& font, const std::string& text, uint32_t shadow);

// Both corners included.
void fill_rect(Canvas& dc, uint32_t colour, int x1, int y1, int x2, int y2);
// Outline covering x1 ... x2 + 1 and y1 ... y2 + 1 with a pen of that width.
void frame_rect(Canvas& dc, uint32_t colour, int pen_width, int x1, int y1, int x2, int y2);
// A box that looks sunk into the back buffer, filled with the colour.
void draw_inset_box(Ui& ui, int x1, int y1, int x2, int y2, uint32_t colour);
// Right and bottom edges excluded.
void set_clip(Canvas& dc, int x1, int y1, int x2, int y2);
void reset_clip(Ui& ui);

}  // namespace qf
