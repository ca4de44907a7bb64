/*
 * Turns a print set-up into a printout. open_printer_dc sizes the page from the paper and
 * orientation, takes the printable corner from the print system's margins and opens a
 * PrintDocument in a temporary file, first asking for the target file when the printer is the PDF
 * printer. Pages are then started with start_printer_page and drawn in printer pixels, with
 * print_grid and the length helpers turning thousandths of an inch and points into pixels. A job
 * ends in close_printer_dc, which submits the file as a job or moves it onto the chosen PDF, or in
 * abandon_printer_dc; both remove any temporary left behind.
 */
#include "printing/print_job.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/unicode_text.h"
#include "printing/print_setup.h"
#include "shell/files.h"
#include "shell/texts.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

const char* const job_title = "Quillfield";

bool ends_with_pdf(const std::string& name) {
    // Only the last four characters are compared, lowercased, so "Car.PDF" counts and a bare "pdf"
    // does not.
    if (name.size() < 4) return false;
    return lower_text(std::string_view(name).substr(name.size() - 4)) == ".pdf";
}

// The user's file for the PDF printer; false when the user gives up.
bool ask_pdf_file(Ui& ui, const std::string& file_stem, std::string& folder, std::string& name) {
    default_folder(folder);
    name = file_stem + ".pdf";
    // Each refusal (an empty or unsafe name, a declined overwrite) shows the file dialog again
    // with the name as it now stands.
    for (;;) {
        int result = 0;
        select_file_to_save(ui, "Save as PDF", folder, name, result);
        if (result != 1) return false;
        name = trim_blanks(name);
        if (name.empty()) {
            show_print_message(ui, "You must enter a filename");
            continue;
        }
        // The suffix is added before the name and existence checks, so both see the final name:
        // "trip" is checked as "trip.pdf".
        if (!ends_with_pdf(name)) name += ".pdf";
        if (!safe_entry_name(name)) {
            show_print_message(ui, "You must enter a filename");
            continue;
        }
        if (file_exists(folder + name)) {
            // Unless the dialog sets 1, the answer stays 2 and the existing file is kept.
            int answer = 2;
            show_dialog(ui, name + "|Already Exists!|Do you want to overwrite it?", "", 2, "OK|Cancel", 0, answer);
            if (answer != 1) continue;
        }
        return true;
    }
}

