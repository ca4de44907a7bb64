/*
 * Exercises ByteBuffer and its free helpers through what callers can see. A default buffer holds
 * no block: getters on it leave their output alone, the _at forms return 0 or an empty text, and
 * setters and helpers store nothing and attach nothing. Every access is checked as a whole against
 * the block, so one that would cross either end does nothing. Numbers are little-endian, with
 * bytes and words unsigned and dwords signed. Refused allocations go to a failure hook, which the
 * ByteBufferFailure fixture installs in SetUp and removes in TearDown.
 */
#include "shell/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qf {
namespace {

// buffer_create sizes the block and put_bytes copies the bytes in from offset 0. An empty vector
// asks for size 0, which buffer_create leaves unattached, so the result is the empty buffer.
ByteBuffer buffer_of(const std::vector<uint8_t>& bytes) {
    ByteBuffer buffer;
    buffer_create(static_cast<int64_t>(bytes.size()), buffer);
    buffer.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    return buffer;
}

// Copies the whole block into a vector, so one EXPECT_EQ can compare contents.
std::vector<uint8_t> bytes_of(const ByteBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// ---- the empty-buffer rule -------------------------------------------------

TEST(ByteBufferEmpty, GettersLeaveTheirOutputUnchanged) {
    const ByteBuffer empty;
    int32_t value = 1234;
    // The sentinel 1234 shows that a getter on an empty buffer skips the store; it does not write
    // zero.
    empty.get_byte(0, value);
    empty.get_word(0, value);
    empty.get_dword(0, value);
    EXPECT_EQ(value, 1234);

    std::string text = "old";
    empty.get_zstring(0, text);
    empty.get_pstring(0, text);
    empty.get_bytes(0, 0, text);
    EXPECT_EQ(text, "old");

    // The _at forms return their value instead of storing it, giving 0 and "" for an empty buffer.
    EXPECT_EQ(empty.dword_at(0), 0);
    EXPECT_EQ(empty.zstring_at(0), "");
    EXPECT_EQ(buffer_size(empty), 0u);
}

TEST(ByteBufferEmpty, SettersStoreNothingAndAttachNothing) {
    ByteBuffer empty;
    // Each call targets the empty buffer, including a resize to 16 and a four-byte copy into it;
    // none of them attaches a block.
    empty.put_dword(0, 7);
    empty.put_zstring(0, "abc");
    empty.put_pstring(0, "abc");
    buffer_fill(empty, 0, 4, 1);
    buffer_resize(16, empty);
    const ByteBuffer source = buffer_of({1, 2, 3, 4});
    buffer_copy(source, 0, empty, 0, 4);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
}

TEST(ByteBufferCreate, SizeZeroKeepsWhatIsAttached) {
    ByteBuffer buffer = buffer_of({9, 8, 7});
    // Size 0 neither frees nor replaces an attached block, so the three bytes survive.
    buffer_create(0, buffer);
    EXPECT_FALSE(buffer.empty());
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{9, 8, 7}));

