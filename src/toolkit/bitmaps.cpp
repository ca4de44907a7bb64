// The built-in pictures are drawn in code once, on first use, and kept for
// the whole run. Each is kept twice: as a plain picture with pure white as
// the transparent colour (what callers of resource_bitmap get), and with a
// real alpha channel, so draw_resource_image can lay soft edges on any
// background without a white fringe.
#include "toolkit/bitmaps.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "shell/byte_buffer.h"
#include "shell/files.h"
#include "toolkit/bitmap_pictures.h"
#include "toolkit/ui.h"

namespace qf {

namespace pictures {

void Pen::polygon(std::vector<Point> points, uint32_t colour, int alpha) const {
    for (Point& p : points) p = {p.x * scale, p.y * scale};
    canvas.fill_polygon(points, colour, alpha);
}

void Pen::line(std::vector<Point> points, double width, uint32_t colour, int alpha, bool closed) const {
    for (Point& p : points) p = {p.x * scale, p.y * scale};
    canvas.stroke_polyline(points, width * scale, colour, alpha, closed);
}

void Pen::rounded(double x, double y, double w, double h, double radius, uint32_t colour, int alpha) const {
    canvas.fill_rounded_rect(x * scale, y * scale, w * scale, h * scale, radius * scale, colour, alpha);
}

void Pen::box(double x, double y, double w, double h, uint32_t colour, int alpha) const {
    canvas.fill_polygon({{x * scale, y * scale},
                         {(x + w) * scale, y * scale},
                         {(x + w) * scale, (y + h) * scale},
                         {x * scale, (y + h) * scale}},
                        colour, alpha);
}

void Pen::ellipse(double cx, double cy, double rx, double ry, uint32_t colour, int alpha) const {
    canvas.fill_ellipse(cx * scale, cy * scale, rx * scale, ry * scale, colour, alpha);
}

void Pen::pixels(int x, int y, int w, int h, uint32_t colour) const { canvas.fill_rect(colour, x, y, w, h); }

}  // namespace pictures

namespace {

using pictures::Painter;
using pictures::Pen;

struct PictureSpec {
    const char* name;
    int width, height;
    Painter paint;
    bool opaque;  // textures: no transparent colour
    bool icon;    // built at any size from a 32-unit drawing
};

const PictureSpec picture_specs[] = {
    {"BACKGROUND", 100, 100, pictures::paint_background_texture, true, false},
    {"POPUP", 100, 60, pictures::paint_popup_texture, true, false},
    {"ARROW_UP", 8, 8, pictures::paint_arrow_up, false, false},
    {"ARROW_DOWN", 8, 8, pictures::paint_arrow_down, false, false},
    {"ARROW_RIGHT", 8, 8, pictures::paint_arrow_right, false, false},
    {"ARROW_LEFT", 8, 8, pictures::paint_arrow_left, false, false},
    {"BIG_LEFT", 8, 16, pictures::paint_big_left, false, false},
    {"BIG_RIGHT", 8, 16, pictures::paint_big_right, false, false},
    {"CHECKED_BOX", 16, 16, pictures::paint_checked_box, false, false},
    {"UNCHECKED_BOX", 16, 16, pictures::paint_unchecked_box, false, false},
    {"SMALL_X", 8, 8, pictures::paint_small_x, false, false},
    {"DRIVE_ICON", 16, 16, pictures::paint_drive_icon, false, false},
    {"FILE_ICON", 16, 16, pictures::paint_file_icon, false, false},
    {"FOLDER_ICON", 15, 13, pictures::paint_folder_icon, false, false},
    {"UPFOLDER_ICON", 15, 13, pictures::paint_upfolder_icon, false, false},
    {"ALERT", 32, 32, pictures::paint_alert, false, false},
    {"TITLE", 164, 25, pictures::paint_title, false, false},
    {"PROGRAM", 32, 32, pictures::paint_program, false, true},
};

const PictureSpec* find_spec(const std::string& name) {
    for (const PictureSpec& spec : picture_specs)
        if (name == spec.name) return &spec;
    return nullptr;
}

struct Picture {
    Canvas keyed;                // pure white = transparent (scale 1 only)
    std::vector<uint32_t> argb;  // premultiplied, for drawing with soft edges
    int width = 0, height = 0;   // layout pixels
    double scale = 1;            // device pixels of argb per layout pixel
    int device_width = 0, device_height = 0;
};

constexpr uint32_t key_white = 0xFFFFFF;
constexpr uint32_t near_white = 0xFEFEFE;

std::vector<uint32_t> read_words(const Canvas& canvas) {
    const int w = canvas.device_width(), h = canvas.device_height();
    std::vector<uint32_t> words(static_cast<size_t>(w) * h);
    const uint8_t* base = canvas.pixels();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<ptrdiff_t>(y) * canvas.stride());
        std::copy(row, row + w, words.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    return words;
}

Canvas painted(const PictureSpec& spec, int width, int height, double scale, uint32_t ground,
               double device_scale) {
    Canvas canvas(width, height, device_scale);
    canvas.fill_rect(ground, 0, 0, width, height);
    spec.paint(Pen{canvas, scale});
    return canvas;
}

int component(uint32_t word, int shift) { return static_cast<int>((word >> shift) & 255); }

// One pixel's coverage and premultiplied colour, from the same drawing laid
// on black and on white: over black a pixel shows alpha * colour, over white
// it is lighter by (1 - alpha) * 255.
uint32_t unmix(uint32_t on_black, uint32_t on_white) {
    int lift = 0;
    for (int shift : {0, 8, 16}) lift += component(on_white, shift) - component(on_black, shift);
    int alpha = std::clamp(255 - static_cast<int>(std::lround(lift / 3.0)), 0, 255);
    uint32_t out = static_cast<uint32_t>(alpha) << 24;
    for (int shift : {0, 8, 16})
        out |= static_cast<uint32_t>(std::min(component(on_black, shift), alpha)) << shift;
    return out;
}

// The white-keyed form: mostly covered pixels get their full colour (white
// moved to near-white so it stays visible), the rest become the key.
uint32_t keyed_word(uint32_t argb) {
    int alpha = static_cast<int>(argb >> 24);
    if (alpha < 128) return key_white;
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        int c = std::min(255, static_cast<int>(std::lround(component(argb, shift) * 255.0 / alpha)));
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out == key_white ? near_white : out;
}

// A picture for canvases of `device_scale`, drawn at their resolution. The
// textures are noise made pixel by pixel: they are made once, at scale 1,
// and scaled where they are drawn.
Picture build(const PictureSpec& spec, int width, int height, double device_scale) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    if (spec.opaque) device_scale = 1;
    picture.scale = device_scale;
    const double scale = spec.icon ? width / 32.0 : 1.0;
    if (spec.opaque) {
        Canvas canvas = painted(spec, width, height, scale, 0, 1);
        picture.device_width = canvas.device_width();
        picture.device_height = canvas.device_height();
        picture.argb = read_words(canvas);
        for (uint32_t& word : picture.argb) word |= 0xFF000000u;
        picture.keyed = std::move(canvas);
        return picture;
    }
    Canvas on_black = painted(spec, width, height, scale, 0, device_scale);
    picture.device_width = on_black.device_width();
    picture.device_height = on_black.device_height();
    std::vector<uint32_t> black = read_words(on_black);
    std::vector<uint32_t> white = read_words(painted(spec, width, height, scale, key_white, device_scale));
    picture.argb.resize(black.size());
    std::vector<uint32_t> keyed(black.size());
    for (size_t i = 0; i < black.size(); ++i) {
        picture.argb[i] = unmix(black[i], white[i]);
        keyed[i] = keyed_word(picture.argb[i]);
    }
    if (device_scale == 1) picture.keyed.load_pixels(keyed.data(), width, height);
    return picture;
}

// Pictures live for the whole run; the interface thread alone draws them.
const Picture* cached(const std::string& name, int size, double device_scale = 1) {
    static std::map<std::tuple<std::string, int, double>, Picture> cache;
    const PictureSpec* spec = find_spec(name);
    if (!spec) return nullptr;
    if (size > 0 && !spec->icon) return nullptr;
    if (size > 512) return nullptr;
    if (spec->opaque) device_scale = 1;
    auto key = std::make_tuple(name, size, device_scale);
    auto it = cache.find(key);
    if (it == cache.end()) {
        int w = size > 0 ? size : spec->width, h = size > 0 ? size : spec->height;
        it = cache.emplace(key, build(*spec, w, h, device_scale)).first;
    }
    return &it->second;
}

const Canvas& empty_canvas() {
    static const Canvas none;
    return none;
}

void draw_picture(Canvas& dc, const Picture& picture, int x, int y) {
    dc.draw_argb(picture.argb.data(), picture.device_width, picture.device_height, x, y, picture.scale);
}

constexpr int icon_size = 32;

}  // namespace

