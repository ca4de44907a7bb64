/*
 * Tests the record walk over a RecordSet, a byte buffer plus a count of used bytes. Each record
 * starts with its length as a little-endian dword and record_signature, followed by an id at 8 and
 * a kind byte at 12. scan_records reports (offset, length) for each whole signed record within
 * both the used count and the buffer, moving one byte on past damage and asking a poll after each
 * step. append_record, build_index and compact_records are checked for placement, size and what
 * survives an interrupted compaction.
 */
#include "shell/records.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qf {
namespace {

using Bytes = std::vector<uint8_t>;
using Found = std::vector<std::pair<int32_t, int32_t>>;  // (offset, length)

// Writes the least significant byte first. A negative value goes out as its two's-complement bits
// through the unsigned cast.
void add_dword(Bytes& bytes, int32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    }
}

// A record of `length` bytes: header, id at 8, kind at 12 (as far as they
// fit), filler after.
Bytes record(int32_t length, int32_t id = 0, uint8_t kind = 1) {
    Bytes bytes;
    add_dword(bytes, length);
    add_dword(bytes, record_signature);
    add_dword(bytes, id);
    bytes.push_back(kind);
    // For lengths under 13 the resize cuts away the kind, and from 12 down the id as well.
    // record(16, 1) is 4 length bytes, 4 signature bytes, 4 id bytes, 1 kind byte and 3 bytes of
    // 0xEE.
    bytes.resize(static_cast<size_t>(length), 0xEE);
    return bytes;
}

// Only the first eight bytes of a record claiming `length`: for damaged headers.
Bytes header(int32_t length) {
    Bytes bytes;
    add_dword(bytes, length);
    add_dword(bytes, record_signature);
    return bytes;
}

Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The buffer is exactly as large as the bytes, while used may be larger or smaller than that.
RecordSet set_of(const Bytes& bytes, int32_t used) {
    RecordSet set;
    buffer_create(static_cast<int64_t>(bytes.size()), set.data);
    set.data.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    set.used = used;
    return set;
}

RecordSet set_of(const Bytes& bytes) { return set_of(bytes, static_cast<int32_t>(bytes.size())); }

Found walk(const RecordSet& set, int32_t min_length = 0, const WalkPoll& poll = {}) {
    Found found;
    scan_records(
        set, min_length, [&](int32_t offset, int32_t length) { found.emplace_back(offset, length); },
        poll);
    return found;
}

std::vector<int32_t> ids(const RecordSet& set) {
    std::vector<int32_t> result;
    // The id dword sits 8 bytes into each record found.
    for (const auto& [offset, length] : walk(set)) result.push_back(set.data.dword_at(offset + 8));
    return result;
}

// ---- the walk over damaged data ----------------------------------------------

struct ScanCase {
    const char* name;
    Bytes bytes;
    int32_t used;  // -1: all bytes
    int32_t min_length;
    Found expected;
};

class ScanRecords : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanRecords, FindsExactlyTheWholeSignedRecords) {
    const ScanCase& c = GetParam();
    // A used of -1 stands for all the bytes.
    const RecordSet set = set_of(c.bytes, c.used < 0 ? static_cast<int32_t>(c.bytes.size()) : c.used);
    EXPECT_EQ(walk(set, c.min_length), c.expected);
}

