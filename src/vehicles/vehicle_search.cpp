#include "vehicles/vehicle_search.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "vehicles/vehicle_text.h"

namespace qf {

std::string vehicle_sort_key(const VehicleLog& log, int32_t offset) {
    LogRecord r;
    if (!read_log_record(log, offset, r)) return {};
    const std::string numbers = format_mask(r.year, "0000") + format_mask(r.month, "00") + format_mask(r.day, "00") +
                                format_mask(r.odometer, "000000000");
    std::string texts[2];
    if (r.kind == kind_vehicle) {
        texts[0] = r.manufacturer();
        texts[1] = r.model();
    } else if (r.kind == kind_maintenance) {
        texts[0] = r.description();
    }
    std::string key = numbers + texts[0] + texts[1];
    if (ascii_text(key)) {
        upper_ascii_in_place(key.data(), key.size());
        return key;
    }
    // The texts folded, then after a zero byte the same in upper case: the
    // fold puts "Škoda" among the S's, the upper case orders what folds alike.
    key = numbers + fold_to_ascii_upper(texts[0]) + fold_to_ascii_upper(texts[1]);
    key.append(1, '\0').append(numbers).append(upper_text(texts[0])).append(upper_text(texts[1]));
    return key;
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
    RecordSet sorted;
    sorted.data = std::move(image);
    sorted.used = total;
    if (!save_vehicle_records(log, sorted, error)) return false;
    // The image now is the file's records; taking it over spares reading it back.
    log.records = std::move(sorted);
    return true;
}

bool search_entries(VehicleLog& log, int32_t vehicle_id, const std::string& text, MeasureSystem system,
                    std::string& error, const WalkPoll& poll) {
    // The flags are gathered first and set only after a complete walk, so a
    // stopped search leaves the hits as they were.
    std::vector<std::pair<int32_t, int32_t>> flags;  // (offset, new flags byte)
    // Both sides folded: "skoda" finds "Škoda", and so does "ŠKODA".
    const std::string wanted = fold_to_ascii_upper(text);
    std::string line;
    StopWatch watch{poll};
    LogRecord r;
    scan_records(
        log.records, log_texts_at,
        [&](int32_t offset, int32_t) {
            if (!read_log_record(log, offset, r)) return;
            int32_t updated = r.flags & ~flag_search_hit;
            if (r.vehicle_id == vehicle_id) {
                fold_to_ascii_upper_into(search_line(r, system), line);
                if (line.find(wanted) != std::string::npos) updated |= flag_search_hit;
            }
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
