/*
 * Turns a decoded picture into a self-contained 16-bit BMP byte image within the given limits, and
 * turns such an image back into a canvas for drawing. load_photo_image decodes a file, logs each
 * step, and passes the canvas to photo_image_from. photo_image_from sizes it with
 * photo_target_size, scales it onto a white canvas and packs 5-5-5 pixels in bottom-up rows.
 * photo_canvas checks a stored image's header and bounds before unpacking it, and draw_photo
 * stretches the result into a box.
 */
#include "vehicles/vehicle_photo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/picture_file.h"
#include "toolkit/bitmaps.h"

namespace qf {

namespace {

// The 14-byte file header plus the 40-byte info header put the pixel rows at byte 54.
constexpr int header_size = 54, info_size = 40;
// A stored image larger than this in either direction is not drawn.
constexpr int32_t largest_side = 4096;

int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

int32_t le32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int32_t le16(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8); }

// Two bytes a pixel, rounded up to a multiple of 4: width 3 gives 6 bytes, and (6 + 3) / 4 * 4 =
// 8.
int64_t row_bytes(int32_t width) { return (static_cast<int64_t>(width) * 2 + 3) / 4 * 4; }

}  // namespace

// Expects w and h above 0. The smaller ratio keeps the proportions: 1000 x 100 into 200 x 150
// gives min(0.2, 1.5) = 0.2, so 200 x 20. A side is never rounded below 1.
void photo_target_size(int w, int h, int max_width, int max_height, int& width, int& height) {
    width = w;
    height = h;
    if (max_width < w || max_height < h) {
        const double factor = std::min(static_cast<double>(max_width) / w, static_cast<double>(max_height) / h);
        width = std::max(1, nearest(factor * w));
        height = std::max(1, nearest(factor * h));
    }
}

ByteBuffer photo_image_from(const Canvas& picture, int max_width, int max_height) {
    ByteBuffer image;
    // An empty result here also keeps photo_target_size from dividing by zero.
    if (!picture.valid() || picture.width() <= 0 || picture.height() <= 0) return image;
    int width = 0, height = 0;
    photo_target_size(picture.width(), picture.height(), max_width, max_height, width, height);
    Canvas shrunk(width, height);
    shrunk.fill_rect(rgb(255, 255, 255), 0, 0, width, height);
    shrunk.stretch_from(picture, 0, 0, picture.width(), picture.height(), 0, 0, width, height);

    const int64_t stride = row_bytes(width);
    const int64_t data_size = stride * height;
    const int64_t file_size = header_size + data_size;
    buffer_create(file_size, image);
    if (image.empty()) return image;
    // Zeroing leaves the reserved words, the compression field and the rest of the info header at
    // 0; photo_canvas requires compression 0.
    buffer_fill(image, 0, file_size, 0);
    image.put_bytes(0, "BM", 2);
    image.put_dword(2, static_cast<int32_t>(file_size));
    image.put_dword(10, header_size);
    image.put_dword(14, info_size);
    image.put_dword(18, width);
    image.put_dword(22, height);
    image.put_word(26, 1);
    image.put_word(28, 16);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const int64_t row_at = header_size + stride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = shrunk.pixel(x, y);
            // Keeps the top five bits of each channel: red in bits 10-14, green in 5-9, blue in
            // 0-4, with bit 15 clear. White packs to 0x7FFF.
            const int value = (red_of(c) >> 3) << 10 | (green_of(c) >> 3) << 5 | (blue_of(c) >> 3);
            image.put_word(row_at + 2 * x, value);
        }
    }
    return image;
}

ByteBuffer load_photo_image(const std::string& path, int max_width, int max_height, const ErrorLog& log,
                            std::string& message) {
    ByteBuffer image;
    log_line(log, "Load BMP");
    log_line(log, path);
    // A missing file gives an empty buffer and leaves `message` unchanged.
    if (file_exists(path)) {
        log_line(log, path + " Exists");
        Canvas picture;
        std::string reason;
        PictureHeader header;
        // On failure `header` still holds the stated size, which picks the too-large message over
        // the generic one.
        if (!decode_picture_file(path, picture, reason, header)) {
            log_line(log, "Decode Picture: " + reason);
            message = header.pixels() > picture_max_pixels
                          ? "This picture is too large: " + std::to_string(header.width) + " x " +
                                std::to_string(header.height) + " pixels.|A photo may have at most " +
                                std::to_string(picture_max_pixels / 1'000'000) + " megapixels."
                          : "Unsupported Image Type";
        } else {
            log_line(log, "Width: " + signed_form(picture.width()));
            log_line(log, "Height: " + signed_form(picture.height()));
            int width = 0, height = 0;
            // Computed only for the log line; photo_image_from works out the same size itself.
            photo_target_size(picture.width(), picture.height(), max_width, max_height, width, height);
            log_line(log, "New Dimension: " + signed_form(width) + " - " + signed_form(height));
            image = photo_image_from(picture, max_width, max_height);
            log_line(log, "Pic Size: " + signed_form(image.empty() ? 0 : image.size()));
        }
    }
    log_line(log, "Exit Load Bmp");
    return image;
}

bool photo_canvas(const uint8_t* bytes, int64_t size, Canvas& picture) {
    // Checking the length first keeps every fixed header read below, up to byte 33, inside the
    // buffer.
    if (bytes == nullptr || size < header_size || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const int32_t pixels_at = le32(bytes + 10);
    const int32_t width = le32(bytes + 18);
    const int32_t height = le32(bytes + 22);
    if (le32(bytes + 14) != info_size || le16(bytes + 28) != 16 || le32(bytes + 30) != 0) return false;
    // A positive height means bottom-up rows and a negative one top-down rows; either way there
    // are at most 4096 rows.
    if (width <= 0 || width > largest_side || height == 0 || height < -largest_side || height > largest_side)
        return false;
    const int32_t rows = std::abs(height);
    const int64_t stride = row_bytes(width);
    // pixels_at is compared with size before the subtraction, so size - pixels_at cannot go
    // negative.
    if (pixels_at < header_size || pixels_at > size || stride * rows > size - pixels_at) return false;
    std::vector<uint32_t> xrgb(static_cast<size_t>(width) * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
        // For bottom-up data, screen row 0 is the last stored row: with 3 rows, y 0 reads stored
        // row 2.
        const int32_t stored_row = height > 0 ? rows - 1 - y : y;
        const uint8_t* row = bytes + pixels_at + stride * stored_row;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t v = le16(row + 2 * x);
            // Five bits each, widened so that full intensity stays 255.
            const auto widen = [](int32_t five) { return static_cast<uint32_t>(five << 3 | five >> 2); };
            xrgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
        }
    }
    return picture.load_pixels(xrgb.data(), width, rows);
}

void draw_photo(Canvas& target, int x, int y, int box_width, int box_height, const uint8_t* bytes, int64_t size) {
    Canvas picture;
    if (!photo_canvas(bytes, size, picture)) return;
    const int width = picture.width(), height = picture.height();
    // The picture is stretched into the rectangle that picture_in_box gives for its size within
    // the box.
    const PictureRect r = picture_in_box(x, y, box_width, box_height, width, height);
    target.stretch_from(picture, 0, 0, width, height, r.x, r.y, r.width, r.height);
}

}  // namespace qf
