// Where the vehicle screen puts its list, details, statistics and buttons;
// the screen and its tests share these rules.
#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/units.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen.h"

namespace qf {

namespace {

int width_of(Ui& ui, const FontSpec& font, const std::string& text) { return widest_text(ui, {text}, font); }

constexpr int button_height = 25;

}  // namespace

VehicleLayout vehicle_layout(Ui& ui) {
    VehicleLayout g;
    g.width = ui.geometry.screen_width;
    g.height = ui.geometry.screen_height;
    // At least 1, so the divisions below never divide by zero.
    g.line_height = std::max(1, ui.fonts.line_height);
    const int L = g.line_height;
    // The list gets whatever height is left after 400 pixels, in whole rows, and at least one. For
    // example, a height of 768 and a line height of 16 give 368 / 16 = 23 rows.
    g.rows = std::max(1, static_cast<int>(std::nearbyint(static_cast<double>(g.height - 400) / L)));
    // `list_bottom` is the list's last pixel row, inclusive.
    g.list_bottom = g.list_top + L * g.rows - 1;
    g.list_right = g.width - 44;
    // The scroll bar column runs from `list_right` + 1 to `bar_right`, as `track_entry_scroll_bar`
    // uses it.
    g.bar_right = g.list_right + 23;
    // Statistics are right-aligned 20 pixels from the edge by the width of the widest sample line.
    g.stats_x = g.width - 20 - width_of(ui, ui.fonts.text_bold, "Maintenance Costs:  $ 9,999,999.00");
    // The widest date of the year decides the date column.
    std::vector<std::string> dates;
    // One date for each month, with a fixed year and day, so the widest month name decides the
    // width.
    for (int month = 1; month <= 12; ++month) dates.push_back(date_text(2009, month, 23));
    // This column, the odometer column and the gas column are clamped to 5 pixels inside the
    // list's right edge.
    g.date_end = std::min(widest_text(ui, dates, ui.fonts.text) + g.date_x + 10, g.list_right - 5);
    // The column fits both its header and the widest sample reading.
    const int odometer = std::max(width_of(ui, ui.fonts.small_bold, "Odometer"),
                                  width_of(ui, ui.fonts.text, "9,999,999 km"));
    g.odometer_end = std::min(odometer + g.date_end + 20, g.list_right - 5);
    g.cost_end = width_of(ui, ui.fonts.text, "$ 9999.99") + g.odometer_end + 30;
    // The gap between `cost_end` and `record_x` is the tick box column that `press_in_list` paints
    // in.
    g.record_x = g.cost_end + 15;
    g.gas_end = std::min(width_of(ui, ui.fonts.text_bold, "GAS:") + g.record_x + 20, g.list_right - 5);
    g.filter_box_x = g.list_left + width_of(ui, ui.fonts.small_bold, "Display:") + 10;
    return g;
}

VehicleBox vehicle_button_box(const VehicleLayout& g, VehicleButton button) {
    const int R = g.bar_right;
    // The bottom button row sits 20 pixels below the list.
    const int low = g.list_bottom + 20;
    switch (button) {
    case VehicleButton::select_vehicle: return {240, 205, 340, 230};
    case VehicleButton::add_vehicle: return {340, 205, 440, 230};
    case VehicleButton::edit_vehicle: return {440, 205, 540, 230};
    case VehicleButton::change_photo: return {540, 205, 640, 230};
    case VehicleButton::find: return {R - 100, 268, R, 268 + button_height};
    case VehicleButton::gas: return {20, low, 100, low + button_height};
    case VehicleButton::maintenance: return {100, low, 180, low + button_height};
    case VehicleButton::edit: return {180, low, 260, low + button_height};
    case VehicleButton::export_: return {R - 160, low, R - 80, low + button_height};
    case VehicleButton::print: return {R - 80, low, R, low + button_height};
    }
    return {};
}

const char* vehicle_button_caption(VehicleButton button) {
    static const char* const captions[] = {"Select Vehicle", "Add Vehicle", "Edit Vehicle", "Change Photo", "Find",
                                           "Gas",            "Maintenance", "Edit",         "Export",       "Print"};
    // The captions are indexed by the enum's value, so their order must match `VehicleButton`.
    return captions[static_cast<int>(button)];
}

int vehicle_button_hotkey(VehicleButton button) {
    switch (button) {
    case VehicleButton::edit_vehicle: return 6;
    case VehicleButton::export_: return 2;
    default: return 1;
    }
}

VehicleBox entry_row_box(const VehicleLayout& g, int screen_row) {
    // `screen_row` counts from the first row shown, not from the first entry.
    const int y = g.list_top + g.line_height * screen_row;
    return {g.list_left, y, g.list_right, y + g.line_height};
}

VehicleBox all_marks_box(const VehicleLayout& g) {
    // The all-marks box sits just above the list, at the start of the tick column.
    return {g.cost_end, g.list_top - 22, g.cost_end + 16, g.list_top - 6};
}

VehicleBox filter_box(const VehicleLayout& g) { return {g.filter_box_x, 270, g.bar_right - 120, 290}; }

}  // namespace qf
