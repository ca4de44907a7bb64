/*
 * Builds font specs and draws, measures and wraps single lines of text, along with the rectangle,
 * inset-box and clip primitives the panels use. A font lives as a fixed byte layout (FontSpec),
 * and font_request reads it back at each draw. draw_text is the single path to the canvas: it cuts
 * overlong text, measures it, stores the extent in ui.text_width and ui.text_height, and draws
 * unless the alignment is align_measure. widest_text and the wrapping code measure through that
 * same call and read the width back from ui, so they overwrite whatever extent was last recorded
 * there.
 */
#include "toolkit/text.h"

#include <algorithm>

#include "platform/unicode_text.h"
#include "toolkit/ui.h"

namespace qf {

FontSpec make_font_spec(int height, int weight, const std::string& face, bool underline) {
    FontSpec spec;
    buffer_create(font_spec_size, spec);
    // The buffer is zeroed first so unset fields, and the byte after a shorter face name, read as
    // zero.
    buffer_fill(spec, 0, font_spec_size, 0);
    spec.put_dword(font_spec_height, height);
    spec.put_dword(font_spec_weight, weight);
    spec.put_byte(font_spec_underline, underline ? 1 : 0);
    // The face field holds 32 bytes with its terminating zero.
    spec.put_zstring(font_spec_face, face.substr(0, cut_at_bytes(face, 31)));
    return spec;
}

FontRequest font_request(const FontSpec& spec) {
    FontRequest r;
    r.height = spec.dword_at(font_spec_height);
    r.weight = spec.dword_at(font_spec_weight);
    r.underline = spec.byte_at(font_spec_underline) != 0;
    r.face = spec.zstring_at(font_spec_face);
    // A spec with no positive height still yields a usable font, 20 pixels high.
    if (r.height <= 0) r.height = 20;
    return r;
}

void set_fonts(Fonts& fonts, int base_size) {
    fonts.text = make_font_spec(base_size, 400, "Sans Expert");
    fonts.text_bold = make_font_spec(base_size, 700, "MS Sans Serif");
    fonts.small = make_font_spec(16, 400, "Microsoft Sans Serif");
    fonts.small_bold = make_font_spec(16, 700, "Microsoft Sans Serif");
    fonts.heading = make_font_spec(20, 700, "Arial");
    fonts.large = make_font_spec(24, 700, "Arial");
    // Rows are 3 pixels taller than the font, e.g. base size 20 gives line height 23.
    fonts.line_height = base_size + 3;
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> items;
    if (list.empty()) return items;
    size_t start = 0;
    for (;;) {
        size_t bar = list.find('|', start);
        // The text after the last bar, or all of it when there is none, becomes the final item; a
        // trailing bar therefore gives an empty last item.
        items.push_back(list.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return items;
        start = bar + 1;
    }
}

void draw_text(Ui& ui, Canvas& dc, int x, int y, int alignment, uint32_t colour, const FontSpec& font,
               const std::string& text) {
    // The cut applies to measuring and drawing alike, so a measured width always matches what is
    // drawn.
    const std::string shown = text.size() > max_text_length ? text.substr(0, cut_at_bytes(text, max_text_length)) : text;
    FontRequest request = font_request(font);
    TextExtent extent = dc.measure_text(request, shown);
    ui.text_width = extent.width;
    ui.text_height = extent.height;
    int left = x;
    switch (alignment) {
    case align_left: break;
    case align_right: left = x - extent.width; break;
    case align_centre: left = x - extent.width / 2; break;
    // align_measure, and any unknown alignment, returns here with the extent already stored but
    // nothing drawn.
    default: return;
    }
    dc.draw_text(request, left, y, colour, shown);
    // The record keeps the left edge after alignment and the text after cutting.
    if (ui.text_record) ui.text_record->push_back({left, y, colour, shown});
}

int widest_text(Ui& ui, const std::vector<std::string>& texts, const FontSpec& font) {
    int widest = 0;
    for (const std::string& t : texts) {
        draw_text(ui, ui.back, 0, 0, align_measure, colour_text, font, t);
        widest = std::max(widest, ui.text_width);
    }
    return widest;
}

namespace {

// Width alone, through draw_text's measuring path; it overwrites ui.text_width and ui.text_height.
int text_width(Ui& ui, const FontSpec& font, const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, font, text);
    return ui.text_width;
}

// Appends the words of one paragraph to lines.
void wrap_paragraph(Ui& ui, const std::string& paragraph, const FontSpec& font, int widest,
                    std::vector<std::string>& lines) {
    std::string line;
    // Tries the word on the current line; if the line grows too wide, the line is emitted and the
    // word starts a new one.
    auto add_word = [&](std::string word) {
        const std::string longer = line.empty() ? word : line + " " + word;
        if (line.empty() || text_width(ui, font, longer) <= widest) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
        // A word too wide for a line of its own gives up characters until it fits.
        while (line.size() > 1 && text_width(ui, font, line) > widest) {
            size_t fit = line.size() - 1;
            while (fit > 1 && text_width(ui, font, line.substr(0, fit)) > widest) --fit;
            lines.push_back(line.substr(0, fit));
            line.erase(0, fit);
        }
    };
    size_t start = 0;
    while (start < paragraph.size()) {
        size_t blank = paragraph.find(' ', start);
        if (blank == std::string::npos) blank = paragraph.size();
        // Runs of spaces give empty words, which are skipped, so extra blanks collapse into one.
        if (blank > start) add_word(paragraph.substr(start, blank - start));
        start = blank + 1;
    }
    // The last line is always emitted, so an empty paragraph becomes one empty line, which is how
    // "\n\n" yields a blank line.
    lines.push_back(line);
}

}  // namespace

std::vector<std::string> wrap_text(Ui& ui, const std::string& text, const FontSpec& font, int widest) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        wrap_paragraph(ui, text.substr(start, end == std::string::npos ? std::string::npos : end - start), font,
                       widest, lines);
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

void draw_text_shadow(Ui& ui, Canvas& dc, int x, int y, int alignment, uint32_t colour,
                      const FontSpec& font, const std::string& text, uint32_t shadow) {
    // The shadow goes down and right by one pixel and is drawn first, so the text lies over it.
    draw_text(ui, dc, x + 1, y + 1, alignment, shadow, font, text);
    draw_text(ui, dc, x, y, alignment, colour, font, text);
}

void fill_rect(Canvas& dc, uint32_t colour, int x1, int y1, int x2, int y2) {
    dc.fill_rect(colour, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void frame_rect(Canvas& dc, uint32_t colour, int pen_width, int x1, int y1, int x2, int y2) {
    // Width and height are 2 more than x2 - x1, so x2 + 1 and y2 + 1 are covered too; a pen below
    // 1 becomes 1.
    int w = x2 - x1 + 2, h = y2 - y1 + 2;
    int p = pen_width < 1 ? 1 : pen_width;
    if (w <= 0 || h <= 0) return;
    dc.fill_rect(colour, x1, y1, w, p);
    dc.fill_rect(colour, x1, y1 + h - p, w, p);
    dc.fill_rect(colour, x1, y1, p, h);
    dc.fill_rect(colour, x1 + w - p, y1, p, h);
}

namespace {

// A one-pixel line blended onto the back buffer, ends included.
void blend_hline(Canvas& dc, uint32_t colour, int alpha, int y, int x1, int x2) {
    dc.blend_rect(colour, alpha, x1, y, x2 - x1 + 1, 1);
}
void blend_vline(Canvas& dc, uint32_t colour, int alpha, int x, int y1, int y2) {
    dc.blend_rect(colour, alpha, x, y1, 1, y2 - y1 + 1);
}

}  // namespace

void draw_inset_box(Ui& ui, int x1, int y1, int x2, int y2, uint32_t colour) {
    Canvas& dc = ui.back;
    // Alphas per ring, inner ring first: light rings on the bottom and right, darker ones on the
    // top and left.
    const int light[2] = {75, 50}, dark[2] = {128, 108};
    for (int i = 0; i < 2; ++i) {
        blend_hline(dc, colour_white, light[i], y2 + 1 + i, x1 - 1 - i, x2 + i);
        blend_vline(dc, colour_white, light[i], x2 + 1 + i, y1 - 1 - i, y2 + 1 + i);
    }
    for (int i = 0; i < 2; ++i) {
        blend_hline(dc, colour_black, dark[i], y1 - 1 - i, x1 - i, x2 + i);
        blend_vline(dc, colour_black, dark[i], x1 - 1 - i, y1 - 1 - i, y2 + i);
    }
    // The fill comes last and covers x1 ... y2 only; the rings lie outside it, up to two pixels
    // around.
    fill_rect(dc, colour, x1, y1, x2, y2);
}

void set_clip(Canvas& dc, int x1, int y1, int x2, int y2) { dc.set_clip(x1, y1, x2, y2); }

// Clears any clip by clipping to the whole screen.
void reset_clip(Ui& ui) { ui.back.set_clip(0, 0, ui.geometry.screen_width, ui.geometry.screen_height); }

}  // namespace qf
