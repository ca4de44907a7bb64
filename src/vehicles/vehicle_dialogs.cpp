// The vehicle screen's dialogs: adding, editing and deleting vehicles,
// maintenance and fuel entries, the search, and loading or removing a photo.
// Each dialog checks what was typed and shows itself again with the reason
// until the texts pass or the user cancels; only a passing "Save" or a
// confirmed delete changes the log, and every change ends in the sorted
// rewrite of the file.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/files.h"
#include "shell/settings.h"
#include "shell/texts.h"
#include "shell/units.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_photo.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_search.h"
#include "vehicles/vehicle_text.h"

namespace qf {

namespace {

// Dialog answers, numbered from 1 as the buttons are listed.
constexpr int answer_save = 1, answer_delete = 2, answer_cancel_edit = 3, answer_cancel_add = 2;
// OK and Yes are the first button of their dialogs and No the second; every `confirmed` call
// passes 1 as its yes answer.
constexpr int answer_ok = 1, answer_yes = 1, answer_no = 2;
// Field lengths above 100 start the dialog's fields with the slot texts.
constexpr int prefilled = 100;
// Each length is added to `prefilled` at its call, so the vehicle dialog passes 160; `find_chars`
// is passed alone, so the search field starts empty.
constexpr int vehicle_chars = 60, maintenance_chars = 70, fuel_chars = 50, find_chars = 30;

// One label per slot, in slot order: slot 0 is the year and slots 1 to 4 are the texts that
// `read_vehicle_slots` copies into `texts`.
const std::string vehicle_labels = "Year|Manufacturer|Model|VIN|License";
const std::string maintenance_labels = "Date|Odometer|Description|Cost";
// Like every check message it begins with "|", so when appended to the dialog's title it appears
// on a line of its own.
const std::string cost_message = "|** The cost cannot be more than 2,147,483.64. **";

// Zeroing the whole value buffer makes every field that `put_slot` does not fill afterwards come
// up empty.
void clear_slots(Ui& ui) { buffer_fill(ui.dialog_values, 0, dialog_values_size, 0); }

void put_slot(Ui& ui, int field, const std::string& text) {
    put_dialog_slot_text(ui.dialog_values, field, text);
}

std::string slot(const Ui& ui, int field) {
    return dialog_slot_text(ui.dialog_values, field);
}

// Shows a dialog; a request to quit counts as `cancel`. Record dialogs pass
// their Save button as save_on_quit, so a quit over changed fields first
// asks whether to save them.
int ask(Ui& ui, const std::string& message, const std::string& labels, int default_result, const std::string& buttons,
        int max_length, int cancel, int save_on_quit = 0) {
    // The answer starts as `cancel`; `show_dialog` receives it by reference to store the pressed
    // button.
    int result = cancel;
    show_dialog(ui, message, labels, default_result, buttons, max_length, result, false, save_on_quit);
    // A pending quit overrides whatever button the dialog reported.
    return ui.input.quit_request != 0 ? cancel : result;
}

bool confirmed(Ui& ui, const std::string& question, const std::string& buttons, int default_result, int yes) {
    // A quit yields 2, and every caller's yes is 1, so quitting never confirms.
    return ask(ui, question, "", default_result, buttons, 0, 2) == yes;
}

// The vehicle fields of the dialog's slots.
struct VehicleFields {
    // The raw typed year, kept for the delete question so it names the vehicle as typed.
    std::string year_text;
    // Manufacturer, model, VIN and license, from slots 1 to 4.
    std::array<std::string, 4> texts;
    // The number `vehicle_check` judges; the text itself is never checked.
    double year = 0;
};

VehicleFields read_vehicle_slots(const Ui& ui) {
    VehicleFields f;
    f.year_text = slot(ui, 0);
    for (int i = 0; i < 4; ++i) f.texts[static_cast<size_t>(i)] = slot(ui, i + 1);
    // The year's value comes from `digits_of` applied to the typed text, then `value_of`.
    f.year = value_of(digits_of(f.year_text));
    return f;
}

std::string vehicle_check(const VehicleFields& f) {
    // Both ends are allowed: 1900 and 2500 pass, 1899 and 2501 are refused.
    if (f.year < 1900 || f.year > 2500) return "|** Please Enter A Year Betweeen 1900 and 2500 **";
    // A manufacturer or a model is enough; VIN and license may stay empty. An empty string
    // returned means the fields pass.
    if (f.texts[0].empty() && f.texts[1].empty()) return "|** Please enter a Manufacturer and/or Model for this vehicle **";
    return {};
}

// Assembles, appends and rewrites a vehicle record (the old copy, when
// given, dies only once the new one is in the set).
void store_vehicle(VehicleScreen& s, int32_t id, const VehicleFields& f, int32_t old_offset) {
    VehicleLog& log = s.log;
    LogRecord r;
    r.kind = kind_vehicle;
    r.vehicle_id = id;
    r.year = static_cast<int32_t>(f.year);
    // Without a photo the record size adds nothing for it.
    const int64_t photo_size = log.photo.empty() ? 0 : log.photo.size();
    // The size is worked out in 64 bits: `log_texts_at`, plus 82 bytes for each of the four texts,
    // plus the photo bytes. It is capped at `INT32_MAX` so the cast cannot wrap.
    assemble_record(log, r, static_cast<int32_t>(std::min<int64_t>(log_texts_at + 4 * 82 + photo_size, INT32_MAX)));
    finish_record(log, f.texts, 4, log.photo);
    // On failure the function returns before `mark_dead`, so the old record stays live and nothing
    // is lost.
    if (!append_scratch(log)) {
        report_vehicle_failure(s.ui, "There is not enough memory to store the vehicle.");
        return;
    }
    // -1 marks a new vehicle, which has no old copy to retire.
    if (old_offset >= 0) mark_dead(log, old_offset);
    // Sorting moves records, so the vehicle is found again by its id rather than by any earlier
    // position.
    sort_with_progress(s);
    select_vehicle(log, id);
    log.top = 0;
    find_vehicle_position(log, id);
}

// The entry id a new entry of that vehicle gets: above every entry of the
// vehicle, whatever the filter lists, so no two entries share an id.
int32_t next_entry_id(VehicleLog& log, int32_t vehicle_id) {
    const int32_t filter = log.filter;
    // With the filter switched to `filter_all`, `new_entry_id` sees even the hidden entries.
    // Otherwise a filtered list whose highest listed id is 5 could hand out 6 while a hidden entry
    // already holds it.
    log.filter = filter_all;
    select_vehicle(log, vehicle_id);
    const int32_t id = new_entry_id(log);
    // The filter is restored and the vehicle reselected so the listing matches the filter again.
    log.filter = filter;
    select_vehicle(log, vehicle_id);
    return id;
}

// Stores an added or edited entry and makes it current again.
void store_entry(VehicleScreen& s, const LogRecord& r, const std::string& description, int32_t old_offset) {
    VehicleLog& log = s.log;
    assemble_record(log, r);
    // A maintenance record stores one text, its description; a fuel record stores none. Neither
    // gets a photo.
    finish_record(log, {description, "", "", ""}, r.kind == kind_maintenance ? 1 : 0, ByteBuffer());
    // A failed append leaves the old record alive.
    if (!append_scratch(log)) {
        report_vehicle_failure(s.ui, "There is not enough memory to store the record.");
        return;
    }
    if (old_offset >= 0) mark_dead(log, old_offset);
    sort_with_progress(s);
    select_vehicle(log, r.vehicle_id);
    // The entry is located by id because the sort renumbered positions.
    find_entry_position(log, r.entry_id);
    scroll_into_view(s);
}

std::string distance_field(int32_t hundredths_km, MeasureSystem system) {
    // Zero or negative readings give an empty field instead of "0".
    return hundredths_km > 0 ? number_of(distance_text(hundredths_km, system)) : "";
}

}  // namespace

void show_vehicle_message(Ui& ui, const std::string& text) {
    int result = 1;
    show_dialog(ui, text, "", 1, "OK", 0, result);
}

void report_vehicle_failure(Ui& ui, const std::string& error) {
    log_line(ui.log, "Vehicles: " + error);
    // The error always goes to the log; the dialog is skipped while a quit is pending.
    if (ui.input.quit_request == 0) show_vehicle_message(ui, dialog_lines(ui, error));
}

// ---- vehicles -------------------------------------------------------------------

void add_vehicle(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    clear_slots(ui);
    // `store_vehicle` writes whatever is in `log.photo`, so it is emptied here and a new vehicle
    // starts without a photo.
    buffer_free(log.photo);
    // The id is taken once, before the loop, so every retry after a failed check stores under the
    // same id.
    const int32_t id = new_vehicle_id(log);
    std::string message;
    for (;;) {
        const int answer = ask(ui, "Add Vehicle" + message, vehicle_labels, 1, "Save|Cancel", prefilled + vehicle_chars,
                               answer_cancel_add, answer_save);
        // Cancel (answer 2) or a quit leaves the log untouched.
        if (answer != answer_save) return;
        const VehicleFields f = read_vehicle_slots(ui);
        message = vehicle_check(f);
        // The slots are not cleared, so the dialog comes back with the user's text and the reason
        // appended to its title.
        if (!message.empty()) continue;
        store_vehicle(s, id, f, -1);
        return;
    }
}

void edit_vehicle(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    clear_slots(ui);
    LogRecord v;
    // Without a readable current vehicle nothing happens.
    if (!read_vehicle(log, log.current_vehicle, v)) return;
    put_slot(ui, 0, std::to_string(v.year));
    for (int i = 0; i < 4; ++i) put_slot(ui, i + 1, v.texts[static_cast<size_t>(i)]);
    buffer_free(log.photo);
    // The photo must fit between the end of the texts and the end of the record. If it does not,
    // the sizes are only logged and `log.photo` stays empty, so a Save stores the vehicle without
    // a photo.
    if (v.length - v.texts_end < v.photo_size) {
        log_line(ui.log, "Picture Too Large: " + signed_form(v.photo_size) + " - " + signed_form(v.length) + " - " +
                             signed_form(v.texts_end));
    } else if (v.photo_size > 0) {
        buffer_create(v.photo_size, log.photo);
        // The photo is the record's last `photo_size` bytes. For example, a record at offset 1000
        // of length 5000 with a 3000-byte photo is copied from offset 3000.
        buffer_copy(log.records.data, static_cast<int64_t>(v.offset) + v.length - v.photo_size, log.photo, 0,
                    v.photo_size);
    }
    std::string message;
    for (;;) {
        const int answer = ask(ui, "Edit Vehicle" + message, vehicle_labels, 1, "Save|Delete|Cancel",
                               prefilled + vehicle_chars, answer_cancel_edit, answer_save);
        // The slots are read before the answer is examined, so the delete question can use the
        // typed year, manufacturer and model.
        const VehicleFields f = read_vehicle_slots(ui);
        if (answer == answer_delete) {
            if (confirmed(ui, "Are you sure you want to delete|" + f.year_text + " " + f.texts[0] + " " + f.texts[1],
                          "OK|Cancel", 1, answer_ok)) {
                const ByteBuffer& data = log.records.data;
                std::vector<int32_t> doomed;
                // Every record carrying this vehicle id, the vehicle itself and all its entries,
                // is collected first. They are marked dead only after the scan has finished.
                scan_records(log.records, log_texts_at, [&](int32_t offset, int32_t) {
                    if (data.dword_at(offset + log_vehicle_id_at) == v.vehicle_id) doomed.push_back(offset);
                });
                for (int32_t offset : doomed) mark_dead(log, offset);
                sort_with_progress(s);
                log.top = 0;
                // The vehicle above becomes current, or the first one.
                log.current_vehicle = std::max(log.current_vehicle - 1, 0);
                select_vehicle(log, 0);
                clear_entries(log);
                if (log.vehicle_count() > 0) {
                    // After the deletion the position is clamped to the vehicles left; when none
                    // remain, the entries stay cleared.
                    log.current_vehicle = std::min(log.current_vehicle, log.vehicle_count() - 1);
                    select_vehicle(log, current_vehicle_id(log));
                }
                // The last entry becomes current; with no entries this is -1.
                log.current_entry = log.entry_count() - 1;
                scroll_into_view(s);
            }
            // The loop ends whether or not the deletion was confirmed, so cancelling the
            // confirmation closes the dialog without changes.
            break;
        }
        // Cancel is answer 3 here, as Delete sits between Save and Cancel.
        if (answer != answer_save) break;
        message = vehicle_check(f);
        if (!message.empty()) continue;
        // Passing the old offset retires the old record only after the new one has been appended.
        store_vehicle(s, v.vehicle_id, f, v.offset);
        break;
    }
    // The photo copy is released on every way out of the loop.
    buffer_free(log.photo);
}

// ---- entries ----------------------------------------------------------------------

void maintenance_dialog(VehicleScreen& s, int position, int32_t vehicle_id) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    const MeasureSystem system = measurement_system();
    clear_slots(ui);
    LogRecord r;
    r.kind = kind_maintenance;
    int32_t old_offset = -1;
    std::string title;
    // A negative position means a new record for `vehicle_id`; otherwise the entry at that list
    // position is edited.
    if (position < 0) {
        const CalendarDate today = today_of(log);
        put_slot(ui, 0, date_field_text(today.year, today.month, today.day));
        r.vehicle_id = vehicle_id;
        r.entry_id = next_entry_id(log, vehicle_id);
        title = "Add Maintenance Record";
    } else {
        if (!read_entry(log, position, r)) return;
        old_offset = r.offset;
        put_slot(ui, 0, date_field_text(r.year, r.month, r.day));
        // The odometer is stored in hundredths of a km and shown in the user's measurement system.
        put_slot(ui, 1, distance_field(r.odometer, system));
        put_slot(ui, 2, r.description());
        if (r.cost > 0) put_slot(ui, 3, cost_text(r.cost));
        title = "Edit Maintenance Record";
    }
    std::string message;
    for (;;) {
        const int answer = ask(ui, title + message, maintenance_labels, 1, "Save|Delete|Cancel",
                               prefilled + maintenance_chars, answer_cancel_edit, answer_save);
        if (answer == answer_delete) {
            // Delete goes through `delete_current_entry`, which asks its own confirmation and acts
            // on `log.current_entry`.
            delete_current_entry(s);
            return;
        }
        if (answer != answer_save) return;
        const double odometer = typed_odometer(slot(ui, 1), system);
        const TypedDate date = read_date_field(slot(ui, 0));
        const double cost = typed_cost(slot(ui, 3));
        const std::string description = slot(ui, 2);
        // Only the first failing check is reported: blank description, then date, then odometer
        // size, then cost size.
        if (trim_blanks(description).empty()) message = "|** Please enter a description for this record **";
        else if (!date.valid()) message = "|** Please enter the date in the format YYYY/MM/DD **";
        else if (!fits_int32(odometer)) message = "|** Please enter a smaller odometer reading **";
        else if (!fits_int32(cost)) message = cost_message;
        else message.clear();
        if (!message.empty()) continue;
        r.year = date.year;
        r.month = date.month;
        r.day = date.day;
        // The `fits_int32` checks above keep these casts within int32 range.
        r.odometer = static_cast<int32_t>(odometer);
        r.cost = static_cast<int32_t>(cost);
        store_entry(s, r, description, old_offset);
        return;
    }
}

