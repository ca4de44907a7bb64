// Printing on the desktop: the printers the print system (CUPS) knows, the
// printable area of their paper, the submission of a finished document, and
// the PDF document every printout is drawn into.
//
// A page is drawn in printer pixels at a virtual resolution (600 dots per
// inch), with (0, 0) at the corner of the printable area, as a printer's
// device context counts them; the document places that corner where the
// printer's margins put it on the paper.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace qf {

// The resolution every printout is drawn at.
constexpr int print_dpi = 600;

// Paper codes as the driver settings keep them, and their size in
// thousandths of an inch (portrait). Unknown codes count as Letter.
constexpr int paper_letter = 1, paper_legal = 5, paper_a4 = 9, paper_envelope10 = 20;
void paper_dimensions(int paper_code, int& width, int& height);
// The print system's name of the paper ("na_letter_8.5x11in", ...).
std::string paper_media_name(int paper_code);

// Unprintable margins of a paper on a printer, thousandths of an inch, as
// seen on the portrait sheet.
struct PaperMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The print system. The built-in PDF printer is not one of its printers: the
// printing floor adds it.
class PrintSystem {
public:
    virtual ~PrintSystem() = default;
    // The names of the print queues, in the order the system reports them;
    // empty when there are none or no print server answers.
    virtual std::vector<std::string> printers() = 0;
    // The system's default printer, or "" when it has none.
    virtual std::string default_printer() = 0;
    // The margins of a paper on a printer; false (margins 0) when the printer
    // does not tell.
    virtual bool paper_margins(const std::string& printer, int paper_code, PaperMargins& margins) = 0;
    // Sends a finished PDF file to a printer as one job. False with the print
    // system's reason when the job was refused.
    virtual bool submit_job(const std::string& printer, const std::string& pdf_file, const std::string& title,
                            int paper_code, std::string& error) = 0;
};

// The print system of this desktop (CUPS, at the server CUPS_SERVER names or
// the local one).
std::unique_ptr<PrintSystem> make_cups_print_system();

// A print system for tests: printers, a default and margins are set by the
// test; jobs are copied to `job_folder` (job1.pdf, job2.pdf, ...) unless
// `refusal` is set, which refuses every job with that reason.
class ScriptedPrintSystem final : public PrintSystem {
public:
    std::vector<std::string> queue_names;
    std::string default_name;
    PaperMargins margins;
    bool margins_known = false;
    std::string refusal;
    std::string job_folder;
    struct Job {
        std::string printer, title, copy;
        int paper_code = 0;
    };
    std::vector<Job> jobs;

    std::vector<std::string> printers() override { return queue_names; }
    std::string default_printer() override { return default_name; }
    bool paper_margins(const std::string& printer, int paper_code, PaperMargins& m) override;
    bool submit_job(const std::string& printer, const std::string& pdf_file, const std::string& title, int paper_code,
                    std::string& error) override;
};

// Fonts that scale to any size, as the font list offers them.
struct FontFamily {
    std::string name;  // the family name, Windows-1252
    bool fixed_pitch = false;
    bool serif = false;
};
// The scalable families fontconfig knows, in the order it reports them, each
// once, at most `limit` of them. Families whose names cannot be written in
// Windows-1252 or are longer than `max_name` bytes are left out, since they
// could not be asked for again by name.
std::vector<FontFamily> scalable_font_families(size_t limit, size_t max_name);

// A PDF document drawn in printer pixels.
class PrintDocument {
public:
    PrintDocument();
    ~PrintDocument();
    PrintDocument(const PrintDocument&) = delete;
    PrintDocument& operator=(const PrintDocument&) = delete;

    // Starts the file. False with a reason when it cannot be created.
    bool open(const std::string& path, std::string& error);
    // A page of width x height thousandths of an inch whose printable area
    // starts origin_x, origin_y printer pixels from the paper's corner.
    void start_page(int width, int height, int origin_x, int origin_y);
    void end_page();
    // Finishes the file; false with a reason when it could not be written.
    bool close(std::string& error);
    bool page_open() const;
    int pages() const;

    // Drawing, in printer pixels from the printable area's corner.
    void fill_rect(uint32_t colour, int x, int y, int width, int height);
    // An outline whose pen lies inside the rectangle.
    void frame_rect(uint32_t colour, int pen, int x, int y, int width, int height);
    void set_clip(int x1, int y1, int x2, int y2);  // right and bottom excluded
    void reset_clip();
    // Texts are Windows-1252; y is the top of the text cell.
    TextExtent measure_text(const FontRequest& font, const std::string& text) const;
    void draw_text(const FontRequest& font, int x, int y, uint32_t colour, const std::string& text);
    // Carets in a UTF-8 text, as Canvas::text_offset_at and text_offset_x.
    size_t text_offset_at(const FontRequest& font, const std::string& text, int x) const;
    int text_offset_x(const FontRequest& font, const std::string& text, size_t byte_offset) const;
    // Scales a picture into the rectangle.
    void draw_picture(const Canvas& picture, int x, int y, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf
