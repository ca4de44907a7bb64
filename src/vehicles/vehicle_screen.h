// The vehicle log module's screen: the current vehicle in the upper half
// (photo, name, details, vehicle buttons and five statistics), below it the
// scrolling list of its maintenance and fuel entries with tick boxes under
// a "Display:" filter, and the entry buttons under the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/print_settings.h"
#include "vehicles/vehicle_log.h"

namespace qf {

struct Ui;

// What the vehicle module keeps for the whole run.
struct VehicleSession {
    std::string data_folder;  // ends with "/"; vehicle11.dat lies here
    VehicleLog log;
    bool loaded = false;
    // Told to the user on the screen's first visit: a file that could not be
    // read, what the conversion of vehicle10.dat kept aside.
    std::vector<std::string> notices;
    // Where the photo and export file selectors look for places (tests).
    std::string places_home;
    std::string last_export_name;  // offered again by the next export
    PrintContext print;            // printers and the folder of the print profiles
};

// Start-up: converts vehicle10.dat once, loads vehicle11.dat, makes the
// vehicle with the saved id current (else the first) and lists it.
void load_vehicle_session(VehicleSession& session, int32_t saved_vehicle_id);

// Shows the notices start-up gathered (each once), logging them too.
void tell_vehicle_notices(Ui& ui, VehicleSession& session);

// Runs the screen until the program is asked to quit or a tab for another
// module is clicked (ui.next_module then names it). Leaving writes nothing.
void run_vehicle_screen(Ui& ui, VehicleSession& session);

// The id the module loop stores in the settings: the current vehicle's, 0
// when there is none.
int32_t saved_vehicle_id(const VehicleSession& session);

// ---- where everything lies ----------------------------------------------------

struct VehicleBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // right and bottom edges excluded
    int centre_x() const { return (x1 + x2) / 2; }
    int centre_y() const { return (y1 + y2) / 2; }
};

// Worked out from the window size, the row pitch and the widths of a few
// texts each time the screen is entered.
struct VehicleLayout {
    int width = 0, height = 0, line_height = 0;
    int list_left = 20, list_top = 330;
    int rows = 0, list_bottom = 0, list_right = 0;
    int bar_right = 0;  // R: the scroll bar spans list_right + 1 ... R
    int panel_x = 240, stats_x = 0;
    int date_x = 22;
    int date_end = 0;      // D
    int odometer_end = 0;  // O
    int cost_end = 0;      // C: the tick box column starts here
    int record_x = 0;      // X
    int gas_end = 0;       // G
    int filter_box_x = 0;  // left edge of the "Display:" drop-down box
};

VehicleLayout vehicle_layout(Ui& ui);

enum class VehicleButton { select_vehicle, add_vehicle, edit_vehicle, change_photo, find, gas, maintenance, edit,
                           export_, print };
constexpr int vehicle_button_count = 10;

VehicleBox vehicle_button_box(const VehicleLayout& g, VehicleButton button);
const char* vehicle_button_caption(VehicleButton button);
int vehicle_button_hotkey(VehicleButton button);
// The list row `screen_row` (0 = the first visible row).
VehicleBox entry_row_box(const VehicleLayout& g, int screen_row);
// The tick box above the list that ticks or clears every entry.
VehicleBox all_marks_box(const VehicleLayout& g);
VehicleBox filter_box(const VehicleLayout& g);

}  // namespace qf