    ByteBuffer empty;
    buffer_create(0, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ByteBufferCreate, FreeEmptiesAndIsHarmlessTwice) {
    ByteBuffer buffer = buffer_of({1});
    buffer_free(buffer);
    // A second free on an already empty buffer is allowed. Afterwards byte_at reads 0, as on any
    // empty buffer.
    buffer_free(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.byte_at(0), 0);
}

// ---- bounds: a damaged offset never reaches outside the block --------------

TEST(ByteBufferBounds, AccessesPartlyOutsideTheBlockDoNothing) {
    ByteBuffer buffer = buffer_of({1, 2, 3, 4, 5, 6});
    int32_t value = -7;
    // In a six-byte block, a dword at 3 needs bytes 3..6 and a word at 5 needs bytes 5..6; byte 6
    // is past the end and -1 is before the start. Each call is refused outright, not clipped.
    buffer.get_dword(3, value);
    buffer.get_word(5, value);
    buffer.get_byte(6, value);
    buffer.get_byte(-1, value);
    EXPECT_EQ(value, -7);

    buffer.put_dword(4, 0);
    buffer.put_word(-1, 0);
    buffer.put_zstring(3, "abc");  // needs four bytes, three are left
    // Two bytes from offset 5 would reach byte 6, one past the end.
    buffer.fill(5, 2, 0);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(ByteBufferBounds, LastBytesOfTheBlockAreReachable) {
    ByteBuffer buffer = buffer_of({0, 0, 0, 0, 0, 0});
    // A dword at 2 covers bytes 2..5, the last four, so 2 is the highest offset a dword can use
    // here.
    buffer.put_dword(2, 0x11223344);
    EXPECT_EQ(buffer.dword_at(2), 0x11223344);
    // Offset 6 with count 0 ends exactly at the block end and is accepted. Offset 7 starts beyond
    // the end, and a negative count is refused.
    EXPECT_TRUE(buffer.holds(6, 0));
    EXPECT_FALSE(buffer.holds(7, 0));
    EXPECT_FALSE(buffer.holds(0, -1));
}

// ---- values ----------------------------------------------------------------

struct ValueCase {
    std::vector<uint8_t> bytes;
    int32_t byte_value;
    int32_t word_value;
    int32_t dword_value;
};

// Each ValueCase gives four bytes and what get_byte, get_word and get_dword should read from
// offset 0.
class ByteBufferValues : public testing::TestWithParam<ValueCase> {};

TEST_P(ByteBufferValues, ReadLittleEndianWithTheirSignedness) {
    const ValueCase& c = GetParam();
    const ByteBuffer buffer = buffer_of(c.bytes);
    int32_t value = 0;
    buffer.get_byte(0, value);
    EXPECT_EQ(value, c.byte_value);
    buffer.get_word(0, value);
    EXPECT_EQ(value, c.word_value);
    buffer.get_dword(0, value);
    EXPECT_EQ(value, c.dword_value);
}

// Example: {0x80,0,0,0x80} reads 128 as a byte and 0x0080 = 128 as a word, while the dword
// 0x80000080 is signed and reads INT32_MIN + 128.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ByteBufferValues,
    testing::Values(ValueCase{{0xFF, 0xFF, 0xFF, 0xFF}, 255, 65535, -1},
                    ValueCase{{0x80, 0x00, 0x00, 0x80}, 128, 128, INT32_MIN + 128},
                    ValueCase{{0x01, 0x02, 0x03, 0x04}, 1, 0x0201, 0x04030201},
                    ValueCase{{0xFF, 0xFF, 0xFF, 0x7F}, 255, 65535, INT32_MAX}));

TEST(ByteBufferValues, SettersStoreOnlyTheLowBits) {
    ByteBuffer buffer = buffer_of({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA});
    // Only the width's low bits are stored. 0x1FF becomes 0xFF; the word 0x12345678 puts 0x78,
    // 0x56 at bytes 1 and 2; -2 becomes FE FF FF FF at bytes 3..6.
    buffer.put_byte(0, 0x1FF);
    buffer.put_word(1, 0x12345678);
    buffer.put_dword(3, -2);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0xFF, 0x78, 0x56, 0xFE, 0xFF, 0xFF, 0xFF}));
}

// ---- texts -----------------------------------------------------------------

TEST(ByteBufferTexts, EmptyPstringIsOneZeroByte) {
    ByteBuffer buffer = buffer_of({0x55, 0x55});
    // An empty pstring is its length byte alone. Byte 1 keeping 0x55 shows nothing else was
    // written.
    buffer.put_pstring(0, "");
    EXPECT_EQ(buffer.byte_at(0), 0);
    EXPECT_EQ(buffer.byte_at(1), 0x55);
    std::string text = "old";
    buffer.get_pstring(0, text);
    EXPECT_EQ(text, "");
}

TEST(ByteBufferTexts, PstringKeepsAtMost255Bytes) {
    ByteBuffer buffer;
    buffer_create(300, buffer);
    // The length byte can count at most 255, so a 300-byte text is cut to 255 bytes and occupies
    // 256 of the 300.
    buffer.put_pstring(0, std::string(300, 'x'));
    EXPECT_EQ(buffer.byte_at(0), 255);
    EXPECT_EQ(buffer.pstring_at(0), std::string(255, 'x'));
}

TEST(ByteBufferTexts, PstringRunningPastTheBlockReadsAsNothing) {
    // The length byte claims five bytes but only two follow, so the whole read is refused and text
    // keeps "old".
    ByteBuffer buffer = buffer_of({5, 'a', 'b'});
    std::string text = "old";
    buffer.get_pstring(0, text);
    EXPECT_EQ(text, "old");
}

