// A one-cell report printout: its set-up panel (printer, font, size, the
// two positions and the outline switch) and its pages, a header with an
// optional photo on the first page, then one line per row under column
// captions, long texts wrapped once, a page number on every page. The
// vehicle log fills a PrintReport from its ticked entries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "printing/print_settings.h"

namespace qf {

struct Ui;

struct ReportRow {
    std::string date;      // "Sep 3, 2003": split at its first blank into two columns
    std::string odometer;  // right-aligned; empty when there is none
    std::string cost;      // right-aligned; empty when there is none
    std::string text;      // wrapped once at its last blank before the right margin
};

struct PrintReport {
    std::string title;                 // first page, in a font twice the body's height
    std::string vin, license;          // after "VIN: " and "License: "
    const Canvas* photo = nullptr;     // drawn into a 1.67" x 1.25" box when set
    // The widest texts of each column, measured in the bold font.
    std::string widest_date = "Sep 33, 2003";
    std::string widest_distance = "9,999,999 km";
    std::string widest_cost = "$ 9999.99";
    std::vector<ReportRow> rows;
};

// The set-up panel (580 x 330) with the report's defaults and the "VP"
// profile; true when the user pressed OK.
bool report_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& title);
// Draws the panel over the block as it stands, without running it.
void draw_report_print_setup(Ui& ui, PrintSetup& setup, const std::string& title, bool full);

// Prints the report with the block as the panel left it; false when nothing
// was printed (cancelled, refused or failed, the reason shown).
bool print_report(Ui& ui, const PrintContext& context, PrintSetup& setup, const PrintReport& report,
                  const std::string& file_stem);

// Where a report text breaks: the length of the first line (up to and
// including the last blank before the right margin), or the whole length
// when it fits or has no blank. `width_of(n)` measures the first n characters.
size_t report_line_break(const std::string& text, int room, const std::function<int(size_t)>& width_of);

}  // namespace qf
