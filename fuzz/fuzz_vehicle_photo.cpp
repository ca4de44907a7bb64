// Arbitrary bytes as a stored vehicle photo, both on their own and as the
// tail of a vehicle record whose photo size may lie: a photo is drawn only
// from a sound header, and nothing reads past the stored bytes or the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/canvas.h"
#include "vehicles/vehicle_log.h"
#include "vehicles/vehicle_photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 18)) return 0;
    static qf::Canvas target(240, 200);
    // The photo on its own, in exactly its bytes (ASan sees any read past).
    auto* copy = static_cast<uint8_t*>(std::malloc(size - 4));
    if (size > 4) std::memcpy(copy, data + 4, size - 4);
    qf::Canvas picture;
    if (qf::photo_canvas(copy, static_cast<int64_t>(size - 4), picture)) {
        if (picture.width() <= 0 || picture.height() <= 0) std::abort();
    }
    qf::draw_photo(target, 20, 20, 200, 150, copy, static_cast<int64_t>(size - 4));
    std::free(copy);

    // The same bytes as a vehicle record's tail, the photo size taken from
    // the first four input bytes.
    qf::VehicleLog log;
    qf::LogRecord v;
    v.kind = qf::kind_vehicle;
    v.vehicle_id = 1;
    v.year = 2004;
    qf::assemble_record(log, v);
    qf::ByteBuffer photo;
    qf::buffer_create(static_cast<int64_t>(size - 4), photo);
    photo.put_bytes(0, data + 4, static_cast<int64_t>(size - 4));
    const qf::ByteBuffer no_photo;
    qf::finish_record(log, {"Make", "Model", "", ""}, 4, size > 4 ? photo : no_photo);
    int32_t claimed = 0;
    std::memcpy(&claimed, data, 4);
    log.scratch.put_dword(qf::log_photo_size_at, claimed);
    if (!qf::append_scratch(log)) return 0;
    qf::select_vehicle(log, 1);
    qf::LogRecord r;
    if (!qf::read_vehicle(log, 0, r)) std::abort();
    if (r.photo_fits) {
        if (r.photo_size <= 0 || r.photo_at < r.texts_end || r.photo_at + r.photo_size != r.length) std::abort();
        qf::draw_photo(target, 20, 20, 200, 150, log.records.data.data() + r.offset + r.photo_at, r.photo_size);
    }
    return 0;
}
