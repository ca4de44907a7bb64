// The parts every print set-up panel is built from, and the inputs they
// answer to.
#include <algorithm>
#include <cmath>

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

// Arrow buttons are drawn 17 pixels square; their press boxes reach one pixel further right and
// down.
constexpr int arrow_size = 17;
constexpr uint32_t colour_cell = rgb(220, 220, 220);
constexpr uint32_t colour_cell_off = rgb(248, 248, 248);


// The arrow button boxes of a row: x1 of the first and second button.
int first_arrow_x(const SetupPanel& p) { return p.right - 54; }
// The second box starts 18 pixels after the first, one past the first's 17-pixel width, and ends
// 19 pixels short of the panel's right edge.
int second_arrow_x(const SetupPanel& p) { return p.right - 36; }

// A pressed arrow: y names its row, vertical picks up/down over left/right, and which names the
// button.
struct ArrowHit {
    int y = 0;
    bool vertical = false;
    int which = 0;  // 1 the first button, 2 the second
};

// The arrow button under a press, if any.
bool arrow_under_mouse(const Ui& ui, const SetupPanel& p, ArrowRows rows, ArrowHit& hit) {
    if (ui.input.mouse_buttons == 0) return false;
    // The two position rows are always offered, the spacing rows at top+190 and top+220 only when
    // the panel has them; the first box under the mouse wins.
    std::vector<std::pair<int, bool>> candidates{{p.top + 130, false}, {p.top + 160, true}};
    if (rows.spacing_across) candidates.emplace_back(p.top + 190, false);
    if (rows.spacing_down) candidates.emplace_back(p.top + 220, true);
    for (const auto& [y, vertical] : candidates) {
        for (int which = 1; which <= 2; ++which) {
            const int x = which == 1 ? first_arrow_x(p) : second_arrow_x(p);
            if (mouse_inside(ui, x, y, x + arrow_size + 1, y + arrow_size + 1)) {
                hit = ArrowHit{y, vertical, which};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// The midpoint of the inclusive edges, rounded up: left 350 and right 929 give 640.
int SetupPanel::centre_x() const { return (left + right + 1) / 2; }

SetupPanel setup_panel(const Ui& ui, const std::string& title, int height) {
    SetupPanel p;
    p.title = title;
    // The panel is 580 pixels wide (right and bottom are inclusive) and centred: on a 1280 by 800
    // screen with height 330 it runs from 350 to 929 across and from 235 to 564 down.
    p.left = round_whole(ui.geometry.screen_width / 2.0 - 290);
    p.top = round_whole(ui.geometry.screen_height / 2.0 - height / 2.0);
    p.right = p.left + 579;
    p.bottom = p.top + height - 1;
    return p;
}

void place_setup(PrintSetup& setup, const SetupPanel& panel) {
    setup.panel_left = panel.left;
    setup.panel_top = panel.top;
    fit_layout(setup);
}

void open_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const PrintJob& job,
                      const SetupPanel& panel) {
    // Defaults come first and the saved profile is laid over them; a load problem is only logged,
    // and the layout is fitted to the panel last.
    reset_print_settings(context, setup, job);
    std::string problem;
    load_print_profile(context, setup, problem);
    if (!problem.empty()) log_line(ui.log, problem);
    place_setup(setup, panel);
}

void draw_setup_frame(Ui& ui, const SetupPanel& p) {
    draw_popup_panel(ui, p.left, p.top, p.right + 1, p.bottom + 1);
    // The title is centred on the screen's middle, which is also the panel's, as setup_panel
    // centres the panel.
    draw_text(ui, ui.back, round_whole(ui.geometry.screen_width / 2.0), p.top + 10, align_centre, colour_heading,
              ui.fonts.text_bold, p.title);
}

void draw_setup_caption(Ui& ui, const SetupPanel& p, int y, const std::string& caption) {
    draw_text(ui, ui.back, p.left + 260, y, align_left, colour_label, ui.fonts.small_bold, caption);
}

void draw_setup_captions(Ui& ui, const SetupPanel& p, const std::vector<std::string>& captions) {
    // Captions stand 30 pixels apart from top+40, so five captions sit at 40, 70, 100, 130 and
    // 160, the rows of the combos and the arrow pairs.
    for (size_t i = 0; i < captions.size(); ++i)
        draw_setup_caption(ui, p, p.top + 40 + 30 * static_cast<int>(i), captions[i]);
}

void draw_printer_boxes(Ui& ui, const SetupPanel& p, const PrintSetup& setup, bool first_time) {
    const int first = first_time ? 1 : 0;
    draw_combo(ui, first, p.left + 380, p.top + 40, p.right - 20, p.top + 56, value_or_none(printer_name(setup)),
               colour_text, colour_field);
    draw_combo(ui, first, p.left + 380, p.top + 70, p.right - 20, p.top + 86, value_or_none(face_name(setup)),
               colour_text, colour_field);
    draw_combo(ui, first, p.left + 380, p.top + 100, p.right - 20, p.top + 116,
               std::to_string(ps_get(setup, ps_font_size)) + " point", colour_text, colour_field);
}

void draw_length_box(Ui& ui, const SetupPanel& p, int y, int32_t value) {
    // The box ends at right-57, just short of the first arrow button at right-54.
    draw_combo_text(ui, 1, p.left + 380, y, p.right - 57, y + 16, position_text(value));
}

void draw_arrow_pair(Ui& ui, const SetupPanel& p, int y, bool vertical, int pressed) {
    const std::string first(1, vertical ? caption_arrow_up : caption_arrow_left);
    const std::string second(1, vertical ? caption_arrow_down : caption_arrow_right);
    // A pressed value of 1 or 2 draws that button down; any other value draws both up.
    draw_button(ui, pressed == 1 ? 1 : 0, first_arrow_x(p), y, first_arrow_x(p) + arrow_size, y + arrow_size, first, 0);
    draw_button(ui, pressed == 2 ? 1 : 0, second_arrow_x(p), y, second_arrow_x(p) + arrow_size, y + arrow_size, second,
                0);
}

void draw_page_preview(Ui& ui, const PrintSetup& s) {
    Canvas& dc = ui.back;
    const int x = s.preview_left, y = s.preview_top, w = s.preview_width, h = s.preview_height;
    // The black rectangle offset by 4 pixels, drawn first, shows as a shadow beside the framed
    // white sheet.
    dc.fill_rect(colour_black, x + 4, y + 4, w, h);
    dc.fill_rect(colour_black, x, y, w, h);
    dc.fill_rect(colour_white, x + 1, y + 1, w - 2, h - 2);
    const bool hide = s.block.byte_at(ps_hide_outlines) == 1;
    // Counts are clamped, columns to 0..8 and rows to ps_cell_mask_rows, so cell_enabled is only
    // asked within those bounds.
    const int columns = std::clamp(ps_get(s, ps_columns), 0, 8);
    const int rows = std::clamp(ps_get(s, ps_rows), 0, ps_cell_mask_rows);
    // Thousandths become preview pixels by dividing by the scale: a 4000-thousandths cell at
    // scale_x 25 is 160 pixels wide.
    const int cell_w = round_whole(static_cast<double>(ps_get(s, ps_cell_width)) / s.scale_x);
    const int cell_h = round_whole(static_cast<double>(ps_get(s, ps_cell_height)) / s.scale_y);
    // A step is one cell plus its spacing, so column c starts at first_x + c * step_x.
    const int step_x = cell_w + round_whole(static_cast<double>(ps_get(s, ps_horizontal_spacing)) / s.scale_x);
    const int step_y = cell_h + round_whole(static_cast<double>(ps_get(s, ps_vertical_spacing)) / s.scale_y);
    const int first_x = x + round_whole(static_cast<double>(ps_get(s, ps_horizontal_position)) / s.scale_x);
    const int first_y = y + round_whole(static_cast<double>(ps_get(s, ps_vertical_position)) / s.scale_y);
    // The clip keeps cells that run past the sheet from drawing outside the preview.
    dc.set_clip(x, y, x + w, y + h);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int cx = first_x + step_x * c, cy = first_y + step_y * r;
            if (cell_enabled(s, r, c)) {
                // Hidden outlines only whiten the border; enabled cells stay grey inside.
                dc.fill_rect(hide ? colour_white : colour_black, cx, cy, cell_w + 1, cell_h + 1);
                dc.fill_rect(colour_cell, cx + 1, cy + 1, cell_w - 1, cell_h - 1);
            } else {
                // Disabled cells get a pale border and a white inside.
                dc.fill_rect(colour_cell_off, cx, cy, cell_w + 1, cell_h + 1);
                dc.fill_rect(colour_white, cx + 1, cy + 1, cell_w - 1, cell_h - 1);
            }
        }
    }
    dc.reset_clip();
}

void draw_setup_check(Ui& ui, int x, int y, bool marked, const std::string& caption, bool first_time) {
    int mark = marked ? 1 : 0;
    // The check box is drawn each time with its mark; the caption, which does not change, only on
    // the first drawing.
    draw_check_option(ui, first_time ? 1 : 0, x, y, mark, "");
    if (first_time) draw_text(ui, ui.back, x + 20, y, align_left, colour_label, ui.fonts.small_bold, caption);
}

void draw_setup_buttons(Ui& ui, const SetupPanel& p) {
    const int cx = p.centre_x();
    // Three 60-pixel buttons stand side by side around the centre; handle_setup_buttons tests the
    // same boxes, so both must change together.
    draw_button(ui, 0, cx - 90, p.top + 285, cx - 30, p.top + 310, "Reset", 1);
    draw_button(ui, 0, cx - 30, p.top + 285, cx + 30, p.top + 310, "OK", 1);
    draw_button(ui, 0, cx + 30, p.top + 285, cx + 90, p.top + 310, "Cancel", 1);
}

void draw_setup_basics(Ui& ui, const SetupPanel& p, const PrintSetup& setup, const std::vector<std::string>& captions,
                       bool full) {
    // A full drawing lays out the frame, captions, arrows and buttons; otherwise only the preview
    // square is restored from the popup image before the parts that input can change are drawn
    // again.
    if (full) {
        draw_setup_frame(ui, p);
        draw_setup_captions(ui, p, captions);
        draw_arrow_pair(ui, p, p.top + 130, false, 0);
        draw_arrow_pair(ui, p, p.top + 160, true, 0);
        draw_setup_buttons(ui, p);
    } else {
        clear_preview_area(ui, p);
    }
    draw_page_preview(ui, setup);
    draw_printer_boxes(ui, p, setup, full);
    draw_length_box(ui, p, p.top + 130, ps_get(setup, ps_horizontal_position));
    draw_length_box(ui, p, p.top + 160, ps_get(setup, ps_vertical_position));
}

void present_setup_panel(Ui& ui, const SetupPanel& p) {
    present(ui, p.left, p.top, p.right - p.left + 11, p.bottom - p.top + 11);
}

void clear_preview_area(Ui& ui, const SetupPanel& p) {
    // Only the preview's own square: the Reset button, the check boxes and
    // the hint below it stand as the full drawing left them.
    const int x = p.left + 10, y = p.top + 30, w = preview_room + 10, h = preview_room + 10;
    ui.back.copy_from(ui.popup_image, x, y, w, h, x, y);
}

bool handle_printer_boxes(Ui& ui, const PrintContext& context, PrintSetup& setup, const SetupPanel& p) {
    // Each click box starts at left+318, further left than the drawn combos at left+380, and any
    // click on one counts as handled, even when nothing is chosen, so the caller redraws.
    if (ui.input.mouse_buttons == 0) return false;
    if (combo_clicked(ui, p.left + 318, p.top + 40, p.right - 20, p.top + 56)) {
        // The layout is fitted again only when choose_printer reports a choice.
        if (choose_printer(ui, context, setup, p.left + 383, p.top + 64, 180)) fit_layout(setup);
        return true;
    }
    if (combo_clicked(ui, p.left + 318, p.top + 70, p.right - 20, p.top + 86)) {
        // The font list needs a printer; without one only the message appears.
        if (printer_name(setup).empty()) show_print_message(ui, "You must select a printer first");
        else choose_font(ui, setup, p.left + 383, p.top + 94, 160);
        return true;
    }
    if (combo_clicked(ui, p.left + 318, p.top + 100, p.right - 20, p.top + 116)) {
        choose_font_size(ui, setup, p.left + 383, p.top + 124, 160);
        return true;
    }
    return false;
}

bool handle_layout_arrows(Ui& ui, PrintSetup& setup, const SetupPanel& p, ArrowRows rows,
                          const std::function<void()>& redraw) {
    InputState& in = ui.input;
    ArrowHit hit;
    // Input comes from a pressed arrow button or an arrow key; with Ctrl held, a key moves the
    // spacing instead of the position.
    bool by_mouse = arrow_under_mouse(ui, p, rows, hit);
    bool spacing = false;
    NudgeDirection direction = NudgeDirection::left;
    const int key = in.key_code;
    if (by_mouse) {
        // Rows at top+190 and below are the spacing rows.
        spacing = hit.y >= p.top + 190;
        direction = hit.vertical ? (hit.which == 1 ? NudgeDirection::up : NudgeDirection::down)
                                 : (hit.which == 1 ? NudgeDirection::left : NudgeDirection::right);
    } else if (key == key_left || key == key_right || key == key_up || key == key_down) {
        direction = key == key_left ? NudgeDirection::left
                    : key == key_right ? NudgeDirection::right
                    : key == key_up ? NudgeDirection::up
                                    : NudgeDirection::down;
        spacing = in.ctrl_down != 0;
        const bool across = direction == NudgeDirection::left || direction == NudgeDirection::right;
        // The spacing keys of a panel without that spacing row do nothing.
        if (spacing && !(across ? rows.spacing_across : rows.spacing_down)) {
            // Waiting for release keeps the held key from being taken again on the next turn.
            wait_input_idle(ui);
            return true;
        }
        // Keys map to the button a mouse would press, so the same button shows pressed: Ctrl+Down
        // gives row top+220, vertical, button 2.
        const int row_y = spacing ? (across ? p.top + 190 : p.top + 220) : (across ? p.top + 130 : p.top + 160);
        hit = ArrowHit{row_y, !across,
                       direction == NudgeDirection::left || direction == NudgeDirection::up ? 1 : 2};
    } else {
        return false;
    }
    // Each step changes the setup, redraws through the caller, then draws the pressed arrow over
    // it and puts the panel on screen.
    auto step = [&] {
        if (spacing) step_spacing(setup, direction);
        else nudge_position(setup, direction);
        redraw();
        draw_arrow_pair(ui, p, hit.y, hit.vertical, hit.which);
        present_setup_panel(ui, p);
    };
    auto held = [&] {
        // A quit request ends the repeat at once.
        if (in.quit_request != 0) return false;
        // A key counts as held while key_code stays the same key.
        return by_mouse ? in.mouse_buttons != 0 : in.key_code == key;
    };
    // One step happens on the press; further steps repeat while the input is held, the first after
    // input_delay(ui, 1), the rest after input_delay(ui, 0).
    step();
    input_delay(ui, 1);
    while (held()) {
        step();
        input_delay(ui, 0);
    }
    // On release the pair is drawn up again.
    draw_arrow_pair(ui, p, hit.y, hit.vertical, 0);
    present_setup_panel(ui, p);
    return true;
}

bool mouse_on_preview(const Ui& ui, const PrintSetup& s) {
    return ui.input.mouse_buttons != 0 &&
           mouse_inside(ui, s.preview_left, s.preview_top, s.preview_left + s.preview_width,
                        s.preview_top + s.preview_height);
}

void drag_layout(Ui& ui, PrintSetup& setup, const std::function<void()>& redraw) {
    InputState& in = ui.input;
    const int start_x = in.mouse_x, start_y = in.mouse_y;
    const int32_t start_h = ps_get(setup, ps_horizontal_position), start_v = ps_get(setup, ps_vertical_position);
    int last_x = start_x, last_y = start_y;
    while (in.mouse_buttons != 0 && in.quit_request == 0) {
        if (in.mouse_x != last_x || in.mouse_y != last_y) {
            last_x = in.mouse_x;
            last_y = in.mouse_y;
            // Positions come from the values at the press plus the mouse's whole travel times the
            // scale, so rounding does not build up: 10 pixels at scale_x 25 add 250 thousandths.
            ps_set(setup, ps_horizontal_position, start_h + (last_x - start_x) * setup.scale_x);
            ps_set(setup, ps_vertical_position, start_v + (last_y - start_y) * setup.scale_y);
            fit_layout(setup);
            redraw();
        }
        // Input is pumped on each pass so the loop sees new mouse positions and the release.
        pump_input_brief(ui, 20);
    }
}

bool toggle_setup_byte(Ui& ui, PrintSetup& setup, int32_t offset, int x1, int y1, int x2, int y2,
                       const std::function<void()>& redraw) {
    if (ui.input.mouse_buttons == 0 || !mouse_inside(ui, x1, y1, x2, y2)) return false;
    // A byte of 1 becomes 0, and any other value becomes 1.
    setup.block.put_byte(offset, setup.block.byte_at(offset) == 1 ? 0 : 1);
    redraw();
    // Waiting for release makes one click toggle once.
    wait_input_idle(ui);
    return true;
}

bool handle_setup_buttons(Ui& ui, const PrintContext& context, PrintSetup& setup, const SetupPanel& p,
                          const std::function<void()>& draw_full, bool& print, const std::function<bool()>& ready) {
    // Returns false only for OK or Cancel, which ends run_setup_panel's loop, with print telling
    // which; every other outcome keeps the panel open.
    const int cx = p.centre_x();
    if (push_button(ui, cx - 90, p.top + 285, cx - 30, p.top + 310, "Reset", 1)) {
        int result = 2;
        show_dialog(ui, "Do you want to return to|the default printer settings?", "", 2, "OK|Cancel", 0, result);
        if (result == 1) {
            // The reset uses the job kept in the setup.
            reset_print_settings(context, setup, setup.job);
            fit_layout(setup);
        }
        // The panel is drawn in full after either answer.
        draw_full();
        return true;
    }
    if (push_button(ui, cx - 30, p.top + 285, cx + 30, p.top + 310, "OK", 1)) {
        if (trim_blanks(printer_name(setup)).empty() || trim_blanks(face_name(setup)).empty()) {
            show_print_message(ui, "You must select a printer and|a font before you can print");
            return true;
        }
        // An optional ready check can keep the panel open after the printer and font test.
        if (ready && !ready()) return true;
        std::string error;
        // A failed save is shown, but printing still goes ahead.
        if (!save_print_profile(context, setup, error)) {
            log_line(ui.log, error);
            show_print_message(ui, "The print settings could not be kept:|" + error);
        } else if (!setup.damaged_copy.empty()) {
            log_line(ui.log, "The damaged print settings are kept as " + setup.damaged_copy + ".");
        }
        print = true;
        return false;
    }
    if (push_button(ui, cx + 30, p.top + 285, cx + 90, p.top + 310, "Cancel", 1)) {
        print = false;
        return false;
    }
    return true;
}

bool run_setup_panel(Ui& ui, const std::function<void()>& draw_full, const std::function<bool(bool& print)>& turn) {
    Canvas saved;
    // The screen under the panel is saved first and restored whole at the end.
    save_screen(ui, saved);
    draw_full();
    // Waiting for idle input keeps the press that opened the panel from acting on it.
    wait_input_idle(ui);
    bool print = false;
    for (;;) {
        int tab = -1;
        frame_poll(ui, true, tab);
        // A quit request closes the panel as a cancel.
        if (ui.input.quit_request != 0) {
            print = false;
            break;
        }
        if (!turn(print)) break;
    }
    restore_rect(ui, saved, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height);
    present_all(ui);
    // Waiting again keeps the closing click from reaching what lies beneath.
    wait_input_idle(ui);
    return print;
}

void show_print_message(Ui& ui, const std::string& text) {
    int result = 1;
    show_dialog(ui, text, "", 1, "OK", 0, result);
}

}  // namespace qf
