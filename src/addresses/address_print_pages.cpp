// Pages for a paper address book (four entries a page, two pages a sheet,
// the fields flowing on after a heading) and Day-Timer refill pages (as
// many entries as fit, separated by rules, with an optional thumb index).
#include <algorithm>
#include <cmath>

#include "addresses/address_print_parts.h"
#include "addresses/address_text.h"
#include "printing/print_setup.h"
#include "shell/texts.h"
#include "toolkit/text.h"

namespace qf {

namespace {

// The entry being written on an address-book page.
struct PageEntry {
    // The document every field is drawn into; a PageEntry is built afresh for each address, so
    // only the fonts, the line step and the text area carry over.
    PrintDocument& doc;
    FontRequest bold, body;
    // The line step in printer pixels: a wrapped field moves y down by h.
    int h = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the text area
    // The writing position: flow_field advances x past each field it writes and moves y down on a
    // wrap; the caller resets x to left and moves y itself to start a new group of fields.
    int x = 0, y = 0;

    // A caption and value run on from the writing position, starting a new
    // line when they would reach the right edge; nothing is written once
    // the lines would run past the bottom.
    void flow_field(const std::string& caption, const std::string& value) {
        if (value.empty()) return;
        // The wrap test measures caption and value together in the bold font; a field wider than
        // the whole line still starts at left and is cut off by the caller's clip.
        if (x + doc.measure_text(bold, caption + value).width >= right) {
            y += h;
            x = left;
        }
        // The bottom test comes after the wrap, so a field that wrapped below the last line is
        // dropped; y never goes back up, so every later field returns here as well.
        if (y > bottom - h) return;
        doc.draw_text(bold, x, y, colour_black, caption);
        x += doc.measure_text(bold, caption).width;
        // The three trailing spaces keep the next field on the same line apart from this one.
        const std::string shown = value + "   ";
        doc.draw_text(body, x, y, colour_black, shown);
        x += doc.measure_text(body, shown).width;
    }
};

// True when the line starts with one of the five captions; only the Day-Timer pages use it, to
// right-align a caption against the others.
bool captioned_line(const std::string& line) {
    for (const char* caption : {"Home:", "Work:", "Cell:", "Web:", "Email:"})
        if (line.starts_with(caption)) return true;
    return false;
}

}  // namespace

// Each walked address fills one grid cell; the result is false when the printer cannot be opened,
// and otherwise whatever finish_printout reports.
bool print_address_book_pages(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book) {
    PrinterDC dc;
    if (!open_printer_dc(ui, context, setup, "address book", dc)) return false;
    const PrintGrid cell = print_grid(dc, setup);
    // A size of zero or less in the setup falls back to 12 points.
    const int size = ps_get(setup, ps_font_size) > 0 ? ps_get(setup, ps_font_size) : 12;
    const int h = point_pixels(size, dc.dpi_y);
    // The heading font is 1.2 times the line step and bold (weight 700), against 400 for the body.
    const FontRequest heading = print_font(setup, round_whole(1.2 * h), 700);
    // The outline pen is a hundredth of an inch but never thinner than one pixel.
    const int pen = std::max(1, inch_pixels(0.01, dc.dpi_x));
    // With outlines hidden, the cell gets a black bar with the heading in white instead of a
    // frame.
    const bool hide = setup.block.byte_at(ps_hide_outlines) == 1;
    // Columns and rows are at least 1, so the cell advance below always reaches the end of a page.
    const int columns = std::max(1, ps_get(setup, ps_columns)), rows = std::max(1, ps_get(setup, ps_rows));
    PrintDocument& doc = dc.doc;
    int column = 0, row = 0, cell_x = cell.x, cell_y = cell.y;

    const bool walked = walk_printed_addresses(ui, book, [&](const AddressEntry& entry) {
        const AddressFields& f = entry.fields;
        // A page is opened only when an address is about to be drawn, so the end_page below is
        // never followed by an empty page.
        if (!doc.page_open()) start_printer_page(dc);
        PageEntry e{doc, print_font(setup, h, 700), print_font(setup, h, 400), h};
        // The text area is inset an eighth of an inch on each side; right is left plus the width
        // less a quarter inch, which leaves the same eighth inch on the right.
        e.left = cell_x + inch_pixels(0.125, dc.dpi_x);
        e.top = cell_y + inch_pixels(0.125, dc.dpi_y);
        e.right = e.left + cell.width - inch_pixels(0.25, dc.dpi_x);
        e.bottom = e.top + cell.height - inch_pixels(0.25, dc.dpi_y);
        // The previous entry's clip is dropped so the frame can be drawn round the whole cell.
        doc.reset_clip();
        if (!hide) doc.frame_rect(colour_black, pen, cell_x, cell_y, cell.width, cell.height);
        e.x = e.left;
        e.y = e.top;
        const std::string title = address_book_heading(f);
        if (hide) {
            // The bar runs across the whole cell; the heading stays inside the text area.
            doc.set_clip(cell_x, cell_y, cell_x + cell.width, cell_y + cell.height);
            // The bar is 1.4 lines tall from the top of the text area; the heading sits 0.1 line
            // below its top, and writing resumes 1.6 lines down, 0.2 below the bar.
            doc.fill_rect(colour_black, cell_x, e.y, cell.width, round_whole(1.4 * h));
            doc.set_clip(e.left, e.top, e.right, e.bottom);
            doc.draw_text(heading, e.x, e.y + round_whole(0.1 * h), colour_white, title);
            e.y += round_whole(1.6 * h);
        } else {
            doc.set_clip(e.left, e.top, e.right, e.bottom);
            doc.draw_text(heading, e.x, e.y, colour_black, title);
            // Without the bar the heading takes 1.2 lines, the height of its font.
            e.y += round_whole(1.2 * h);
        }
        e.flow_field("", f[address_line1]);
        e.flow_field("", f[address_line2]);
        std::string city = trim_blanks(f[address_city] + ", " + f[address_state] + "  " + f[address_zip] + "  " +
                                       f[address_country]);
        // An empty city leaves the text starting with ", "; that comma is dropped and the rest
        // goes through collapse_spaces. For example, state "OH" and zip "44101" with no city give
        // ", OH  44101", which becomes " OH  44101" before collapse_spaces.
        if (!city.empty() && city.front() == ',') city = collapse_spaces(city.substr(1));
        e.x = e.left;
        // The city line always starts a fresh line below the street lines.
        e.y += h;
        e.flow_field("", city);
        e.x = e.left;
        // A blank line follows the city only when there was a city line.
        if (!city.empty()) e.y += 2 * h;
        // The phone, e-mail and web fields share lines, wrapping as they meet the right edge.
        e.flow_field("Home:  ", f[address_home_phone]);
        e.flow_field("Work:  ", f[address_work_phone]);
        e.flow_field("Cell:  ", f[address_cell_phone]);
        e.flow_field("Email:  ", f[address_email]);
        e.flow_field("Web Site:  ", f[address_web_site]);
        e.x = e.left;
        // A blank line separates the contact fields from the three miscellaneous lines.
        e.y += 2 * h;
        e.flow_field("", f[address_misc1]);
        e.flow_field("", f[address_misc2]);
        e.flow_field("", f[address_misc3]);
        // The cells fill the left page from top to bottom, then the right one.
        cell_y += cell.height + cell.spacing_y;
        // Rows are advanced before columns. With 2 rows and 2 columns the order is left top, left
        // bottom, right top, right bottom, and then the page ends: four entries a page.
        if (++row >= rows) {
            row = 0;
            cell_y = cell.y;
            cell_x += cell.width + cell.spacing_x;
            if (++column >= columns) {
                doc.end_page();
                column = 0;
                cell_x = cell.x;
            }
        }
    });
    // walked is false when a quit request stopped the walk.
    return finish_printout(ui, context, dc, walked);
}

// Entries are stacked down a cell one after another and move to the next cell, then the next page,
// when the rest of the cell cannot hold them.
bool print_day_timer_pages(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book) {
    PrinterDC dc;
    if (!open_printer_dc(ui, context, setup, "day-timer", dc)) return false;
    const PrintGrid cell = print_grid(dc, setup);
    // The default size here is 10 points, not 12.
    const int size = ps_get(setup, ps_font_size) > 0 ? ps_get(setup, ps_font_size) : 10;
    const int h = point_pixels(size, dc.dpi_y);
    const FontRequest heading = print_font(setup, round_whole(1.2 * h), 700);
    const FontRequest body = print_font(setup, h, 400);
    // The thumb-index tabs always use 14-point bold, whatever body size is chosen.
    const FontRequest tab_font = print_font(setup, point_pixels(14, dc.dpi_y), 700);
    const int pen = std::max(1, inch_pixels(0.01, dc.dpi_x));
    // The rule under each entry is a thousandth of an inch thick, never less than one pixel.
    const int rule = std::max(1, inch_pixels(0.001, dc.dpi_x));
    // The text keeps a sixteenth of an inch from each cell edge.
    const int inset_x = inch_pixels(0.0625, dc.dpi_x), inset_y = inch_pixels(0.0625, dc.dpi_y);
    const bool hide = setup.block.byte_at(ps_hide_outlines) == 1;
    const bool quick_index = setup.block.byte_at(ps_quick_index) == 1;
    const int columns = std::max(1, ps_get(setup, ps_columns)), rows = std::max(1, ps_get(setup, ps_rows));
    PrintDocument& doc = dc.doc;
    // The captions' colons line up where the widest caption ends, so
    // "Email:" is not cut off at the left edge.
    int caption_end = 0;
    for (const char* caption : {"Home:", "Work:", "Cell:", "Web:", "Email:"})
        caption_end = std::max(caption_end, doc.measure_text(body, caption).width);

    // These are shared by enter_cell and the walk: the cell's place in the grid, its edges and
    // pos, the y where the next entry starts.
    int column = 0, row = 0;
    int cx = 0, cy = 0, text_left = 0, text_top = 0, text_right = 0, text_bottom = 0, pos = 0;
    // The letter last tabbed in this cell; enter_cell clears it, so each new cell shows its first
    // letter again.
    char last_letter = 0;
    // The cell's corner is computed from column and row rather than accumulated. For example,
    // column 1, row 0 gives cx = cell.x + cell.width + cell.spacing_x.
    auto enter_cell = [&] {
        cx = cell.x + (cell.width + cell.spacing_x) * column;
        cy = cell.y + (cell.height + cell.spacing_y) * row;
        text_left = cx + inset_x;
        text_top = cy + inset_y;
        text_right = cx + cell.width - inset_x;
        text_bottom = cy + cell.height - inset_y;
        pos = text_top;
        doc.set_clip(cx, cy, cx + cell.width, cy + cell.height);
        if (!hide) doc.frame_rect(colour_black, pen, cx, cy, cell.width, cell.height);
        last_letter = 0;
    };
    // Unlike the address-book pages, a page and the first cell are open before the first entry
    // arrives.
    start_printer_page(dc);
    enter_cell();

    const bool walked = walk_printed_addresses(ui, book, [&](const AddressEntry& entry) {
        // Only addresses whose selected flag is exactly 1 are printed here.
        if (entry.selected != 1) return;
        const AddressFields& f = entry.fields;
        const std::vector<std::string> lines = day_timer_lines(f);
        // Every entry reserves two lines more than it has, which covers the taller heading and the
        // gap that holds the rule. For example, 5 lines with h = 40 reserve 280 pixels.
        const int entry_height = (static_cast<int>(lines.size()) + 2) * h;
        // An entry that does not fit goes to the next page cell; one taller
        // than a whole cell is cut off there rather than moved again.
        if (pos + entry_height > text_bottom && pos > text_top) {
            // As on the address-book pages, rows fill before columns, and a new page is started
            // after the last column.
            if (++row >= rows) {
                row = 0;
                if (++column >= columns) {
                    doc.end_page();
                    start_printer_page(dc);
                    column = 0;
                }
            }
            enter_cell();
        }
        const int entry_top = pos;
        // The entry's text is clipped to the inset text area.
        doc.set_clip(text_left, text_top, text_right, text_bottom);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (i == 0) {
                doc.draw_text(heading, text_left, pos, colour_black, line);
                pos += round_whole(1.2 * h);
                continue;
            }
            if (captioned_line(line)) {
                // The first colon is the caption's own, since none of the five captions has an
                // earlier one.
                const size_t colon = line.find(':');
                const std::string caption = line.substr(0, colon + 1);
                // Captions end at caption_end. For example, with caption_end 60 and "Home:" 50
                // pixels wide, "Home:" starts 10 pixels in, and its value follows two spaces after
                // x = 60.
                const int caption_x = text_left + caption_end;
                doc.draw_text(body, caption_x - doc.measure_text(body, caption).width, pos, colour_black, caption);
                doc.draw_text(body, caption_x, pos, colour_black, "  " + trim_blanks(line.substr(colon + 1)));
            } else {
                doc.draw_text(body, text_left, pos, colour_black, line);
            }
            pos += h;
        }
        // The clip is widened back to the whole cell so the rule and the tab can reach the cell's
        // edges.
        doc.set_clip(cx, cy, cx + cell.width, cy + cell.height);
        // The rule lies half a line above where the next entry starts, inside the reserved slack.
        doc.fill_rect(colour_black, cx, round_whole(entry_top + entry_height - h / 2.0), cell.width, rule);
        if (quick_index) {
            // The index letter comes from the last name, or from the company when there is no last
            // name.
            const std::string& key = f[address_last].empty() ? f[address_company] : f[address_last];
            const char letter = index_letter(key);
            // A tab is drawn only when the letter changes within the cell; a letter of 0 gets no
            // tab.
            if (letter != 0 && letter != last_letter) {
                // Every tab is as wide as a "W", so the tabs line up, and each letter is centred
                // in it.
                const int tab_width = doc.measure_text(tab_font, "W").width;
                const std::string text(1, letter);
                const TextExtent extent = doc.measure_text(tab_font, text);
                // The tab starts half a line above the entry, level with the rule of the entry
                // before it.
                const int tab_top = round_whole(entry_top - h / 2.0);
                doc.fill_rect(colour_black, cx + cell.width - tab_width, tab_top, tab_width, extent.height);
                doc.draw_text(tab_font, cx + cell.width - tab_width + round_whole((tab_width - extent.width) / 2.0),
                              tab_top, colour_white, text);
                last_letter = letter;
            }
        }
        // The next entry starts exactly the reserved height below this one, however far the lines
        // moved pos.
        pos = entry_top + entry_height;
    });
    return finish_printout(ui, context, dc, walked);
}

}  // namespace qf
