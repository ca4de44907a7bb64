// The small pictures: button arrows, list check boxes, the check mark of the
// set-up screens and the row icons of the file selector. At 8 and 16 pixels
// whole-pixel drawing stays crisper than smoothed shapes, so most of them
// are set pixel row by pixel row; slanted strokes are smoothed.
#include "toolkit/bitmap_pictures.h"

namespace qf::pictures {

namespace {

constexpr uint32_t arrow_ink = rgb(22, 28, 42);

// A solid triangle in an 8 x 8 cell, four steps from a 2-pixel tip to an
// 8-pixel base, pointing the way asked.
enum class Way { up, down, left, right };

void small_arrow(const Pen& pen, Way way) {
    for (int k = 0; k < 4; ++k) {
        int length = 2 + 2 * k, start = 3 - k;
        switch (way) {
        case Way::up: pen.pixels(start, 2 + k, length, 1, arrow_ink); break;
        case Way::down: pen.pixels(start, 5 - k, length, 1, arrow_ink); break;
        case Way::left: pen.pixels(2 + k, start, 1, length, arrow_ink); break;
        case Way::right: pen.pixels(5 - k, start, 1, length, arrow_ink); break;
        }
    }
}

// A tall triangle in an 8 x 16 cell: seven columns from a 14-pixel base to a
// 2-pixel tip. Its rows 2-15 put its middle on the button's middle.
void big_arrow(const Pen& pen, bool right) {
    for (int k = 0; k < 7; ++k) {
        int column = right ? 1 + k : 6 - k;
        pen.pixels(column, 2 + k, 1, 14 - 2 * k, arrow_ink);
    }
}

// The 16 x 16 box of the list rows: a blue-grey frame with cut corners
// around a softly shaded face that reads on the black list background.
void check_box(const Pen& pen) {
    const uint32_t frame = rgb(92, 106, 130);
    pen.pixels(2, 1, 12, 1, frame);
    pen.pixels(2, 14, 12, 1, frame);
    pen.pixels(1, 2, 1, 12, frame);
    pen.pixels(14, 2, 1, 12, frame);
    for (int y = 2; y < 14; ++y) {
        int v = 254 - (y - 2) * 3;
        pen.pixels(2, y, 12, 1, rgb(v - 4, v - 2, v));
    }
    // A faint inner shadow along the top and left makes the box look sunk.
    pen.pixels(2, 2, 12, 1, rgb(196, 204, 218));
    pen.pixels(2, 3, 1, 11, rgb(214, 220, 232));
}

void page_lines(const Pen& pen, int x, int y, const int* lengths, int count, uint32_t colour) {
    for (int i = 0; i < count; ++i) pen.pixels(x, y + 2 * i, lengths[i], 1, colour);
}

// The folder body shared by the folder and the parent-folder rows.
void folder(const Pen& pen) {
    const uint32_t edge = rgb(150, 102, 18);
    pen.polygon({{0.5, 1.5}, {5.5, 1.5}, {6.8, 2.8}, {14.5, 2.8}, {14.5, 12.5}, {0.5, 12.5}},
                rgb(226, 168, 52));
    pen.line({{0.5, 1.5}, {5.5, 1.5}, {6.8, 2.8}, {14.5, 2.8}, {14.5, 12.5}, {0.5, 12.5}}, 1, edge, 255,
             true);
    pen.polygon({{0.5, 5.5}, {14.5, 5.5}, {14.5, 12.5}, {0.5, 12.5}}, rgb(252, 206, 96));
    pen.line({{0.5, 5.5}, {14.5, 5.5}, {14.5, 12.5}, {0.5, 12.5}}, 1, edge, 255, true);
    pen.pixels(1, 6, 13, 1, rgb(255, 234, 168));
}

}  // namespace

void paint_arrow_up(const Pen& pen) { small_arrow(pen, Way::up); }
void paint_arrow_down(const Pen& pen) { small_arrow(pen, Way::down); }
void paint_arrow_right(const Pen& pen) { small_arrow(pen, Way::right); }
void paint_arrow_left(const Pen& pen) { small_arrow(pen, Way::left); }
void paint_big_left(const Pen& pen) { big_arrow(pen, false); }
void paint_big_right(const Pen& pen) { big_arrow(pen, true); }

void paint_unchecked_box(const Pen& pen) { check_box(pen); }

void paint_checked_box(const Pen& pen) {
    check_box(pen);
    pen.line({{4.2, 8.2}, {7.0, 11.0}, {11.8, 4.6}}, 2.3, rgb(0, 132, 64));
}

// The mark of draw_check_option: a navy cross filling its 8 x 8 cell.
void paint_small_x(const Pen& pen) {
    const uint32_t ink = rgb(0, 0, 110);
    pen.line({{1.2, 1.2}, {6.8, 6.8}}, 1.7, ink);
    pen.line({{6.8, 1.2}, {1.2, 6.8}}, 1.7, ink);
}

// A drive: a silver case with a slot and a green light.
void paint_drive_icon(const Pen& pen) {
    pen.rounded(0, 4, 16, 9, 2, rgb(62, 70, 86));
    pen.pixels(1, 5, 14, 3, rgb(226, 230, 236));
    pen.pixels(1, 8, 14, 4, rgb(188, 194, 206));
    pen.pixels(1, 5, 14, 1, rgb(246, 248, 250));
    pen.pixels(3, 9, 7, 1, rgb(120, 128, 144));
    pen.pixels(3, 10, 7, 1, rgb(236, 238, 242));
    pen.ellipse(12.5, 9.5, 1.3, 1.3, rgb(30, 200, 90));
}

// A page with a folded corner and a few lines of text.
void paint_file_icon(const Pen& pen) {
    const uint32_t edge = rgb(96, 106, 126);
    std::vector<Point> page{{2.5, 0.5}, {10.5, 0.5}, {13.5, 3.5}, {13.5, 15.5}, {2.5, 15.5}};
    pen.polygon(page, rgb(254, 254, 254));
    pen.line(page, 1, edge, 255, true);
    pen.polygon({{10.5, 0.5}, {10.5, 3.5}, {13.5, 3.5}}, rgb(212, 220, 234));
    pen.line({{10.5, 0.5}, {10.5, 3.5}, {13.5, 3.5}}, 1, edge);
    const int lengths[] = {7, 7, 7, 5};
    page_lines(pen, 5, 6, lengths, 4, rgb(150, 166, 196));
}

void paint_folder_icon(const Pen& pen) { folder(pen); }

// The parent folder: a folder with a green arrow pointing up and out.
void paint_upfolder_icon(const Pen& pen) {
    folder(pen);
    std::vector<Point> arrow{{10.5, 3.0}, {14.2, 7.2}, {12.0, 7.2}, {12.0, 11.5},
                             {9.0, 11.5}, {9.0, 7.2},  {6.8, 7.2}};
    pen.polygon(arrow, rgb(36, 156, 72));
    pen.line(arrow, 0.9, rgb(8, 84, 36), 255, true);
}

}  // namespace qf::pictures
