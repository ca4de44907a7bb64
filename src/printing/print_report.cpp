/*
 * Sets up and prints a vehicle report. ReportPanel builds the set-up panel from the shared panel
 * parts plus a Hide Outlines check and answers its input turn by turn under run_setup_panel.
 * print_report opens a printout, derives line heights and column edges in printer pixels from the
 * grid's first cell, the font size and the widest values, then walks the rows, opening a page only
 * when a row needs one and ending it when the next line would pass the text area's bottom.
 */
#include "printing/print_report.h"

#include <algorithm>

#include "printing/print_job.h"
#include "printing/print_setup.h"
#include "shell/texts.h"
#include "toolkit/bitmaps.h"
#include "toolkit/input.h"
#include "toolkit/progress.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// 330 pixels hold the five rows, the check box at top+190 and the buttons at top+285 to top+310.
constexpr int panel_height = 330;

struct ReportPanel {
    Ui& ui;
    // Null when the panel is only drawn; turn dereferences it.
    const PrintContext* context;
    PrintSetup& setup;
    SetupPanel p;

    void draw(bool full) {
        draw_setup_basics(ui, p, setup, {"Printer:", "Font:", "Font Size:", "Horz Position:", "Vert Position:"}, full);
        draw_setup_check(ui, p.left + 260, p.top + 190, setup.block.byte_at(ps_hide_outlines) == 1, "Hide Outlines",
                         full);
        present_setup_panel(ui, p);
    }

    bool turn(bool& print) {
        const auto redraw = [this] { draw(false); };
        // Inputs are tried in order and the first that takes the turn ends it; false comes only
        // from OK or Cancel.
        if (handle_printer_boxes(ui, *context, setup, p)) {
            draw(false);
            return true;
        }
        if (handle_layout_arrows(ui, setup, p, ArrowRows{}, redraw)) return true;
        if (mouse_on_preview(ui, setup)) {
            drag_layout(ui, setup, redraw);
            return true;
        }
        // The press box takes in the caption as well as the box.
        if (toggle_setup_byte(ui, setup, ps_hide_outlines, p.left + 260, p.top + 190, p.right - 20, p.top + 210, redraw))
            return true;
        return handle_setup_buttons(ui, *context, setup, p, [this] { draw(true); }, print);
    }
};

// The report's fixed measures in printer pixels.
struct ReportGeometry {
    // h is the line height, pen the frame width and rule the heading underline's thickness.
    int h = 0, pen = 0, rule = 0;
    int cell_left = 0, cell_top = 0, cell_right = 0, cell_bottom = 0;
    int left = 0, top = 0, right = 0, bottom = 0;  // the text area
    // Right edges of the date's second part, the odometer and the cost, and the left edge of the
    // record text.
    int date_end = 0, odometer_end = 0, cost_end = 0, record = 0;
    FontRequest body, bold, title;
};

}  // namespace

// Grows the prefix until it is wider than room and breaks just after the last blank seen before
// that; with no blank the whole length is returned. If 12 characters of "oil change done" fit but
// 13 do not, the blank at index 10 is the last seen and 11 is returned, giving "oil change ".
size_t report_line_break(const std::string& text, int room, const std::function<int(size_t)>& width_of) {
    size_t last_blank = std::string::npos;
    for (size_t n = 1; n <= text.size(); ++n) {
        if (width_of(n) > room) return last_blank == std::string::npos ? text.size() : last_blank + 1;
        if (text[n - 1] == ' ') last_blank = n - 1;
    }
    return text.size();
}

void draw_report_print_setup(Ui& ui, PrintSetup& setup, const std::string& title, bool full) {
    // Only draws: with no context this panel must not take turns.
    ReportPanel panel{ui, nullptr, setup, setup_panel(ui, title, panel_height)};
    place_setup(setup, panel.p);
    panel.draw(full);
}

bool report_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& title) {
    ReportPanel panel{ui, &context, setup, setup_panel(ui, title, panel_height)};
    open_print_setup(ui, context, setup, vehicle_report_job(), panel.p);
    return run_setup_panel(
        ui, [&] { panel.draw(true); }, [&](bool& print) { return panel.turn(print); });
}