TEST(ByteBufferTexts, ZstringRoundTripKeepsWindows1252Bytes) {
    ByteBuffer buffer;
    buffer_create(16, buffer);
    // Filling with 0x55 makes the written terminator and the untouched byte after it visible.
    buffer.fill(0, 16, 0x55);
    const std::string text = "Caf\xE9 \x80";
    // The six-byte text fills offsets 2..7 and its zero lands at 8, leaving byte 9 as 0x55. Byte 5
    // is text[3], stored unchanged.
    buffer.put_zstring(2, text);
    EXPECT_EQ(buffer.byte_at(2 + 6), 0);
    EXPECT_EQ(buffer.byte_at(2 + 7), 0x55);
    EXPECT_EQ(buffer.zstring_at(2), text);
    EXPECT_EQ(buffer.byte_at(5), 0xE9);
}

TEST(ByteBufferTexts, ZstringWithoutTerminatorEndsAtTheBlockEnd) {
    const ByteBuffer buffer = buffer_of({'a', 'b', 'c'});
    // With no zero byte, the read stops at the block end, giving "bc" from offset 1.
    EXPECT_EQ(buffer.zstring_at(1), "bc");
}

TEST(ByteBufferTexts, GetBytesKeepsZeroBytes) {
    const ByteBuffer buffer = buffer_of({'a', 0, 'b', 0});
    std::string text;
    // get_bytes copies exactly count raw bytes, embedded zeros included, unlike the zstring reads.
    buffer.get_bytes(0, 4, text);
    EXPECT_EQ(text, std::string("a\0b\0", 4));
}

// ---- copy, fill, resize ----------------------------------------------------

struct CopyCase {
    int64_t from;
    int64_t to;
};

class ByteBufferCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(ByteBufferCopy, OverlappingMoveInOneBufferIsExact) {
    const CopyCase c = GetParam();
    std::vector<uint8_t> start(14);
    // Values 1..14 make every position distinct, so an overlapping copy done in the wrong order
    // would show.
    for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i + 1);
    ByteBuffer buffer = buffer_of(start);

    // Source and target are one buffer and the two ranges overlap by six bytes. The expected
    // result is copied from the untouched start vector, which is what a memmove-style copy must
    // produce.
    buffer_copy(buffer, c.from, buffer, c.to, 10);

    std::vector<uint8_t> expected = start;
    std::copy(start.begin() + c.from, start.begin() + c.from + 10, expected.begin() + c.to);
    EXPECT_EQ(bytes_of(buffer), expected);
}

// {0,4} moves bytes toward the end and {4,0} toward the start, covering both copy directions.
INSTANTIATE_TEST_SUITE_P(BothDirections, ByteBufferCopy,
                         testing::Values(CopyCase{0, 4}, CopyCase{4, 0}));

TEST(ByteBufferCopy, NothingWhenCountIsNotPositiveOrARangeIsOutside) {
    ByteBuffer buffer = buffer_of({1, 2, 3, 4});
    ByteBuffer target = buffer_of({0, 0, 0, 0});
    buffer_copy(buffer, 0, target, 0, 0);
    buffer_copy(buffer, 0, target, 0, -3);
    // From 1 for 4 runs past the source end, and to 1 for 4 runs past the target end. Both copies
    // are refused entirely, not shortened.
    buffer_copy(buffer, 1, target, 0, 4);
    buffer_copy(buffer, 0, target, 1, 4);
    EXPECT_EQ(bytes_of(target), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Three bytes from offset 1 fit both buffers, so 2,3,4 land at target offset 0.
    buffer_copy(buffer, 1, target, 0, 3);
    EXPECT_EQ(bytes_of(target), (std::vector<uint8_t>{2, 3, 4, 0}));
}

TEST(ByteBufferResize, KeepsTheFirstBytesBothWays) {
    ByteBuffer buffer = buffer_of({1, 2, 3, 4});
    // Shrinking to 2 keeps the first two bytes. Growing to 6 keeps them at the front, and
    // word_at(0) reads them as 0x0201.
    buffer_resize(2, buffer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2}));
    buffer_resize(6, buffer);
    EXPECT_EQ(buffer.size(), 6u);
    EXPECT_EQ(buffer.word_at(0), 0x0201);
}