const Canvas& resource_bitmap(const std::string& name) {
    const Picture* picture = cached(name, 0);
    return picture ? picture->keyed : empty_canvas();
}

const Canvas& resource_icon(const std::string& name, int size) {
    const Picture* picture = size > 0 ? cached(name, size) : nullptr;
    return picture ? picture->keyed : empty_canvas();
}

void draw_icon(Canvas& dc, const std::string& name, int x, int y, int size) {
    if (const Picture* picture = size > 0 ? cached(name, size, dc.scale()) : nullptr) draw_picture(dc, *picture, x, y);
}

void draw_resource_image(Ui& ui, const std::string& name, int kind, Canvas& dc, int x, int y, int alignment) {
    const Picture* picture = kind == 1   ? cached(name, icon_size, dc.scale())
                             : kind == 2 ? cached(name, 0, dc.scale())
                                         : nullptr;
    int width = kind == 1 ? icon_size : picture ? picture->width : 0;
    int height = kind == 1 ? icon_size : picture ? picture->height : 0;
    ui.text_width = width;
    ui.text_height = height;
    if (!picture || alignment < 0 || alignment >= 3) return;
    int left = alignment == 0 ? x : alignment == 1 ? x - width : x - width / 2;
    draw_picture(dc, *picture, left, y);
}

