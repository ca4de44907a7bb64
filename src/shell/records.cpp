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

int32_t grow_records(RecordSet& set, int32_t length) {
    if (length <= 0) return -1;
    const int32_t base = usable_length(set);
    const int64_t new_size = static_cast<int64_t>(base) + length;
    if (new_size > INT32_MAX) return -1;
    if (set.data.empty()) {
        buffer_create(new_size, set.data);
    } else {
        buffer_resize(new_size, set.data);
    }
    if (set.data.size() != static_cast<uint32_t>(new_size)) return -1;
    set.used = static_cast<int32_t>(new_size);
    return base;
}

bool append_record(RecordSet& set, const ByteBuffer& record, int32_t length) {
    if (length <= 0 || !record.holds(0, length)) return false;
    const int32_t base = grow_records(set, length);
    if (base < 0) return false;
    buffer_copy(record, 0, set.data, base, length);
    return true;
}

void build_index(const RecordSet& set, int32_t min_length,
                 const std::function<bool(int32_t offset, int32_t length)>& accept,
                 RecordIndex& index, const WalkPoll& poll) {
    buffer_free(index.offsets);
    index.count = 0;
    // Every record the walk takes is at least min_length bytes (and 8) and
    // takes 4 in the index, which bounds the index; the bound is cut to the
    // count afterwards.
    const int32_t shortest = std::max(min_length, record_header_size);
    buffer_create(4 * static_cast<int64_t>(usable_length(set) / shortest), index.offsets);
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

bool sorted_record_order(const RecordSet& set, int32_t min_length,
                         const std::function<bool(int32_t offset, std::string& key)>& key,
                         std::vector<RecordPlace>& order, const WalkPoll& poll) {
    // The keys lie end to end in one text, so a record's key costs no memory
    // request of its own and the entries stay small to move while sorting.
    // An entry's head, the first eight bytes of its key as a number that
    // orders as the bytes do (shorter keys padded with zero bytes), settles
    // most comparisons without looking at the keys themselves.
    struct Entry {
        uint64_t head;
        size_t key_at;
        size_t key_size;
        RecordPlace place;
    };
    const auto head_of = [](const std::string& key) {
        uint64_t head = 0;
        for (size_t i = 0; i < 8; ++i)
            head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        return head;
    };
    // Counted first, so the entries are made once where they stay rather
    // than moved at every doubling (the count costs a look at each header).
    size_t count = 0;
    walk_records(set, min_length, [&](int32_t, int32_t) {
        ++count;
        return true;
    });
    std::vector<Entry> entries;
    entries.reserve(count);
    std::string keys;
    keys.reserve(count * 24);
    std::string record_key;
    StopWatch watch{poll};
    scan_records(
        set, min_length,
        [&](int32_t offset, int32_t record_length) {
            if (!key(offset, record_key)) return;
            entries.push_back({head_of(record_key), keys.size(), record_key.size(), {offset, record_length}});
            keys += record_key;
        },
        watch.wrapped());
    order.clear();
    if (watch.stopped) return false;
    const std::string_view all_keys(keys);
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        // Heads that differ order the keys; equal heads leave it to the keys.
        if (a.head != b.head) return a.head < b.head;
        return all_keys.substr(a.key_at, a.key_size) < all_keys.substr(b.key_at, b.key_size);
    });
    std::string().swap(keys);
    order.reserve(entries.size());
    for (const Entry& entry : entries) order.push_back(entry.place);
    return true;
}

SortedImage sorted_record_image(const RecordSet& set, int32_t min_length,
                         const std::function<bool(int32_t offset, std::string& key)>& key,
                         ByteBuffer& image, int32_t& length, const WalkPoll& poll) {
    std::vector<RecordPlace> order;
    if (!sorted_record_order(set, min_length, key, order, poll)) return SortedImage::stopped;
    int64_t total = 0;
    for (const RecordPlace& place : order) total += place.length;
    buffer_free(image);
    length = 0;
    if (total == 0) return SortedImage::done;
    // The image becomes the set, which the next edit or addition grows by a
    // record: room for that is made now, so the set is not moved then.
    buffer_create_with_room(total, total + std::max<int64_t>(65536, total / 32), image);
    if (!image.holds(0, total)) return SortedImage::no_memory;
    for (const RecordPlace& place : order) {
        buffer_copy(set.data, place.offset, image, length, place.length);
        length += place.length;
    }
    return SortedImage::done;
}

bool write_records_in_order(const RecordSet& set, const std::vector<RecordPlace>& order,
                            const std::function<bool(const uint8_t* bytes, int64_t count)>& write) {
    // The records are gathered into pieces of 64 KB, so the file gets few
    // large writes and the whole image is never held at once.
    constexpr size_t piece_size = 65536;
    std::vector<uint8_t> piece;
    piece.reserve(piece_size);
    for (const RecordPlace& place : order) {
        if (!set.data.holds(place.offset, place.length)) continue;
        const uint8_t* record = set.data.data() + place.offset;
        if (piece.size() + static_cast<size_t>(place.length) > piece_size && !piece.empty()) {
            if (!write(piece.data(), static_cast<int64_t>(piece.size()))) return false;
            piece.clear();
        }
        piece.insert(piece.end(), record, record + place.length);
    }
    return piece.empty() || write(piece.data(), static_cast<int64_t>(piece.size()));
}

}  // namespace qf