TEST(ByteBufferResize, ExactGrowthKeepsTheBytesAndZeroesTheRest) {
    ByteBuffer buffer = buffer_of({1, 2, 3, 4});
    // Growing from 4 to 7 keeps the four bytes and adds three zeroes.
    buffer_resize_exact(7, buffer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0}));
    buffer_resize_exact(3, buffer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3}));
    // Growth after a cut gives zeroes, not what lay there before.
    buffer_resize_exact(5, buffer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3, 0, 0}));
}

// A buffer read into again keeps its block while the block has the room;
// a larger size, or an empty buffer, gets a new block of zeroes.
TEST(ByteBufferReuse, KeepsTheBlockWhileItHasTheRoom) {
    ByteBuffer buffer = buffer_of({1, 2, 3, 4, 5, 6});
    // The block address is kept to check that reuse within its size does not reallocate.
    const uint8_t* block = buffer.data();
    buffer_reuse(4, buffer);
    EXPECT_EQ(buffer.data(), block);
    EXPECT_EQ(buffer.size(), 4u);
    buffer_reuse(6, buffer);
    EXPECT_EQ(buffer.data(), block);
    EXPECT_EQ(buffer.size(), 6u);
    // 4096 exceeds the six-byte block, so a fresh zeroed block is taken; its first dword and last
    // byte read 0.
    buffer_reuse(4096, buffer);
    EXPECT_EQ(buffer.size(), 4096u);
    EXPECT_EQ(buffer.dword_at(0), 0);
    EXPECT_EQ(buffer.byte_at(4095), 0);

    ByteBuffer empty;
    buffer_reuse(3, empty);
    EXPECT_EQ(bytes_of(empty), (std::vector<uint8_t>{0, 0, 0}));
    // Unlike buffer_create with size 0, reuse with size 0 leaves the buffer empty.
    buffer_reuse(0, empty);
    EXPECT_TRUE(empty.empty());
}

TEST(ByteBufferFill, SetsTheLowByteOfTheValue) {
    ByteBuffer buffer = buffer_of({0, 0, 0, 0});
    // Only the low byte 0xAB of 0x1AB is written, at offsets 1 and 2.
    buffer_fill(buffer, 1, 2, 0x1AB);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{0, 0xAB, 0xAB, 0}));
}

// ---- refused allocations -----------------------------------------------------

std::vector<std::pair<std::string, std::string>> reported;

// Appends each caption and text the buffer code reports to the global list that the failure tests
// inspect.
void record_failure(const std::string& caption, const std::string& text) {
    reported.emplace_back(caption, text);
}

class ByteBufferFailure : public testing::Test {
protected:
    // Clearing the list and installing the hook before each test gives each test only its own
    // reports. TearDown removes the hook so other suites record nothing.
    void SetUp() override {
        reported.clear();
        set_buffer_failure_hook(record_failure);
    }
    void TearDown() override { set_buffer_failure_hook(nullptr); }
};

TEST_F(ByteBufferFailure, RefusedCreateReportsAndLeavesTheBufferEmpty) {
    ByteBuffer buffer;
    // A request of three billion bytes is refused. One report is made, and its text carries the
    // requested size.
    buffer_create(3000000000LL, buffer);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, "Error creating memory buffer!");
    EXPECT_EQ(reported[0].second, "(3000000000 bytes/0 heap) Please restart your computer.");
}

TEST_F(ByteBufferFailure, RefusedResizeReportsAndKeepsTheOldBlock) {
    ByteBuffer buffer = buffer_of({1, 2, 3});
    // INT32_MAX + 1 = 2147483648 bytes is refused, and the old three-byte block stays attached.
    buffer_resize(int64_t{INT32_MAX} + 1, buffer);
    EXPECT_EQ(bytes_of(buffer), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].first, "Error resizing memory buffer!");
    EXPECT_EQ(reported[0].second, "(2147483648 bytes) Please restart your computer.");
}

TEST_F(ByteBufferFailure, NegativeSizeIsRefused) {
    ByteBuffer buffer;
    // A negative size is refused and reported like a failed allocation, with -4 in the text.
    buffer_create(-4, buffer);
    EXPECT_TRUE(buffer.empty());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].second, "(-4 bytes/0 heap) Please restart your computer.");
}

}  // namespace
}  // namespace qf
