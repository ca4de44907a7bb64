/*
 * Provides a drawing surface held in a cairo RGB24 image at a device scale between 1 and 8, while
 * callers give coordinates in layout pixels. device_span rounds layout edges to the nearest device
 * pixel, touched_span covers every device pixel a span touches, and layout_pixel maps back.
 * Rectangles are filled in device pixels with antialiasing off. Shapes and text are drawn inside a
 * cairo save/restore, scaled by to_layout with antialiasing on. Every drawing method returns
 * without effect until create has succeeded. Copies between canvases of equal scale are exact
 * pixel copies, while canvases of different scales are resampled smoothly.
 */
#include "platform/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fonts.h"

namespace qf {

namespace {

// Rounds halves upward: 2.5 gives 3 and -0.5 gives 0.
int nearest_device(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// At scale 1.5, start 3 and length 2 give first nearest(4.5)=5 and end nearest(7.5)=8, so 3 device
// pixels. Length 1 is treated apart: without that, start 3 would get 5..6 (1 pixel) and start 4
// would get 6..8 (2 pixels). With it, every one-pixel line is max(1, nearest(1.5))=2 device pixels
// wide wherever it lies.
DeviceSpan device_span(int start, int length, double scale) {
    if (scale == 1) return {start, start + length};
    DeviceSpan span;
    span.first = nearest_device(start * scale);
    span.end = length == 1 ? span.first + std::max(1, nearest_device(scale))
                           : nearest_device((static_cast<double>(start) + length) * scale);
    return span;
}

// Covers every device pixel the span touches. At scale 1.5, start 3 and length 1 give floor(4.5)=4
// to ceil(6)=6.
DeviceSpan touched_span(int start, int length, double scale) {
    if (scale == 1) return {start, start + length};
    return {static_cast<int>(std::floor(start * scale)),
            static_cast<int>(std::ceil((static_cast<double>(start) + length) * scale))};
}

// Maps a device pixel back to the layout pixel it lies in; at scale 1.5, device 7 gives
// floor(4.67)=4.
int layout_pixel(int device, double scale) {
    if (scale == 1) return device;
    return static_cast<int>(std::floor(device / scale));
}

struct Canvas::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;
    double scale = 1;
    int device_width = 0;
    int device_height = 0;
    // While this is set, blend_from skips move_inside, which would write past the clip.
    bool clipped = false;  // set_clip is in force

    ~Impl() { release(); }
    // Returns to the empty, invalid state; create calls this before it tries a new image.
    void release() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
        width = height = device_width = device_height = 0;
        scale = 1;
        clipped = false;
    }

    // A layout rectangle as device pixels (the cairo context works in
    // device pixels except while a shape or a text is drawn).
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Box device_box(int x, int y, int w, int h) const {
        const DeviceSpan across = device_span(x, w, scale), down = device_span(y, h, scale);
        // The width is the difference of the two rounded edges, so boxes that touch in layout
        // pixels also touch in device pixels.
        return {across.first, down.first, across.end - across.first, down.end - down.first};
    }
    Box device_edges(int x1, int y1, int x2, int y2) const {
        // Each edge is rounded on its own, so neighbouring clip boxes share their edges exactly.
        // At scale 1.5, x1=3 and x2=5 give 5 and 8, a width of 3.
        const auto edge = [this](int v) { return scale == 1 ? v : nearest_device(v * scale); };
        return {edge(x1), edge(y1), edge(x2) - edge(x1), edge(y2) - edge(y1)};
    }
    // Shapes and texts are given in layout pixels.
    void to_layout(cairo_t* c) const {
        // At scale 1 the context is left as it is, since layout and device pixels are then the
        // same.
        if (scale != 1) cairo_scale(c, scale, scale);
    }
};

namespace {

void set_colour(cairo_t* cr, uint32_t colour, int alpha = 255) {
    // Each channel is scaled from 0..255 to cairo's 0..1; the alpha is clamped first, so 300
    // counts as opaque and -5 as clear.
    cairo_set_source_rgba(cr, red_of(colour) / 255.0, green_of(colour) / 255.0,
                          blue_of(colour) / 255.0, std::clamp(alpha, 0, 255) / 255.0);
}

// Paints the source over the clip: a plain copy when opaque, else blended.
void paint_source(cairo_t* cr, int alpha) {
    if (alpha >= 255) {
        // SOURCE replaces the pixels instead of blending them. Both callers wrap this call in
        // cairo_save/cairo_restore, so the operator change does not outlast it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    } else {
        cairo_paint_with_alpha(cr, std::max(alpha, 0) / 255.0);
    }
}

uint32_t* row(cairo_surface_t* s, int y) {
    // The stride is in bytes and may be larger than width * 4; each RGB24 pixel is one uint32 with
    // the red, green and blue in its lower three bytes.
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                       static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s));
}

