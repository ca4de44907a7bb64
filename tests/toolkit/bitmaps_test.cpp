/*
 * Checks the toolkit's built-in pictures and background loading by reading pixels back from
 * canvases. The picture_sizes table drives both the size-and-coverage test and the Shots contact
 * sheet. The drawing tests paint onto a TestUi back canvas that was first filled with a known
 * ground colour, then use drawn_columns to find which columns the picture changed. The
 * LoadBackground fixture gives each test its own temporary folder, and bmp_file builds small
 * 24-bit bitmaps in memory, so load_background can be checked with both readable files and files
 * that must fall back to the built-in texture. Shots runs only when QF_SHOTS is set and writes PNG
 * sheets into that folder.
 */
#include "toolkit/bitmaps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/buttons.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::TestUi;

// Plain mean of the three channels, 0 to 255; rgb(200, 0, 0) gives 200 / 3 = 66.
int brightness(uint32_t c) { return (red_of(c) + green_of(c) + blue_of(c)) / 3; }

// Expected width and height of one built-in picture, looked up by name.
struct PictureSize {
    const char* name;
    int width, height;
};

// Shots skips every entry 100 or more wide, so BACKGROUND, POPUP and TITLE stay out of its row of
// small pictures.
const PictureSize picture_sizes[] = {
    {"BACKGROUND", 100, 100}, {"POPUP", 100, 60},      {"ARROW_UP", 8, 8},       {"ARROW_DOWN", 8, 8},
    {"ARROW_RIGHT", 8, 8},    {"ARROW_LEFT", 8, 8},    {"BIG_LEFT", 8, 16},      {"BIG_RIGHT", 8, 16},
    {"CHECKED_BOX", 16, 16},  {"UNCHECKED_BOX", 16, 16}, {"SMALL_X", 8, 8},      {"DRIVE_ICON", 16, 16},
    {"FILE_ICON", 16, 16},    {"FOLDER_ICON", 15, 13}, {"UPFOLDER_ICON", 15, 13}, {"ALERT", 32, 32},
    {"TITLE", 164, 25},       {"PROGRAM", 32, 32},
};

TEST(Bitmaps, EveryPictureHasItsSizeAndSomethingOnIt) {
    for (const PictureSize& p : picture_sizes) {
        SCOPED_TRACE(p.name);
        // Held by reference, because resource_bitmap hands back a Canvas reference.
        const Canvas& c = resource_bitmap(p.name);
        ASSERT_TRUE(c.valid());
        EXPECT_EQ(c.width(), p.width);
        EXPECT_EQ(c.height(), p.height);
        // Counts pixels that are not pure white. White is the transparent key, so more than a
        // tenth of the area must differ: for an 8 x 8 arrow, 64 / 10 = 6, so at least 7 pixels.
        int drawn = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) drawn += c.pixel(x, y) != colour_white;
        EXPECT_GT(drawn, c.width() * c.height() / 10);
    }
    // An unknown name gives an invalid canvas; the test expects no exception.
    EXPECT_FALSE(resource_bitmap("NO_SUCH_PICTURE").valid());
}

// Pictures are transparent where they are white: drawn over red, the red
// shows through around the arrow, while the page of the file icon (near
// white, not the key) covers it.
TEST(Bitmaps, WhiteIsTransparentWhenDrawn) {
    TestUi t;
    const uint32_t red = rgb(200, 0, 0);
    t.ui.back.fill_rect(red, 0, 0, 100, 100);
    // Alignment 0 puts the picture's top-left corner at (10, 10).
    draw_resource_image(t.ui, "ARROW_UP", 2, t.ui.back, 10, 10, 0);
    EXPECT_EQ(t.ui.back.pixel(10, 10), red);          // corner of the 8 x 8 cell
    // (14, 15) lies 4 right and 5 down inside the 8 x 8 cell, where the arrow itself is drawn.
    EXPECT_LT(brightness(t.ui.back.pixel(14, 15)), 60);  // inside the arrow
    draw_resource_image(t.ui, "FILE_ICON", 2, t.ui.back, 40, 10, 0);
    EXPECT_EQ(t.ui.back.pixel(40, 10), red);
    EXPECT_GT(brightness(t.ui.back.pixel(47, 13)), 240);  // the page is white, not see-through
    // One step below white, so this pixel escapes the transparency key and stays opaque.
    EXPECT_EQ(resource_bitmap("FILE_ICON").pixel(7, 3), rgb(254, 254, 254));
}

