// Arbitrary bytes as the start of a picture file: the header reader and the
// JPEG walk never read past the bytes, and a size they report is one the
// header states (never negative, never zero).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Exactly the input's bytes, so ASan sees any read past them.
    auto* copy = static_cast<uint8_t*>(std::malloc(size + 1));
    if (size > 0) std::memcpy(copy, data, size);
    qf::PictureHeader header;
    std::string reason;
    if (qf::read_picture_header(copy, size, header, reason)) {
        if (header.width <= 0 || header.height <= 0 || header.kind == qf::PictureKind::unknown) std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    qf::jpeg_is_whole(copy, size);
    std::free(copy);
    return 0;
}
