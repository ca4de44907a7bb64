/*
 * Checks how picture files become the stored photo image: a BMP-style image with a 54-byte header
 * and 16-bit pixels, scaled by one factor to fit a box. Test pictures are made three ways: PNG
 * bytes built by hand here, a Canvas written to a file, or a JPEG from SDL_image. Loads go through
 * the fixture's load(), which keeps the user message and logs to error.log. Header readers get
 * header-only files, so size limits are judged before any decoding. photo_canvas, which turns
 * stored bytes back into a canvas, is fed copies with one header field changed.
 */
#include "vehicles/vehicle_photo.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/picture_file.h"
#include "test_support.h"

namespace qf {
namespace {

using Bytes = std::vector<uint8_t>;

// Bitwise CRC-32 as PNG chunks use it. 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only then, without a branch.
uint32_t crc32_of(const Bytes& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the most significant byte first, as PNG stores its numbers.
void put_be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, while the CRC covers the four type letters plus the data. That
// is why type and data are gathered into typed first.
void png_chunk(Bytes& png, const char* type, const Bytes& data) {
    put_be32(png, static_cast<uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    put_be32(png, crc32_of(typed, 0));
}

// A straight-alpha RGBA PNG with uncompressed deflate blocks (one row each).
std::string rgba_png(int width, int height, const std::vector<uint32_t>& rgba) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 6 give four bytes per pixel with alpha, matching the rows built
    // below. Compression, filter and interlace are all 0.
    for (uint8_t v : {8, 6, 0, 0, 0}) ihdr.push_back(v);
    png_chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        // Each row starts with filter type 0, so pixel bytes are stored as they are.
        raw.push_back(0);
        // Big-endian order puts red first and alpha last, so 0xFF000000 is red with alpha 0.
        for (int x = 0; x < width; ++x) put_be32(raw, rgba[static_cast<size_t>(y * width + x)]);
    }
    // A zlib header and one final stored block that holds every row. Its 16-bit length limits raw
    // to 65535 bytes; the 2 x 1 picture below uses 1 + 8 = 9.
    Bytes z = {0x78, 0x01, 0x01};
    const auto n = static_cast<uint16_t>(raw.size());
    // The stored block's length and its ones' complement, each little-endian.
    for (uint16_t v : {n, static_cast<uint16_t>(~n)}) {
        z.push_back(static_cast<uint8_t>(v));
        z.push_back(static_cast<uint8_t>(v >> 8));
    }
    z.insert(z.end(), raw.begin(), raw.end());
    // Adler-32 of the uncompressed rows, appended big-endian to end the zlib stream.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);
    png_chunk(png, "IDAT", z);
    png_chunk(png, "IEND", {});
    return std::string(png.begin(), png.end());
}

// A picture file of one colour written through the canvas.
std::string solid_png(test::TempFolder& folder, const std::string& name, int w, int h, uint32_t colour) {
    Canvas c(w, h);
    c.fill_rect(colour, 0, 0, w, h);
    // A failed write marks the test as failed, but the path is still returned.
    EXPECT_TRUE(c.write_png(folder.path(name)));
    return folder.path(name);
}

// Reads a little-endian 32-bit value at a byte offset of a stored image.
int32_t le32(const ByteBuffer& b, int64_t at) { return b.dword_at(at); }

class VehiclePhotoTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Tests read error.log back to check the lines that loading writes.
    ErrorLog log{folder.path("error.log")};
    std::string message;

