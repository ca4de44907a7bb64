// The pictures built into the program (drawn in code, no files needed) and
// the two window-sized textures.
#pragma once

#include <string>

#include "platform/canvas.h"

namespace qf {

struct Ui;

// A built-in picture by name: "BACKGROUND", "POPUP", "ARROW_UP",
// "ARROW_DOWN", "ARROW_RIGHT", "ARROW_LEFT", "BIG_LEFT", "BIG_RIGHT",
// "CHECKED_BOX", "UNCHECKED_BOX", "SMALL_X", "DRIVE_ICON", "FILE_ICON",
// "FOLDER_ICON", "UPFOLDER_ICON", "ALERT", "TITLE", "PROGRAM" (32 x 32).
// Pure white pixels are transparent where the picture is drawn with
// draw_resource_image. An unknown name gives an empty canvas.
const Canvas& resource_bitmap(const std::string& name);

// An icon ("PROGRAM") built at size x size pixels, white transparent; the
// window icon and the title bar use it at their own sizes. Any other name
// gives an empty canvas.
const Canvas& resource_icon(const std::string& name, int size);
// Draws that icon with its soft edges at (x, y).
void draw_icon(Canvas& dc, const std::string& name, int x, int y, int size);

// kind 1: the named icon at 32 x 32; kind 2: the bitmap at its own size with
// white transparent. Alignment 0 left edge at x, 1 right edge at x, 2 centred
// on x, 3 or more nothing drawn. Sets ui.text_width / ui.text_height to the
// image's size in every case.
void draw_resource_image(Ui& ui, const std::string& name, int kind, Canvas& dc, int x, int y, int alignment);

// Where a picture of width x height goes in a box: scaled by one factor,
// shrunk or enlarged, to the largest size that fits, so it keeps its
// proportions; centred on the box's middle (rounded to nearest, ties to
// even).
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureRect picture_in_box(int x, int y, int box_width, int box_height, int width, int height);

// Fills `out` (window size) with the texture tiled from the top-left: the BMP
// file at `path` when it is a readable Windows bitmap, else the built-in
// picture `resource_name`.
void load_background(Ui& ui, const std::string& path, const std::string& resource_name, Canvas& out);

}  // namespace qf
