// Arbitrary bytes as the older "vehicle10.dat": the conversion must neither
// crash nor read outside the file, and what it writes must be whole records
// back to back that the vehicle log reads without any damaged stretch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/records.h"
#include "vehicles/vehicle_convert.h"
#include "vehicles/vehicle_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    qf::ByteBuffer old;
    if (size > 0) {
        qf::buffer_create(static_cast<int64_t>(size), old);
        old.put_bytes(0, data, static_cast<int64_t>(size));
    }
    qf::VehicleLog log;
    log.records.data = qf::convert_vehicle10_records(old);
    log.records.used = log.records.data.empty() ? 0 : static_cast<int32_t>(log.records.data.size());
    // Every converted record is whole: the walk meets no damage.
    int32_t covered = 0;
    qf::scan_records(log.records, qf::log_texts_at, [&](int32_t offset, int32_t length) {
        if (offset != covered) std::abort();
        covered += length;
        qf::LogRecord r;
        if (!qf::read_log_record(log, offset, r)) std::abort();
        if (r.kind < qf::kind_vehicle || r.kind > qf::kind_fuel || r.photo_size != 0) std::abort();
        if (r.kind == qf::kind_fuel && r.length != qf::log_fuel_length) std::abort();
    });
    if (covered != log.records.used) std::abort();
    qf::select_vehicle(log, 1);
    return 0;
}