void fuel_dialog(VehicleScreen& s, int position, int32_t vehicle_id) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    const MeasureSystem system = measurement_system();
    // The labels follow the user's measurement system; every value is converted with the same
    // `system`.
    const bool metric = system == MeasureSystem::metric;
    const std::string labels = metric ? "Date|Odometer Start (km)|Odometer End (km)|Liters Used|Total Cost"
                                      : "Date|Odometer Start (miles)|Odometer End (miles)|Gallons Used|Total Cost";
    clear_slots(ui);
    LogRecord r;
    r.kind = kind_fuel;
    int32_t old_offset = -1;
    std::string title;
    if (position < 0) {
        title = "Add Fuel Record";
        const CalendarDate today = today_of(log);
        put_slot(ui, 0, date_field_text(today.year, today.month, today.day));
        // The new fill-up starts where the last one listed ended.
        for (int i = log.entry_count() - 1; i >= 0; --i) {
            LogRecord last;
            if (read_entry(log, i, last) && last.kind == kind_fuel) {
                put_slot(ui, 1, distance_field(last.odometer, system));
                break;
            }
        }
        r.vehicle_id = vehicle_id;
        r.entry_id = next_entry_id(log, vehicle_id);
    } else {
        if (!read_entry(log, position, r)) return;
        old_offset = r.offset;
        title = "Edit Fuel Record";
        put_slot(ui, 0, date_field_text(r.year, r.month, r.day));
        // Fuel records keep the start in `odometer_start` and the end in `odometer`.
        put_slot(ui, 1, distance_field(r.odometer_start, system));
        put_slot(ui, 2, distance_field(r.odometer, system));
        if (r.volume > 0) put_slot(ui, 3, number_of(volume_text(r.volume, system)));
        if (r.cost > 0) put_slot(ui, 4, cost_text(r.cost));
    }
    std::string message;
    for (;;) {
        const int answer = ask(ui, title + message, labels, 1, "Save|Delete|Cancel", prefilled + fuel_chars,
                               answer_cancel_edit, answer_save);
        if (answer == answer_delete) {
            delete_current_entry(s);
            return;
        }
        if (answer != answer_save) return;
        const double start = typed_odometer(slot(ui, 1), system);
        const double end = typed_odometer(slot(ui, 2), system);
        const double volume = typed_volume(slot(ui, 3), system);
        const double cost = typed_cost(slot(ui, 4));
        const TypedDate date = read_date_field(slot(ui, 0));
        const std::string unit = metric ? "liters" : "gallons";
        // The checks run in this order and the first failure wins. For example, a start and an end
        // both of 1200 pass the zero and size checks but fail "start must be less than end".
        if (!date.valid()) message = "|** Please enter the date in the format YYYY/MM/DD **";
        else if (start == 0) message = "|** Please enter a valid odometer start **";
        else if (end == 0) message = "|** Please enter a valid odometer end **";
        else if (!fits_int32(start)) message = "|** Please enter a smaller odometer start **";
        else if (!fits_int32(end)) message = "|** Please enter a smaller odometer end **";
        else if (start >= end) message = "|** The odometer start must be less than the odometer end **";
        else if (volume <= 0) message = "|** Please enter the number of " + unit + " used **";
        else if (!fits_int32(volume)) message = "|** Please enter a smaller number of " + unit + " used **";
        else if (!fits_int32(cost)) message = cost_message;
        else message.clear();
        if (!message.empty()) continue;
        r.year = date.year;
        r.month = date.month;
        r.day = date.day;
        r.odometer_start = static_cast<int32_t>(start);
        r.odometer = static_cast<int32_t>(end);
        r.volume = static_cast<int32_t>(volume);
        r.cost = static_cast<int32_t>(cost);
        // Economy is worked out from the stored integer values, after the casts.
        r.economy = new_economy(r.odometer_start, r.odometer, r.volume);
        store_entry(s, r, "", old_offset);
        return;
    }
}