// An opaque move of a w x h box of pixels inside the image (the list scrolled
// by a row), row by row in the order that reads each row before it is
// overwritten: cairo would copy through a new zeroed image, twice the work.
// Only where both boxes lie wholly inside the image; false otherwise.
bool move_inside(cairo_surface_t* s, int from_x, int from_y, int to_x, int to_y, int w, int h) {
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x + w <= width && y + h <= height; };
    if (w <= 0 || h <= 0 || !inside(from_x, from_y) || !inside(to_x, to_y)) return false;
    // cairo must flush before its memory is touched directly, and must be told afterwards
    // (mark_dirty) which area changed.
    cairo_surface_flush(s);
    const auto bytes = static_cast<size_t>(w) * 4;
    const bool downwards = to_y > from_y;
    for (int i = 0; i < h; ++i) {
        // When moving down the rows are copied from the bottom up, so no source row is overwritten
        // before it is read. With from_y 0, to_y 1 and h 3 the order is 2→3, 1→2, 0→1; memmove
        // copes with the overlap inside a row.
        const int r = downwards ? h - 1 - i : i;
        std::memmove(row(s, to_y + r) + to_x, row(s, from_y + r) + from_x, bytes);
    }
    cairo_surface_mark_dirty_rectangle(s, to_x, to_y, w, h);
    return true;
}

}  // namespace

// impl_ is always set, so every method can test valid() without checking for a null pointer.
Canvas::Canvas() : impl_(std::make_unique<Impl>()) {}
Canvas::Canvas(int width, int height, double scale) : Canvas() { create(width, height, scale); }
Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&& other) noexcept : impl_(std::move(other.impl_)) {
    // The moved-from canvas gets a fresh empty Impl, so it stays usable and simply reports that it
    // is not valid.
    other.impl_ = std::make_unique<Impl>();
}
Canvas& Canvas::operator=(Canvas&& other) noexcept {
    // The other canvas receives this one's old image, which is freed when that canvas is destroyed
    // or released.
    std::swap(impl_, other.impl_);
    return *this;
}

bool Canvas::create(int width, int height, double scale) {
    impl_->release();
    // The negated range test also refuses a NaN scale.
    if (width <= 0 || height <= 0 || !(scale >= 1 && scale <= 8)) return false;
    // The small epsilon keeps floating-point error from adding a device pixel: 100 * 1.1 comes out
    // just above 110 and would otherwise round up to 111. Width 3 at scale 1.5 gives ceil(4.5)=5.
    const int device_width = static_cast<int>(std::ceil(width * scale - 1e-9));
    const int device_height = static_cast<int>(std::ceil(height * scale - 1e-9));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, device_width, device_height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    impl_->surface = s;
    impl_->cr = cairo_create(s);
    impl_->width = width;
    impl_->height = height;
    impl_->scale = scale;
    impl_->device_width = device_width;
    impl_->device_height = device_height;
    // With antialiasing off, rectangles on whole device pixels get hard edges. The shape methods
    // turn it on only between their save and restore.
    cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_NONE);
    // A new canvas starts filled with colour 0.
    fill_rect(0, 0, 0, width, height);
    return true;
}

void Canvas::release() { impl_->release(); }
bool Canvas::valid() const { return impl_->surface != nullptr; }
int Canvas::width() const { return impl_->width; }
int Canvas::height() const { return impl_->height; }
double Canvas::scale() const { return impl_->scale; }
int Canvas::device_width() const { return impl_->device_width; }
int Canvas::device_height() const { return impl_->device_height; }
int Canvas::stride() const { return valid() ? cairo_image_surface_get_stride(impl_->surface) : 0; }
// Flushing first makes sure any pending cairo drawing is in memory before the caller reads the
// bytes.
const uint8_t* Canvas::pixels() const {
    if (!valid()) return nullptr;
    cairo_surface_flush(impl_->surface);
    return cairo_image_surface_get_data(impl_->surface);
}