    // message is cleared first, so it holds only this load's message. The box is photo_max_width
    // by photo_max_height.
    ByteBuffer load(const std::string& path) {
        message.clear();
        return load_photo_image(path, photo_max_width, photo_max_height, log, message);
    }
};

TEST(VehiclePhotoSizes, LargePicturesShrinkByOneFactorSmallOnesStay) {
    struct Case {
        int w, h, width, height;
    };
    // One factor serves both sides, and results are cut toward zero. 1200 x 1600 scaled by
    // 150/1600 gives 112.5 wide, stored as 112; 201 x 150 scaled by 200/201 gives 149.25, stored
    // as 149. Pictures that already fit stay as they are.
    for (const Case c : {Case{1600, 1200, 200, 150}, Case{1200, 1600, 112, 150}, Case{100, 50, 100, 50},
                         Case{200, 150, 200, 150}, Case{4000, 10, 200, 0}, Case{201, 150, 200, 149}}) {
        int width = 0, height = 0;
        photo_target_size(c.w, c.h, 200, 150, width, height);
        EXPECT_EQ(width, c.width) << c.w << " x " << c.h;
        // 4000 x 10 would become 200 x 0.5, so the expected height is raised to at least 1.
        EXPECT_EQ(height, std::max(c.height, 1)) << c.w << " x " << c.h;
    }
}

TEST_F(VehiclePhotoTest, APictureIsStoredAsA16BitBmpImage) {
    const ByteBuffer image = load(solid_png(folder, "big.png", 1600, 1200, rgb(255, 0, 0)));
    ASSERT_FALSE(image.empty()) << message;
    // 54 header bytes plus 150 rows of 200 pixels at two bytes each, 400 bytes per row.
    EXPECT_EQ(image.size(), 54u + 400u * 150u);
    EXPECT_EQ(image.byte_at(0), 'B');
    EXPECT_EQ(image.byte_at(1), 'M');
    // Then come the stated file size, a zero reserved field, pixel offset 54, a 40-byte info
    // header, 200 x 150, one plane and 16 bits. Compression and all later fields are zero.
    EXPECT_EQ(le32(image, 2), static_cast<int32_t>(image.size()));
    EXPECT_EQ(le32(image, 6), 0);
    EXPECT_EQ(le32(image, 10), 54);
    EXPECT_EQ(le32(image, 14), 40);
    EXPECT_EQ(le32(image, 18), 200);
    EXPECT_EQ(le32(image, 22), 150);
    EXPECT_EQ(image.word_at(26), 1);
    EXPECT_EQ(image.word_at(28), 16);
    for (int at = 30; at < 54; at += 4) EXPECT_EQ(le32(image, at), 0) << at;
    EXPECT_EQ(image.word_at(54), 0x7C00) << "pure red in 5-5-5";
    const std::string logged = folder.read("error.log");
    // The log lines are matched as exact text, spaces included.
    EXPECT_NE(logged.find("New Dimension:  200 -  150"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Exit Load Bmp"), std::string::npos);

    const ByteBuffer tall = load(solid_png(folder, "tall.png", 1200, 1600, rgb(0, 0, 255)));
    EXPECT_EQ(le32(tall, 18), 112);
    EXPECT_EQ(le32(tall, 22), 150);
    // 112 pixels at two bytes make 224-byte rows. That is already a multiple of four, and the size
    // shows no extra bytes.
    EXPECT_EQ(tall.size(), 54u + 224u * 150u);
}

TEST_F(VehiclePhotoTest, TransparencyIsLaidOntoWhite) {
    // The first pixel is red with alpha 0; the second is opaque blue.
    folder.write("clear.png", rgba_png(2, 1, {0xFF000000u, 0x0000FFFFu}));
    const ByteBuffer image = load(folder.path("clear.png"));
    ASSERT_FALSE(image.empty()) << message;
    // A 2 x 1 picture is small enough to keep its size.
    EXPECT_EQ(le32(image, 18), 2);
    EXPECT_EQ(image.word_at(54), 0x7FFF) << "transparent red is white";
    EXPECT_EQ(image.word_at(56), 0x001F) << "opaque blue stays blue";
}

TEST_F(VehiclePhotoTest, AFileThatIsNoPictureIsRefused) {
    folder.write("car.jpg", "this is a text file, not a photo\n");
    // Content that is no picture gives a message. A missing file also gives an empty image, but
    // with an empty message.
    EXPECT_TRUE(load(folder.path("car.jpg")).empty());
    EXPECT_EQ(message, "Unsupported Image Type");
    EXPECT_TRUE(load(folder.path("missing.jpg")).empty());
    EXPECT_EQ(message, "");
}

TEST_F(VehiclePhotoTest, StoredImagesAreDrawnIntoTheBox) {
    const ByteBuffer small = load(solid_png(folder, "small.png", 100, 50, rgb(0, 255, 0)));
    ASSERT_EQ(le32(small, 18), 100);
    Canvas screen(300, 250);
    screen.fill_rect(rgb(0, 0, 0), 0, 0, 300, 250);
    // The box is at (20, 80) and is 200 x 150. Doubled to 200 x 100 and centred, the picture spans
    // x 20 to 219 and y 105 to 204, since (150 - 100) / 2 = 25.
    draw_photo(screen, 20, 80, 200, 150, small.data(), small.size());
    // A smaller picture is enlarged by one factor, keeping its proportions:
    // 100 x 50 becomes 200 x 100, centred, and the box shows above and below.
    for (const auto& [x, y] : {std::pair{20, 105}, {219, 105}, {20, 204}, {219, 204}})
        EXPECT_EQ(screen.pixel(x, y), rgb(0, 255, 0)) << x << "," << y;
    // These points lie just outside that span on each side, so the enlarged picture must stop
    // exactly at its edges.
    for (const auto& [x, y] : {std::pair{120, 80}, {120, 104}, {120, 205}, {120, 229}, {19, 150}, {220, 150}})
        EXPECT_EQ(screen.pixel(x, y), rgb(0, 0, 0)) << x << "," << y;

    // A larger one is shrunk by one factor and centred: 112 x 150 in 100 x 100
    // becomes 75 x 100.
    const ByteBuffer tall = load(solid_png(folder, "tall.png", 1200, 1600, rgb(0, 0, 255)));
    screen.fill_rect(rgb(0, 0, 0), 0, 0, 300, 250);
    // The stored image here is 112 x 150, so the factor is 100/150.
    draw_photo(screen, 0, 0, 100, 100, tall.data(), tall.size());
    EXPECT_EQ(screen.pixel(50, 50), rgb(0, 0, 255));
    // Left edge round(50 - 37.5) = 12, the half going to the even neighbour.
    EXPECT_EQ(screen.pixel(11, 50), rgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(12, 50), rgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(86, 50), rgb(0, 0, 255));
    // 12 + 75 = 87 is the first column past the picture.
    EXPECT_EQ(screen.pixel(87, 50), rgb(0, 0, 0));
}

// A JPEG through SDL_image's own writer.
std::string jpeg_file(test::TempFolder& folder, const std::string& name, int w, int h) {
    // One colour fills the left half and another the right, saved at quality 90, so the file has
    // real scan data to cut.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    EXPECT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, 0xFF3060C0u);
    SDL_Rect half{0, 0, w / 2, h};
    SDL_FillRect(surface, &half, 0xFFE0A020u);
    EXPECT_EQ(IMG_SaveJPG(surface, folder.path(name).c_str(), 90), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    return folder.read(name);
}

// Writes in place, so the string must already be long enough.
void put_le16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 255);
    s[at + 1] = static_cast<char>(v >> 8 & 255);
}
void put_le32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 255);
}

