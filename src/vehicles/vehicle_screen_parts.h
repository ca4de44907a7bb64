// The pieces the vehicle screen is built from, shared by its source files
// (and by the benchmark, which times the drawing on its own).
#pragma once

#include <cstdint>
#include <string>

#include "platform/canvas.h"
#include "printing/print_report.h"
#include "shell/records.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "toolkit/file_selector.h"
#include "toolkit/walk_progress.h"
#include "vehicles/vehicle_log.h"
#include "vehicles/vehicle_screen.h"

namespace qf {

struct Ui;

constexpr uint32_t colour_vehicle_current_row = rgb(0, 120, 120);
constexpr uint32_t colour_column_line = rgb(80, 80, 80);
constexpr uint32_t colour_vehicle_accent = rgb(255, 204, 0);  // dates, "GAS:", descriptions
constexpr uint32_t colour_vehicle_value = rgb(255, 255, 0);   // name, details, statistics, filter
constexpr uint32_t colour_vehicle_caption = rgb(255, 255, 255);
constexpr uint32_t colour_vehicle_shadow = rgb(0, 0, 0);

// One visit of the screen.
struct VehicleScreen {
    VehicleScreen(Ui& u, VehicleSession& s) : ui(u), session(s), log(s.log) {}
    Ui& ui;
    VehicleSession& session;
    VehicleLog& log;
    VehicleLayout g;
    int drag_mode = 0;           // what a held press does to the scroll bar (for its look)
    uint32_t last_press_at = 0;  // when the list was last pressed, for double clicks
    int last_press_row = -1;
    bool pressed_before = false;
    // Counts the changes of the record set (each ends in a sort), so that an
    // action can tell whether the positions of the marks still hold.
    uint32_t record_changes = 0;
};

// ---- drawing (vehicle_screen_draw.cpp) ------------------------------------------

// full = true: the whole window; false: the rows, the scroll bar and the
// tick box above the list. Both present the whole back buffer.
void draw_vehicle_screen(VehicleScreen& s, bool full);
void draw_entry_row(VehicleScreen& s, int position);
// Every visible row and the scroll bar (not presented).
void draw_entry_rows(VehicleScreen& s);
void present_entry_list(VehicleScreen& s);

// ---- moving through the list (vehicle_list_input.cpp) -------------------------------

// Keeps current_entry visible; redraws the rows when that scrolled the list.
void scroll_into_view(VehicleScreen& s);
void clear_marks(VehicleLog& log);
void tick_entry(VehicleLog& log, int position);
void count_marks(VehicleLog& log);
// Only the current entry ticked.
void fresh_marks(VehicleLog& log);
// After a dialog: when it changed the record set (record_changes moved on
// from `before`), positions were derived afresh and the marks restart with
// only the current entry ticked; otherwise the ticks stay and are counted.
void settle_marks(VehicleScreen& s, uint32_t before);
// One Up (delta < 0) or Down step of the current entry with its marks,
// scrolling by a row when it leaves the view, and the rows redrawn.
void step_current_entry(VehicleScreen& s, int delta);
// Lists the current vehicle afresh with the last entry current.
void list_to_end(VehicleScreen& s);
// The inputs of the list; true when one of them acted.
bool handle_list_input(VehicleScreen& s);
bool track_entry_scroll_bar(VehicleScreen& s);

// ---- the buttons (vehicle_actions.cpp) ---------------------------------------------

bool handle_vehicle_buttons(VehicleScreen& s);

// ---- dialogs (vehicle_dialogs.cpp) ----------------------------------------------------

void show_vehicle_message(Ui& ui, const std::string& text);
// A failed write or a refused change, logged and shown in lines that fit.
void report_vehicle_failure(Ui& ui, const std::string& error);
void add_vehicle(VehicleScreen& s);
void edit_vehicle(VehicleScreen& s);
// position -1 adds an entry for the vehicle id; otherwise edits that entry.
void maintenance_dialog(VehicleScreen& s, int position, int32_t vehicle_id);
void fuel_dialog(VehicleScreen& s, int position, int32_t vehicle_id);
// The dialog of the current entry, by its kind.
void edit_current_entry(VehicleScreen& s);
void delete_current_entry(VehicleScreen& s);
void find_entries(VehicleScreen& s);
void load_photo(VehicleScreen& s);
void remove_photo(VehicleScreen& s);

// The settings image, loaded afresh (the photo and export folders live there),
// and the places the file selector offers.
Settings load_vehicle_settings(const VehicleSession& session);
PlaceSources vehicle_places(const VehicleSession& session);

// ---- export (vehicle_export.cpp) ------------------------------------------------------

void export_vehicle_csv(VehicleScreen& s);

// ---- the report (vehicle_print.cpp) ------------------------------------------------------

// The report's set-up panel; true when the user pressed OK (the block then
// holds the choices for the printout).
bool vehicle_print_setup(VehicleScreen& s, PrintSetup& setup, const std::string& title);
// The report's texts: the current vehicle's name (trimmed), VIN, license and
// photo (into `photo`, when it is sound), and one row per ticked entry in
// list order: date, odometer and cost (each only when not 0) and the record.
PrintReport vehicle_report(const VehicleLog& log, MeasureSystem system, Canvas& photo);
// Prints the ticked entries of the current vehicle with the block as the
// panel left it.
void print_vehicle_report(VehicleScreen& s, PrintSetup& setup);

// ---- saving after a change (vehicle_walk.cpp) ------------------------------------------------------

// Remembers a save of the log for the exit path's report and tells the
// user of a failure (a stopped walk, with an empty error, is neither).
void note_vehicle_save(Ui& ui, const VehicleLog& log, bool saved, const std::string& error);
// The sorted rewrite after a change, under the "Sorting Records" panel; a
// failure is reported. True when the file was written.
bool sort_with_progress(VehicleScreen& s);

}  // namespace qf
