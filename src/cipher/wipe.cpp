#include "cipher/wipe.h"

#include <string.h>  // explicit_bzero

#include <algorithm>

namespace qf {

// explicit_bzero is documented never to be removed as a dead store, unlike
// memset before a free.
void wipe_memory(void* bytes, size_t count) {
    if (bytes != nullptr && count > 0) explicit_bzero(bytes, count);
}

void wipe_text(std::string& text) {
    // Growing to the capacity moves nothing, so the whole allocation (or the
    // object's inner storage for a short text) is then inside the text.
    text.resize(text.capacity());
    wipe_memory(text.data(), text.size());
    text.clear();
}

void wipe_buffer(ByteBuffer& buffer) {
    if (!buffer.empty()) wipe_memory(buffer.data(), buffer.size());
    buffer_free(buffer);
}

bool resize_wiped(ByteBuffer& buffer, int64_t size) {
    if (size <= 0) {
        wipe_buffer(buffer);
        return true;
    }
    if (!buffer.empty() && size == buffer.size()) return true;
    ByteBuffer grown;
    buffer_create(size, grown);
    if (grown.empty()) return false;
    grown.fill(0, size, 0);
    const int64_t kept = std::min<int64_t>(size, buffer.size());
    if (!buffer.empty() && kept > 0) grown.put_bytes(0, buffer.data(), kept);
    wipe_buffer(buffer);
    buffer = std::move(grown);
    return true;
}

}  // namespace qf
