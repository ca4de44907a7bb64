// The print set-up panel of envelopes, labels and address-book pages: the
// shared printer, font, size and position rows, the spacings (not for the
// envelope), the return address (envelope only), the copies and the label
// positions that can be switched off (labels only), and the page preview.
#include <algorithm>
#include <cmath>

#include "addresses/address_print.h"
#include "printing/print_setup.h"
#include "shell/texts.h"
#include "toolkit/buttons.h"
#include "toolkit/dialog.h"
#include "toolkit/drop_list.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// The panel's height in pixels, the same for every layout.
constexpr int panel_height = 360;

// Ties the set-up panel to one layout: layout 1 is the envelope, 2 to 5 are labels, and any other
// gets only the shared rows and the spacings.
struct LabelPanel {
    Ui& ui;
    const PrintContext& context;
    PrintSetup& setup;
    int layout;
    SetupPanel p;

    bool envelope() const { return layout == 1; }
    bool labels() const { return layout >= 2 && layout <= 5; }

    // With full set, the captions, arrows and hint are drawn as well; otherwise only the values
    // are redrawn after an input.
    void draw(bool full) {
        Ui& u = ui;
        draw_setup_basics(u, p, setup, {"Printer:", "Font:", "Font Size:", "Horz Position:", "Vert Position:"}, full);
        if (full) {
            // The envelope's return address takes the place of the spacing rows at the same
            // height.
            if (envelope()) {
                draw_setup_caption(u, p, p.top + 190, "Return Address:");
            } else {
                draw_setup_caption(u, p, p.top + 190, "Horz Spacing:");
                draw_setup_caption(u, p, p.top + 220, "Vert Spacing:");
                draw_arrow_pair(u, p, p.top + 190, false, 0);
                draw_arrow_pair(u, p, p.top + 220, true, 0);
            }
            if (labels()) {
                draw_setup_caption(u, p, p.top + 250, "Copies:");
                draw_text(u, u.back, u.geometry.half_width, p.bottom - 30, align_centre, colour_heading, u.fonts.small,
                          "Right click labels in preview to disable missing labels");
            }
        }
        if (envelope()) {
            draw_return_address();
        } else {
            draw_length_box(u, p, p.top + 190, ps_get(setup, ps_horizontal_spacing));
            draw_length_box(u, p, p.top + 220, ps_get(setup, ps_vertical_spacing));
        }
        // The combo's first argument is 1 on a full draw and 0 otherwise.
        if (labels())
            draw_combo(u, full ? 1 : 0, p.left + 380, p.top + 250, p.right - 20, p.top + 266,
                       count_text(setup.block.byte_at(ps_copies), "label", "labels") + " of each address", colour_text,
                       colour_field);
        // Every layout gets the "Hide Outlines" box.
        draw_setup_check(u, p.left + 20, p.top + 290, setup.block.byte_at(ps_hide_outlines) == 1, "Hide Outlines", full);
        present_setup_panel(u, p);
    }

    void draw_return_address() {
        // The area is cleared first: one box replaces four and back.
        ui.back.copy_from(ui.popup_image, p.left + 377, p.top + 187, p.right - p.left - 393, 72, p.left + 377,
                          p.top + 187);
        if (trim_blanks(return_address_line(setup, 0)).empty()) {
            draw_combo_text(ui, 1, p.left + 380, p.top + 190, p.right - 20, p.top + 254, "** Click here to enter **");
            return;
        }
        const int ys[] = {190, 206, 222, 238};
        for (int line = 0; line < 4; ++line)
            draw_combo_text(ui, 1, p.left + 380, p.top + ys[line], p.right - 20, p.top + ys[line] + 16,
                            return_address_line(setup, line));
    }

    void enter_return_address() {
        for (int line = 0; line < 4; ++line) put_dialog_slot_text(ui.dialog_values, line, return_address_line(setup, line));
        // The dialog is filled with the current four lines; they are written back only on Save
        // (result 1), and any other result leaves them unchanged.
        int result = 2;
        show_dialog(ui, "Enter Return Address", "Line 1:|Line 2:|Line 3:|Line 4:", 1, "Save|Cancel", 160, result);
        if (result != 1) return;
        for (int line = 0; line < 4; ++line)
            set_return_address_line(setup, line, dialog_slot_text(ui.dialog_values, line));
    }

    // The list has 200 items: item i stands for i + 1 copies. The clamp maps a stored count of 0,
    // or one above 200, onto the first or the last item.
    void choose_copies() {
        std::vector<std::string> items;
        for (int i = 1; i <= 200; ++i) items.push_back(std::to_string(i) + " Labels");
        int chosen = std::clamp(setup.block.byte_at(ps_copies) - 1, 0, 199);
        show_drop_list(ui, items, p.left + 383, p.top + 274, 160, 0, 200, chosen);
        // A choice outside the list leaves the copy count as it was.
        if (chosen >= 0 && chosen < 200) setup.block.put_byte(ps_copies, chosen + 1);
    }

