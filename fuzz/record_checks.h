// What the record-file fuzz targets check after a sort with rewrite: the file
// is the image of the set, and the sort kept exactly the live records the walk
// found (byte for byte), now in key order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/file_texts.h"
#include "shell/records.h"

namespace qf::fuzz {

// The used bytes of a set, as they lie in memory.
inline std::string memory_image(const RecordSet& set) {
    if (set.used <= 0) return {};
    return std::string(reinterpret_cast<const char*>(set.data.data()), static_cast<size_t>(set.used));
}

// The bytes its file must hold: Windows-1252 texts while they fit, else
// UTF-8 behind the marker.
inline std::string file_form(const RecordSet& set, const RecordTextLayout& layout) {
    std::string image;
    return file_image(set, layout, image) ? image : memory_image(set);
}

// Whether every byte belongs to a whole record (the file is not damaged).
inline bool whole_records(const std::string& bytes, int32_t min_length) {
    RecordSet set;
    if (!bytes.empty()) {
        buffer_create(static_cast<int64_t>(bytes.size()), set.data);
        set.data.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    set.used = static_cast<int32_t>(bytes.size());
    int64_t covered = 0;
    scan_records(set, min_length, [&](int32_t, int32_t length) { covered += length; });
    return covered == static_cast<int64_t>(bytes.size());
}

// Whether a file read from these bytes must be written back as they are: a
// sound file without a marker record (its texts are Windows-1252, which
// converts both ways without loss). A damaged one is kept as a copy before
// anything rewrites it; bytes between its records may read differently once
// the records around them have grown.
inline bool round_trips(const std::string& bytes, const RecordTextLayout& layout) {
    return bytes.find(layout.marker) == std::string::npos && whole_records(bytes, layout.min_length);
}

// A record the walk accepts whose kind is not dead, as bytes, with its key.
struct KeptRecord {
    std::string key;
    std::string bytes;
};

template <class KeyOf>
std::vector<KeptRecord> kept_records(const RecordSet& set, int32_t min_length, int32_t kind_at,
                                     int32_t dead_kind, KeyOf key_of) {
    std::vector<KeptRecord> kept;
    scan_records(set, min_length, [&](int32_t offset, int32_t length) {
        if (set.data.byte_at(offset + kind_at) == dead_kind) return;
        const auto* p = reinterpret_cast<const char*>(set.data.data()) + offset;
        kept.push_back({key_of(offset), std::string(p, static_cast<size_t>(length))});
    });
    return kept;
}

// Aborts unless `after` holds the records of `before`, no more and no fewer,
// with no key less than the one before it.
template <class KeyLess>
void check_sort_kept(std::vector<KeptRecord> before, const std::vector<KeptRecord>& after, KeyLess key_less) {
    if (after.size() != before.size()) std::abort();
    for (size_t i = 1; i < after.size(); ++i)
        if (key_less(after[i].key, after[i - 1].key)) std::abort();
    const auto by_bytes = [](const KeptRecord& a, const KeptRecord& b) { return a.bytes < b.bytes; };
    std::vector<KeptRecord> sorted_after = after;
    std::sort(before.begin(), before.end(), by_bytes);
    std::sort(sorted_after.begin(), sorted_after.end(), by_bytes);
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i].bytes != sorted_after[i].bytes) std::abort();
}

}  // namespace qf::fuzz
