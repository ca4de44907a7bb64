/*
 * Reads a picture file into a Canvas. The whole file is read into memory up to
 * picture_max_file_bytes, the kind is told by its first bytes, and width and height come from the
 * PNG, JPEG, GIF or BMP header without decoding. SDL_image decodes the bytes only after that size
 * passes picture_max_pixels and a JPEG passes jpeg_is_whole. The surface is then converted to
 * ARGB8888, and every pixel is flattened over white before load_pixels. Both JPEG checks use
 * walk_jpeg, which steps through the segments and hands each one to a callback.
 */
#include "platform/picture_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/canvas.h"

namespace qf {

namespace {

// Big-endian readers for PNG and JPEG fields; callers check that the bytes exist.
uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
// Little-endian readers for GIF and BMP; le32 gives the signed value that BMP sizes need.
uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool starts_with(const uint8_t* bytes, size_t size, const char* magic, size_t n) {
    return size >= n && std::memcmp(bytes, magic, n) == 0;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool standalone_marker(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }
// The frame headers (SOF0 ... SOF15 but DHT, JPG and DAC).
bool frame_marker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Walks a JPEG's segments from its start marker. `on_segment` sees each
// marker and its payload (after the length) and returns false to stop the
// walk there. The walk ends true at the end marker and false where the bytes
// break off or make no sense; the entropy-coded data after each scan header
// is stepped over up to the next marker.
template <typename OnSegment>
bool walk_jpeg(const uint8_t* bytes, size_t size, OnSegment on_segment) {
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return false;
    size_t at = 2;
    for (;;) {
        // Every segment must begin with 0xFF; stray bytes between segments end the walk with
        // false.
        if (at >= size || bytes[at] != 0xFF) return false;
        while (at < size && bytes[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return false;
        const uint8_t marker = bytes[at++];
        // The end marker has no payload; the callback sees it with a null pointer, and its answer
        // is the walk's result.
        if (marker == 0xD9) return on_segment(marker, nullptr, 0);
        // A second start marker, or 0xFF 0x00 outside entropy-coded data, is taken as broken.
        if (marker == 0xD8 || marker == 0x00) return false;
        if (standalone_marker(marker)) continue;
        if (size - at < 2) return false;
        // The two length bytes count themselves: length 0x0011 means a 15-byte payload, and at
        // moves on by 17.
        const size_t length = be16(bytes + at);
        if (length < 2 || length > size - at) return false;
        if (!on_segment(marker, bytes + at + 2, length - 2)) return false;
        at += length;
        // Only a scan header (0xDA) is followed by entropy-coded data.
        if (marker != 0xDA) continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a data byte), a
        // restart marker or more fill; anything else is the next marker.
        for (;;) {
            // Looks for the next 0xFF; with none left, the data breaks off before any end marker.
            const void* found = std::memchr(bytes + at, 0xFF, size - at);
            if (found == nullptr) return false;
            at = static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes);
            if (at + 1 >= size) return false;
            const uint8_t next = bytes[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
            } else if (next == 0xFF) {
                // Steps one byte, so the following 0xFF is examined again as the start of a
                // marker.
                at += 1;
            } else {
                // at is left on the 0xFF of the next marker, as the outer loop expects.
                break;
            }
        }
    }
}

bool jpeg_header(const uint8_t* bytes, size_t size, PictureHeader& header) {
    bool found = false;
    walk_jpeg(bytes, size, [&](uint8_t marker, const uint8_t* payload, size_t length) {
        // Other segments before a frame keep the walk going; a scan or the end marker before any
        // frame stops it with found false.
        if (!frame_marker(marker)) return marker != 0xDA && marker != 0xD9;  // a scan before any frame: none
        if (length < 6) return false;
        // A frame payload holds the sample-precision byte, then height and width, 16 bits each.
        header.height = be16(payload + 1);
        header.width = be16(payload + 3);
        found = true;
        // Stops the walk at the first frame. The walk's result is not used, so bytes that break
        // off after the frame header still give a size.
        return false;
    });
    return found;
}

bool gif_header(const uint8_t* bytes, size_t size, PictureHeader& header) {
    if (size < 13) return false;
    // The logical screen size, at offsets 6 and 8.
    int64_t width = le16(bytes + 6), height = le16(bytes + 8);
    size_t at = 13;
    // A global colour table follows when bit 7 of the packed byte is set: 3 bytes times 2 to the
    // power of (low 3 bits + 1). Low bits of 7 give 256 colours and 768 bytes.
    if ((bytes[10] & 0x80) != 0) at += 3 * (size_t{2} << (bytes[10] & 7));
    // The first image may reach beyond the screen; the decoder makes room
    // for it, so its extent counts too.
    while (at < size) {
        const uint8_t block = bytes[at];
        // An image descriptor holds left, top, width and height at offsets 1, 3, 5 and 7. On a
        // 100-wide screen, an image at left 20 that is 100 wide gives width 120.
        if (block == 0x2C) {
            if (size - at < 10) return false;
            width = std::max<int64_t>(width, static_cast<int64_t>(le16(bytes + at + 1)) + le16(bytes + at + 5));
            height = std::max<int64_t>(height, static_cast<int64_t>(le16(bytes + at + 3)) + le16(bytes + at + 7));
            header.width = width;
            header.height = height;
            return true;
        }
        // Only extension blocks may come before the first image; the trailer or anything else
        // means there is no image.
        if (block != 0x21 || size - at < 2) return false;
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        for (;;) {
            if (at >= size) return false;
            const size_t n = bytes[at++];
            if (n == 0) break;
            if (n > size - at) return false;
            at += n;
        }
    }
    // Reached when the colour table or the extensions run past the end of the bytes.
    return false;
}

bool bmp_header(const uint8_t* bytes, size_t size, PictureHeader& header) {
    if (size < 26) return false;
    // The size of the info header, which decides its layout.
    const int32_t info = le32(bytes + 14);
    // A 12-byte info header holds a 16-bit width and height.
    if (info == 12) {
        header.width = le16(bytes + 18);
        header.height = le16(bytes + 20);
        return true;
    }
    // Longer info headers hold a 32-bit signed width and height at offsets 18 and 22.
    if (info < 40) return false;
    const int32_t width = le32(bytes + 18), height = le32(bytes + 22);
    if (width <= 0) return false;
    header.width = width;
    // Negative: rows stored top-down; the size is the same.
    header.height = height < 0 ? -static_cast<int64_t>(height) : height;
    return true;
}

// The names serve both as the type given to IMG_LoadTyped_RW and as the kind in error messages;
// unknown gives an empty name.
const char* kind_name(PictureKind kind) {
    switch (kind) {
    case PictureKind::jpeg: return "JPG";
    case PictureKind::png: return "PNG";
    case PictureKind::gif: return "GIF";
    case PictureKind::bmp: return "BMP";
    case PictureKind::unknown: break;
    }
    return "";
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::string("the file could not be opened: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    // Read in 64 KiB pieces, and refused as soon as the total would pass picture_max_file_bytes,
    // without keeping the piece that passes it.
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (static_cast<int64_t>(bytes.size() + n) > picture_max_file_bytes) {
            std::fclose(file);
            reason = "the file is larger than a picture is read";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returning 0 means either end of file or an error; ferror tells which.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) reason = "the file could not be read";
    return !failed;
}

}  // namespace

bool read_picture_header(const uint8_t* bytes, size_t size, PictureHeader& header, std::string& reason) {
    // Reset first, so a failed read leaves no size from an earlier picture.
    header = PictureHeader{};
    bool read = false;
    if (starts_with(bytes, size, "\x89PNG\r\n\x1a\n", 8)) {
        header.kind = PictureKind::png;
        // The 8-byte signature is followed by the first chunk's 4-byte length and its type, which
        // must be IHDR; width and height are its first two fields.
        read = size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0;
        if (read) {
            header.width = be32(bytes + 16);
            header.height = be32(bytes + 20);
        }
    } else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        header.kind = PictureKind::jpeg;
        read = jpeg_header(bytes, size, header);
    } else if (starts_with(bytes, size, "GIF87a", 6) || starts_with(bytes, size, "GIF89a", 6)) {
        header.kind = PictureKind::gif;
        read = gif_header(bytes, size, header);
    } else if (starts_with(bytes, size, "BM", 2)) {
        header.kind = PictureKind::bmp;
        read = bmp_header(bytes, size, header);
    } else {
        reason = "not a JPG, PNG, GIF or BMP file";
        return false;
    }
    // The kind is set even when the header is unreadable, so the message can name it.
    if (!read) {
        reason = std::string("the ") + kind_name(header.kind) + " header is cut short or damaged";
        return false;
    }
    // A zero width or height, from any kind, is refused here.
    if (header.width <= 0 || header.height <= 0) {
        reason = "the picture has no pixels";
        return false;
    }
    return true;
}

// True only when the walk reaches the end marker, at least one scan came, and no scan came before
// a frame header.
bool jpeg_is_whole(const uint8_t* bytes, size_t size) {
    bool framed = false, scanned = false;
    return walk_jpeg(bytes, size, [&](uint8_t marker, const uint8_t*, size_t) {
               if (frame_marker(marker)) framed = true;
               if (marker == 0xDA) {
                   if (!framed) return false;
                   scanned = true;
               }
               return true;
           }) &&
           scanned;
}

bool decode_picture_file(const std::string& path, Canvas& picture, std::string& reason, PictureHeader& header) {
    header = PictureHeader{};
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes, reason)) return false;
    if (!read_picture_header(bytes.data(), bytes.size(), header, reason)) return false;
    // The size from the header is checked before any decoding, so an oversized picture is never
    // decoded; the message gives the limit in whole megapixels.
    if (header.pixels() > picture_max_pixels) {
        reason = "the picture is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                 " pixels, more than " + std::to_string(picture_max_pixels / 1'000'000) + " megapixels";
        return false;
    }
    if (header.kind == PictureKind::jpeg && !jpeg_is_whole(bytes.data(), bytes.size())) {
        reason = "the JPG file is cut short or damaged";
        return false;
    }
    // The decoder reads the bytes in place, and the 1 passed to IMG_LoadTyped_RW makes it close
    // the source.
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* loaded = source ? IMG_LoadTyped_RW(source, 1, kind_name(header.kind)) : nullptr;
    // Frees the file bytes before conversion, since the loaded surface now holds the pixels.
    std::vector<uint8_t>().swap(bytes);
    if (loaded == nullptr) {
        reason = IMG_GetError();
        return false;
    }
    // The decoded size is checked again, as it need not match the header.
    if (static_cast<int64_t>(loaded->w) * loaded->h > picture_max_pixels) {
        SDL_FreeSurface(loaded);
        reason = "the picture is larger than its header says";
        return false;
    }
    // ARGB8888 puts each pixel in one uint32 with alpha in the top byte, which the loop below
    // reads.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) {
        reason = SDL_GetError();
        return false;
    }
    const int width = argb->w, height = argb->h;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    SDL_LockSurface(argb);
    for (int y = 0; y < height; ++y) {
        // Rows are reached through pitch, since a surface row may be longer than width pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                             static_cast<ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Straight alpha over white: c * a + 255 * (255 - a), per channel.
            const auto over_white = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            // Blends over white with rounding: a = 128 and c = 0 give (0 + 32385 + 127) / 255 =
            // 127; a = 255 keeps c, and a = 0 gives 255. The stored pixel has a zero top byte.
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                over_white((p >> 16) & 255) << 16 | over_white((p >> 8) & 255) << 8 | over_white(p & 255);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    // A false from load_pixels is reported with the same message.
    if (width <= 0 || height <= 0 || !picture.load_pixels(pixels.data(), width, height)) {
        reason = "the picture has no pixels";
        return false;
    }
    return true;
}

}  // namespace qf
