#include "vehicles/vehicle_photo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "test_support.h"

namespace qf {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t crc32_of(const Bytes& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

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
    for (uint8_t v : {8, 6, 0, 0, 0}) ihdr.push_back(v);
    png_chunk(png, "IHDR", ihdr);
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) put_be32(raw, rgba[static_cast<size_t>(y * width + x)]);
    }
    Bytes z = {0x78, 0x01, 0x01};
    const auto n = static_cast<uint16_t>(raw.size());
    for (uint16_t v : {n, static_cast<uint16_t>(~n)}) {
        z.push_back(static_cast<uint8_t>(v));
        z.push_back(static_cast<uint8_t>(v >> 8));
    }
    z.insert(z.end(), raw.begin(), raw.end());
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
    EXPECT_TRUE(c.write_png(folder.path(name)));
    return folder.path(name);
}

int32_t le32(const ByteBuffer& b, int64_t at) { return b.dword_at(at); }

class VehiclePhotoTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    ErrorLog log{folder.path("error.log")};
    std::string message;

    ByteBuffer load(const std::string& path) {
        message.clear();
        return load_photo_image(path, photo_max_width, photo_max_height, log, message);
    }
};

TEST(VehiclePhotoSizes, LargePicturesShrinkByOneFactorSmallOnesStay) {
    struct Case {
        int w, h, width, height;
    };
    for (const Case c : {Case{1600, 1200, 200, 150}, Case{1200, 1600, 112, 150}, Case{100, 50, 100, 50},
                         Case{200, 150, 200, 150}, Case{4000, 10, 200, 0}, Case{201, 150, 200, 149}}) {
        int width = 0, height = 0;
        photo_target_size(c.w, c.h, 200, 150, width, height);
        EXPECT_EQ(width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(height, std::max(c.height, 1)) << c.w << " x " << c.h;
    }
}

TEST_F(VehiclePhotoTest, APictureIsStoredAsA16BitBmpImage) {
    const ByteBuffer image = load(solid_png(folder, "big.png", 1600, 1200, rgb(255, 0, 0)));
    ASSERT_FALSE(image.empty()) << message;
    EXPECT_EQ(image.size(), 54u + 400u * 150u);
    EXPECT_EQ(image.byte_at(0), 'B');
    EXPECT_EQ(image.byte_at(1), 'M');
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
    EXPECT_NE(logged.find("New Dimension:  200 -  150"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Exit Load Bmp"), std::string::npos);

    const ByteBuffer tall = load(solid_png(folder, "tall.png", 1200, 1600, rgb(0, 0, 255)));
    EXPECT_EQ(le32(tall, 18), 112);
    EXPECT_EQ(le32(tall, 22), 150);
    EXPECT_EQ(tall.size(), 54u + 224u * 150u);
}

TEST_F(VehiclePhotoTest, TransparencyIsLaidOntoWhite) {
    folder.write("clear.png", rgba_png(2, 1, {0xFF000000u, 0x0000FFFFu}));
    const ByteBuffer image = load(folder.path("clear.png"));
    ASSERT_FALSE(image.empty()) << message;
    EXPECT_EQ(le32(image, 18), 2);
    EXPECT_EQ(image.word_at(54), 0x7FFF) << "transparent red is white";
    EXPECT_EQ(image.word_at(56), 0x001F) << "opaque blue stays blue";
}

TEST_F(VehiclePhotoTest, AFileThatIsNoPictureIsRefused) {
    folder.write("car.jpg", "this is a text file, not a photo\n");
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
    draw_photo(screen, 20, 80, 200, 150, small.data(), small.size());
    // A picture no larger than the box is stretched to fill it.
    for (const auto& [x, y] : {std::pair{20, 80}, {219, 80}, {20, 229}, {219, 229}})
        EXPECT_EQ(screen.pixel(x, y), rgb(255, 255, 255) & rgb(0, 255, 0)) << x << "," << y;
    EXPECT_EQ(screen.pixel(19, 80), rgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(220, 229), rgb(0, 0, 0));

    // A larger one is shrunk by one factor and centred: 112 x 150 in 100 x 100
    // becomes 75 x 100.
    const ByteBuffer tall = load(solid_png(folder, "tall.png", 1200, 1600, rgb(0, 0, 255)));
    screen.fill_rect(rgb(0, 0, 0), 0, 0, 300, 250);
    draw_photo(screen, 0, 0, 100, 100, tall.data(), tall.size());
    EXPECT_EQ(screen.pixel(50, 50), rgb(0, 0, 255));
    // Left edge round(50 - 37.5) = 12, the half going to the even neighbour.
    EXPECT_EQ(screen.pixel(11, 50), rgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(12, 50), rgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(86, 50), rgb(0, 0, 255));
    EXPECT_EQ(screen.pixel(87, 50), rgb(0, 0, 0));
}

TEST_F(VehiclePhotoTest, AHeaderThatLiesIsNeverDrawn) {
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
    EXPECT_FALSE(photo_canvas(image.data(), 53, picture));
    EXPECT_FALSE(photo_canvas(nullptr, 0, picture));
}

}  // namespace
}  // namespace qf
