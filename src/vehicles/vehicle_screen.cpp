// The vehicle screen's loop, and the session the module keeps for the run:
// start-up converts the older file once and loads the log, the screen lists
// the current vehicle's entries with the last one current and ticked.
#include "vehicles/vehicle_screen.h"

#include <algorithm>

#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_convert.h"
#include "vehicles/vehicle_screen_parts.h"

namespace qf {

void load_vehicle_session(VehicleSession& session, int32_t saved_vehicle_id) {
    VehicleLog& log = session.log;
    log.file = session.data_folder + "vehicle11.dat";
    // Conversion notes go into the notices ahead of any load error, and both wait for
    // tell_vehicle_notices.
    const ConversionResult converted = convert_vehicle10(session.data_folder);
    session.notices.insert(session.notices.end(), converted.notes.begin(), converted.notes.end());
    std::string error;
    load_vehicle_log(log, error);
    if (!error.empty()) session.notices.push_back(error);
    session.loaded = true;
    // Reset to the first vehicle before find_vehicle_position looks up the saved id.
    log.current_vehicle = 0;
    find_vehicle_position(log, saved_vehicle_id);
    if (log.vehicle_count() > 0) select_vehicle(log, current_vehicle_id(log));
}

void tell_vehicle_notices(Ui& ui, VehicleSession& session) {
    for (const std::string& notice : session.notices) report_vehicle_failure(ui, notice);
    // Clearing after showing means each notice is shown once.
    session.notices.clear();
}

Settings load_vehicle_settings(const VehicleSession& session) {
    Settings settings;
    settings.path = session.data_folder + "setup10.dat";
    load_settings(settings);
    return settings;
}

PlaceSources vehicle_places(const VehicleSession& session) {
    PlaceSources places;
    places.home = session.places_home;
    return places;
}

int32_t saved_vehicle_id(const VehicleSession& session) { return current_vehicle_id(session.log); }

void run_vehicle_screen(Ui& ui, VehicleSession& session) {
    if (!session.loaded) load_vehicle_session(session, 0);
    VehicleScreen s(ui, session);
    VehicleLog& log = s.log;
    s.g = vehicle_layout(ui);
    log.filter = filter_all;
    // Brings the index back inside the vehicle list; with no vehicles it becomes 0.
    log.current_vehicle = std::clamp(log.current_vehicle, 0, std::max(0, log.vehicle_count() - 1));
    if (log.vehicle_count() > 0) select_vehicle(log, current_vehicle_id(log));
    else clear_entries(log);
    log.top = log.entry_count() - s.g.rows;
    // The last entry starts current; with no entries this is -1.
    log.current_entry = log.entry_count() - 1;
    scroll_into_view(s);
    fresh_marks(log);
    draw_vehicle_screen(s, true);
    // The notices are shown over the drawn screen, which is then drawn again in full.
    if (!session.notices.empty()) {
        tell_vehicle_notices(ui, session);
        draw_vehicle_screen(s, true);
    }
    // Drops keys and characters that were pressed before the screen was ready, so they do not act
    // on it.
    ui.input.key_code = 0;
    ui.input.char_code = 0;
    ui.pending_chars.clear();
    wait_input_idle(ui);

    // Each pass hands the input to the first handler that acts: the frame (whose true ends the
    // loop), then the scroll bar, the list and the buttons.
    while (ui.input.quit_request == 0) {
        if (module_frame_poll(ui)) break;
        if (track_entry_scroll_bar(s)) continue;
        if (handle_list_input(s)) continue;
        handle_vehicle_buttons(s);
    }
    // The marks stay until the next visit makes them afresh.
}

}  // namespace qf