    // The label under the pointer is switched on or off.
    void toggle_cell() {
        // The pointer's distance from the preview's corner is scaled to layout units and the
        // margins are taken off. For example, scale 10 and 25 pixels across gives 250, less a
        // position of 50 leaves 200; with a cell width of 180 and spacing of 20, that is column 1.
        const InputState& in = ui.input;
        const double across = static_cast<double>(setup.scale_x) * (in.mouse_x - setup.preview_left) -
                              ps_get(setup, ps_horizontal_position);
        const double down = static_cast<double>(setup.scale_y) * (in.mouse_y - setup.preview_top) -
                             ps_get(setup, ps_vertical_position);
        const double step_x = ps_get(setup, ps_cell_width) + ps_get(setup, ps_horizontal_spacing);
        const double step_y = ps_get(setup, ps_cell_height) + ps_get(setup, ps_vertical_spacing);
        // Clicks above or left of the first label are ignored, and so are zero steps, which would
        // divide by zero.
        if (across < 0 || down < 0 || step_x <= 0 || step_y <= 0) return;
        const int column = static_cast<int>(std::floor(across / step_x));
        const int row = static_cast<int>(std::floor(down / step_y));
        // Each row's mask is one byte with a bit per column, so only columns 0 to 7 and the first
        // ps_cell_mask_rows rows can be switched.
        if (column >= ps_get(setup, ps_columns) || row >= ps_get(setup, ps_rows) || row >= ps_cell_mask_rows ||
            column > 7)
            return;
        setup.block.put_byte(ps_cell_masks + row, setup.block.byte_at(ps_cell_masks + row) ^ (1 << column));
    }

    // One input; false when the panel ends (result in `print`).
    bool turn(bool& print) {
        InputState& in = ui.input;
        const auto redraw = [this] { draw(false); };
        if (handle_printer_boxes(ui, context, setup, p)) {
            draw(false);
            return true;
        }
        if (in.mouse_buttons != 0 && labels() &&
            combo_clicked(ui, p.left + 380, p.top + 250, p.right - 20, p.top + 266)) {
            choose_copies();
            draw(false);
            return true;
        }
        if (in.mouse_buttons != 0 && envelope() && mouse_inside(ui, p.left + 260, p.top + 190, p.right - 20, p.top + 260)) {
            enter_return_address();
            draw(false);
            return true;
        }
        // The spacing arrows work only when the layout is not the envelope, matching the rows that
        // draw() shows.
        if (handle_layout_arrows(ui, setup, p, ArrowRows{!envelope(), !envelope()}, redraw)) return true;
        if (mouse_on_preview(ui, setup)) {
            // A right click switches a label on labels only; fit_layout runs after each switch,
            // and wait_input_idle runs before the next input is taken.
            if (in.mouse_buttons == 2) {
                if (labels()) {
                    toggle_cell();
                    fit_layout(setup);
                    draw(false);
                }
                wait_input_idle(ui);
            } else {
                // Any other button on the preview drags the layout.
                drag_layout(ui, setup, redraw);
            }
            return true;
        }
        if (toggle_setup_byte(ui, setup, ps_hide_outlines, p.left + 20, p.top + 285, p.centre_x() - 120, p.top + 315,
                              redraw))
            return true;
        // The last callback stops printing an envelope while it has no return address.
        return handle_setup_buttons(ui, context, setup, p, [this] { draw(true); }, print, [this] {
            if (envelope() && trim_blanks(return_address_line(setup, 0)).empty()) {
                show_print_message(ui, "You must enter a return address|before you can print");
                return false;
            }
            return true;
        });
    }
};

}  // namespace

// Every '+' in the menu text is removed for the panel's title; for example, "a+b" becomes "ab".
std::string print_panel_title(std::string option) {
    option.erase(std::remove(option.begin(), option.end(), '+'), option.end());
    return option;
}

// Places and draws the panel without running it.
void draw_address_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                              int layout, bool full) {
    LabelPanel panel{ui, context, setup, layout, setup_panel(ui, print_panel_title(option), panel_height)};
    place_setup(setup, panel.p);
    panel.draw(full);
}

bool address_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                         int layout) {
    LabelPanel panel{ui, context, setup, layout, setup_panel(ui, print_panel_title(option), panel_height)};
    open_print_setup(ui, context, setup, address_layout_job(layout), panel.p);
    // Label positions and copies start afresh every time.
    enable_all_cells(setup);
    setup.block.put_byte(ps_copies, 1);
    // The panel runs with a full draw first and then one turn per input until turn returns false.
    return run_setup_panel(
        ui, [&] { panel.draw(true); }, [&](bool& print) { return panel.turn(print); });
}

}  // namespace qf
