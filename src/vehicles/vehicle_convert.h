// The one-time conversion of the older vehicle file "vehicle10.dat" (texts
// for every value, miles and gallons) into "vehicle11.dat". The old file is
// renamed "vehicle10.dax" afterwards, so the conversion never runs twice,
// and no file is ever lost: an existing "vehicle11.dat" is copied aside
// first, and an existing "vehicle10.dax" is kept under its own name.
#pragma once

#include <string>
#include <vector>

#include "shell/byte_buffer.h"

namespace qf {

// Old record layout: 0 u32 length, 4 "QLRK", 8 u32 vehicle id, 12 u32 entry
// id, 16 u8 kind, 17 unused, 18 zero-ended texts (vehicle: year,
// manufacturer, model, VIN, license; maintenance: date, odometer,
// description, cost; fuel: date, odometer start, odometer end, gallons, cost).
// Returns the new file's bytes; records of an unknown kind and damaged
// stretches are dropped.
ByteBuffer convert_vehicle10_records(const ByteBuffer& old_file);

struct ConversionResult {
    bool converted = false;          // a new vehicle11.dat was written
    std::vector<std::string> notes;  // sentences for the user (kept files, failures)
};

// Converts `data_folder` + "vehicle10.dat" when it exists (data_folder ends
// with "/"); nothing happens otherwise.
ConversionResult convert_vehicle10(const std::string& data_folder);

}  // namespace qf
