// The vehicle report: the ticked entries of the current vehicle printed
// under the vehicle's photo, name, VIN and license, after the report's
// set-up panel.
#include <string>

#include "printing/print_report.h"
#include "shell/texts.h"
#include "shell/units.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_photo.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_text.h"

namespace qf {

bool vehicle_print_setup(VehicleScreen& s, PrintSetup& setup, const std::string& title) {
    return report_print_setup(s.ui, s.session.print, setup, title);
}

PrintReport vehicle_report(const VehicleLog& log, MeasureSystem system, Canvas& photo) {
    PrintReport report;
    LogRecord vehicle;
    if (read_vehicle(log, log.current_vehicle, vehicle)) {
        report.title = trim_blanks(vehicle_name(vehicle));
        report.vin = vehicle.vin();
        report.license = vehicle.license();
        // A photo that does not fit its record, or whose header is not sound,
        // leaves the header where it is without a photo.
        if (vehicle.photo_fits &&
            photo_canvas(log.records.data.data() + vehicle.offset + vehicle.photo_at, vehicle.photo_size, photo))
            report.photo = &photo;
    }
    LogRecord entry;
    for (int32_t i = 0; i < log.entry_count(); ++i) {
        if (log.marks.byte_at(i) != 1 || !read_entry(log, i, entry)) continue;
        ReportRow row;
        row.date = date_text(entry.year, entry.month, entry.day);
        if (entry.odometer != 0) row.odometer = distance_text(entry.odometer, system);
        if (entry.cost != 0) row.cost = "$ " + cost_text(entry.cost);
        row.text = entry_record_text(entry, system);
        report.rows.push_back(std::move(row));
    }
    return report;
}

void print_vehicle_report(VehicleScreen& s, PrintSetup& setup) {
    Canvas photo;
    const PrintReport report = vehicle_report(s.log, measurement_system(), photo);
    print_report(s.ui, s.session.print, setup, report, "vehicle report");
}

}  // namespace qf