void edit_current_entry(VehicleScreen& s) {
    LogRecord r;
    if (!read_entry(s.log, s.log.current_entry, r)) return;
    // Only fuel records open the fuel dialog; every other kind opens the maintenance dialog.
    if (r.kind == kind_fuel) fuel_dialog(s, s.log.current_entry, r.vehicle_id);
    else maintenance_dialog(s, s.log.current_entry, r.vehicle_id);
}

void delete_current_entry(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    // Nothing happens on an empty log or when no entry is current.
    if (log.used() <= 0 || log.current_entry < 0) return;
    LogRecord r;
    if (!read_entry(log, log.current_entry, r)) return;
    // No is the default button, so Enter keeps the record.
    if (!confirmed(ui, "Are you sure you want to delete the current record?", "Yes|No", answer_no, answer_yes))
        return;
    mark_dead(log, r.offset);
    // The row above becomes current, or row 0.
    log.current_entry = std::max(log.current_entry - 1, 0);
    LogRecord above;
    // The id of that row is taken before sorting, because sorting renumbers positions; 0 is used
    // when it cannot be read.
    const int32_t remembered = read_entry(log, log.current_entry, above) ? above.entry_id : 0;
    sort_with_progress(s);
    select_vehicle(log, r.vehicle_id);
    find_entry_position(log, remembered);
    scroll_into_view(s);
}