// The column range (left of x = 400) that differs from the ground after drawing.
std::pair<int, int> drawn_columns(const Canvas& c, uint32_t ground, int y1, int y2) {
    // Both stay -1 when no column differs from the ground.
    int first = -1, last = -1;
    // Only the first 400 columns are scanned, however wide the canvas is.
    for (int x = 0; x < std::min(c.width(), 400); ++x)
        for (int y = y1; y < y2; ++y)
            if (c.pixel(x, y) != ground) {
                if (first < 0) first = x;
                last = x;
                // One differing pixel is enough to mark the column, so the scan moves on to the
                // next column.
                break;
            }
    return {first, last};
}

TEST(Bitmaps, AlignmentPlacesThePictureAndAlwaysReportsItsSize) {
    struct Case {
        int alignment, first_column;
    };
    // ALERT is 32 wide; drawn at x = 200.
    const Case cases[] = {{0, 200}, {1, 168}, {2, 184}, {3, -1}, {7, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        TestUi t;
        const uint32_t ground = rgb(10, 20, 30);
        t.ui.back.fill_rect(ground, 0, 0, 1024, 768);
        // Set to -1 first, so the checks below prove that draw_resource_image wrote the size
        // itself, even when it draws nothing.
        t.ui.text_width = t.ui.text_height = -1;
        draw_resource_image(t.ui, "ALERT", 2, t.ui.back, 200, 100, c.alignment);
        EXPECT_EQ(t.ui.text_width, 32);
        EXPECT_EQ(t.ui.text_height, 32);
        auto [first, last] = drawn_columns(t.ui.back, ground, 100, 132);
        if (c.first_column < 0) {
            EXPECT_EQ(first, -1);
        } else {
            // The picture may have white, see-through margins, so only its bounds are checked,
            // together with a drawn span wider than 20 columns.
            EXPECT_GE(first, c.first_column);
            EXPECT_LE(last, c.first_column + 31);
            EXPECT_GT(last - first, 20);
        }
    }
}

TEST(Bitmaps, ProgramIconIsDrawnAt32AsAnIcon) {
    TestUi t;
    const uint32_t ground = rgb(10, 20, 30);
    t.ui.back.fill_rect(ground, 0, 0, 1024, 768);
    // Mode 1 draws PROGRAM as an icon; it still fills a 32 x 32 box at (50, 50).
    draw_resource_image(t.ui, "PROGRAM", 1, t.ui.back, 50, 50, 0);
    EXPECT_EQ(t.ui.text_width, 32);
    EXPECT_EQ(t.ui.text_height, 32);
    auto [first, last] = drawn_columns(t.ui.back, ground, 50, 82);
    EXPECT_GE(first, 50);
    EXPECT_LE(last, 81);
    EXPECT_EQ(resource_icon("PROGRAM", 24).width(), 24);
    // FILE_ICON has no icon form, so asking for one gives an invalid canvas.
    EXPECT_FALSE(resource_icon("FILE_ICON", 24).valid());
}

// Mean colour step between neighbouring columns (or rows) i and i + 1,
// wrapping round at the edge.
double mean_step(const Canvas& c, int i, bool columns) {
    // n is the length of one line and size the number of lines, used for the wrap. For columns on
    // a 100-wide texture, i = 99 is compared with column 0, which is the seam seen when the
    // texture is tiled.
    const int n = columns ? c.height() : c.width(), size = columns ? c.width() : c.height();
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        uint32_t a = columns ? c.pixel(i, k) : c.pixel(k, i);
        uint32_t b = columns ? c.pixel((i + 1) % size, k) : c.pixel(k, (i + 1) % size);
        sum += std::abs(brightness(a) - brightness(b));
    }
    return sum / n;
}