bool print_report(Ui& ui, const PrintContext& context, PrintSetup& setup, const PrintReport& report,
                  const std::string& file_stem) {
    PrinterDC dc;
    if (!open_printer_dc(ui, context, setup, file_stem, dc)) return false;
    PrintDocument& doc = dc.doc;
    const PrintGrid cell = print_grid(dc, setup);
    ReportGeometry g;
    // A font size of 0 or less falls back to 12 points.
    const int size = ps_get(setup, ps_font_size) > 0 ? ps_get(setup, ps_font_size) : 12;
    g.h = point_pixels(size, dc.dpi_y);
    // At least one pixel: 0.01 inch at 300 dpi is 3.
    g.pen = std::max(inch_pixels(0.01, dc.dpi_x), 1);
    g.rule = std::max(inch_pixels(0.01, dc.dpi_y), 1);
    g.body = print_font(setup, g.h, 400);
    g.bold = print_font(setup, g.h, 700);
    g.title = print_font(setup, 2 * g.h, 700);
    g.cell_left = cell.x;
    g.cell_top = cell.y;
    g.cell_right = cell.x + cell.width;
    g.cell_bottom = cell.y + cell.height;
    g.left = g.cell_left + inch_pixels(0.25, dc.dpi_x);
    g.top = g.cell_top + inch_pixels(0.25, dc.dpi_y);
    g.right = g.cell_right - inch_pixels(0.25, dc.dpi_x);
    // The text area sits a quarter inch inside the cell and keeps 1.5 lines free at the bottom for
    // the page number: at 300 dpi and 12 points h is 50, so bottom is 75 + 75 pixels above the
    // cell's.
    g.bottom = g.cell_bottom - inch_pixels(0.25, dc.dpi_y) - round_whole(1.5 * g.h);
    const int w0 = doc.measure_text(g.bold, "  ").width;
    const int w1 = doc.measure_text(g.bold, report.widest_date).width;
    const int w2 = doc.measure_text(g.bold, report.widest_distance).width;
    const int w3 = doc.measure_text(g.bold, report.widest_cost).width;
    // Columns are parted by w0, the width of two blanks: with w0 20, w1 200, w2 150, w3 100 and
    // left 75, the ends are 275, 445 and 565 and the record starts at 605.
    g.date_end = g.left + w1;
    g.odometer_end = g.left + w0 + w1 + w2;
    g.cost_end = g.left + w0 + (w0 + w1 + w2) + w3;
    g.record = g.left + (w0 + w1 + w2) + w3 + 3 * w0;
    // Outlines are drawn unless the byte is 1.
    const bool outlines = setup.block.byte_at(ps_hide_outlines) != 1;

    auto right_aligned = [&](const FontRequest& font, int end, int y, const std::string& text) {
        doc.draw_text(font, end - doc.measure_text(font, text).width, y, colour_print_text, text);
    };
    int page = 0, y = 0;
    auto open_page = [&] {
        start_printer_page(dc);
        ++page;
        y = g.top;
        // The cell clip comes first because the page number sits below the text area; the clip
        // narrows to that area afterwards.
        doc.set_clip(g.cell_left, g.cell_top, g.cell_right, g.cell_bottom);
        if (outlines) doc.frame_rect(colour_black, g.pen, g.cell_left, g.cell_top, cell.width, cell.height);
        if (page == 1) {
            int x = g.left;
            if (report.photo && report.photo->valid()) {
                const int w = inch_pixels(1.67, dc.dpi_x), h = inch_pixels(1.25, dc.dpi_y);
                // As on the screen: as large as fits, its proportions kept.
                const PictureRect r = picture_in_box(g.left, g.top, w, h, report.photo->width(), report.photo->height());
                doc.draw_picture(*report.photo, r.x, r.y, r.width, r.height);
                doc.frame_rect(colour_black, g.pen, g.left, g.top, w, h);
                // Text moves 1.8 inches in, past the 1.67-inch photo box.
                x = g.left + inch_pixels(1.8, dc.dpi_x);
            }
            doc.draw_text(g.title, x, y, colour_print_text, report.title);
            y += doc.measure_text(g.title, report.title).height + inch_pixels(0.2, dc.dpi_y);
            doc.draw_text(g.bold, x, y, colour_print_text, "VIN: ");
            doc.draw_text(g.body, x + doc.measure_text(g.bold, "VIN: ").width, y, colour_print_text, report.vin);
            y += 2 * g.h;
            doc.draw_text(g.bold, x, y, colour_print_text, "License: ");
            doc.draw_text(g.body, x + doc.measure_text(g.bold, "License: ").width, y, colour_print_text,
                          report.license);
            // Rows on page one start 1.5 inches below the top, whatever the heading took.
            y = g.top + inch_pixels(1.5, dc.dpi_y);
        }
        const std::string number = "Page " + std::to_string(page);
        doc.draw_text(g.body, round_whole((g.left + g.right) / 2.0 - doc.measure_text(g.body, number).width / 2.0),
                      g.cell_bottom - round_whole(1.5 * g.h), colour_print_text, number);
        doc.set_clip(g.left, g.top, g.right, g.bottom);
        doc.draw_text(g.bold, g.left, y, colour_print_text, "Date");
        right_aligned(g.bold, g.odometer_end, y, "Odometer");
        right_aligned(g.bold, g.cost_end, y, "Cost");
        doc.draw_text(g.bold, g.record, y, colour_print_text, "Record");
        doc.fill_rect(colour_black, g.left, y + g.h, g.right - g.left, g.rule);
        // Rows start 1.5 lines below the headings, leaving room for the rule drawn at y + h.
        y += round_whole(1.5 * g.h);
    };

    ProgressWindow progress;
    const int64_t total = static_cast<int64_t>(report.rows.size());
    int64_t done = 0;
    bool walked = true;
    uint32_t last_pump = ui.platform.ticks();
    for (const ReportRow& row : report.rows) {
        show_progress(ui, progress, "Printing", std::to_string(progress_percent(done, total)) + "%", done, total);
        // The window is serviced every few milliseconds, not after every row.
        if (ui.platform.ticks() - last_pump >= 30) {
            last_pump = ui.platform.ticks();
            pump_input(ui, false);
        }
        // A quit request stops the walk, and the partial document is dropped below.
        if (ui.input.quit_request != 0) {
            walked = false;
            break;
        }
        ++done;
        // Opening pages only on demand leaves no empty page when the last row ends one.
        if (!doc.page_open()) open_page();
        // The date is split at its first blank: the first part left-aligned, the rest
        // right-aligned at date_end; a date with no blank is drawn whole.
        const size_t blank = row.date.find(' ');
        doc.draw_text(g.body, g.left, y, colour_print_text, row.date.substr(0, blank));
        if (blank != std::string::npos) right_aligned(g.body, g.date_end, y, row.date.substr(blank + 1));
        if (!row.odometer.empty()) right_aligned(g.body, g.odometer_end, y, row.odometer);
        if (!row.cost.empty()) right_aligned(g.body, g.cost_end, y, row.cost);
        const size_t first = report_line_break(row.text, g.right - g.record, [&](size_t n) {
            return doc.measure_text(g.body, row.text.substr(0, n)).width;
        });
        doc.draw_text(g.body, g.record, y, colour_print_text, row.text.substr(0, first));
        // A row takes a second line when its text breaks, or when it has no break point and is
        // still too wide; in that case the second line stays empty and the first is cut by the
        // clip.
        if (first < row.text.size() || (first == row.text.size() &&
                                         doc.measure_text(g.body, row.text).width > g.right - g.record)) {
            y += g.h;
            if (first < row.text.size())
                doc.draw_text(g.body, g.record, y, colour_print_text, trim_blanks(row.text.substr(first - 1)));
        }
        y += g.h;
        // The page ends when another line would pass the bottom: with bottom 3000 and h 50, y 2960
        // ends it.
        if (g.bottom < y + g.h) doc.end_page();
    }
    // Hidden only if it was ever shown.
    if (progress.last_percent >= 0) hide_progress(ui, progress);
    if (!walked) {
        abandon_printer_dc(dc);
        return false;
    }
    return close_printer_dc(ui, context, dc);
}

}  // namespace qf
