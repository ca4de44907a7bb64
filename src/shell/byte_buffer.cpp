/*
 * Holds ByteBuffer's out-of-line accessors and the free functions that own its heap block. Each
 * getter and setter first asks holds() whether the whole range lies inside the attached block,
 * then assembles or splits little-endian values one byte at a time. The buffer_* functions are
 * friends that set bytes_, size_, capacity_ and attached_ directly through calloc, realloc and
 * free. capacity_ may exceed size_; resize zeroes bytes as they join the buffer, while
 * buffer_reuse leaves them as they were. Refused creates and resizes go through one replaceable
 * failure hook.
 */
#include "shell/byte_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

namespace qf {

namespace {

// The default hook writes the caption and the text on two lines to standard error.
void print_failure(const std::string& caption, const std::string& text) {
    std::cerr << caption << '\n' << text << '\n';
}

// Shared by every buffer; set_buffer_failure_hook is the only way to change it.
BufferFailureHook failure_hook = print_failure;

void report_failure(const std::string& caption, const std::string& text) {
    failure_hook(caption, text);
}

// A block larger than a 32-bit byte count cannot be addressed by the record
// layer, so it is refused like an allocation the heap turned down.
bool size_allowed(int64_t size) { return size > 0 && size <= INT32_MAX; }

}  // namespace

ByteBuffer::~ByteBuffer() { release(); }

// free(nullptr) does nothing, so releasing an already empty buffer is harmless; the reset fields
// make it read as empty afterwards.
void ByteBuffer::release() {
    std::free(bytes_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
    attached_ = false;
}

// Steals the block and leaves `other` empty, but does not free this buffer's own block, which is
// why move assignment calls release() first.
void ByteBuffer::take(ByteBuffer& other) noexcept {
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    attached_ = std::exchange(other.attached_, false);
}

void set_buffer_failure_hook(BufferFailureHook hook) {
    // A null hook brings back the default, so report_failure never calls through a null pointer.
    failure_hook = hook ? hook : print_failure;
}

// ---- getters -------------------------------------------------------------

void ByteBuffer::get_byte(int64_t offset, int32_t& out) const {
    if (holds(offset, 1)) out = bytes_[static_cast<size_t>(offset)];
}

void ByteBuffer::get_word(int64_t offset, int32_t& out) const {
    if (!holds(offset, 2)) return;
    const uint8_t* p = bytes_ + offset;
    // Bytes 0x34, 0x12 give 0x1234; a word is always read as 0 to 65535, never negative.
    out = static_cast<int32_t>(p[0] | (p[1] << 8));
}

void ByteBuffer::get_dword(int64_t offset, int32_t& out) const {
    if (!holds(offset, 4)) return;
    const uint8_t* p = bytes_ + offset;
    const uint32_t value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                           (static_cast<uint32_t>(p[2]) << 16) |
                           (static_cast<uint32_t>(p[3]) << 24);
    // Bytes FF FF FF FF come out as -1.
    out = static_cast<int32_t>(value);
}

// A text without its zero byte ends at the end of the block.
void ByteBuffer::get_zstring(int64_t offset, std::string& out) const {
    if (!holds(offset, 1)) return;
    const auto* begin = reinterpret_cast<const char*>(bytes_ + offset);
    // Only the bytes from offset to the end are searched: with size 10, offset 6 and no zero byte,
    // the text is those 4 bytes.
    const size_t room = size_ - static_cast<size_t>(offset);
    const void* zero = std::memchr(begin, 0, room);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : room;
    out.assign(begin, length);
}

void ByteBuffer::get_pstring(int64_t offset, std::string& out) const {
    if (!holds(offset, 1)) return;
    // A length byte that reaches past the end makes get_bytes refuse, so `out` keeps its old
    // value.
    const int64_t length = bytes_[static_cast<size_t>(offset)];
    get_bytes(offset + 1, length, out);
}

void ByteBuffer::get_bytes(int64_t offset, int64_t count, std::string& out) const {
    if (!holds(offset, count)) return;
    out.assign(reinterpret_cast<const char*>(bytes_ + offset), static_cast<size_t>(count));
}

int32_t ByteBuffer::word_at(int64_t offset) const {
    int32_t value = 0;
    get_word(offset, value);
    return value;
}

std::string ByteBuffer::zstring_at(int64_t offset) const {
    std::string text;
    get_zstring(offset, text);
    return text;
}

std::string ByteBuffer::pstring_at(int64_t offset) const {
    std::string text;
    get_pstring(offset, text);
    return text;
}

// ---- setters: a value that does not fit wholly is not stored at all ------

void ByteBuffer::put_byte(int64_t offset, int32_t value) {
    // Only the low 8 bits are kept: 300 stores 44.
    if (holds(offset, 1)) bytes_[static_cast<size_t>(offset)] = static_cast<uint8_t>(value);
}

void ByteBuffer::put_word(int64_t offset, int32_t value) {
    if (!holds(offset, 2)) return;
    // Going through uint32_t stores negatives as two's complement: -1 writes FF FF.
    const auto bits = static_cast<uint32_t>(value);
    uint8_t* p = bytes_ + offset;
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
}

void ByteBuffer::put_dword(int64_t offset, int32_t value) {
    if (!holds(offset, 4)) return;
    const auto bits = static_cast<uint32_t>(value);
    uint8_t* p = bytes_ + offset;
    p[0] = static_cast<uint8_t>(bits);
    p[1] = static_cast<uint8_t>(bits >> 8);
    p[2] = static_cast<uint8_t>(bits >> 16);
    p[3] = static_cast<uint8_t>(bits >> 24);
}

void ByteBuffer::put_zstring(int64_t offset, const std::string& text) {
    const auto length = static_cast<int64_t>(text.size());
    // The terminating zero must fit as well: a 5-byte text needs 6 bytes from offset.
    if (!holds(offset, length + 1)) return;
    put_bytes(offset, text.data(), length);
    bytes_[static_cast<size_t>(offset + length)] = 0;
}

void ByteBuffer::put_pstring(int64_t offset, const std::string& text) {
    // A longer text loses everything past its first 255 bytes.
    const int64_t length = text.size() > 255 ? 255 : static_cast<int64_t>(text.size());
    if (!holds(offset, length + 1)) return;
    bytes_[static_cast<size_t>(offset)] = static_cast<uint8_t>(length);
    put_bytes(offset + 1, text.data(), length);
}

void ByteBuffer::put_bytes(int64_t offset, const void* bytes, int64_t count) {
    if (count <= 0 || !holds(offset, count)) return;
    std::memmove(bytes_ + offset, bytes, static_cast<size_t>(count));
}

void ByteBuffer::fill(int64_t offset, int64_t count, int32_t value) {
    if (count <= 0 || !holds(offset, count)) return;
    std::memset(bytes_ + offset, static_cast<uint8_t>(value), static_cast<size_t>(count));
}

// ---- whole-buffer operations ---------------------------------------------

void buffer_create(int64_t size, ByteBuffer& buffer) {
    // Size 0 returns before anything is freed; a negative or over-large size frees the buffer,
    // fails size_allowed and is reported.
    if (size == 0) return;
    buffer_free(buffer);
    if (size_allowed(size)) {
        // calloc hands back zeroed bytes, and attached_ becomes true only on success.
        if (void* block = std::calloc(static_cast<size_t>(size), 1)) {
            buffer.bytes_ = static_cast<uint8_t*>(block);
            buffer.size_ = buffer.capacity_ = static_cast<size_t>(size);
            buffer.attached_ = true;
            return;
        }
    }
    report_failure("Error creating memory buffer!",
                   "(" + std::to_string(size) + " bytes/0 heap) Please restart your computer.");
}

void buffer_create_with_room(int64_t size, int64_t room, ByteBuffer& buffer) {
    // A room below size is raised to it: size 100 with room 0 allocates 100 bytes.
    room = std::clamp<int64_t>(room, size, INT32_MAX);
    buffer_create(room, buffer);
    // The calloc-zeroed bytes between size and room are the unused room later growth takes over.
    if (!buffer.empty()) buffer.size_ = static_cast<size_t>(size);
}

// Growth at least doubles the room, so a set that grows one record at a time
// is moved only a few times; a refused reallocation leaves the old block as it
// was. Shrinking gives memory back so that an index cut down from its upper
// bound does not keep the whole bound.
void buffer_resize(int64_t size, ByteBuffer& buffer) { buffer.resize(size, false); }

void buffer_resize_exact(int64_t size, ByteBuffer& buffer) { buffer.resize(size, true); }

void ByteBuffer::resize(int64_t size, bool exact) {
    ByteBuffer& buffer = *this;
    if (buffer.empty()) return;
    if (size < 0 || size > INT32_MAX) {
        report_failure("Error resizing memory buffer!",
                       "(" + std::to_string(size) + " bytes) Please restart your computer.");
        return;
    }
    const auto new_size = static_cast<size_t>(size);
    // When realloc refuses to shrink, the old block and capacity stay, and only size_ drops.
    if (new_size <= buffer.size_) {
        // realloc may not be asked for 0 bytes: an emptied buffer keeps a byte.
        if (void* block = std::realloc(buffer.bytes_, new_size == 0 ? 1 : new_size)) {
            buffer.bytes_ = static_cast<uint8_t*>(block);
            buffer.capacity_ = new_size == 0 ? 1 : new_size;
        }
        buffer.size_ = new_size;
        return;
    }
    if (new_size > buffer.capacity_) {
        // With capacity 100, growing to 150 takes 200 bytes, growing to 500 takes 500, and an
        // exact resize to 150 takes 150.
        const size_t room = exact ? new_size : std::max(new_size, std::min<size_t>(2 * buffer.capacity_, INT32_MAX));
        void* block = std::realloc(buffer.bytes_, room);
        // On failure bytes_, size_ and capacity_ are left untouched, so the data survives.
        if (!block) {
            report_failure("Error resizing memory buffer!",
                           "(" + std::to_string(size) + " bytes) Please restart your computer.");
            return;
        }
        buffer.bytes_ = static_cast<uint8_t*>(block);
        buffer.capacity_ = room;
    }
    // Bytes beyond size_ may still hold old data after a shrink or buffer_reuse, so each newly
    // exposed byte is cleared here.
    std::memset(buffer.bytes_ + buffer.size_, 0, new_size - buffer.size_);
    buffer.size_ = new_size;
}

void buffer_free(ByteBuffer& buffer) { buffer.release(); }

void buffer_reuse(int64_t size, ByteBuffer& buffer, int64_t room) {
    // Reusing within capacity keeps whatever bytes were there; a size of 0 or less always goes
    // through free and create.
    if (!buffer.empty() && size > 0 && static_cast<uint64_t>(size) <= buffer.capacity_) {
        buffer.size_ = static_cast<size_t>(size);
        return;
    }
    buffer_free(buffer);
    buffer_create_with_room(size, room, buffer);
}

// The 32-bit result is exact because size_allowed and resize keep sizes at or below INT32_MAX.
uint32_t buffer_size(const ByteBuffer& buffer) { return buffer.size(); }

void buffer_fill(ByteBuffer& buffer, int64_t offset, int64_t count, int32_t value) {
    buffer.fill(offset, count, value);
}

void buffer_copy(const ByteBuffer& source, int64_t source_offset, ByteBuffer& target,
                 int64_t target_offset, int64_t count) {
    // Both ranges are checked before anything moves, so a copy is never partial.
    if (count <= 0 || !source.holds(source_offset, count) || !target.holds(target_offset, count)) {
        return;
    }
    std::memmove(target.data() + target_offset, source.data() + source_offset,
                 static_cast<size_t>(count));
}

}  // namespace qf
