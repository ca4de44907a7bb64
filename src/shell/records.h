// Record sets: records back to back in one buffer, each starting with its
// 32-bit length and the signature "QLRK".
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shell/byte_buffer.h"

namespace qf {

constexpr int32_t record_signature = 0x4B524C51;  // "QLRK" read as a little-endian dword
constexpr int32_t record_header_size = 8;

struct RecordSet {
    ByteBuffer data;
    int32_t used = 0;  // meaningful bytes from offset 0
};

struct RecordIndex {
    ByteBuffer offsets;  // 32-bit record offsets, 4 bytes each
    int32_t count = 0;
    int32_t at(int32_t i) const { return offsets.dword_at(4 * static_cast<int64_t>(i)); }
};

// Called between records so a long walk keeps the window alive. Returns false
// to end the walk early (the user asked to quit).
using WalkPoll = std::function<bool()>;

// A walk's poll that remembers whether it ended the walk early.
struct StopWatch {
    const WalkPoll& poll;
    bool stopped = false;
    WalkPoll wrapped() {
        return [this] {
            if (!poll || poll()) return true;
            stopped = true;
            return false;
        };
    }
};

// The walk every record-set operation uses. body(offset, length) sees each
// record that carries the signature, is at least min_length bytes long and
// lies wholly inside the used bytes; anything else is damage, skipped one
// byte at a time. The walk always advances and never reads past `used`.
void scan_records(const RecordSet& set, int32_t min_length,
                  const std::function<void(int32_t offset, int32_t length)>& body,
                  const WalkPoll& poll = {});

// The same walk for the loops that look at every record of a large set on
// each save and load, where a call through std::function per record would
// cost more than the look itself: body(offset, length) returns false to end
// the walk.
template <typename Body>
void walk_records(const RecordSet& set, int32_t min_length, Body&& body) {
    // `used` comes from a file or a caller's bookkeeping; it is never
    // trusted beyond the block that actually exists.
    const int64_t size = set.data.size();
    const auto used = static_cast<int32_t>(set.used < 0 ? 0 : set.used > size ? size : set.used);
    const uint8_t* data = set.data.data();
    const int32_t shortest = min_length > record_header_size ? min_length : record_header_size;
    const auto dword = [data](int32_t at) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // One load: the file's numbers are little-endian, as this machine's.
        int32_t value;
        std::memcpy(&value, data + at, 4);
        return value;
#else
        return static_cast<int32_t>(static_cast<uint32_t>(data[at]) | static_cast<uint32_t>(data[at + 1]) << 8 |
                                    static_cast<uint32_t>(data[at + 2]) << 16 |
                                    static_cast<uint32_t>(data[at + 3]) << 24);
#endif
    };
    int32_t position = 0;
    // No record can start in the last seven bytes, so the walk stops there.
    while (static_cast<int64_t>(position) + record_header_size <= used) {
        const int32_t length = dword(position);
        if (dword(position + 4) == record_signature && length >= shortest &&
            static_cast<int64_t>(position) + length <= used) {
            if (!body(position, length)) return;
            position += length;
        } else {
            position += 1;
        }
    }
}

// Appends the first `length` bytes of `record` to the set (growing it).
// Returns false when the set could not grow; the set is then unchanged.
bool append_record(RecordSet& set, const ByteBuffer& record, int32_t length);
// Makes the set `length` bytes longer (the new bytes zero) and returns the
// offset of the first of them, for a record built in place; -1 when the set
// could not grow, which leaves it unchanged.
int32_t grow_records(RecordSet& set, int32_t length);

// Builds an index of the records for which accept(offset, length) is true.
void build_index(const RecordSet& set, int32_t min_length,
                 const std::function<bool(int32_t offset, int32_t length)>& accept,
                 RecordIndex& index, const WalkPoll& poll = {});

// Moves every record for which keep(offset, length) is true down over the
// gaps left by the others; `used` shrinks to what is left.
void compact_records(RecordSet& set, int32_t min_length,
                     const std::function<bool(int32_t offset, int32_t length)>& keep,
                     const WalkPoll& poll = {});

// The sorted image of a set: every record the walk finds (as scan_records)
// for which key(offset) gives a key, copied in key order into `image`, of
// `length` bytes. Keys compare as unsigned bytes (a key that begins another
// sorts first) and are built once per record; records of equal key keep
// their buffer order. `key` returns false to leave a record out. Nothing is
// given when the walk was stopped or the image could not be made.
enum class SortedImage { done, stopped, no_memory };

// Where a record lies in its set.
struct RecordPlace {
    int32_t offset;
    int32_t length;
};
// The order of sorted_record_image without the image: the records' places in
// key order. False when the walk was stopped (`order` is then empty).
bool sorted_record_order(const RecordSet& set, int32_t min_length,
                         const std::function<bool(int32_t offset, std::string& key)>& key,
                         std::vector<RecordPlace>& order, const WalkPoll& poll = {});
// Hands the records at `order` to `write` in that order, gathered into
// pieces; false as soon as `write` is.
bool write_records_in_order(const RecordSet& set, const std::vector<RecordPlace>& order,
                            const std::function<bool(const uint8_t* bytes, int64_t count)>& write);

SortedImage sorted_record_image(const RecordSet& set, int32_t min_length,
                         const std::function<bool(int32_t offset, std::string& key)>& key,
                         ByteBuffer& image, int32_t& length, const WalkPoll& poll = {});

}  // namespace qf
