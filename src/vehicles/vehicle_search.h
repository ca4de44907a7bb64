// Work across the whole vehicle log: the sort that orders every live record,
// drops dead copies and rewrites the file (the only way the file is
// compacted), and the search that marks an entry's hit flag.
#pragma once

#include <cstdint>
#include <string>

#include "shell/units.h"
#include "vehicles/vehicle_log.h"

namespace qf {

// The order key of the record at `offset`, in upper case: year (4 digits),
// month and day (2 each), the odometer (9 digits), then a vehicle's
// manufacturer and model or a maintenance entry's description. A key with
// texts that are not all ASCII has those texts folded (fold_to_ascii_upper),
// then a zero byte and the same key with the texts in upper case
// (upper_text), so that "Škoda" sorts among the S's.
std::string vehicle_sort_key(const VehicleLog& log, int32_t offset);

// Orders every record of non-zero kind by its key (equal keys keep their
// buffer order), writes them as the file, dead copies and damaged stretches
// left out, and makes that the set; the caller selects a vehicle again.
// When the walk is stopped or the write fails nothing changes (false;
// `error` is empty for a stop and a sentence for a failure).
bool sort_vehicle_log(VehicleLog& log, std::string& error, const WalkPoll& poll = {});

// Clears the hit flag of every record and sets it on the records of that
// vehicle whose search line contains `text`, both folded
// (fold_to_ascii_upper: any case, accents left out), then writes the
// set unchanged in order, so the hits are kept. A stopped walk changes
// nothing (false, empty `error`).
bool search_entries(VehicleLog& log, int32_t vehicle_id, const std::string& text, MeasureSystem system,
                    std::string& error, const WalkPoll& poll = {});

}  // namespace qf
