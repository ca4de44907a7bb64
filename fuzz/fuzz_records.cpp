// Arbitrary bytes as a record set: the walk, an index, a compaction and a
// second walk must neither crash nor read outside the data, and compaction
// must keep exactly the records the first walk found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    qf::RecordSet set;
    if (size > 0) {
        qf::buffer_create(static_cast<int64_t>(size), set.data);
        set.data.put_bytes(0, data, static_cast<int64_t>(size));
    }
    // The first byte picks a used length that may also exceed the buffer.
    set.used = size > 0 && (data[0] & 1) ? static_cast<int32_t>(size + data[0]) : static_cast<int32_t>(size);
    const int32_t min_length = size > 1 ? 8 + (data[1] & 15) : 8;

    std::vector<std::vector<uint8_t>> found;
    qf::scan_records(set, min_length, [&](int32_t offset, int32_t length) {
        const uint8_t* p = set.data.data() + offset;
        found.emplace_back(p, p + length);
    });

    qf::RecordIndex index;
    qf::build_index(set, min_length, [](int32_t, int32_t) { return true; }, index);
    if (static_cast<size_t>(index.count) != found.size()) std::abort();

    qf::compact_records(set, min_length, [](int32_t, int32_t) { return true; });
    size_t i = 0;
    qf::scan_records(set, min_length, [&](int32_t offset, int32_t length) {
        // A kept record may now start a new, longer record by coincidence only
        // if its own bytes say so; compare what was moved.
        if (i < found.size() && (static_cast<size_t>(length) != found[i].size() ||
                                 std::memcmp(set.data.data() + offset, found[i].data(), found[i].size()) != 0))
            std::abort();
        ++i;
    });
    if (i != found.size()) std::abort();
    return 0;
}