TEST(Bitmaps, TexturesTileWithoutSeamsAndKeepTheirContrast) {
    for (const char* name : {"BACKGROUND", "POPUP"}) {
        SCOPED_TRACE(name);
        const Canvas& c = resource_bitmap(name);
        for (bool columns : {true, false}) {
            // For BACKGROUND's columns, last = 99, so the inner samples are columns 33 and 49; for
            // POPUP's rows, last = 59, giving rows 19 and 29.
            int last = (columns ? c.width() : c.height()) - 1;
            double inner = (mean_step(c, last / 3, columns) + mean_step(c, last / 2, columns)) / 2;
            // The step across the wrap may be at most 1.6 times the typical inner step, plus 1 so
            // that very flat textures do not fail on rounding.
            EXPECT_LE(mean_step(c, last, columns), inner * 1.6 + 1.0);
        }
    }
    // White captions read on the page, dark texts on the panels.
    EXPECT_LT(brightness(resource_bitmap("BACKGROUND").pixel(50, 50)), 100);
    EXPECT_GT(brightness(resource_bitmap("POPUP").pixel(50, 30)), 200);
}

// Each test gets a fresh folder from mkdtemp; TearDown removes it and everything in it.
class LoadBackground : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf_bitmaps_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Gives back the full path so it can go straight to load_background; the write itself is not
    // checked.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_ + name, std::ios::binary) << bytes;
        return folder_ + name;
    }

    std::string folder_;
};

// Stores v little-endian at byte offset at; v = 54 becomes the bytes 54, 0, 0, 0.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 255);
}

// A 24-bit Windows bitmap, rows stored bottom-up and padded to 4 bytes.
std::string bmp_file(int w, int h, const std::vector<uint32_t>& pixels) {
    // Row length in bytes, rounded up to a multiple of 4: w = 3 gives 9, padded to 12.
    const int row = (w * 3 + 3) / 4 * 4;
    // 54 bytes of header, a 14-byte file header plus a 40-byte info header, then the rows; fields
    // not set below stay zero.
    std::string s(54 + static_cast<size_t>(row) * h, '\0');
    s[0] = 'B';
    s[1] = 'M';
    // Total file size at offset 2, pixel data offset at 10, info header size at 14, width at 18
    // and a positive height at 22, which means the rows run bottom-up.
    put32(s, 2, static_cast<uint32_t>(s.size()));
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, w);
    put32(s, 22, h);
    // One plane and 24 bits per pixel; the zeroed compression field means uncompressed.
    s[26] = 1;
    s[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = pixels[static_cast<size_t>(y) * w + x];
            // Bottom-up: for h = 2, y = 0 is stored in the second row, at 54 + 12.
            size_t at = 54 + static_cast<size_t>(h - 1 - y) * row + x * 3;
            // Each stored pixel is in blue, green, red order.
            s[at] = static_cast<char>(blue_of(c));
            s[at + 1] = static_cast<char>(green_of(c));
            s[at + 2] = static_cast<char>(red_of(c));
        }
    return s;
}

