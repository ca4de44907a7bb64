// ByteBuffer: a block of bytes read and written at explicit offsets.
//
// Almost every piece of data in Quillfield (record sets, settings, font
// descriptions, dialog slots) lives in one of these. All values are
// little-endian. An empty buffer (no block attached) makes every accessor do
// nothing: getters leave their output unchanged, setters store nothing. The
// same holds for an access that would fall outside the block, so a damaged
// offset read from a file can never reach memory outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace qf {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    // A moved-from buffer is empty, like a buffer that was freed.
    ByteBuffer(ByteBuffer&& other) noexcept { take(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    bool empty() const { return !attached_; }
    uint32_t size() const { return static_cast<uint32_t>(size_); }
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    // True when [offset, offset + count) lies inside an attached block.
    bool holds(int64_t offset, int64_t count) const {
        if (!attached_ || offset < 0 || count < 0) return false;
        const auto length = static_cast<int64_t>(size_);
        return offset <= length && count <= length - offset;
    }

    // Getters with the "leave the output unchanged" rule.
    void get_byte(int64_t offset, int32_t& out) const;
    void get_word(int64_t offset, int32_t& out) const;
    void get_dword(int64_t offset, int32_t& out) const;
    void get_zstring(int64_t offset, std::string& out) const;
    void get_pstring(int64_t offset, std::string& out) const;
    void get_bytes(int64_t offset, int64_t count, std::string& out) const;

    // Value forms of the getters: 0 or "" where the buffer has nothing. The
    // record walks read these for every record, so they are in line.
    int32_t byte_at(int64_t offset) const { return holds(offset, 1) ? bytes_[offset] : 0; }
    int32_t word_at(int64_t offset) const;
    int32_t dword_at(int64_t offset) const {
        if (!holds(offset, 4)) return 0;
        const uint8_t* p = bytes_ + offset;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // One load: the buffer's numbers are little-endian, as this machine's.
        int32_t value;
        std::memcpy(&value, p, 4);
        return value;
#else
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
#endif
    }
    std::string zstring_at(int64_t offset) const;
    std::string pstring_at(int64_t offset) const;

    void put_byte(int64_t offset, int32_t value);
    void put_word(int64_t offset, int32_t value);
    void put_dword(int64_t offset, int32_t value);
    void put_zstring(int64_t offset, const std::string& text);
    // Stores at most 255 bytes of text (the length byte cannot say more).
    void put_pstring(int64_t offset, const std::string& text);
    void put_bytes(int64_t offset, const void* bytes, int64_t count);
    void fill(int64_t offset, int64_t count, int32_t value);

private:
    friend void buffer_create(int64_t size, ByteBuffer& buffer);
    friend void buffer_resize(int64_t size, ByteBuffer& buffer);
    friend void buffer_resize_exact(int64_t size, ByteBuffer& buffer);
    friend void buffer_reuse(int64_t size, ByteBuffer& buffer, int64_t room);
    friend void buffer_create_with_room(int64_t size, int64_t room, ByteBuffer& buffer);
    friend void buffer_free(ByteBuffer& buffer);
    void release();
    void take(ByteBuffer& other) noexcept;
    void resize(int64_t size, bool exact);

    // The block comes from the C heap: a large one grows by remapping its
    // pages instead of copying them, and a new one arrives zeroed without a
    // pass over its bytes. Bytes between size_ and capacity_ are not yet part
    // of the buffer and are cleared when they become so.
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool attached_ = false;
};

// Size 0 leaves the buffer as it was. A refused allocation leaves it empty and
// reports through the failure hook below.
void buffer_create(int64_t size, ByteBuffer& buffer);
// The same with room for `room` bytes (at least `size`), so that growth up
// to it moves nothing.
void buffer_create_with_room(int64_t size, int64_t room, ByteBuffer& buffer);
// Keeps the first min(old, new) bytes; nothing on an empty buffer. A refused
// reallocation keeps the old block (so no data is lost) and reports.
void buffer_resize(int64_t size, ByteBuffer& buffer);
// The same, growing to exactly `size` bytes of room rather than at least
// doubling it: for a block that takes its final size in one step.
void buffer_resize_exact(int64_t size, ByteBuffer& buffer);
void buffer_free(ByteBuffer& buffer);
// Makes the buffer `size` bytes long for a caller that writes every byte (a
// file read into it): in its own block when that has the room, whose bytes
// are then left as they were, so a block read into again and again is not
// asked for anew; else in a new block of `room` bytes (at least `size`), as
// buffer_create_with_room.
void buffer_reuse(int64_t size, ByteBuffer& buffer, int64_t room = 0);
uint32_t buffer_size(const ByteBuffer& buffer);
void buffer_fill(ByteBuffer& buffer, int64_t offset, int64_t count, int32_t value);
// Overlap-safe in both directions, also within one buffer; nothing when
// count <= 0 or a range falls outside its block.
void buffer_copy(const ByteBuffer& source, int64_t source_offset, ByteBuffer& target,
                 int64_t target_offset, int64_t count);

// Called with (caption, text) when the heap refuses a create or resize.
// The application points it at its system message box.
using BufferFailureHook = void (*)(const std::string& caption, const std::string& text);
void set_buffer_failure_hook(BufferFailureHook hook);

}  // namespace qf
