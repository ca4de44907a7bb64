// The sorted rewrite every change ends in, under the progress panel, and
// the bookkeeping of the log's saves.
#include <algorithm>
#include <utility>

#include "toolkit/input.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_search.h"

namespace qf {

void note_vehicle_save(Ui& ui, const VehicleLog& log, bool saved, const std::string& error) {
    if (saved) {
        ui.failed_saves.saved(log.file);
        return;
    }
    if (error.empty()) return;  // a walk the user stopped wrote nothing
    ui.failed_saves.failed(log.file, error);
    report_vehicle_failure(ui, error);
}

bool sort_with_progress(VehicleScreen& s) {
    ++s.record_changes;
    std::string error;
    bool sorted = false;
    {
        // A record takes at least 52 bytes; the walk steps once per record
        // and once per byte of a damaged stretch.
        WalkProgress progress(s.ui, "Sorting Records", s.log.used() / 52 + 1);
        sorted = sort_vehicle_log(s.log, error, progress.poll());
    }
    note_vehicle_save(s.ui, s.log, sorted, error);
    return sorted;
}

}  // namespace qf