// Headers of each kind stating a size, with no pixels behind them.
std::string png_header(uint32_t w, uint32_t h) {
    // Colour type 2 with an IDAT of 700 zero bytes. The size can be read from the header, but, as
    // the under-limit test shows, decoding still fails.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    for (uint8_t v : {8, 2, 0, 0, 0}) ihdr.push_back(v);
    png_chunk(png, "IHDR", ihdr);
    png_chunk(png, "IDAT", Bytes(700, 0));
    png_chunk(png, "IEND", {});
    return std::string(png.begin(), png.end());
}
std::string bmp_header(int32_t w, int32_t h) {
    // The 54 bytes are a file header and a 40-byte info header with 24 bits per pixel and no pixel
    // bytes. A negative height is written as its bit pattern.
    std::string bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    put_le32(bmp, 2, 54);
    put_le32(bmp, 10, 54);
    put_le32(bmp, 14, 40);
    put_le32(bmp, 18, static_cast<uint32_t>(w));
    put_le32(bmp, 22, static_cast<uint32_t>(h));
    put_le16(bmp, 26, 1);
    put_le16(bmp, 28, 24);
    return bmp;
}
std::string gif_header(uint32_t screen_w, uint32_t screen_h, uint32_t image_w, uint32_t image_h) {
    // The logical screen size sits at offsets 6 and 8. After the extension, the image descriptor
    // starts at 21 and holds its size at 26 and 28.
    std::string gif = "GIF89a";
    gif += std::string(7, '\0');
    put_le16(gif, 6, screen_w);
    put_le16(gif, 8, screen_h);
    gif += std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);  // a graphic control extension
    gif += std::string(10, '\0');
    gif[21] = 0x2C;
    put_le16(gif, 26, image_w);
    put_le16(gif, 28, image_h);
    gif += std::string("\x02\x02\x4C\x01\x00\x3B", 6);
    return gif;
}
std::string jpeg_header(uint32_t w, uint32_t h) {
    // The frame header stores height before width, each as two big-endian bytes.
    std::string jpeg("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7);
    jpeg += static_cast<char>(h >> 8);
    jpeg += static_cast<char>(h & 255);
    jpeg += static_cast<char>(w >> 8);
    jpeg += static_cast<char>(w & 255);
    jpeg += std::string("\x01\x01\x11\x00", 4);
    jpeg += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\xD9", 14);
    return jpeg;
}

TEST(PictureHeaders, TheSizeIsReadFromEachKindsHeaderAndCutHeadersAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        PictureKind kind;
        int64_t width, height;  // 0: refused
    };
    // A negative BMP height gives its magnitude, and INT32_MIN gives 2^31, which needs int64_t.
    // For GIF, both cases report the larger of the screen and image sizes.
    const std::vector<Case> cases = {
        {"png", png_header(60000, 60000), PictureKind::png, 60000, 60000},
        {"bmp top-down", bmp_header(60000, -60000), PictureKind::bmp, 60000, 60000},
        {"bmp bottom-up", bmp_header(640, 480), PictureKind::bmp, 640, 480},
        {"bmp most negative", bmp_header(10, INT32_MIN), PictureKind::bmp, 10, int64_t{1} << 31},
        {"gif screen", gif_header(65535, 65535, 1, 1), PictureKind::gif, 65535, 65535},
        {"gif image past the screen", gif_header(10, 10, 60000, 50000), PictureKind::gif, 60000, 50000},
        {"jpeg", jpeg_header(65000, 64000), PictureKind::jpeg, 65000, 64000},
        {"png cut", png_header(10, 10).substr(0, 20), PictureKind::png, 0, 0},
        {"bmp cut", bmp_header(10, 10).substr(0, 20), PictureKind::bmp, 0, 0},
        {"bmp no width", bmp_header(0, 10), PictureKind::bmp, 0, 0},
        {"gif cut", gif_header(10, 10, 10, 10).substr(0, 24), PictureKind::gif, 0, 0},
        {"jpeg cut", jpeg_header(10, 10).substr(0, 9), PictureKind::jpeg, 0, 0},
        {"jpeg no rows", jpeg_header(10, 0), PictureKind::jpeg, 0, 0},
        {"text", "this is a text file", PictureKind::unknown, 0, 0},
        {"empty", "", PictureKind::unknown, 0, 0},
    };
    for (const Case& c : cases) {
        PictureHeader header;
        std::string reason;
        const bool read = read_picture_header(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                              header, reason);
        // A refused header still reports the kind its signature shows, and it must give a reason.
        EXPECT_EQ(read, c.width > 0) << c.what << ": " << reason;
        EXPECT_EQ(header.kind, c.kind) << c.what;
        if (c.width > 0) {
            EXPECT_EQ(header.width, c.width) << c.what;
            EXPECT_EQ(header.height, c.height) << c.what;
        } else {
            EXPECT_FALSE(reason.empty()) << c.what;
        }
    }
}

