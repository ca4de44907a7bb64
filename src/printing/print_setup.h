// What every print set-up panel shares: choosing the printer (with the
// paper dialog that stands in for the printer driver's own), the font and
// the size; the panel's frame, value boxes, arrow buttons and page preview;
// and the inputs those parts answer to. Each panel's own rows belong to its
// printout.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "printing/print_settings.h"

namespace qf {

struct Ui;
struct FontFamily;

// ---- choosing ---------------------------------------------------------------------

// Printer names sorted by their keys (text_sort_key: the upper case of an
// ASCII name, the fold and then the upper case of any other; neighbours
// swapped until a pass swaps nothing), the PDF printer appended last.
std::vector<std::string> printer_list(const PrintContext& context);
// The printer list at (x, y) (no list when there is only one printer), then
// the paper dialog for the chosen printer, starting from its stored settings
// when it is the printer already set, else from a new printer's defaults
// (Letter, the layout's orientation). True when the dialog ended with OK and
// the printer and its settings were stored.
bool choose_printer(Ui& ui, const PrintContext& context, PrintSetup& setup, int x, int y, int width);
// The paper dialog: paper (Letter, Legal, A4, Envelope #10) and orientation
// for `printer`, as the driver settings keep them. False when cancelled
// (the settings are then unchanged).
bool paper_dialog(Ui& ui, const std::string& printer, ByteBuffer& driver);
// The paper dialog's options: each paper upright, then turned.
std::string paper_options();
// The font families sorted by their names' keys (text_sort_key) with a
// halving-gap Shell sort.
void sort_font_families(std::vector<FontFamily>& families);
// The scalable font families (at most 500) in a list; the chosen one becomes
// the block's font. True when one was chosen.
bool choose_font(Ui& ui, PrintSetup& setup, int x, int y, int width);
// "6 Point" ... "25 Point"; the chosen item i stores size i + 6.
bool choose_font_size(Ui& ui, PrintSetup& setup, int x, int y, int width);

// The block's font at a height in printer pixels and a weight.
FontRequest print_font(const PrintSetup& setup, int height, int weight);

// ---- the panel ------------------------------------------------------------------

// A set-up panel 580 pixels wide, centred in the window.
struct SetupPanel {
    std::string title;
    int left = 0, top = 0, right = 0, bottom = 0;
    int centre_x() const;
};
SetupPanel setup_panel(const Ui& ui, const std::string& title, int height);

// The block fitted to the panel: the preview lies in the panel.
void place_setup(PrintSetup& setup, const SetupPanel& panel);
// Every panel's opening: the job's defaults, then the layout's profile (a
// damaged one is noted in the error log and left alone), then place_setup.
void open_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const PrintJob& job,
                      const SetupPanel& panel);

// The panel face, its shadow and the title.
void draw_setup_frame(Ui& ui, const SetupPanel& panel);
// A caption at (left + 260, y) in the small bold font.
void draw_setup_caption(Ui& ui, const SetupPanel& panel, int y, const std::string& caption);
// The captions of the rows from top + 40 down, 30 pixels apart.
void draw_setup_captions(Ui& ui, const SetupPanel& panel, const std::vector<std::string>& captions);
// The printer, face and size boxes at top + 40, 70 and 100.
void draw_printer_boxes(Ui& ui, const SetupPanel& panel, const PrintSetup& setup, bool first_time);
// A length as inches in a text box from left + 380 to right - 54.
void draw_length_box(Ui& ui, const SetupPanel& panel, int y, int32_t value);
// The two 17 x 17 arrow buttons of a row at right - 54 and right - 36:
// left/right or up/down. pressed: 0 none, 1 the first, 2 the second.
void draw_arrow_pair(Ui& ui, const SetupPanel& panel, int y, bool vertical, int pressed);
// The page with its shadow and every cell; enabled cells grey, disabled ones
// only outlined (when cells can be switched off).
void draw_page_preview(Ui& ui, const PrintSetup& setup);
// A tick box at (x, y) whose caption is drawn beside it in the label colour.
void draw_setup_check(Ui& ui, int x, int y, bool marked, const std::string& caption, bool first_time);
// "Reset", "OK" and "Cancel" from y = top + 285 to top + 310.
void draw_setup_buttons(Ui& ui, const SetupPanel& panel);
// What every panel draws: in the full form the frame, the captions, the
// position rows' arrows and the buttons, else the cleared preview area;
// then the preview, the printer, font and size boxes and the two positions.
void draw_setup_basics(Ui& ui, const SetupPanel& panel, const PrintSetup& setup,
                       const std::vector<std::string>& captions, bool full);
// Presents the panel with its shadow.
void present_setup_panel(Ui& ui, const SetupPanel& panel);
// Repaints the panel face under the preview: from (left + 10, top + 30),
// 250 pixels each way (fit_layout keeps the preview and its shadow inside).
void clear_preview_area(Ui& ui, const SetupPanel& panel);

// ---- inputs --------------------------------------------------------------------

// Which arrow rows a panel has: the position rows always, the spacing rows
// at y = top + 190 (across) and top + 220 (down) when set.
struct ArrowRows {
    bool spacing_across = false;
    bool spacing_down = false;
};

// A press on the printer, font or size box: the choice runs (the font only
// with a printer set, else "You must select a printer first"). True when
// one of the boxes was pressed.
bool handle_printer_boxes(Ui& ui, const PrintContext& context, PrintSetup& setup, const SetupPanel& panel);
// The arrow keys (with Ctrl: the spacings) and the arrow buttons: one step,
// then steps while held (300 ms before the first repeat, then 25 ms), the
// pressed arrow drawn pressed meanwhile. `redraw` repaints the panel's
// changing part. True when one of them acted.
bool handle_layout_arrows(Ui& ui, PrintSetup& setup, const SetupPanel& panel, ArrowRows rows,
                          const std::function<void()>& redraw);
// A press on the page preview: the layout follows the pointer until the
// button is released, one preview pixel being one preview scale unit.
bool mouse_on_preview(const Ui& ui, const PrintSetup& setup);
void drag_layout(Ui& ui, PrintSetup& setup, const std::function<void()>& redraw);

// A press on a switch's row flips its byte (0 / 1), redraws and waits for
// the release. True when the row was pressed.
bool toggle_setup_byte(Ui& ui, PrintSetup& setup, int32_t offset, int x1, int y1, int x2, int y2,
                       const std::function<void()>& redraw);
// "Reset" asks "Do you want to return to|the default printer settings?" and
// on OK resets the block with the job's defaults, then `draw_full` redraws.
// "OK" needs a printer and a face ("You must select a printer and|a font
// before you can print"), then the panel's own check `ready` (when given),
// then saves the profile (a failure is shown, printing goes on). "Cancel".
// False when the panel ends; print then says whether to print.
bool handle_setup_buttons(Ui& ui, const PrintContext& context, PrintSetup& setup, const SetupPanel& panel,
                          const std::function<void()>& draw_full, bool& print,
                          const std::function<bool()>& ready = {});

// A message with the single button "OK".
void show_print_message(Ui& ui, const std::string& text);

// Runs a panel's loop: the screen under it is kept, `draw_full` draws it,
// then every event goes through the main frame to `turn`, which returns
// false when the panel ends and sets `print` to the panel's answer. A quit
// request ends it with false. The screen is restored afterwards.
bool run_setup_panel(Ui& ui, const std::function<void()>& draw_full, const std::function<bool(bool& print)>& turn);

}  // namespace qf