// Each of the four inputs must still give a full 1024 x 768 canvas tiled from the 100 x 100
// built-in texture.
TEST_F(LoadBackground, AFileThatIsNoBitmapFallsBackToTheBuiltInTexture) {
    const std::string bitmap = bmp_file(3, 2, std::vector<uint32_t>(6, rgb(1, 2, 3)));
    const std::string files[] = {
        write("background.bmp", "GIF89a not a bitmap at all"),
        folder_ + "missing.bmp",
        write("damaged.bmp", bitmap.substr(0, 20)),  // starts with "BM" but breaks off
        write("empty.bmp", ""),
    };
    const Canvas& tile = resource_bitmap("BACKGROUND");
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        TestUi t;
        Canvas out;
        load_background(t.ui, path, "BACKGROUND", out);
        ASSERT_EQ(out.width(), 1024);
        ASSERT_EQ(out.height(), 768);
        // (137, 181) must match tile pixel (37, 81).
        for (auto [x, y] : {std::pair{0, 0}, {37, 81}, {137, 181}, {1023, 767}})
            EXPECT_EQ(out.pixel(x, y), tile.pixel(x % 100, y % 100)) << x << "," << y;
    }
}

TEST_F(LoadBackground, ABitmapFileIsTiledOverTheWindow) {
    const std::vector<uint32_t> pixels{rgb(250, 0, 0), rgb(0, 250, 0), rgb(0, 0, 250),
                                       rgb(10, 20, 30), rgb(40, 50, 60), rgb(70, 80, 90)};
    const std::string path = write("background.bmp", bmp_file(3, 2, pixels));
    TestUi t;
    Canvas out;
    load_background(t.ui, path, "BACKGROUND", out);
    ASSERT_EQ(out.width(), 1024);
    // The 3 x 2 bitmap repeats: (500, 301) gives 500 % 3 = 2 and 301 % 2 = 1, so pixel index 1 * 3
    // + 2 = 5, rgb(70, 80, 90).
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 1}, {3, 0}, {500, 301}, {1023, 767}})
        EXPECT_EQ(out.pixel(x, y), pixels[static_cast<size_t>(y % 2) * 3 + x % 3]) << x << "," << y;
}

TEST(Bitmaps, Shots) {
    // Opt-in only: pictures are written just when QF_SHOTS names a folder.
    if (!std::getenv("QF_SHOTS")) GTEST_SKIP() << "QF_SHOTS names no folder";
    TestUi t;
    load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
    load_background(t.ui, "", "POPUP", t.ui.popup_image);
    // Every picture at 1x over the page and over a panel, then enlarged 6x.
    Canvas sheet(420, 160);
    sheet.copy_from(t.ui.background_image, 0, 0, 420, 80, 0, 0);
    sheet.copy_from(t.ui.popup_image, 0, 80, 420, 80, 0, 80);
    int x = 4;
    for (const PictureSize& p : picture_sizes) {
        if (p.width >= 100) continue;
        for (int row : {8, 88}) draw_resource_image(t.ui, p.name, 2, sheet, x, row, 0);
        // Pictures go left to right with a gap of 6 pixels.
        x += p.width + 6;
    }
    draw_resource_image(t.ui, "TITLE", 2, sheet, 4, 48, 0);
    draw_resource_image(t.ui, "TITLE", 2, sheet, 4, 128, 0);
    draw_icon(sheet, "PROGRAM", 200, 44, 24);
    draw_icon(sheet, "PROGRAM", 200, 124, 24);
    draw_icon(sheet, "PROGRAM", 240, 36, 48);
    // Each sheet pixel becomes a zoom x zoom block in big.
    const int zoom = 4;
    Canvas big(sheet.width() * zoom, sheet.height() * zoom);
    for (int y = 0; y < sheet.height(); ++y)
        for (int x2 = 0; x2 < sheet.width(); ++x2) big.fill_rect(sheet.pixel(x2, y), x2 * zoom, y * zoom, zoom, zoom);
    const std::string dir = std::getenv("QF_SHOTS");
    big.write_png(dir + "/icons_enlarged.png");
    sheet.write_png(dir + "/icons.png");
    t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
    // The lower-right quarter shows the panel texture beside the page texture.
    t.ui.back.copy_from(t.ui.popup_image, 0, 0, 512, 384, 512, 384);
    t.shot("textures");
}

}  // namespace
}  // namespace qf