namespace {

// The file when it is a Windows bitmap that decodes; anything else (missing,
// another format, damaged) leaves `tile` empty.
void load_bitmap_file(const std::string& path, Canvas& tile) {
    if (path.empty() || !file_exists(path)) return;
    ByteBuffer head;
    if (!load_file(path, head, 2) || head.byte_at(0) != 'B' || head.byte_at(1) != 'M') return;
    if (!tile.load_bmp(path)) tile.release();
}

}  // namespace

void load_background(Ui& ui, const std::string& path, const std::string& resource_name, Canvas& out) {
    Canvas from_file;
    load_bitmap_file(path, from_file);
    const Canvas& tile = from_file.valid() ? from_file : resource_bitmap(resource_name);
    out.create(ui.geometry.screen_width, ui.geometry.screen_height, ui.platform.ui_scale());
    out.tile_from(tile);
}

PictureRect picture_in_box(int x, int y, int box_width, int box_height, int width, int height) {
    const auto nearest = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    PictureRect r{0, 0, box_width, box_height};
    if (width > 0 && height > 0) {
        const double factor =
            std::min(static_cast<double>(box_width) / width, static_cast<double>(box_height) / height);
        r.width = nearest(factor * width);
        r.height = nearest(factor * height);
    }
    const double centre_x = std::nearbyint(x + box_width / 2.0), centre_y = std::nearbyint(y + box_height / 2.0);
    r.x = nearest(centre_x - r.width / 2.0);
    r.y = nearest(centre_y - r.height / 2.0);
    return r;
}

}  // namespace qf
