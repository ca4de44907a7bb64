#include "vehicles/vehicle_search.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/data_files.h"
#include "shell/files.h"
#include "vehicles/vehicle_text.h"

namespace qf {

std::string vehicle_sort_key(const VehicleLog& log, int32_t offset) {
    LogRecord r;
    if (!read_log_record(log, offset, r)) return {};
    std::string key = format_mask(r.year, "0000") + format_mask(r.month, "00") + format_mask(r.day, "00") +
                      format_mask(r.odometer, "000000000");
    if (r.kind == kind_vehicle) key += r.manufacturer() + r.model();
    else if (r.kind == kind_maintenance) key += r.description();
    return upper_text(std::move(key));
}

bool sort_vehicle_log(VehicleLog& log, std::string& error, const WalkPoll& poll) {
    if (log.records.used <= 0 || log.records.data.empty()) return true;
    if (log.file_unreadable) {
        error = unreadable_log_sentence(log);
        return false;
    }
    const ByteBuffer& data = log.records.data;
    ByteBuffer image;
    int32_t total = 0;
    const auto live_key = [&](int32_t offset, std::string& key) {
        if (data.byte_at(offset + log_kind_at) == kind_dead) return false;
        key = vehicle_sort_key(log, offset);
        return true;
    };
    // Keys are built once per record rather than per comparison (a sort that
    // stays fast for large logs); records of equal key keep their order.
    switch (sorted_record_image(log.records, log_texts_at, live_key, image, total, poll)) {
    case SortedImage::done: break;
    case SortedImage::stopped: error.clear(); return false;
    case SortedImage::no_memory: error = "There is not enough memory to rewrite the vehicle log."; return false;
    }
    if (!save_data_file(log.file, image, total, error)) return false;
    // The image now is the file; taking it over spares reading it back.
    log.records.data = std::move(image);
    log.records.used = total;
    return true;
}

bool search_entries(VehicleLog& log, int32_t vehicle_id, const std::string& text, MeasureSystem system,
                    std::string& error, const WalkPoll& poll) {
    // The flags are gathered first and set only after a complete walk, so a
    // stopped search leaves the hits as they were.
    std::vector<std::pair<int32_t, int32_t>> flags;  // (offset, new flags byte)
    StopWatch watch{poll};
    LogRecord r;
    scan_records(
        log.records, log_texts_at,
        [&](int32_t offset, int32_t) {
            if (!read_log_record(log, offset, r)) return;
            int32_t updated = r.flags & ~flag_search_hit;
            if (r.vehicle_id == vehicle_id && lower_text(search_line(r, system)).find(text) != std::string::npos)
                updated |= flag_search_hit;
            if (updated != r.flags) flags.emplace_back(offset, updated);
        },
        watch.wrapped());
    if (watch.stopped) {
        error.clear();
        return false;
    }
    for (const auto& [offset, value] : flags) log.records.data.put_byte(offset + log_flags_at, value);
    return save_vehicle_log(log, error);
}

}  // namespace qf
