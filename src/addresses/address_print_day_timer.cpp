// The Day-Timer set-up panel: the shared printer, font, size and position
// rows, the space between the two pages, and the switch for the quick-index
// tabs.
#include <algorithm>

#include "addresses/address_print.h"
#include "printing/print_setup.h"
#include "toolkit/input.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr int panel_height = 330;

// The panel holds references to its arguments, so each call builds its own panel, and the panel
// must not outlive them.
struct DayTimerPanel {
    Ui& ui;
    const PrintContext& context;
    PrintSetup& setup;
    SetupPanel p;

    // full is passed on to the basics and to the check; the spacing row's arrows are drawn only
    // with full, but its value box is drawn every time.
    void draw(bool full) {
        draw_setup_basics(
            ui, p, setup,
            {"Printer:", "Font:", "Font Size:", "Horz Position:", "Vert Position:", "Horz Spacing:"}, full);
        if (full) draw_arrow_pair(ui, p, p.top + 190, false, 0);
        draw_length_box(ui, p, p.top + 190, ps_get(setup, ps_horizontal_spacing));
        // The check shows as ticked only when the quick-index byte is exactly 1.
        draw_setup_check(ui, p.left + 260, p.top + 220, setup.block.byte_at(ps_quick_index) == 1,
                         "Print Quick Index Letters", full);
        present_setup_panel(ui, p);
    }

    // Handles one input: the handlers are tried in order and the first that takes the input ends
    // the turn, so the setup buttons are checked last. print is set only by handle_setup_buttons.
    bool turn(bool& print) {
        const auto redraw = [this] { draw(false); };
        if (handle_printer_boxes(ui, context, setup, p)) {
            draw(false);
            return true;
        }
        // The click area reaches p.right-20 and runs 20 pixels down, so it takes in the caption as
        // well as the box.
        if (toggle_setup_byte(ui, setup, ps_quick_index, p.left + 260, p.top + 220, p.right - 20, p.top + 240, redraw))
            return true;
        if (handle_layout_arrows(ui, setup, p, ArrowRows{true, false}, redraw)) return true;
        if (mouse_on_preview(ui, setup)) {
            drag_layout(ui, setup, redraw);
            return true;
        }
        return handle_setup_buttons(ui, context, setup, p, [this] { draw(true); }, print);
    }
};

}  // namespace

void reset_day_timer_settings(const PrintContext& context, PrintSetup& setup) {
    reset_print_settings(context, setup, day_timer_job());
}

void draw_day_timer_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                          bool full) {
    // place_setup fits the block to this panel before anything is drawn, which the header requires
    // when drawing without running the panel.
    DayTimerPanel panel{ui, context, setup, setup_panel(ui, print_panel_title(option), panel_height)};
    place_setup(setup, panel.p);
    panel.draw(full);
}

bool day_timer_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option) {
    DayTimerPanel panel{ui, context, setup, setup_panel(ui, print_panel_title(option), panel_height)};
    open_print_setup(ui, context, setup, day_timer_job(), panel.p);
    return run_setup_panel(
        ui, [&] { panel.draw(true); }, [&](bool& print) { return panel.turn(print); });
}

}  // namespace qf
