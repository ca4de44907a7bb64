// The CSV export of the ticked entries: a file chosen with the file
// selector, a title line and one line per ticked entry, CR LF ended.
#include <string>

#include "shell/files.h"
#include "shell/settings.h"
#include "shell/units.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_text.h"

namespace qf {

void export_vehicle_csv(VehicleScreen& s) {
    Ui& ui = s.ui;
    VehicleLog& log = s.log;
    Settings settings = load_vehicle_settings(s.session);
    const PlaceSources places = vehicle_places(s.session);
    std::string folder = settings.image.pstring_at(settings_export_folder);
    // With no remembered folder the default folder is used.
    if (folder.empty()) default_folder(folder, places);
    // The selector starts with the name typed last in this session.
    std::string typed = s.session.last_export_name;
    std::string name;
    for (;;) {
        int result = 0;
        std::string chosen = typed;
        select_file_to_save(ui, "Export Records (CSV format)", folder, chosen, result, places);
        // Cancel or a quit leaves without writing the file or saving the folder.
        if (result != 1 || ui.input.quit_request != 0) return;
        // The raw typed name is kept so that a repeated selector shows it again.
        typed = chosen;
        name = export_file_name(chosen);
        if (name.empty()) {
            show_vehicle_message(ui, "You must enter a filename");
            continue;
        }
        // An unusable name gets the same message as an empty one.
        if (!safe_entry_name(name)) {
            show_vehicle_message(ui, "You must enter a filename");
            continue;
        }
        if (file_exists(folder + name)) {
            int answer = 2;
            show_dialog(ui, name + "|Already Exists!|Do you want to overwrite it?", "", 1, "OK|Cancel", 0, answer);
            // Declining the overwrite returns to the selector instead of leaving.
            if (answer != 1 || ui.input.quit_request != 0) continue;
        }
        break;
    }
    // The name and folder are remembered only once a name has been accepted.
    s.session.last_export_name = typed;
    settings.image.put_pstring(settings_export_folder, folder);
    std::string error;
    if (!save_settings(settings, error)) log_line(ui.log, "Vehicles: " + error);

    const MeasureSystem system = measurement_system();
    std::string text = "Date,Odometer,Cost,Record\r\n";
    LogRecord r;
    for (int i = 0; i < log.entry_count(); ++i) {
        // Only rows whose mark byte is 1 and that can be read are written, in list order.
        if (log.marks.byte_at(i) != 1 || !read_entry(log, i, r)) continue;
        text += csv_line(r, system) + "\r\n";
    }
    // A failed save is logged and shown.
    if (!save_file_atomic(folder + name, text.data(), static_cast<int64_t>(text.size()), error))
        report_vehicle_failure(ui, error);
}

}  // namespace qf
