// The vehicle photo: a picture file shrunk to fit 200 x 150 pixels and kept
// as a complete 16-bit BMP file image at the end of the vehicle's record, so
// the vehicle file needs no side files. Drawing reads only the stored
// header and pixels and never reaches past the stored bytes.
//
// Stored image: "BM", u32 file size, 4 reserved, u32 pixel offset (54), then
// a 40-byte header (width, positive height for bottom-up rows, 1 plane,
// 16 bits, no compression, the rest 0) and the rows of 5-5-5 colour values,
// each padded to a multiple of 4 bytes.
#pragma once

#include <cstdint>
#include <string>

#include "shell/byte_buffer.h"
#include "shell/files.h"

namespace qf {

class Canvas;

constexpr int photo_max_width = 200, photo_max_height = 150;

// The size a w x h picture is stored at: shrunk by one factor (halves to
// the even neighbour) when it is larger than the limits, else as it is.
void photo_target_size(int w, int h, int max_width, int max_height, int& width, int& height);

// The picture shrunk to fit the limits with a good-quality filter, as a
// stored image.
ByteBuffer photo_image_from(const Canvas& picture, int max_width, int max_height);

// Decodes a picture file into a stored image; each step is written to the
// error log. An empty buffer when the file is not a picture that can be
// read (a JPEG cut short or damaged among them); `message` then says so for
// the user ("Unsupported Image Type"), or, for a picture whose header states
// more than picture_max_pixels (picture_file.h), that it is too large; such
// a picture is refused before anything is decoded. Safe to call on a thread
// of its own.
ByteBuffer load_photo_image(const std::string& path, int max_width, int max_height, const ErrorLog& log,
                            std::string& message);

// The stored image as a canvas; false when its header does not describe a
// 16-bit uncompressed picture whose rows lie inside `size` bytes.
bool photo_canvas(const uint8_t* bytes, int64_t size, Canvas& picture);

// Draws the stored image into the box at (x, y), as large as fits with its
// proportions kept, centred. Nothing for an image that is not sound.
void draw_photo(Canvas& target, int x, int y, int box_width, int box_height, const uint8_t* bytes, int64_t size);

}  // namespace qf
