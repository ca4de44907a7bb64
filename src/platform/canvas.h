// Canvas: a 32-bit image that everything on screen and in print previews is
// drawn into. Colours are 0x00BBGGRR values (red in the low byte). Integer
// rectangles cover exactly their pixels; shapes and text may be smoothed.
//
// A canvas has a scale: its image holds `scale` device pixels for each
// layout pixel, while everything drawn on it is placed in layout pixels. At
// scale 1 the two are the same. At another scale text and shapes are drawn
// at the device resolution (sharp, not enlarged), the edges of rectangles
// and clips fall on whole device pixels (a one-pixel line keeps one
// thickness wherever it lies), and a canvas of another scale drawn onto
// this one is scaled smoothly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qf {

constexpr uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr int red_of(uint32_t c) { return static_cast<int>(c & 255); }
constexpr int green_of(uint32_t c) { return static_cast<int>((c >> 8) & 255); }
constexpr int blue_of(uint32_t c) { return static_cast<int>((c >> 16) & 255); }

// What a piece of text is drawn with. `height` is the cell height in pixels
// (ascent + descent); weight 400 is regular, 700 bold.
struct FontRequest {
    std::string face;
    int height = 20;
    int weight = 400;
    bool underline = false;
};

struct TextExtent {
    int width = 0;
    int height = 0;
};

struct Point {
    double x = 0, y = 0;
};

// The device pixels [first, end) of a layout span of `length` pixels from
// `start` at `scale`: each edge at the nearest device pixel, except that a
// span one pixel long is as thick everywhere (the nearest whole number of
// device pixels to `scale`, at least one).
struct DeviceSpan {
    int first = 0, end = 0;
};
DeviceSpan device_span(int start, int length, double scale);
// Every device pixel that a layout span touches, partly or wholly.
DeviceSpan touched_span(int start, int length, double scale);
// The layout pixel that holds a device pixel.
int layout_pixel(int device, double scale);

class Canvas {
public:
    Canvas();
    Canvas(int width, int height, double scale = 1);
    ~Canvas();
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Replaces the image with a new one of that size (layout pixels) at
    // that scale, filled black.
    bool create(int width, int height, double scale = 1);
    void release();
    bool valid() const;
    int width() const;   // layout pixels
    int height() const;
    double scale() const;
    // The image itself: device pixels, rows of stride bytes.
    int device_width() const;
    int device_height() const;
    int stride() const;
    const uint8_t* pixels() const;  // xRGB words, native byte order

    // The colour at a layout pixel (the device pixel under its middle).
    uint32_t pixel(int x, int y) const;
    void set_pixel(int x, int y, uint32_t colour);

    // Rectangles are x, y, width, height and cover exactly their pixels.
    void fill_rect(uint32_t colour, int x, int y, int width, int height);
    // Paints the colour over the rectangle with constant alpha 0..255.
    void blend_rect(uint32_t colour, int alpha, int x, int y, int width, int height);
    void invert_rect(int x, int y, int width, int height);
    // Vertical (top to bottom) or horizontal (left to right) gradient.
    void gradient_rect(uint32_t from, uint32_t to, bool vertical, int x, int y, int width, int height);

    // Smoothed shapes for pictures and icons.
    void fill_polygon(const std::vector<Point>& points, uint32_t colour, int alpha = 255);
    void stroke_polyline(const std::vector<Point>& points, double line_width, uint32_t colour,
                         int alpha = 255, bool closed = false);
    void fill_rounded_rect(double x, double y, double width, double height, double radius,
                           uint32_t colour, int alpha = 255);
    void fill_ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha = 255);

    // Copies a rectangle of another canvas (or of this one) to (dx, dy).
    void copy_from(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy);
    void blend_from(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy,
                    int alpha);
    // Scales a rectangle of another canvas into (dx, dy, dw, dh), smoothly.
    void stretch_from(const Canvas& source, int sx, int sy, int sw, int sh, int dx, int dy, int dw,
                      int dh);
    // Covers the whole canvas with copies of `tile` laid edge to edge from
    // the top-left corner.
    void tile_from(const Canvas& tile);

    // Paints premultiplied ARGB pixels (stride 4 * width) over the canvas with
    // (dx, dy) as their top-left corner, so pictures keep their soft edges on
    // any background. The clip applies. `pixel_scale` is how many of the
    // picture's pixels make one layout pixel: a picture made for this
    // canvas's scale is copied pixel for pixel, any other is scaled smoothly.
    void draw_argb(const uint32_t* argb, int width, int height, int dx, int dy, double pixel_scale = 1);

    // Restricts all drawing to the rectangle (right and bottom excluded).
    void set_clip(int x1, int y1, int x2, int y2);
    void reset_clip();

    // Texts are Windows-1252 bytes. y is the top of the text cell.
    TextExtent measure_text(const FontRequest& font, const std::string& text) const;
    void draw_text(const FontRequest& font, int x, int y, uint32_t colour, const std::string& text);
    // Carets in a UTF-8 text drawn with draw_text at some left edge: the byte
    // offset of the caret position nearest to x (counted from that edge),
    // where a click puts the caret, and the x of the caret at a byte offset.
    // Caret positions never cut a letter from its marks (see fonts.h).
    size_t text_offset_at(const FontRequest& font, const std::string& text, int x) const;
    int text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset) const;

    // The image at its device size.
    bool write_png(const std::string& path) const;
    // Reads a BMP file; false (canvas unchanged) when it is missing or damaged.
    bool load_bmp(const std::string& path);
    // Makes a canvas of scale 1 from 32-bit xRGB pixels (stride = 4 * width).
    bool load_pixels(const uint32_t* argb, int width, int height);

private:
    void blend_scaled(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy, int alpha);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf
