// Envelopes (one address each, with the return address) and sheets of
// labels (each address as often as the copies say, on the label positions
// left switched on, its lines shrunk until they fit the label).
#include <algorithm>
#include <cmath>

#include "addresses/address_print_parts.h"
#include "printing/print_setup.h"
#include "toolkit/text.h"

namespace qf {

bool print_envelopes(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book) {
    PrinterDC dc;
    if (!open_printer_dc(ui, context, setup, "envelopes", dc)) return false;
    const PrintGrid cell = print_grid(dc, setup);
    // The return address is fixed at 12 point regular; the address uses the chosen size in bold,
    // or 14 point when that size is zero or less.
    const FontRequest return_font = print_font(setup, point_pixels(12, dc.dpi_y), 400);
    const int size = ps_get(setup, ps_font_size) > 0 ? ps_get(setup, ps_font_size) : 14;
    const FontRequest address_font = print_font(setup, point_pixels(size, dc.dpi_y), 700);
    // Outlines are drawn unless the hide byte is exactly 1.
    const bool outlines = setup.block.byte_at(ps_hide_outlines) != 1;
    PrintDocument& doc = dc.doc;

    const bool walked = walk_printed_addresses(ui, book, [&](const AddressEntry& entry) {
        start_printer_page(dc);
        // The clip covers the envelope with 2 pixels spare, so the outline on its edge is not cut
        // off.
        doc.set_clip(cell.x - 2, cell.y - 2, cell.x + cell.width + 2, cell.y + cell.height + 2);
        if (outlines) doc.frame_rect(colour_black, 1, cell.x, cell.y, cell.width, cell.height);
        int x = cell.x + inch_pixels(0.25, dc.dpi_x), y = cell.y + inch_pixels(0.25, dc.dpi_y);
        for (int line = 0; line < 4; ++line) {
            const std::string text = return_address_line(setup, line);
            doc.draw_text(return_font, x, y, colour_print_text, text);
            y += doc.measure_text(return_font, text).height;
        }
        // The address block starts 3.5 inches from the envelope's left edge and 2 inches down from
        // its top.
        x = cell.x + inch_pixels(3.5, dc.dpi_x);
        y = cell.y + 2 * dc.dpi_y;
        for (const std::string& line : envelope_lines(entry.fields)) {
            doc.draw_text(address_font, x, y, colour_print_text, line);
            y += address_font.height;
        }
        doc.end_page();
    });
    // A cancelled walk abandons the document; otherwise the result is whether the document closed.
    return finish_printout(ui, context, dc, walked);
}

bool print_labels(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book) {
    PrinterDC dc;
    if (!open_printer_dc(ui, context, setup, "labels", dc)) return false;
    const PrintGrid cell = print_grid(dc, setup);
    // An eighth of an inch of each label is held back in both width and height for the shrink test
    // below.
    const int usable_width = cell.width - inch_pixels(0.125, dc.dpi_x);
    const int usable_height = cell.height - inch_pixels(0.125, dc.dpi_y);
    const int size = ps_get(setup, ps_font_size) > 0 ? ps_get(setup, ps_font_size) : 12;
    const int start_height = point_pixels(size, dc.dpi_y);
    const int columns = std::clamp(ps_get(setup, ps_columns), 1, 8);
    const int rows = std::clamp(ps_get(setup, ps_rows), 1, ps_cell_mask_rows);
    // At least one copy is printed, even when the byte is 0.
    const int copies_each = std::max(1, setup.block.byte_at(ps_copies));
    const bool outlines = setup.block.byte_at(ps_hide_outlines) != 1;
    PrintDocument& doc = dc.doc;

    // These carry over from one address to the next, so labels fill a sheet in order, across and
    // then down.
    int row = 0, column = 0, x = cell.x, y = cell.y;
    // Places one copy of the lines on the next enabled position; positions
    // switched off are passed over without using the copy.
    auto place = [&](const std::vector<std::string>& lines, int h, int block_width) {
        for (;;) {
            const bool enabled = cell_enabled(setup, row, column);
            if (enabled) {
                // A page starts only when a label lands on it, so a run that ends exactly on a
                // full sheet opens no blank page.
                if (!doc.page_open()) start_printer_page(dc);
                doc.reset_clip();
                if (outlines) doc.frame_rect(colour_black, 1, x, y, cell.width, cell.height);
                const int n = static_cast<int>(lines.size());
                // The lines share the left edge of a block centred in the cell. A cell 250 wide at
                // x 100 with a 180-wide block gives 135; vertically, a cell 96 high at y 0 with
                // four 20-pixel lines starts at 8.
                const int line_x = round_whole(cell.width / 2.0 + x - block_width / 2.0);
                int line_y = round_whole(cell.height / 2.0 + y - static_cast<double>(h) * n / 2.0);
                for (int i = 0; i < n; ++i) {
                    doc.draw_text(print_font(setup, h, i == 0 ? 700 : 400), line_x, line_y, colour_print_text,
                                  lines[static_cast<size_t>(i)]);
                    line_y += h;
                }
            }
            x += cell.width + cell.spacing_x;
            if (++column >= columns) {
                column = 0;
                x = cell.x;
                y += cell.height + cell.spacing_y;
                // A full sheet ends its page, and the next label goes to the top left of a new
                // one.
                if (++row >= rows) {
                    doc.end_page();
                    row = 0;
                    y = cell.y;
                    // Positions switched off are missing on the first sheet only.
                    enable_all_cells(setup);
                }
            }
            // A switched-off position is only stepped over. With none switched on, the loop runs
            // to the end of the sheet, where all positions are turned on again.
            if (enabled) return;
        }
    };

    const bool walked = walk_printed_addresses(ui, book, [&](const AddressEntry& entry) {
        const std::vector<std::string> lines = label_lines(entry.fields);
        // An address with no lines uses no label.
        if (lines.empty()) return;
        const int n = static_cast<int>(lines.size());
        // Every address starts from the chosen size, so one long address
        // does not shrink the labels after it.
        int h = start_height;
        // Too many lines for the label lower the height at once: a usable height of 90 with six
        // lines at 17 needs 102, so h becomes 15.
        if (usable_height < n * h) h = round_whole(static_cast<double>(usable_height) / n);
        int block_width = 0;
        for (;;) {
            block_width = 0;
            bool fits = true;
            for (int i = 0; i < n; ++i) {
                const TextExtent e = doc.measure_text(print_font(setup, h, i == 0 ? 700 : 400), lines[static_cast<size_t>(i)]);
                block_width = std::max(block_width, e.width);
                fits = fits && e.height <= h && e.width <= usable_width;
            }
            // The height shrinks by one pixel until every line fits h and the usable width. It
            // stops at 16 pixels or below, so a height already under 16 is never shrunk further.
            if (fits || h <= 16) break;
            --h;
        }
        for (int copy = 0; copy < copies_each; ++copy) place(lines, h, block_width);
    });
    return finish_printout(ui, context, dc, walked);
}

}  // namespace qf
