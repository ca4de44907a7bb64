// Arbitrary bytes as a UTF-8 text laid out, measured, hit-tested and drawn,
// on screen and for print: the fonts must not fail on any text, carets land
// only on the text's own character boundaries and inside its width, and
// drawing leaves the cairo context without error (glyph-to-text clusters
// that cairo refuses would put it in an error state for good).
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/unicode_text.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

// Fontconfig keeps memory for the rest of the process as fonts for new
// scripts are first looked up (scripts/lsan.supp says the same for the tests).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Character boundaries as the program's texts count them.
    std::vector<bool> boundary(size + 1, false);
    for (size_t at = 0; at < size; at = qf::next_char(text, at)) boundary[at] = true;
    boundary[size] = true;

    static cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 64);
    // A recording surface takes text with its clusters, as a PDF does.
    cairo_surface_t* print = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    for (bool exact : {false, true}) {
        qf::FontRequest font;
        font.face = size > 0 && data[0] % 3 == 0 ? "Times New Roman" : "Sans Expert";
        font.height = exact ? 80 : 16;
        font.underline = size > 1 && data[1] % 2 == 0;
        const int width = qf::font_measure(font, text, exact).width;
        check(width >= 0 && (size > 0 || width == 0));
        for (int x : {-10, 0, width / 3, width / 2, width - 1, width, width + 10}) {
            const size_t at = qf::text_offset_at(font, text, x, exact);
            check(at <= size && boundary[at]);
        }
        for (size_t at = 0; at <= size; at = at < size ? qf::next_char(text, at) : size + 1) {
            const int x = qf::text_offset_x(font, text, at, exact);
            check(x >= -1 && x <= width + 1);
        }
        check(qf::font_missing_glyphs(font, text, exact) >= 0);
        cairo_t* cr = cairo_create(exact ? print : screen);
        if (exact) cairo_scale(cr, 72.0 / 600, 72.0 / 600);
        qf::font_draw(cr, font, 4, 4, 0, text, exact);
        check(cairo_status(cr) == CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(print);
    return 0;
}
