// A printout on its way to the printer: the document the pages are drawn
// into, with the printer's resolution and physical offsets, as a printer
// device context offers them; and the end of the job, which hands the
// document to the print system or, for the PDF printer, saves it.
#pragma once

#include <string>

#include "platform/printing.h"
#include "printing/print_settings.h"

namespace qf {

struct Ui;

struct PrinterDC {
    PrintDocument doc;
    int dpi_x = print_dpi, dpi_y = print_dpi;
    int offset_x = 0, offset_y = 0;       // the printable area's corner on the paper, printer pixels
    int page_width = 8500, page_height = 11000;  // thousandths of an inch, as oriented
    int paper = paper_letter;
    std::string printer;
    std::string document_file;  // the PDF being written
    std::string saved_file;     // the PDF printer: the user's file
    bool to_pdf_file = false;
};

// Opens the printout for the block's printer and paper. For the PDF printer
// the user first picks the file (in the home folder, named after
// `file_stem`, ".pdf" added when missing, an existing file overwritten only
// after asking); false when the user cancels or the document cannot be
// made (the reason shown).
bool open_printer_dc(Ui& ui, const PrintContext& context, const PrintSetup& setup, const std::string& file_stem,
                     PrinterDC& dc);
// Starts a page of the paper's size.
void start_printer_page(PrinterDC& dc);
// Finishes the document and hands it over as one job named "Quillfield", or
// moves it to the user's file. A refusal shows "Printing failed: " and the
// print system's reason. True when the printout reached its place.
bool close_printer_dc(Ui& ui, const PrintContext& context, PrinterDC& dc);
// Gives up a printout (a quit request during printing): the partial
// document is removed.
void abandon_printer_dc(PrinterDC& dc);

// The first cell and the spacings of the block's grid in printer pixels,
// from the printable area's corner.
struct PrintGrid {
    int x = 0, y = 0, width = 0, height = 0;
    int spacing_x = 0, spacing_y = 0;
};
PrintGrid print_grid(const PrinterDC& dc, const PrintSetup& setup);

// Lengths in printer pixels: round(inches * dpi), round(thousandths * dpi / 1000).
int inch_pixels(double inches, int dpi);
int thousandths_pixels(double thousandths, int dpi);
// The height in printer pixels of a size in points: round(dpi * 0.01389 * points).
int point_pixels(int points, int dpi);

}  // namespace qf
