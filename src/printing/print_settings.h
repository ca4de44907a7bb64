// The print settings block every printout is laid out with: a grid of equal
// cells on a page, one printer, one font and one size; the profile file that
// keeps a user's choices per layout; and the layout arithmetic (fitting,
// snapping to sixteenths of an inch, nudging).
//
// Lengths are thousandths of an inch; integers little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/byte_buffer.h"

namespace qf {

class PrintSystem;

constexpr int32_t print_block_size = 16000;

// Offsets inside the block.
constexpr int32_t ps_total = 0;                  // 2000 + driver settings size; 0 while no printer is set
constexpr int32_t ps_layout_kind = 4;            // envelope or label layout 1-6; 0 for other printouts
constexpr int32_t ps_horizontal_position = 8;    // first cell's left edge from the page's left edge
constexpr int32_t ps_vertical_position = 12;     // first cell's top edge from the page's top edge
constexpr int32_t ps_horizontal_spacing = 16;
constexpr int32_t ps_vertical_spacing = 20;
constexpr int32_t ps_cell_width = 24;
constexpr int32_t ps_cell_height = 28;
constexpr int32_t ps_columns = 32;
constexpr int32_t ps_rows = 36;
constexpr int32_t ps_font_size = 40;             // points, 6-25 (0: the printout's own default)
constexpr int32_t ps_orientation = 44;           // byte: 1 portrait, 2 landscape
constexpr int32_t ps_hide_outlines = 45;         // byte: 1 cell outlines neither previewed nor printed
constexpr int32_t ps_copies = 46;                // byte: labels printed for each address
constexpr int32_t ps_quick_index = 47;           // byte: 1 the Day-Timer pages print index tabs
constexpr int32_t ps_text_coding = 96;           // byte: 1 the texts below are UTF-8, 0 Windows-1252
constexpr int32_t ps_cell_masks = 100;           // byte 100 + r: bit c set = cell (r, c) printed
constexpr int32_t ps_cell_mask_rows = 24;
constexpr int32_t ps_font = 300;                 // 60 bytes, a LOGFONT
constexpr int32_t ps_face = 328;                 // the font's face name, zero-ended, at most 31 bytes
constexpr int32_t ps_face_room = 32;
constexpr int32_t ps_return_address = 400;       // lines 1-4 at 400, 500, 600, 700: short texts
constexpr int32_t ps_return_line_step = 100;
constexpr int32_t ps_return_line_max = 81;       // bytes of a return address line
constexpr int32_t ps_printer = 1800;             // short text: the printer's name
constexpr int32_t ps_driver = 2000;              // the driver settings, total - 2000 bytes

// Inside the driver settings (offsets in the block).
constexpr int32_t ps_driver_orientation = 2044;  // i16
constexpr int32_t ps_driver_paper_size = 2046;   // i16
constexpr int32_t ps_driver_paper_length = 2048; // i16
constexpr int32_t ps_driver_paper_width = 2050;  // i16
// The driver settings this desktop's printers keep: a classic DEVMODE of 156
// bytes (device name, version, size, fields, orientation, paper, copies,
// resolution).
constexpr int32_t driver_settings_size = 156;

// The built-in printer that saves the printout as a PDF file. It is always
// offered, listed last, and is the default when the print system has none.
inline constexpr const char* pdf_printer_name = "Save as PDF";

// The defaults of one printout, written by reset_print_settings.
struct PrintJob {
    const char* prefix = "AP";   // profile file prefix: "VP" vehicle report, "AP" address printouts
    int32_t layout_kind = 0;
    int32_t horizontal_position = 0, vertical_position = 0;
    int32_t horizontal_spacing = 0, vertical_spacing = 0;
    int32_t cell_width = 0, cell_height = 0;
    int32_t columns = 1, rows = 1;
    int32_t font_size = 12;
    int32_t orientation = 1;
    int32_t page_width = 8500, page_height = 11000;
    // The Day-Timer pages get their face and size only with a default printer.
    bool font_only_with_printer = false;
};

PrintJob vehicle_report_job();
// Layouts 1-6 of the address printouts (1 envelope, 2-5 labels, 6 address-book
// pages); another number gives a job whose layout fields stay 0.
PrintJob address_layout_job(int layout);
PrintJob day_timer_job();

// What the printing floor needs from the program: the print system and the
// folder the profiles live in.
struct PrintContext {
    PrintSystem* system = nullptr;
    std::string data_folder;  // ends with "/"
};

// One print set-up: the block, the printout's defaults, the page size and the
// page preview worked out by fit_layout.
struct PrintSetup {
    ByteBuffer block;
    PrintJob job;
    int32_t page_width = 8500, page_height = 11000;
    int panel_left = 0, panel_top = 0;  // the set-up panel's corner
    int preview_left = 0, preview_top = 0, preview_width = 0, preview_height = 0;
    int scale_x = 50, scale_y = 50;  // thousandths of an inch per preview pixel
    // Why the layout's profile exists but could not be read ("" when it was
    // read or is missing): such a file is left as it is, never written over.
    std::string profile_unreadable;
    // The layout's profile as it was read when it was damaged: before a save
    // replaces it, these bytes are kept beside it as
    // "<name>.damaged-<yyyy-mm-dd>" (keep_damaged_copy), whose name is then
    // in damaged_copy.
    ByteBuffer damaged_profile;
    std::string damaged_copy;
};

// Reading and writing the block's fields.
int32_t ps_get(const PrintSetup& setup, int32_t offset);
void ps_set(PrintSetup& setup, int32_t offset, int32_t value);
std::string printer_name(const PrintSetup& setup);
std::string face_name(const PrintSetup& setup);
// Texts are UTF-8 here, whatever the profile holds; each is cut to its slot's
// bytes at a character boundary.
void set_face_name(PrintSetup& setup, const std::string& face);
std::string return_address_line(const PrintSetup& setup, int line);  // line 0-3
void set_return_address_line(PrintSetup& setup, int line, const std::string& text);
bool cell_enabled(const PrintSetup& setup, int row, int column);
void enable_all_cells(PrintSetup& setup);
// The paper of the driver settings (Letter while no printer is set).
int32_t paper_code(const PrintSetup& setup);

// The driver settings a printer starts with: Letter, portrait, one copy.
void default_driver_settings(const std::string& printer, ByteBuffer& driver);
// Stores a printer and its driver settings (driver_settings_size bytes).
void store_printer(PrintSetup& setup, const std::string& printer, const ByteBuffer& driver);

// A fresh block with the job's defaults, all cells enabled, copies 1, the
// default printer (the print system's, else the PDF printer) and the face
// "Arial".
void reset_print_settings(const PrintContext& context, PrintSetup& setup, const PrintJob& job);
// The default printer: the print system's default, else its first printer,
// else the PDF printer.
std::string default_printer(const PrintContext& context);

// "AP950412.dat": prefix, cell width / 10 and cell height / 10 with "000".
std::string print_profile_name(const PrintJob& job);
// The profile names of every printout (the vehicle report, layouts 1-6 and
// the Day-Timer pages).
std::vector<std::string> print_profile_names();
// Replaces the block with the layout's profile when it exists and is sound.
// A missing file is no error; a damaged one is left alone and described in
// `problem` (the block keeps its defaults), and so is one that cannot be read
// (not a plain file, no permission), which is also noted in
// profile_unreadable. True when the profile was taken.
bool load_print_profile(const PrintContext& context, PrintSetup& setup, std::string& problem);
// The same for a profile's bytes already read.
bool take_print_profile(PrintSetup& setup, const ByteBuffer& file, std::string& problem);
// Copies the orientation into the driver settings and writes the block's
// first total bytes as the profile, atomically and through a symbolic link
// (the link stays). A damaged profile read when the panel opened is kept as
// a damaged copy first. False with a sentence for the user when it could not
// be written, the profile could not be read when the panel opened, or the
// damaged one could not be kept (it is then left as it is).
bool save_print_profile(const PrintContext& context, PrintSetup& setup, std::string& error);

// The nearest whole number, an exact half going to the even neighbour, as
// every length and pixel of the print layouts is rounded.
int round_whole(double value);
// round(round(10 v / 625) * 625 / 10), ties to even: the nearest sixteenth.
int32_t snap_sixteenth(double length);
// The page preview is at most this many pixels wide and tall, so that with
// its 4-pixel shadow it stays inside the panel's preview area (from
// (panel_left + 10, panel_top + 30), 250 pixels each way), clear of the
// captions, the check box and the buttons beside and below it.
constexpr int preview_room = 240;
// Clamps and snaps positions and spacings, takes the page size from the
// paper and orientation, and works out the preview centred at
// (panel_left + 130, panel_top + 150): 50 thousandths of an inch a pixel,
// or as few more as keep a long page (Legal) within preview_room.
void fit_layout(PrintSetup& setup);

enum class NudgeDirection { left, right, up, down };
// One step of the position arrows: 62 back or 63 forward, then fit_layout.
void nudge_position(PrintSetup& setup, NudgeDirection direction);
// One step of the spacing arrows, then fit_layout; false (nothing changed)
// when the layout has fewer than 2 columns (rows).
bool step_spacing(PrintSetup& setup, NudgeDirection direction);

// Texts of the value boxes.
std::string position_text(int32_t thousandths);  // "0.750\""
std::string value_or_none(const std::string& name);  // "NONE SELECTED" when empty or blank

}  // namespace qf
