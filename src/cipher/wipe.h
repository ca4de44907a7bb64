// Overwriting memory that held secrets (keys, master passwords, deciphered
// records) before it is released, in a way the compiler may not drop as a
// dead store.
#pragma once

#include <cstddef>
#include <string>

#include "shell/byte_buffer.h"

namespace qf {

void wipe_memory(void* bytes, size_t count);

// Zeroes the text's whole allocation (also what lies beyond its length) and
// leaves it empty.
void wipe_text(std::string& text);

// Zeroes the whole block and frees it; the buffer is empty afterwards.
void wipe_buffer(ByteBuffer& buffer);

// Replaces the buffer's block by one of `size` bytes that starts with the
// first min(old, new) bytes and is zero beyond them. Unlike buffer_resize the
// old block is wiped before it is released, so growing or shrinking a buffer
// of plain text leaves no copy of it in freed memory. False when the new block
// could not be had; the buffer is then unchanged. Size 0 wipes and frees.
bool resize_wiped(ByteBuffer& buffer, int64_t size);

// Holds a text for one scope and wipes it at the end, whatever the way out.
class WipedText {
public:
    WipedText() = default;
    explicit WipedText(std::string text) : text_(std::move(text)) {}
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { wipe_text(text_); }

    std::string& get() { return text_; }
    const std::string& get() const { return text_; }

private:
    std::string text_;
};

}  // namespace qf
