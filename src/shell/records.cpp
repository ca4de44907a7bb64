#include "shell/records.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qf {

namespace {

// `used` comes from a file or a caller's bookkeeping; it is never trusted
// beyond the block that actually exists.
int32_t usable_length(const RecordSet& set) {
    const int64_t size = set.data.size();
    return static_cast<int32_t>(std::clamp<int64_t>(set.used, 0, size));
}

// Length of a whole, signed record at `offset`, or 0 when the bytes there are
// damage.
int32_t record_length_at(const ByteBuffer& data, int32_t offset, int32_t used,
                         int32_t min_length) {
    if (static_cast<int64_t>(offset) + record_header_size > used) return 0;
    if (data.dword_at(offset + 4) != record_signature) return 0;
    const int32_t length = data.dword_at(offset);
    if (length < std::max(min_length, record_header_size)) return 0;
    if (static_cast<int64_t>(offset) + length > used) return 0;
    return length;
}

}  // namespace

void scan_records(const RecordSet& set, int32_t min_length,
                  const std::function<void(int32_t offset, int32_t length)>& body,
                  const WalkPoll& poll) {
    const int32_t used = usable_length(set);
    int32_t position = 0;
    // No record can start in the last seven bytes, so the walk stops there.
    while (static_cast<int64_t>(position) + record_header_size <= used) {
        const int32_t length = record_length_at(set.data, position, used, min_length);
        if (length > 0) {
            body(position, length);
            position += length;
        } else {
            position += 1;
        }
        if (poll && !poll()) return;
    }
}

bool append_record(RecordSet& set, const ByteBuffer& record, int32_t length) {
    if (length <= 0 || !record.holds(0, length)) return false;
    const int32_t base = usable_length(set);
    const int64_t new_size = static_cast<int64_t>(base) + length;
    if (new_size > INT32_MAX) return false;
    if (set.data.empty()) {
        buffer_create(new_size, set.data);
    } else {
        buffer_resize(new_size, set.data);
    }
    if (set.data.size() != static_cast<uint32_t>(new_size)) return false;
    buffer_copy(record, 0, set.data, base, length);
    set.used = static_cast<int32_t>(new_size);
    return true;
}

void build_index(const RecordSet& set, int32_t min_length,
                 const std::function<bool(int32_t offset, int32_t length)>& accept,
                 RecordIndex& index, const WalkPoll& poll) {
    buffer_free(index.offsets);
    index.count = 0;
    // Every record is at least 8 bytes and takes 4 in the index, so the used
    // length is an upper bound.
    buffer_create(usable_length(set), index.offsets);
    scan_records(
        set, min_length,
        [&](int32_t offset, int32_t length) {
            const int64_t slot = 4 * static_cast<int64_t>(index.count);
            if (accept(offset, length) && index.offsets.holds(slot, 4)) {
                index.offsets.put_dword(slot, offset);
                ++index.count;
            }
        },
        poll);
    if (index.count == 0) {
        buffer_free(index.offsets);
    } else {
        buffer_resize(4 * static_cast<int64_t>(index.count), index.offsets);
    }
}

// Records move down only, so the bytes the walk has still to read are never
// overwritten. When the walk is ended early, everything not yet walked is kept
// as it is: an interrupted compaction must not lose records.
void compact_records(RecordSet& set, int32_t min_length,
                     const std::function<bool(int32_t offset, int32_t length)>& keep,
                     const WalkPoll& poll) {
    const int32_t used = usable_length(set);
    int32_t write = 0;
    int32_t walked = 0;  // end of the last record the walk handed over
    bool ended_early = false;
    scan_records(
        set, min_length,
        [&](int32_t offset, int32_t length) {
            if (keep(offset, length)) {
                buffer_copy(set.data, offset, set.data, write, length);
                write += length;
            }
            walked = offset + length;
        },
        [&] {
            if (!poll || poll()) return true;
            ended_early = true;
            return false;
        });
    if (ended_early) {
        buffer_copy(set.data, walked, set.data, write, used - walked);
        write += used - walked;
    }
    set.used = write;
}

SortedImage sorted_record_image(const RecordSet& set, int32_t min_length,
                         const std::function<bool(int32_t offset, std::string& key)>& key,
                         ByteBuffer& image, int32_t& length, const WalkPoll& poll) {
    struct Entry {
        std::string key;
        int32_t offset;
        int32_t length;
    };
    std::vector<Entry> entries;
    int64_t total = 0;
    std::string record_key;
    StopWatch watch{poll};
    scan_records(
        set, min_length,
        [&](int32_t offset, int32_t record_length) {
            if (!key(offset, record_key)) return;
            entries.push_back({record_key, offset, record_length});
            total += record_length;
        },
        watch.wrapped());
    if (watch.stopped) return SortedImage::stopped;
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::string_view(a.key) < std::string_view(b.key);
    });
    buffer_free(image);
    length = 0;
    if (total == 0) return SortedImage::done;
    buffer_create(total, image);
    if (!image.holds(0, total)) return SortedImage::no_memory;
    for (const Entry& entry : entries) {
        buffer_copy(set.data, entry.offset, image, length, entry.length);
        length += entry.length;
    }
    return SortedImage::done;
}

}  // namespace qf