// Worked cases: after 3 garbage bytes, records are found at 3 and 15. A header claiming 0, 4 or -8
// is skipped, and the record at 8 is found. A claimed length reaching past used or past the buffer
// end is dropped, and a used of 100000 is bounded by the 29-byte buffer. A minimum of 14 drops the
// 12-byte record. A bad signature is skipped byte by byte, so the record at 16 is found.
INSTANTIATE_TEST_SUITE_P(
    Damage, ScanRecords,
    testing::Values(
        ScanCase{"GarbageBeforeRecords", joined({{1, 2, 3}, record(12), record(20)}), -1, 0,
                 {{3, 12}, {15, 20}}},
        ScanCase{"LengthZero", joined({header(0), record(16)}), -1, 0, {{8, 16}}},
        ScanCase{"LengthBelowHeader", joined({header(4), record(16)}), -1, 0, {{8, 16}}},
        ScanCase{"NegativeLength", joined({header(-8), record(16)}), -1, 0, {{8, 16}}},
        ScanCase{"LastRecordPastUsed", joined({record(16), header(40), Bytes(8, 0)}), -1, 0,
                 {{0, 16}}},
        ScanCase{"UsedCutsARecord", joined({record(16), record(16)}), 28, 0, {{0, 16}}},
        ScanCase{"UsedZero", joined({record(16)}), 0, 0, {}},
        ScanCase{"UsedLargerThanBuffer", joined({record(16), record(13)}), 100000, 0,
                 {{0, 16}, {16, 13}}},
        ScanCase{"LengthPastBufferButWithinUsed", joined({record(16), header(60)}), 100, 0,
                 {{0, 16}}},
        ScanCase{"ShorterThanModuleMinimum", joined({record(12), record(16)}), -1, 14,
                 {{12, 16}}},
        ScanCase{"WrongSignature", joined({Bytes{16, 0, 0, 0, 'Q', 'L', 'R', 'X'}, Bytes(8, 0),
                                           record(16)}),
                 -1, 0, {{16, 16}}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScanRecordsPoll, IsAskedOnceAfterEveryStepAndFalseEndsTheWalk) {
    const RecordSet set = set_of(joined({{9, 9}, record(16), record(16), record(16)}));
    int polls = 0;
    // One poll per step: two steps over single garbage bytes plus one per record gives 5.
    const Found all = walk(set, 0, [&] { return ++polls > 0; });
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(polls, 5);  // two garbage bytes, three records

    polls = 0;
    // Polls 1 and 2 pass over the garbage bytes. The record at 2 is reported before poll 3 returns
    // false and ends the walk.
    const Found some = walk(set, 0, [&] { return ++polls < 3; });
    EXPECT_EQ(some, (Found{{2, 16}}));
}

// ---- append ------------------------------------------------------------------

ByteBuffer work_area(const Bytes& record_bytes) {
    ByteBuffer work;
    // The work area is larger than any record, so append_record must copy only the given length.
    buffer_create(4096, work);
    work.put_bytes(0, record_bytes.data(), static_cast<int64_t>(record_bytes.size()));
    return work;
}

TEST(AppendRecord, CreatesThenGrowsTheSet) {
    RecordSet set;
    ASSERT_TRUE(append_record(set, work_area(record(16, 1)), 16));
    ASSERT_TRUE(append_record(set, work_area(record(20, 2)), 20));
    // The set's buffer grows to exactly the used bytes, 16 + 20 = 36, with no spare room.
    EXPECT_EQ(set.used, 36);
    EXPECT_EQ(set.data.size(), 36u);
    EXPECT_EQ(ids(set), (std::vector<int32_t>{1, 2}));
}

TEST(AppendRecord, RecordShorterThanLengthLeavesTheSetUnchanged) {
    RecordSet set = set_of(record(16, 1));
    ByteBuffer small;
    buffer_create(8, small);
    // A source buffer of 8 bytes is shorter than the length 16, so the append is refused. A length
    // of 0 is refused too, and the set is left as it was.
    EXPECT_FALSE(append_record(set, small, 16));
    EXPECT_FALSE(append_record(set, small, 0));
    EXPECT_EQ(set.used, 16);
    EXPECT_EQ(set.data.size(), 16u);
}

TEST(AppendRecord, GoesRightAfterTheUsedBytes) {
    // The 10 bytes of 0x77 past used are not kept: the new record is written at offset 16, and the
    // buffer ends at 32.
    RecordSet set = set_of(joined({record(16, 1), Bytes(10, 0x77)}), 16);
    ASSERT_TRUE(append_record(set, work_area(record(16, 2)), 16));
    EXPECT_EQ(set.used, 32);
    EXPECT_EQ(set.data.size(), 32u);
    EXPECT_EQ(ids(set), (std::vector<int32_t>{1, 2}));
}

// ---- index -------------------------------------------------------------------

bool is_live(const RecordSet& set, int32_t offset) { return set.data.byte_at(offset + 12) == 1; }

TEST(BuildIndex, HoldsTheOffsetsOfAcceptedRecordsInFileOrder) {
    // Layout: id 1 at 0 (kind 1), a stray byte at 16, id 2 at 17 (kind 0) and id 3 at 33 (kind 1).
    // Only the kind-1 records are accepted, giving offsets 0 and 33, which fill 8 bytes of offsets
    // at four bytes each.
    const RecordSet set =
        set_of(joined({record(16, 1, 1), {0xAB}, record(16, 2, 0), record(20, 3, 1)}));
    RecordIndex index;
    build_index(set, 13, [&](int32_t offset, int32_t) { return is_live(set, offset); }, index);
    ASSERT_EQ(index.count, 2);
    EXPECT_EQ(index.offsets.size(), 8u);
    EXPECT_EQ(index.at(0), 0);
    EXPECT_EQ(index.at(1), 33);
}

TEST(BuildIndex, EmptySetOrNoMatchGivesAnEmptyIndex) {
    RecordIndex index;
    build_index(set_of(record(16, 1)), 0, [](int32_t, int32_t) { return true; }, index);
    ASSERT_EQ(index.count, 1);

    // The index is reused, and each build starts from count 0. A used of 0 gives no offsets at
    // all.
    build_index(set_of(record(16, 1), 0), 0, [](int32_t, int32_t) { return true; }, index);
    EXPECT_EQ(index.count, 0);
    EXPECT_EQ(index.offsets.size(), 0u);

    build_index(RecordSet{}, 0, [](int32_t, int32_t) { return true; }, index);
    EXPECT_EQ(index.count, 0);

    build_index(set_of(record(16, 1)), 0, [](int32_t, int32_t) { return false; }, index);
    EXPECT_EQ(index.count, 0);
    // at(0) on an empty index gives 0.
    EXPECT_EQ(index.at(0), 0);
}

// ---- compaction --------------------------------------------------------------

TEST(CompactRecords, MovesKeptRecordsOverGapsAndDamage) {
    // Layout: id 1 at 0 kept, id 2 at 16 dropped, 3 garbage bytes at 40, id 3 at 43 kept, id 4 at
    // 63 dropped. The kept records close up to 0 and 16, so used becomes 16 + 20 = 36.
    RecordSet set = set_of(
        joined({record(16, 1, 1), record(24, 2, 0), {7, 7, 7}, record(20, 3, 1), record(16, 4, 0)}));
    compact_records(set, 13, [&](int32_t offset, int32_t) { return is_live(set, offset); });
    EXPECT_EQ(set.used, 36);
    EXPECT_EQ(walk(set), (Found{{0, 16}, {16, 20}}));
    EXPECT_EQ(ids(set), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(set.data.byte_at(16 + 19), 0xEE);  // the moved record's last byte
}

struct StopCase {
    int steps_before_stop;
    std::vector<int32_t> ids_left;
};

class CompactInterrupted : public testing::TestWithParam<StopCase> {};

// A quit in the middle of a compaction must not lose the records not yet walked.
TEST_P(CompactInterrupted, KeepsEverythingNotYetWalked) {
    const StopCase& c = GetParam();
    RecordSet set = set_of(joined({record(16, 1, 0), record(16, 2, 1), record(16, 3, 0),
                                   record(16, 4, 1)}));
    int steps = 0;
    // The poll returns ++steps < steps_before_stop. With a stop of 1, the first record (dead) is
    // already dropped when the first poll ends the walk, and ids 2, 3 and 4 stay. With a stop of
    // 3, record 3 is dropped first. In every case used shrinks to 16 bytes per record left.
    compact_records(
        set, 13, [&](int32_t offset, int32_t) { return is_live(set, offset); },
        [&] { return ++steps < c.steps_before_stop; });
    EXPECT_EQ(ids(set), c.ids_left);
    EXPECT_EQ(set.used, 16 * static_cast<int32_t>(c.ids_left.size()));
}

INSTANTIATE_TEST_SUITE_P(AtEachRecord, CompactInterrupted,
                         testing::Values(StopCase{1, {2, 3, 4}}, StopCase{2, {2, 3, 4}},
                                         StopCase{3, {2, 4}}, StopCase{4, {2, 4}},
                                         StopCase{99, {2, 4}}));

}  // namespace
}  // namespace qf
