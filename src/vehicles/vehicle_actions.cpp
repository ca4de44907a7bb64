// The buttons of the vehicle screen: choosing, adding and editing vehicles,
// the photo, the search, adding and editing entries, export and printing.
#include <string>
#include <vector>

#include "toolkit/buttons.h"
#include "toolkit/drop_list.h"
#include "toolkit/input.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"

namespace qf {

namespace {

// Tests the button at the box the screen geometry gives it, with its caption and hotkey.
bool pushed(VehicleScreen& s, VehicleButton button) {
    const VehicleBox box = vehicle_button_box(s.g, button);
    return push_button(s.ui, box.x1, box.y1, box.x2, box.y2, vehicle_button_caption(button),
                       vehicle_button_hotkey(button)) != 0;
}

// Actions that need a vehicle say so when there is none.
bool have_vehicle(VehicleScreen& s) {
    // Shows the message and returns false when the log has no vehicles, so callers simply stop.
    if (s.log.vehicle_count() > 0) return true;
    show_vehicle_message(s.ui, "Add a Vehicle First");
    return false;
}

void choose_vehicle(VehicleScreen& s) {
    if (!have_vehicle(s)) return;
    VehicleLog& log = s.log;
    std::vector<std::string> names;
    LogRecord v;
    // A vehicle that cannot be read is listed as an empty name, so positions in the list still
    // match vehicle indexes.
    for (int i = 0; i < log.vehicle_count(); ++i) names.push_back(read_vehicle(log, i, v) ? vehicle_name(v) : "");
    int chosen = log.current_vehicle;
    // The list opens at the current vehicle; a negative result leaves the current vehicle as it
    // was.
    show_drop_list(s.ui, names, 245, 205, 0, 0, static_cast<int>(names.size()), chosen);
    if (chosen >= 0) {
        log.current_vehicle = chosen;
        // Choosing a vehicle clears the filter and moves the list to its end.
        log.filter = filter_all;
        list_to_end(s);
    }
    // Marks are refreshed whether or not a vehicle was chosen.
    fresh_marks(log);
}

void change_photo(VehicleScreen& s) {
    if (!have_vehicle(s)) return;
    int chosen = 0;
    show_drop_list(s.ui, {"Load Photo", "Delete Photo"}, 545, 205, 0, 0, 2, chosen);
    // Item 0 loads a photo and item 1 deletes it.
    if (chosen == 0) load_photo(s);
    else if (chosen == 1) remove_photo(s);
    fresh_marks(s.log);
}

void add_entry(VehicleScreen& s, bool fuel) {
    if (!have_vehicle(s)) return;
    const int32_t id = current_vehicle_id(s.log);
    if (fuel) fuel_dialog(s, -1, id);
    else maintenance_dialog(s, -1, id);
    // After either dialog, the filter is cleared and the list is moved to its end and scrolled
    // into view.
    s.log.filter = filter_all;
    list_to_end(s);
    scroll_into_view(s);
    fresh_marks(s.log);
}

// Export and print need ticked entries of the current vehicle.
bool have_ticked_entries(VehicleScreen& s) {
    // Ticks are checked before entries, so the message names the first thing missing.
    if (s.log.marked_count == 0) {
        show_vehicle_message(s.ui, "No Records Selected");
        return false;
    }
    if (s.log.entry_count() == 0) {
        show_vehicle_message(s.ui, "No Records For This Vehicle");
        return false;
    }
    return true;
}

}  // namespace

// Buttons are tested in this order, and the chain stops at the first one pushed, so at most one
// action runs per call. It returns false when none was pushed.
bool handle_vehicle_buttons(VehicleScreen& s) {
    VehicleLog& log = s.log;
    if (pushed(s, VehicleButton::select_vehicle)) {
        choose_vehicle(s);
    } else if (pushed(s, VehicleButton::add_vehicle)) {
        add_vehicle(s);
        fresh_marks(log);
    } else if (pushed(s, VehicleButton::edit_vehicle)) {
        // The change count from before the edit is handed to settle_marks, which can compare it
        // with the count afterwards.
        const uint32_t before = s.record_changes;
        if (have_vehicle(s)) edit_vehicle(s);
        settle_marks(s, before);
    } else if (pushed(s, VehicleButton::change_photo)) {
        change_photo(s);
    } else if (pushed(s, VehicleButton::find)) {
        if (have_vehicle(s)) find_entries(s);
    } else if (pushed(s, VehicleButton::gas)) {
        add_entry(s, true);
    } else if (pushed(s, VehicleButton::maintenance)) {
        add_entry(s, false);
    } else if (pushed(s, VehicleButton::edit)) {
        // have_vehicle has already shown its message when there is no vehicle, so that branch does
        // nothing more.
        if (!have_vehicle(s)) {
        } else if (log.entry_count() == 0) {
            show_vehicle_message(s.ui, "No Records For This Vehicle");
        } else {
            const uint32_t before = s.record_changes;
            edit_current_entry(s);
            settle_marks(s, before);
        }
    } else if (pushed(s, VehicleButton::export_)) {
        if (have_ticked_entries(s)) export_vehicle_csv(s);
    } else if (pushed(s, VehicleButton::print)) {
        // Print counts the marks afresh before checking them; export uses marked_count as it
        // stands.
        count_marks(log);
        if (have_ticked_entries(s)) {
            PrintSetup setup;
            if (vehicle_print_setup(s, setup, "Print Selected Vehicle Records")) print_vehicle_report(s, setup);
        }
    } else {
        return false;
    }
    // Any action ends with a full redraw and wait_input_idle before true is returned.
    draw_vehicle_screen(s, true);
    wait_input_idle(s.ui);
    return true;
}

}  // namespace qf