uint32_t Canvas::pixel(int x, int y) const {
    if (!valid() || x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) return 0;
    cairo_surface_flush(impl_->surface);
    const double s = impl_->scale;
    // Samples the device pixel under the centre of the layout pixel, clamped to the last column.
    // At scale 1.5, x=1 gives floor(2.25)=2.
    const int dx = std::min(impl_->device_width - 1, static_cast<int>(std::floor((x + 0.5) * s)));
    const int dy = std::min(impl_->device_height - 1, static_cast<int>(std::floor((y + 0.5) * s)));
    uint32_t p = row(impl_->surface, dy)[dx];
    return rgb((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

// Because this goes through fill_rect, a pixel at a fractional scale gets the same length-1 width
// rule as a one-pixel line.
void Canvas::set_pixel(int x, int y, uint32_t colour) { fill_rect(colour, x, y, 1, 1); }

void Canvas::fill_rect(uint32_t colour, int x, int y, int width, int height) {
    if (!valid() || width <= 0 || height <= 0) return;
    cairo_t* cr = impl_->cr;
    // The colour is opaque, so the context's current operator, OVER by default, gives the same
    // pixels as a plain replace.
    set_colour(cr, colour);
    const Impl::Box b = impl_->device_box(x, y, width, height);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
}

void Canvas::blend_rect(uint32_t colour, int alpha, int x, int y, int width, int height) {
    if (!valid() || width <= 0 || height <= 0) return;
    cairo_t* cr = impl_->cr;
    set_colour(cr, colour, alpha);
    const Impl::Box b = impl_->device_box(x, y, width, height);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
}

void Canvas::invert_rect(int x, int y, int width, int height) {
    if (!valid() || width <= 0 || height <= 0) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    // DIFFERENCE against white turns each channel c into 255 - c; the save/restore puts the
    // operator back afterwards.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const Impl::Box b = impl_->device_box(x, y, width, height);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::gradient_rect(uint32_t from, uint32_t to, bool vertical, int x, int y, int width,
                           int height) {
    if (!valid() || width <= 0 || height <= 0) return;
    cairo_t* cr = impl_->cr;
    const Impl::Box b = impl_->device_box(x, y, width, height);
    // The gradient runs along the device box itself, with `from` at its top or left edge and `to`
    // at its bottom or right edge.
    cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, b.y, 0, b.y + b.h)
                                  : cairo_pattern_create_linear(b.x, 0, b.x + b.w, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, red_of(from) / 255.0, green_of(from) / 255.0,
                                     blue_of(from) / 255.0);
    cairo_pattern_add_color_stop_rgb(p, 1, red_of(to) / 255.0, green_of(to) / 255.0,
                                     blue_of(to) / 255.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    // The context keeps its own reference to the pattern as its source, so releasing this one does
    // not affect the fill just done.
    cairo_pattern_destroy(p);
}

// Points are in layout pixels and the path is closed back to the first point; fewer than 3 points
// draw nothing.
void Canvas::fill_polygon(const std::vector<Point>& points, uint32_t colour, int alpha) {
    if (!valid() || points.size() < 3) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    impl_->to_layout(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    set_colour(cr, colour, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::stroke_polyline(const std::vector<Point>& points, double line_width, uint32_t colour,
                             int alpha, bool closed) {
    if (!valid() || points.size() < 2) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    impl_->to_layout(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Set after the layout scaling, so the width is in layout pixels and grows with the canvas
    // scale.
    cairo_set_line_width(cr, line_width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
    if (closed) cairo_close_path(cr);
    set_colour(cr, colour, alpha);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Canvas::fill_rounded_rect(double x, double y, double width, double height, double radius,
                               uint32_t colour, int alpha) {
    if (!valid() || width <= 0 || height <= 0) return;
    cairo_t* cr = impl_->cr;
    // The radius is capped at half the width and half the height so the corner arcs never overlap:
    // width 10, height 4 and radius 5 give a radius of 2.
    double r = std::min({radius, width / 2, height / 2});
    cairo_save(cr);
    impl_->to_layout(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    // Starting a new sub-path keeps any earlier current point from being joined by a line to the
    // first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    set_colour(cr, colour, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::fill_ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha) {
    if (!valid() || rx <= 0 || ry <= 0) return;
    cairo_t* cr = impl_->cr;
    cairo_save(cr);
    impl_->to_layout(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_translate(cr, cx, cy);
    // Scaling a unit circle by rx and ry produces the ellipse.
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);  // the path stays in device space
    // The restore above also put back the context's non-antialiased setting, so it is turned on
    // again here for the fill.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    set_colour(cr, colour, alpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::copy_from(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy) {
    // A copy is a blend at full opacity.
    blend_from(source, sx, sy, width, height, dx, dy, 255);
}

void Canvas::blend_from(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy,
                        int alpha) {
    if (!valid() || !source.valid() || width <= 0 || height <= 0) return;
    if (source.scale() != scale()) {
        // Canvases of different scales cannot be copied pixel for pixel, so they are resampled
        // instead.
        blend_scaled(source, sx, sy, width, height, dx, dy, alpha);
        return;
    }
    cairo_t* cr = impl_->cr;
    // At a fractional scale the same layout rectangle covers a device pixel
    // more or less depending on where it lies: the larger of the two is
    // copied, so that what is kept and put back returns whole, and a pixel
    // beyond the source's edge repeats the edge rather than coming out black.
    Impl::Box to = impl_->device_box(dx, dy, width, height);
    const Impl::Box from = impl_->device_box(sx, sy, width, height);
    // At scale 1.5, a source at sx=2 with width 3 covers device 3..8 (5 pixels), while the
    // destination at dx=3 covers 5..9 (4 pixels); the copy takes 5.
    to.w = std::max(to.w, from.w);
    to.h = std::max(to.h, from.h);
    // Padding is needed only at a fractional scale, where the widened box can reach past the
    // source image's edge.
    const cairo_extend_t edge = scale() == 1 ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD;
    // The direct row move is taken only within one image, at full opacity, with no clip
    // (move_inside ignores it), with equal box sizes and with both boxes inside the image;
    // otherwise the code below runs.
    if (&source == this && alpha >= 255 && !impl_->clipped && from.w == to.w && from.h == to.h &&
        move_inside(impl_->surface, from.x, from.y, to.x, to.y, to.w, to.h))
        return;
    cairo_save(cr);
    if (&source == this) {
        // Copy through a snapshot so an overlapping move inside one image is exact.
        cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, to.w, to.h);
        cairo_t* tc = cairo_create(tmp);
        cairo_set_source_surface(tc, impl_->surface, -from.x, -from.y);
        cairo_pattern_set_extend(cairo_get_source(tc), edge);
        cairo_set_operator(tc, CAIRO_OPERATOR_SOURCE);
        cairo_paint(tc);
        cairo_destroy(tc);
        // Once the context holds the snapshot as its source it keeps its own reference, so the
        // snapshot can be released at once.
        cairo_set_source_surface(cr, tmp, to.x, to.y);
        cairo_surface_destroy(tmp);
    } else {
        // The offset puts source pixel from.x, from.y exactly at to.x, to.y.
        cairo_set_source_surface(cr, source.impl_->surface, to.x - from.x, to.y - from.y);
    }
    // With whole-pixel offsets and nearest filtering, each pixel is copied unchanged.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), edge);
    cairo_rectangle(cr, to.x, to.y, to.w, to.h);
    cairo_clip(cr);
    paint_source(cr, alpha);
    cairo_restore(cr);
}

// A canvas of another scale (a picture, a texture) is scaled smoothly into
// the device rectangle of the layout one.
void Canvas::blend_scaled(const Canvas& source, int sx, int sy, int width, int height, int dx, int dy,
                          int alpha) {
    // This does not check validity itself; it is reached only from blend_from after its checks.
    cairo_t* cr = impl_->cr;
    const Impl::Box to = impl_->device_box(dx, dy, width, height);
    // A source at scale 1 drawn into a canvas at scale 2 gives a factor of 2, so each source
    // device pixel covers two here; the source origin is moved back by sx * source scale of its
    // own device pixels.
    const double factor = scale() / source.scale();
    cairo_save(cr);
    cairo_rectangle(cr, to.x, to.y, to.w, to.h);
    cairo_clip(cr);
    cairo_translate(cr, to.x, to.y);
    cairo_scale(cr, factor, factor);
    cairo_set_source_surface(cr, source.impl_->surface, -sx * source.scale(), -sy * source.scale());
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    paint_source(cr, alpha);
    cairo_restore(cr);
}

// cairo reads ARGB32 pixels with premultiplied alpha, so the given pixels are taken that way and
// blended with OVER. The image's top-left corner goes at dx, dy rounded to the nearest device
// pixel. pixel_scale is the device scale the image was made for: when it equals this canvas's
// scale the pixels map one to one; otherwise they are scaled by scale / pixel_scale (2 / 1 doubles
// them).
void Canvas::draw_argb(const uint32_t* argb, int width, int height, int dx, int dy, double pixel_scale) {
    if (!valid() || !argb || width <= 0 || height <= 0 || !(pixel_scale > 0)) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    cairo_surface_flush(s);
    // Rows are copied one at a time because the surface's stride may be wider than width * 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(row(s, y), argb + static_cast<ptrdiff_t>(y) * width, static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(s);
    cairo_t* cr = impl_->cr;
    const int x0 = device_span(dx, 1, scale()).first, y0 = device_span(dy, 1, scale()).first;
    cairo_save(cr);
    cairo_translate(cr, x0, y0);
    if (pixel_scale == scale()) {
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, width, height);
    } else {
        const double factor = scale() / pixel_scale;
        cairo_scale(cr, factor, factor);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_rectangle(cr, 0, 0, width, height);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

void Canvas::stretch_from(const Canvas& source, int sx, int sy, int sw, int sh, int dx, int dy,
                          int dw, int dh) {
    // Both sizes must be positive, or nothing is drawn.
    if (!valid() || !source.valid() || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    cairo_t* cr = impl_->cr;
    const Impl::Box to = impl_->device_box(dx, dy, dw, dh);
    const double ss = source.scale();
    cairo_save(cr);
    cairo_rectangle(cr, to.x, to.y, to.w, to.h);
    cairo_clip(cr);
    cairo_translate(cr, to.x, to.y);
    // Maps sw * ss source device pixels onto the destination box's to.w device pixels, and
    // likewise down.
    cairo_scale(cr, static_cast<double>(to.w) / (sw * ss), static_cast<double>(to.h) / (sh * ss));
    cairo_set_source_surface(cr, source.impl_->surface, -sx * ss, -sy * ss);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void Canvas::tile_from(const Canvas& tile) {
    if (!valid() || !tile.valid()) return;
    cairo_t* cr = impl_->cr;
    // The tile repeats from the canvas's device origin over the whole image, within any clip in
    // force.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile.impl_->surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    if (tile.scale() == scale()) {
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    } else {
        cairo_matrix_t m;
        // A pattern's matrix maps canvas space into pattern space, so a tile at scale 1 on a
        // canvas at scale 2 takes a factor of 0.5, and each tile pixel covers two device pixels.
        const double factor = tile.scale() / scale();
        cairo_matrix_init_scale(&m, factor, factor);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    }
    cairo_save(cr);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

void Canvas::set_clip(int x1, int y1, int x2, int y2) {
    if (!valid()) return;
    // The old clip is cleared first, so the new clip replaces it instead of being intersected with
    // it.
    cairo_reset_clip(impl_->cr);
    // x2 and y2 are the far edges, raised to at least x1 and y1 so that the width and height are
    // never negative.
    const Impl::Box b = impl_->device_edges(x1, y1, std::max(x1, x2), std::max(y1, y2));
    cairo_rectangle(impl_->cr, b.x, b.y, b.w, b.h);
    cairo_clip(impl_->cr);
    // A clip to the whole image (how the toolkit ends one) clips nothing.
    impl_->clipped = b.x > 0 || b.y > 0 || b.x + b.w < impl_->device_width || b.y + b.h < impl_->device_height;
}

void Canvas::reset_clip() {
    if (!valid()) return;
    cairo_reset_clip(impl_->cr);
    impl_->clipped = false;
}

TextExtent Canvas::measure_text(const FontRequest& font, const std::string& text) const {
    // The result does not depend on this canvas's scale, so it is in layout pixels.
    return font_measure(font, text);
}

void Canvas::draw_text(const FontRequest& font, int x, int y, uint32_t colour,
                       const std::string& text) {
    if (!valid() || text.empty()) return;
    if (scale() == 1) {
        // At scale 1 no save/restore is needed, since the context already works in layout pixels.
        font_draw(impl_->cr, font, x, y, colour, text);
        return;
    }
    // Laid out in layout pixels as measured, drawn at the device resolution.
    cairo_save(impl_->cr);
    impl_->to_layout(impl_->cr);
    font_draw(impl_->cr, font, x, y, colour, text);
    cairo_restore(impl_->cr);
}

size_t Canvas::text_offset_at(const FontRequest& font, const std::string& text, int x) const {
    // The qf:: prefix is needed: an unqualified name inside a member function would find this
    // member rather than the free function.
    return qf::text_offset_at(font, text, x);
}

int Canvas::text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset) const {
    return qf::text_offset_x(font, text, byte_offset);
}

bool Canvas::write_png(const std::string& path) const {
    if (!valid()) return false;
    cairo_surface_flush(impl_->surface);
    // The PNG is written at the device resolution.
    return cairo_surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::load_pixels(const uint32_t* argb, int width, int height) {
    // The canvas is recreated at create's default scale; a null argb or a failed create returns
    // false. The alpha byte is copied too, and an RGB24 image ignores it.
    if (!argb || !create(width, height)) return false;
    cairo_surface_flush(impl_->surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(row(impl_->surface, y), argb + static_cast<ptrdiff_t>(y) * width,
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(impl_->surface);
    return true;
}

}  // namespace qf
