// The painters of the built-in pictures, shared by bitmaps.cpp (which builds
// and caches them) and the bitmap_*.cpp files that draw them. Not for use
// outside the toolkit's bitmap files.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace qf::pictures {

// Draws in a picture's own units; `scale` maps them to pixels, so an icon
// can be built sharp at any size.
struct Pen {
    Canvas& canvas;
    double scale = 1;

    void polygon(std::vector<Point> points, uint32_t colour, int alpha = 255) const;
    void line(std::vector<Point> points, double width, uint32_t colour, int alpha = 255,
              bool closed = false) const;
    void rounded(double x, double y, double w, double h, double radius, uint32_t colour,
                 int alpha = 255) const;
    void box(double x, double y, double w, double h, uint32_t colour, int alpha = 255) const;
    void ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha = 255) const;
    // Whole pixels, unscaled: for the small pictures drawn pixel by pixel.
    void pixels(int x, int y, int w, int h, uint32_t colour) const;
};

using Painter = void (*)(const Pen&);

// Small pictures: arrows, check boxes, the check mark and file-selector rows.
void paint_arrow_up(const Pen& pen);
void paint_arrow_down(const Pen& pen);
void paint_arrow_right(const Pen& pen);
void paint_arrow_left(const Pen& pen);
void paint_big_left(const Pen& pen);
void paint_big_right(const Pen& pen);
void paint_checked_box(const Pen& pen);
void paint_unchecked_box(const Pen& pen);
void paint_small_x(const Pen& pen);
void paint_drive_icon(const Pen& pen);
void paint_file_icon(const Pen& pen);
void paint_folder_icon(const Pen& pen);
void paint_upfolder_icon(const Pen& pen);

// Emblems: drawn in a 32-unit square (ALERT, PROGRAM) or 164 x 25 (TITLE).
void paint_alert(const Pen& pen);
void paint_title(const Pen& pen);
void paint_program(const Pen& pen);

// The two opaque textures; each fills the whole canvas it is given and tiles
// seamlessly with itself.
void paint_background_texture(const Pen& pen);
void paint_popup_texture(const Pen& pen);

}  // namespace qf::pictures