// What a save gives a file: the mode of the file it replaces, else what the
// umask leaves of 0666.
mode_t saved_file_mode(const std::string& path) {
    struct stat old {};
    // An existing regular file lends its permission bits, special bits included; a missing path or
    // a directory falls to the umask.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) return old.st_mode & 07777;
    // The umask can only be read by setting it, so it is restored at once; with umask 022 the
    // result is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new empty file from the pattern (ending in XXXXXX); "" when none could be made.
std::string make_temporary(const std::string& pattern) {
    std::string path = pattern;
    // mkstemp fills in the XXXXXX in place and creates the file for its owner only; the descriptor
    // is closed because the document opens the file by its path.
    const int fd = mkstemp(path.data());
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

std::string temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    std::string folder = dir && *dir ? dir : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

int inch_pixels(double inches, int dpi) { return round_whole(inches * dpi); }
int thousandths_pixels(double thousandths, int dpi) { return round_whole(thousandths * dpi / 1000.0); }
// 0.01389 is close to 1/72, a point being 1/72 inch: 12 points at 600 dpi give round(100.008) =
// 100.
int point_pixels(int points, int dpi) { return round_whole(dpi * 0.01389 * points); }

PrintGrid print_grid(const PrinterDC& dc, const PrintSetup& setup) {
    PrintGrid g;
    // Positions count from the paper's edge in thousandths, while drawing starts at the printable
    // corner: 500 thousandths at 300 dpi with an offset of 75 gives 150 - 75 = 75.
    g.x = round_whole(ps_get(setup, ps_horizontal_position) * dc.dpi_x / 1000.0 - dc.offset_x);
    g.y = round_whole(ps_get(setup, ps_vertical_position) * dc.dpi_y / 1000.0 - dc.offset_y);
    g.width = thousandths_pixels(ps_get(setup, ps_cell_width), dc.dpi_x);
    g.height = thousandths_pixels(ps_get(setup, ps_cell_height), dc.dpi_y);
    g.spacing_x = thousandths_pixels(ps_get(setup, ps_horizontal_spacing), dc.dpi_x);
    g.spacing_y = thousandths_pixels(ps_get(setup, ps_vertical_spacing), dc.dpi_y);
    return g;
}

bool open_printer_dc(Ui& ui, const PrintContext& context, const PrintSetup& setup, const std::string& file_stem,
                     PrinterDC& dc) {
    const std::string printer = printer_name(setup);
    dc.printer = printer.substr(0, cut_at_bytes(printer, 200));
    dc.paper = paper_code(setup);
    paper_dimensions(dc.paper, dc.page_width, dc.page_height);
    const bool landscape = setup.block.byte_at(ps_orientation) == 2;
    // Sizes are kept as oriented, so a sheet of 8500 by 11000 thousandths becomes 11000 by 8500
    // when turned.
    if (landscape) std::swap(dc.page_width, dc.page_height);
    dc.to_pdf_file = dc.printer == pdf_printer_name;
    PaperMargins margins;
    // The PDF printer, and a context without a print system, keep the margins PaperMargins starts
    // with.
    if (!dc.to_pdf_file && context.system) context.system->paper_margins(dc.printer, dc.paper, margins);
    // Turned paper shows its long edges at the top and bottom: the printable
    // corner then lies at the portrait sheet's bottom and left margins.
    dc.offset_x = thousandths_pixels(landscape ? margins.bottom : margins.left, dc.dpi_x);
    dc.offset_y = thousandths_pixels(landscape ? margins.left : margins.top, dc.dpi_y);

    std::string pattern;
    if (dc.to_pdf_file) {
        std::string folder, name;
        if (!ask_pdf_file(ui, file_stem, folder, name)) return false;
        dc.saved_file = folder + name;
        // The PDF's temporary lies beside the target file, its name starting with a dot, so the
        // closing rename stays within one folder.
        pattern = folder + ".quillfield-XXXXXX";
    } else {
        pattern = temp_folder() + "quillfield-print-XXXXXX";
    }
    dc.document_file = make_temporary(pattern);
    // errno is read right after mkstemp, for when no file was made; doc.open may put its own
    // reason in error.
    std::string error = std::strerror(errno);
    if (dc.document_file.empty() || !dc.doc.open(dc.document_file, error)) {
        // Clearing the path keeps a later close or abandon from unlinking it again.
        if (!dc.document_file.empty()) unlink(dc.document_file.c_str());
        dc.document_file.clear();
        log_line(ui.log, "Printing failed: " + error);
        show_print_message(ui, "Printing failed: " + error);
        return false;
    }
    return true;
}

void start_printer_page(PrinterDC& dc) { dc.doc.start_page(dc.page_width, dc.page_height, dc.offset_x, dc.offset_y); }

bool close_printer_dc(Ui& ui, const PrintContext& context, PrinterDC& dc) {
    std::string error;
    bool done = dc.doc.close(error);
    if (done && dc.to_pdf_file) {
        // The temporary file was made private; the saved PDF gets the mode an
        // export gets: the old file's when it replaces one, else the umask's.
        if (::chmod(dc.document_file.c_str(), saved_file_mode(dc.saved_file)) != 0 ||
            std::rename(dc.document_file.c_str(), dc.saved_file.c_str()) != 0) {
            error = std::strerror(errno);
            done = false;
        } else {
            // The temporary's path no longer exists after the rename; clearing it skips the unlink
            // below.
            dc.document_file.clear();
        }
    } else if (done) {
        if (!context.system) {
            error = "there is no print system";
            done = false;
        } else {
            done = context.system->submit_job(dc.printer, dc.document_file, job_title, dc.paper, error);
        }
    }
    // Reached after submission, a failed close, or a failed chmod or rename: the temporary file is
    // deleted in each case.
    if (!dc.document_file.empty()) unlink(dc.document_file.c_str());
    dc.document_file.clear();
    if (!done) {
        log_line(ui.log, "Printing failed: " + error);
        show_print_message(ui, "Printing failed: " + error);
    }
    return done;
}

void abandon_printer_dc(PrinterDC& dc) {
    std::string ignored;
    // The close result is ignored; for the PDF printer the chosen file is left alone, as no rename
    // happens.
    dc.doc.close(ignored);
    if (!dc.document_file.empty()) unlink(dc.document_file.c_str());
    dc.document_file.clear();
}

}  // namespace qf