// A picture whose header claims more than 50 megapixels is refused by its
// header, before anything is decoded or allocated; one just under the limit
// gets past the size and is refused only for its missing pixels.
TEST_F(VehiclePhotoTest, APictureWhoseHeaderIsTooLargeIsRefusedBeforeDecoding) {
    // 10001 x 5000 = 50,005,000 pixels is refused and 7072 x 7070 = 49,999,040 is not, so the
    // limit lies between the two.
    const std::vector<std::pair<std::string, std::string>> huge = {
        {"huge.png", png_header(60000, 60000)},          {"huge.bmp", bmp_header(60000, -60000)},
        {"huge.gif", gif_header(65535, 65535, 1, 1)},    {"huge.jpg", jpeg_header(65000, 64000)},
        {"over.png", png_header(10001, 5000)},
    };
    for (const auto& [name, bytes] : huge) {
        folder.write(name, bytes);
        EXPECT_TRUE(load(folder.path(name)).empty()) << name;
        EXPECT_NE(message.find("This picture is too large"), std::string::npos) << name << ": " << message;
        EXPECT_NE(message.find("at most 50 megapixels"), std::string::npos) << name;
    }
    // The log states the size read from the header.
    EXPECT_NE(folder.read("error.log").find("Decode Picture: the picture is 60000 x 60000 pixels"), std::string::npos);
    folder.write("under.png", png_header(7072, 7070));
    EXPECT_TRUE(load(folder.path("under.png")).empty());
    // Just under the limit, the same header-only file gets the generic message once decoding finds
    // no pixels.
    EXPECT_EQ(message, "Unsupported Image Type");
}

