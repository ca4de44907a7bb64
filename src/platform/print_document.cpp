// The printed document: a cairo PDF surface whose user space is printer
// pixels at print_dpi, measured from the printable area's corner.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/fonts.h"
#include "platform/printing.h"

namespace qf {

// Holds the cairo surface and its drawing context for one file, whether a page is open, how many
// pages have been ended, and the printable area's corner on the current page in printer pixels.
struct PrintDocument::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    bool page_open = false;
    int pages = 0;
    int origin_x = 0, origin_y = 0;

    // The context is released before the surface it draws on. The pointers are then nulled, so a
    // second call (open after close, or the destructor after close) does nothing.
    void destroy() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        cr = nullptr;
        surface = nullptr;
    }
    // User space: printer pixels from the printable corner, no clip.
    void reset_space() {
        // A clip left from an earlier page or set_clip must not carry over. Scaling by 72/600
        // turns printer pixels into PDF points, and translating after scaling moves in printer
        // pixels. An origin_x of 150 lands 150 × 0.12 = 18 points from the paper's edge.
        cairo_reset_clip(cr);
        cairo_identity_matrix(cr);
        cairo_scale(cr, 72.0 / print_dpi, 72.0 / print_dpi);
        cairo_translate(cr, origin_x, origin_y);
    }
};

namespace {

void set_colour(cairo_t* cr, uint32_t colour) {
    cairo_set_source_rgb(cr, red_of(colour) / 255.0, green_of(colour) / 255.0, blue_of(colour) / 255.0);
}

}  // namespace

PrintDocument::PrintDocument() : impl_(std::make_unique<Impl>()) {}
PrintDocument::~PrintDocument() { impl_->destroy(); }

bool PrintDocument::open(const std::string& path, std::string& error) {
    // Any earlier surface is released and the counts start again, so the document can be reopened.
    impl_->destroy();
    impl_->pages = 0;
    impl_->page_open = false;
    // The size is set again for every page.
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), 612, 792);
    // On failure cairo returns a surface in an error state, which still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return false;
    }
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "Quillfield");
    impl_->surface = s;
    impl_->cr = cairo_create(s);
    cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_NONE);
    return true;
}

void PrintDocument::start_page(int width, int height, int origin_x, int origin_y) {
    if (!impl_->surface) return;
    // Starting a page while one is open ends that one first, which counts it.
    if (impl_->page_open) end_page();
    // Thousandths of an inch become points by × 72 / 1000: a Letter sheet of 8500 × 11000 gives
    // 612 × 792. A zero or negative size is raised to 1.
    cairo_pdf_surface_set_size(impl_->surface, std::max(width, 1) * 72.0 / 1000.0, std::max(height, 1) * 72.0 / 1000.0);
    impl_->origin_x = origin_x;
    impl_->origin_y = origin_y;
    impl_->reset_space();
    impl_->page_open = true;
}

void PrintDocument::end_page() {
    if (!impl_->surface || !impl_->page_open) return;
    cairo_show_page(impl_->cr);
    impl_->page_open = false;
    ++impl_->pages;
}

bool PrintDocument::close(std::string& error) {
    if (!impl_->surface) {
        error = "no document";
        return false;
    }
    // An open page is ended and counted before the file is finished. The status is read before
    // destroy frees the surface.
    end_page();
    cairo_surface_finish(impl_->surface);
    cairo_status_t status = cairo_surface_status(impl_->surface);
    impl_->destroy();
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool PrintDocument::page_open() const { return impl_->page_open; }
int PrintDocument::pages() const { return impl_->pages; }

void PrintDocument::fill_rect(uint32_t colour, int x, int y, int width, int height) {
    // Drawing before a page starts, or with an empty size, is ignored.
    if (!impl_->page_open || width <= 0 || height <= 0) return;
    set_colour(impl_->cr, colour);
    cairo_rectangle(impl_->cr, x, y, width, height);
    cairo_fill(impl_->cr);
}

void PrintDocument::frame_rect(uint32_t colour, int pen, int x, int y, int width, int height) {
    if (!impl_->page_open || width <= 0 || height <= 0) return;
    pen = std::max(pen, 1);
    // Four bands, each pen thick, lie inside the rectangle. Pen 3 on 100 × 50 at (0, 0) fills rows
    // 0–2 and 47–49 and columns 0–2 and 97–99; the corners are painted twice in the same colour.
    fill_rect(colour, x, y, width, std::min(pen, height));
    fill_rect(colour, x, y + height - pen, width, std::min(pen, height));
    fill_rect(colour, x, y, std::min(pen, width), height);
    fill_rect(colour, x + width - pen, y, std::min(pen, width), height);
}

void PrintDocument::set_clip(int x1, int y1, int x2, int y2) {
    if (!impl_->page_open) return;
    cairo_reset_clip(impl_->cr);
    // x2 and y2 are excluded, so the width is x2 − x1. A reversed pair gives an empty clip that
    // hides everything until the clip is reset.
    cairo_rectangle(impl_->cr, x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1));
    cairo_clip(impl_->cr);
}

void PrintDocument::reset_clip() {
    if (impl_->page_open) cairo_reset_clip(impl_->cr);
}

TextExtent PrintDocument::measure_text(const FontRequest& font, const std::string& text) const {
    return font_measure(font, text, true);
}

void PrintDocument::draw_text(const FontRequest& font, int x, int y, uint32_t colour, const std::string& text) {
    if (!impl_->page_open || text.empty()) return;
    font_draw(impl_->cr, font, x, y, colour, text, true);
}

size_t PrintDocument::text_offset_at(const FontRequest& font, const std::string& text, int x) const {
    return qf::text_offset_at(font, text, x, true);
}

int PrintDocument::text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset) const {
    return qf::text_offset_x(font, text, byte_offset, true);
}

void PrintDocument::draw_picture(const Canvas& picture, int x, int y, int width, int height) {
    if (!impl_->page_open || !picture.valid() || width <= 0 || height <= 0) return;
    const int pw = picture.width(), ph = picture.height();
    // The document reads the pixels when it writes the page, so it gets a
    // copy of its own that lives as long as it needs it.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    // Cairo needs the surface flushed before its bytes are written directly, and marked dirty
    // afterwards.
    cairo_surface_flush(image);
    const int stride = cairo_image_surface_get_stride(image);
    uint8_t* target = cairo_image_surface_get_data(image);
    // The canvas and the cairo surface may have different strides, so the pixels are copied row by
    // row, four bytes a pixel. RGB24 ignores each pixel's fourth byte.
    for (int row = 0; row < ph; ++row)
        std::memcpy(target + static_cast<ptrdiff_t>(row) * stride,
                    picture.pixels() + static_cast<ptrdiff_t>(row) * picture.stride(), static_cast<size_t>(pw) * 4);
    cairo_surface_mark_dirty(image);
    cairo_t* cr = impl_->cr;
    // Save and restore keep this clip and scale from reaching later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // The picture is stretched to fill the rectangle: 300 × 200 drawn into 600 × 400 gives a
    // factor of 2 on each axis.
    cairo_scale(cr, static_cast<double>(width) / pw, static_cast<double>(height) / ph);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    // Only this function's reference is dropped; the source pattern set on the context holds its
    // own.
    cairo_surface_destroy(image);
}

}  // namespace qf
