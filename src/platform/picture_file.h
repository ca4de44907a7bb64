// Reading a picture file (JPG, PNG, GIF, BMP) into a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qf {

class Canvas;

enum class PictureKind { unknown, jpeg, png, gif, bmp };

// What a picture file's header says, read before anything is decoded.
struct PictureHeader {
    PictureKind kind = PictureKind::unknown;
    int64_t width = 0, height = 0;
    int64_t pixels() const { return width * height; }
};

// The largest picture decoded: 50 megapixels (an 8000 x 6000 photo). The
// decoded picture takes four bytes a pixel, about 200 MB at the limit, and
// is briefly held twice while it is converted.
constexpr int64_t picture_max_pixels = 50'000'000;
// The largest picture file read at all.
constexpr int64_t picture_max_file_bytes = 256LL << 20;

// The kind (by the first bytes) and the size the header states: the PNG's
// IHDR, the JPEG's frame header (SOFn, found by walking the segments before
// it), the GIF's screen and first image, the BMP's info header (rows may be
// stored top-down: the height's size counts). False, with a reason, when the
// bytes are none of these kinds or the header is cut short or states no
// pixels.
bool read_picture_header(const uint8_t* bytes, size_t size, PictureHeader& header, std::string& reason);

// True when a JPEG's segments run whole, marker after marker, from its start
// to its end marker: a file cut short or with a broken segment is not whole
// (the decoder would fill what is missing with grey and say nothing).
bool jpeg_is_whole(const uint8_t* bytes, size_t size);

// Decodes the file into `picture` at its own size. Transparent parts are laid
// onto white, so the picture looks as it would on paper. The header is read
// first (into `header`): a file that is no picture of the kinds above, a
// JPEG that is not whole, or a picture above picture_max_pixels is refused
// before anything is decoded or allocated for it. False, with the reason,
// when the file is not a picture that can be read.
bool decode_picture_file(const std::string& path, Canvas& picture, std::string& reason, PictureHeader& header);

}  // namespace qf