// A JPEG cut short or with a broken segment is refused like a damaged PNG,
// not decoded with grey where its data is missing.
TEST_F(VehiclePhotoTest, AJpegCutShortOrDamagedIsRefused) {
    const std::string whole = jpeg_file(folder, "whole.jpg", 320, 240);
    ASSERT_GT(whole.size(), 200u);
    const ByteBuffer image = load(folder.path("whole.jpg"));
    ASSERT_FALSE(image.empty()) << message;
    // The 320 x 240 JPEG is shrunk to 200 wide.
    EXPECT_EQ(le32(image, 18), 200);
    // Bytes after the end marker (as some cameras add) do no harm.
    folder.write("tail.jpg", whole + "camera notes");
    EXPECT_FALSE(load(folder.path("tail.jpg")).empty()) << message;

    std::string long_segment = whole;
    long_segment[4] = '\xFF';  // the first segment's length runs past the end
    long_segment[5] = '\xF0';
    std::string stray_start = whole;
    stray_start.replace(whole.size() / 2, 2, "\xFF\xD8");  // a start marker inside the scan
    // Each damaged variant must be refused by loading, and also by jpeg_is_whole on its bytes
    // alone.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"half", whole.substr(0, whole.size() / 2)},
        {"most", whole.substr(0, whole.size() * 9 / 10)},
        {"no end marker", whole.substr(0, whole.size() - 2)},
        {"one byte short", whole.substr(0, whole.size() - 1)},
        {"header only", whole.substr(0, 20)},
        {"long segment", long_segment},
        {"stray start marker", stray_start},
    };
    for (const auto& [what, bytes] : damaged) {
        folder.write("bad.jpg", bytes);
        EXPECT_TRUE(load(folder.path("bad.jpg")).empty()) << what;
        EXPECT_EQ(message, "Unsupported Image Type") << what;
        EXPECT_FALSE(jpeg_is_whole(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << what;
    }
}

TEST_F(VehiclePhotoTest, AHeaderThatLiesIsNeverDrawn) {
    // 20 x 10 at two bytes a pixel gives 40-byte rows, 54 + 400 = 454 bytes in all.
    const ByteBuffer image = load(solid_png(folder, "p.png", 20, 10, rgb(255, 255, 255)));
    const int64_t size = image.size();
    Canvas picture;
    EXPECT_TRUE(photo_canvas(image.data(), size, picture));
    EXPECT_FALSE(photo_canvas(image.data(), size - 1, picture)) << "rows reach past the bytes";
    struct Lie {
        int64_t at;
        int32_t value;
        bool word;
    };
    // Each lie changes one field in a copy of a good image, and each must be refused. The changes
    // are width 21 or height 11 (needing 474 or 494 bytes), height -11, width 0 or 2^30, pixel
    // offset 55 or 10, 24 bits per pixel, compression 1, or a 12-byte info header.
    for (const Lie lie : {Lie{18, 21, false}, Lie{22, 11, false}, Lie{22, -11, false}, Lie{18, 0, false},
                          Lie{10, 55, false}, Lie{10, 10, false}, Lie{28, 24, true}, Lie{30, 1, false},
                          Lie{14, 12, false}, Lie{18, 1 << 30, false}}) {
        ByteBuffer bad;
        buffer_create(size, bad);
        buffer_copy(image, 0, bad, 0, size);
        if (lie.word) bad.put_word(lie.at, lie.value);
        else bad.put_dword(lie.at, lie.value);
        EXPECT_FALSE(photo_canvas(bad.data(), size, picture)) << "offset " << lie.at << " = " << lie.value;
    }
    // 53 bytes, one short of the header, is refused too, as is a null pointer with size 0.
    EXPECT_FALSE(photo_canvas(image.data(), 53, picture));
    EXPECT_FALSE(photo_canvas(nullptr, 0, picture));
}

}  // namespace
}  // namespace qf
