// Writes the program's icon as PNG pictures with a transparent background,
// for the desktop's icon theme and for launchers of a copy run from its
// build folder. Usage: quillfield_icon SIZE FILE [SIZE FILE ...]
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/bitmaps.h"

namespace {

// The icon drawn once over black and once over white tells each pixel's
// coverage (how much of the background still shows) and its own colour.
bool write_icon(int size, const std::string& path) {
    qf::Canvas over_black(size, size), over_white(size, size);
    over_white.fill_rect(qf::rgb(255, 255, 255), 0, 0, size, size);
    qf::draw_icon(over_black, "PROGRAM", 0, 0, size);
    qf::draw_icon(over_white, "PROGRAM", 0, 0, size);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_flush(out);
    unsigned char* data = cairo_image_surface_get_data(out);
    const int stride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < size; ++x) {
            const uint32_t b = over_black.pixel(x, y), w = over_white.pixel(x, y);
            const int alpha = 255 - std::min(255, std::max(0, static_cast<int>(qf::green_of(w)) -
                                                                   static_cast<int>(qf::green_of(b))));
            // Premultiplied: the colour over black is the colour times its coverage.
            row[x] = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(qf::red_of(b)) << 16 |
                     static_cast<uint32_t>(qf::green_of(b)) << 8 | qf::blue_of(b);
        }
    }
    cairo_surface_mark_dirty(out);
    const bool written = cairo_surface_write_to_png(out, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(out);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s SIZE FILE [SIZE FILE ...]\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024 || !write_icon(size, argv[i + 1])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
