// Drawing at a scale: what lands on the device pixels of a canvas whose
// layout pixels are 1.5 or 2 device pixels wide.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/canvas.h"
#include "platform/display_scale.h"

namespace qf {
namespace {

constexpr uint32_t white = rgb(255, 255, 255);
constexpr uint32_t navy = rgb(0, 0, 128);

// The colour of a device pixel.
uint32_t device_pixel(const Canvas& c, int x, int y) {
    const auto* row = reinterpret_cast<const uint32_t*>(c.pixels() + static_cast<size_t>(y) * c.stride());
    const uint32_t p = row[x];
    return rgb((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

// The device columns of one row that hold `colour`.
std::vector<int> columns_of(const Canvas& c, int device_y, uint32_t colour) {
    std::vector<int> found;
    for (int x = 0; x < c.device_width(); ++x)
        if (device_pixel(c, x, device_y) == colour) found.push_back(x);
    return found;
}

TEST(DeviceSpanTest, EdgesFallOnWholeDevicePixels) {
    struct Case {
        int start, length;
        double scale;
        int first, end;
    };
    const Case cases[] = {
        {0, 10, 1, 0, 10},    {3, 1, 1, 3, 4},       // scale 1 is the layout itself
        {0, 10, 2, 0, 20},    {3, 1, 2, 6, 8},       // whole scales: every pixel doubles
        {1, 2, 1.5, 2, 5},    {0, 3, 1.5, 0, 5},     // edges to the nearest device pixel
        {1, 1, 1.5, 2, 4},    {2, 1, 1.5, 3, 5},     // a one-pixel line: 2 device pixels wherever it lies
        {1, 1, 1.25, 1, 2},   {3, 1, 1.75, 5, 7},
        {-2, 3, 1.5, -3, 2},
    };
    for (const Case& c : cases) {
        const DeviceSpan span = device_span(c.start, c.length, c.scale);
        EXPECT_EQ(span.first, c.first) << c.start << "+" << c.length << " at " << c.scale;
        EXPECT_EQ(span.end, c.end) << c.start << "+" << c.length << " at " << c.scale;
    }
    EXPECT_EQ(touched_span(1, 1, 1.5).first, 1);
    EXPECT_EQ(touched_span(1, 1, 1.5).end, 3);
    EXPECT_EQ(layout_pixel(299, 1.5), 199);
    EXPECT_EQ(layout_pixel(300, 1.5), 200);
    EXPECT_EQ(layout_pixel(-1, 2), -1);
}

TEST(CanvasScaleTest, SizesAndPixelsCountInLayoutPixels) {
    Canvas c(101, 51, 1.5);
    ASSERT_TRUE(c.valid());
    EXPECT_EQ(c.width(), 101);
    EXPECT_EQ(c.height(), 51);
    EXPECT_EQ(c.device_width(), 152);  // 151.5 rounded up: the last layout pixel is whole
    EXPECT_EQ(c.device_height(), 77);
    c.fill_rect(navy, 100, 50, 1, 1);
    EXPECT_EQ(c.pixel(100, 50), navy);
    EXPECT_EQ(c.pixel(99, 50), 0u);
    EXPECT_FALSE(Canvas(10, 10, 0.5).valid());
}

TEST(CanvasScaleTest, OnePixelLinesKeepOneThicknessAtFractionalScales) {
    Canvas c(40, 4, 1.5);
    for (int x = 1; x < 40; x += 3) c.fill_rect(white, x, 0, 1, 4);
    const std::vector<int> lit = columns_of(c, 2, white);
    // Runs of lit columns: every line is exactly two device pixels wide.
    int run = 0;
    std::vector<int> runs;
    for (size_t i = 0; i < lit.size(); ++i) {
        ++run;
        if (i + 1 == lit.size() || lit[i + 1] != lit[i] + 1) {
            runs.push_back(run);
            run = 0;
        }
    }
    ASSERT_EQ(runs.size(), 13u);
    for (int r : runs) EXPECT_EQ(r, 2);
}

TEST(CanvasScaleTest, CopiesOutAndBackLeaveTheImageAsItWas) {
    // What a pressed button does: the area under it is kept in a canvas of
    // its own and put back; at 1.5 the two copies round differently, and
    // neither may leave a black or shifted edge.
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        Canvas back(60, 30, scale);
        back.gradient_rect(navy, white, false, 0, 0, 60, 30);
        Canvas before(60, 30, scale);
        before.copy_from(back, 0, 0, 60, 30, 0, 0);
        Canvas under(17, 9, scale);
        under.copy_from(back, 7, 5, 17, 9, 0, 0);
        back.fill_rect(rgb(200, 0, 0), 7, 5, 17, 9);
        back.copy_from(under, 0, 0, 17, 9, 7, 5);
        int differing = 0;
        for (int y = 0; y < back.device_height(); ++y)
            for (int x = 0; x < back.device_width(); ++x)
                if (device_pixel(back, x, y) != device_pixel(before, x, y)) ++differing;
        EXPECT_EQ(differing, 0) << "scale " << scale;
    }
}

// A move inside one image (the list scrolled by a row, up or down, also
// sideways and across its edges, also under a clip) gives what a copy out to
// a canvas of its own and back gives.
TEST(CanvasScaleTest, MovesInsideOneImageAreCopiesOutAndBack) {
    const auto patterned = [](double scale) {
        Canvas c(40, 24, scale);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 40; ++x) c.fill_rect(rgb(x * 6, y * 10, (x * 7 + y * 13) & 255), x, y, 1, 1);
        return c;
    };
    const struct {
        int sx, sy, w, h, dx, dy;
        bool clipped;
    } moves[] = {
        {2, 3, 30, 15, 2, 4, false},   // down a row
        {2, 4, 30, 15, 2, 3, false},   // up a row
        {0, 0, 40, 20, 0, 4, false},   // the whole width, down four
        {5, 2, 20, 10, 8, 2, false},   // sideways within the same rows
        {5, 2, 20, 10, 2, 1, false},   // up and left
        {30, 18, 20, 10, 3, 3, false}, // from across the edge
        {2, 3, 30, 15, 2, 4, true},    // under a clip
    };
    for (double scale : {1.0, 2.0})
        for (const auto& m : moves) {
            Canvas moved = patterned(scale), expected = patterned(scale);
            if (m.clipped) {
                moved.set_clip(4, 4, 20, 14);
                expected.set_clip(4, 4, 20, 14);
            }
            moved.copy_from(moved, m.sx, m.sy, m.w, m.h, m.dx, m.dy);
            Canvas out(m.w, m.h, scale);
            out.copy_from(expected, m.sx, m.sy, m.w, m.h, 0, 0);
            expected.copy_from(out, 0, 0, m.w, m.h, m.dx, m.dy);
            int differing = 0;
            for (int y = 0; y < moved.device_height(); ++y)
                for (int x = 0; x < moved.device_width(); ++x)
                    if (device_pixel(moved, x, y) != device_pixel(expected, x, y)) ++differing;
            EXPECT_EQ(differing, 0) << "scale " << scale << ", from " << m.sx << "," << m.sy << " to " << m.dx << ","
                                    << m.dy << (m.clipped ? " clipped" : "");
        }
}

TEST(CanvasScaleTest, TextIsDrawnAtTheDeviceResolution) {
    const FontRequest font{"DejaVu Sans", 20, 400, false};
    const std::string text = "Dvořák Hill";
    auto ink = [&](double scale, int& left, int& right, int& shades) {
        Canvas c(200, 30, scale);
        c.fill_rect(white, 0, 0, 200, 30);
        c.draw_text(font, 10, 5, 0, text);
        left = c.device_width();
        right = -1;
        std::vector<bool> seen(256, false);
        for (int y = 0; y < c.device_height(); ++y)
            for (int x = 0; x < c.device_width(); ++x) {
                const uint32_t p = device_pixel(c, x, y);
                if (p == white) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                seen[red_of(p)] = true;
            }
        shades = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    };
    int l1, r1, s1, l2, r2, s2;
    ink(1, l1, r1, s1);
    ink(2, l2, r2, s2);
    ASSERT_GT(r1, l1);
    // The same words, twice as wide in device pixels, starting at twice the
    // layout position: laid out as measured, rasterised at the larger size.
    EXPECT_NEAR(l2, 2 * l1, 3);
    EXPECT_NEAR(r2 - l2, 2 * (r1 - l1), 6);
    // Smoothed glyph edges, not blocks of enlarged pixels.
    EXPECT_GT(s2, 8);
}

TEST(CanvasScaleTest, PicturesOfTheCanvasScaleAreCopiedPixelForPixel) {
    // A 2 x 2 layout-pixel picture made at scale 2: 4 x 4 device pixels.
    std::vector<uint32_t> argb(16, 0xFF000080u);  // opaque navy (premultiplied ARGB)
    argb[5] = 0xFFFFFFFFu;
    Canvas c(10, 10, 2);
    c.draw_argb(argb.data(), 4, 4, 3, 2, 2);
    EXPECT_EQ(device_pixel(c, 6, 4), navy);
    EXPECT_EQ(device_pixel(c, 7, 5), white);  // argb[5] is column 1, row 1
    EXPECT_EQ(device_pixel(c, 9, 7), navy);
    EXPECT_EQ(device_pixel(c, 10, 4), 0u);
    // A picture of scale 1 is enlarged smoothly over the same place.
    Canvas d(10, 10, 2);
    std::vector<uint32_t> small(4, 0xFF000080u);
    d.draw_argb(small.data(), 2, 2, 3, 2, 1);
    EXPECT_EQ(device_pixel(d, 7, 5), navy);
    EXPECT_EQ(device_pixel(d, 10, 4), 0u);
}

TEST(CanvasScaleTest, TilingMatchesCopiesAtScaleOneAndCoversAtOthers) {
    Canvas tile(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) tile.fill_rect(rgb(x * 30, y * 50, 90), x, y, 1, 1);
    Canvas tiled(30, 20);
    tiled.tile_from(tile);
    Canvas copied(30, 20);
    for (int y = 0; y < 20; y += 5)
        for (int x = 0; x < 30; x += 7) copied.copy_from(tile, 0, 0, 7, 5, x, y);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(tiled.pixel(x, y), copied.pixel(x, y)) << x << "," << y;
    Canvas scaled(30, 20, 1.5);
    scaled.tile_from(tile);
    EXPECT_TRUE(columns_of(scaled, scaled.device_height() - 1, 0).empty());  // nothing left black
}

TEST(DisplayScaleTextTest, SettingsAndDesktopValues) {
    struct Case {
        const char* text;
        double setting;  // ui_scale_setting
        double number;   // parse_scale_number
    };
    const Case cases[] = {
        {"2", 2, 2},       {" 1.5 ", 1.5, 1.5}, {"1.25", 1.25, 1.25}, {"4", 4, 4},
        {"1.3", 0, 1.3},   {"0.75", 0, 0.75},   {"4.25", 0, 4.25},    {"", 0, 0},
        {"-2", 0, 0},      {"2x", 0, 0},        {"1e1", 0, 0},        {"1.5.0", 0, 0},
        {".", 0, 0},       {"0000000000002", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ui_scale_setting(c.text), c.setting) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(parse_scale_number(c.text), c.number) << '"' << c.text << '"';
    }
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(144.0 / 96), 1.5);
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(120.0 / 96), 1.25);
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(110.0 / 96), 1.25);
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(0.8), 1);
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(9), 4);
    EXPECT_DOUBLE_EQ(nearest_quarter_scale(0), 0);
    EXPECT_DOUBLE_EQ(xft_dpi("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n"), 192);
    EXPECT_DOUBLE_EQ(xft_dpi("Xft.dpi: 144"), 144);
    EXPECT_DOUBLE_EQ(xft_dpi("Xft.dpis:\t144\n"), 0);
    EXPECT_DOUBLE_EQ(xft_dpi("*.dpi:\t96\n"), 0);
    EXPECT_DOUBLE_EQ(xft_dpi(""), 0);
}

}  // namespace
}  // namespace qf
