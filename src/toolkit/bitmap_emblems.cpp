// The larger pictures: the warning sign, the name logo and the program's
// icon (a quill over an address card). They are drawn with smoothed shapes in
// their own units so that the icon stays sharp at any size it is built at.
#include <cmath>

#include "toolkit/bitmap_pictures.h"

namespace qf::pictures {

namespace {

// Points along the quill: t = 0 at the nib's tip, 1 at the feather's end;
// `side` is the distance off the shaft (positive to the upper left).
struct Quill {
    Point tip, end;

    Point at(double t, double side) const {
        double dx = end.x - tip.x, dy = end.y - tip.y;
        double len = std::hypot(dx, dy);
        double nx = dy / len, ny = -dx / len;
        return {tip.x + dx * t + nx * side, tip.y + dy * t + ny * side};
    }

    // The vane: wide on the upper side, narrow below, both tapering to the end.
    std::vector<Point> vane(double start, double width) const {
        std::vector<Point> outline;
        const int steps = 14;
        for (int i = 0; i <= steps; ++i) {
            double t = start + (1 - start) * i / steps;
            outline.push_back(at(t, width * profile(t, start)));
        }
        for (int i = steps; i >= 0; --i) {
            double t = start + (1 - start) * i / steps;
            outline.push_back(at(t, -0.5 * width * profile(t, start)));
        }
        return outline;
    }

    static double profile(double t, double start) {
        double u = (t - start) / (1 - start);
        return std::pow(std::sin(M_PI * std::pow(u, 0.8)), 0.7);
    }
};

void draw_quill(const Pen& pen, const Quill& quill, double width, double line) {
    const double vane_start = 0.3;
    std::vector<Point> vane = quill.vane(vane_start, width);
    pen.polygon(vane, rgb(246, 248, 252));
    // The lower half of the vane in a cooler shade gives the feather its fold.
    std::vector<Point> lower;
    for (size_t i = vane.size() / 2; i < vane.size(); ++i) lower.push_back(vane[i]);
    lower.push_back(quill.at(1, 0));
    pen.polygon(lower, rgb(196, 210, 230));
    for (double t : {0.5, 0.62, 0.74, 0.85})
        pen.line({quill.at(t, 0), quill.at(t + 0.07, width * 0.8 * Quill::profile(t + 0.07, vane_start))},
                 line * 0.6, rgb(170, 186, 212));
    pen.line(vane, line, rgb(52, 66, 96), 255, true);
    pen.line({quill.at(0.2, 0), quill.at(0.97, 0)}, line * 1.1, rgb(84, 80, 74));
    // The nib: a dark cut point.
    pen.polygon({quill.at(0, 0), quill.at(0.22, width * 0.26), quill.at(0.22, -width * 0.26)},
                rgb(34, 36, 48));
}

}  // namespace

// A warning triangle in amber with a dark exclamation mark.
void paint_alert(const Pen& pen) {
    std::vector<Point> sign{{16, 3.2}, {29.6, 27.4}, {2.4, 27.4}};
    pen.polygon(sign, rgb(252, 196, 36));
    pen.polygon({{16, 6.5}, {26.2, 24.6}, {16, 24.6}}, rgb(255, 222, 104), 140);
    pen.line(sign, 2.6, rgb(150, 88, 0), 255, true);
    pen.polygon({{14.5, 10.2}, {17.5, 10.2}, {16.8, 20.2}, {15.2, 20.2}}, rgb(44, 30, 4));
    pen.ellipse(16, 23.4, 1.65, 1.65, rgb(44, 30, 4));
}

// The product's name as a logo: a small quill and "Quillfield" in a bold
// serif, navy with a gold stroke beneath.
void paint_title(const Pen& pen) {
    Quill quill{{3.5, 23.5}, {20.5, 1}};
    draw_quill(pen, quill, 5.5, 0.9);

    FontRequest font{"Liberation Serif", 26, 700, false};
    const std::string name = "Quillfield";
    while (font.height > 12 && pen.canvas.measure_text(font, name).width > 138) --font.height;
    int x = 22, y = (25 - font.height) / 2 - 1;
    pen.canvas.draw_text(font, x, y, rgb(20, 42, 100), name);
    int width = pen.canvas.measure_text(font, name).width;
    pen.polygon({{x + 2.0, 22.6}, {x + width * 0.55, 21.6}, {x + width + 3.0, 22.2}, {x + width * 0.55, 23.6}},
                rgb(212, 160, 24));
}

// The program's icon: an address card with a quill laid across it.
void paint_program(const Pen& pen) {
    pen.rounded(1.5, 9, 23, 19, 3, rgb(52, 64, 92));
    pen.rounded(2.6, 10.1, 20.8, 16.8, 2.1, rgb(252, 246, 228));
    pen.rounded(2.6, 10.1, 20.8, 5.2, 2.1, rgb(40, 104, 168));
    pen.box(2.6, 13.2, 20.8, 2.1, rgb(40, 104, 168));
    pen.ellipse(7.6, 20.0, 2.6, 2.6, rgb(214, 170, 72));
    pen.box(12, 18.2, 9, 1.4, rgb(140, 150, 172));
    pen.box(12, 21.4, 6.5, 1.4, rgb(140, 150, 172));
    Quill quill{{10.5, 29.5}, {30.5, 1.5}};
    draw_quill(pen, quill, 6.2, 1.0);
}

}  // namespace qf::pictures