// ---- search ---------------------------------------------------------------------------

void find_entries(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    clear_slots(ui);
    // Cancel or a quit ends the search with the filter unchanged.
    if (ask(ui, "Find Records", "", 1, "OK|Cancel", find_chars, 2) != answer_ok) return;
    const std::string text = lower_text(trim_blanks(slot(ui, 0)));
    // A blank search text, after trimming, leaves the filter as it was.
    if (text.empty()) return;
    log.search_text = text;
    log.filter = filter_search;
    std::string error;
    bool searched = false;
    {
        // The panel counts one step per vehicle, one more, and one per 52 used bytes: 3 vehicles
        // and 5200 bytes give 104 steps. The block closes the panel before the result is noted.
        WalkProgress progress(ui, "Searching...", log.vehicle_count() + 1 + log.used() / 52);
        searched = search_entries(log, current_vehicle_id(log), text, measurement_system(), error, progress.poll());
    }
    note_vehicle_save(ui, log, searched, error);
    list_to_end(s);
    scroll_into_view(s);
    fresh_marks(log);
}

// ---- the photo ---------------------------------------------------------------------------

void load_photo(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    LogRecord v;
    if (!read_vehicle(log, log.current_vehicle, v)) return;
    Settings settings = load_vehicle_settings(s.session);
    const PlaceSources places = vehicle_places(s.session);
    std::string folder = settings.image.pstring_at(settings_import_folder);
    // A remembered folder that no longer exists falls back to the default one.
    if (!folder_exists(folder)) default_folder(folder, places);
    std::string name;
    int result = 0;
    select_file(ui, "Locate JPG, PNG, GIF, or BMP Graphic for Photo", folder, name, result, places);
    // Only OK (1) with a non-empty name of an existing file goes on.
    if (result != 1 || name.empty() || !file_exists(folder + name)) return;
    // The folder is remembered even if decoding fails later; a failed settings save is only
    // logged.
    settings.image.put_pstring(settings_import_folder, folder);
    std::string error;
    if (!save_settings(settings, error)) log_line(ui.log, "Vehicles: " + error);

    // A large picture takes seconds to decode: the window stays serviced,
    // with the progress panel, and what the user types meanwhile is kept.
    std::string message;
    ByteBuffer image;
    const std::string path = folder + name;
    run_work_with_progress(ui, "Loading Photo", 3000, [&] {
        image = load_photo_image(path, photo_max_width, photo_max_height, ui.log, message);
    });
    log.photo = std::move(image);
    // An empty image means loading failed: the reason is shown when there is one, and the vehicle
    // record is left unchanged.
    if (log.photo.empty()) {
        if (!message.empty()) show_vehicle_message(ui, message);
        return;
    }
    VehicleFields f;
    f.year = v.year;
    f.texts = v.texts;
    // The vehicle is rewritten with its own year and texts; `store_vehicle` takes the new picture
    // from `log.photo`.
    store_vehicle(s, v.vehicle_id, f, v.offset);
    buffer_free(log.photo);
    // `current_vehicle` is reset to 0 before `find_vehicle_position` places it on this vehicle
    // again.
    log.current_vehicle = 0;
    find_vehicle_position(log, v.vehicle_id);
    select_vehicle(log, v.vehicle_id);
    log.top = 0;
}

void remove_photo(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    LogRecord v;
    if (!read_vehicle(log, log.current_vehicle, v)) {
        show_vehicle_message(ui, "No Vehicle Selected");
        return;
    }
    // A photo counts only when its size is non-zero and the record is at least 52 bytes longer
    // than it.
    if (v.photo_size == 0 || v.length < static_cast<int64_t>(v.photo_size) + 52) {
        show_vehicle_message(ui, "No photo is attached to this vehicle");
        return;
    }
    if (!confirmed(ui, "Are you sure you want to|remove the photo from this vehicle?", "OK|Cancel", 1, answer_ok))
        return;
    // With `log.photo` emptied, `store_vehicle` writes the vehicle again without photo bytes.
    buffer_free(log.photo);
    VehicleFields f;
    f.year = v.year;
    f.texts = v.texts;
    store_vehicle(s, v.vehicle_id, f, v.offset);
    log.current_vehicle = 0;
    find_vehicle_position(log, v.vehicle_id);
    select_vehicle(log, v.vehicle_id);
    log.top = 0;
}

}  // namespace qf
