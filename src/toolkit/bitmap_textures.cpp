// The window background and the pop-up face. Every random field here is
// periodic over the tile (circular blurs, a wrapping lattice), so the tiles
// join without seams however many are laid side by side.
#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/bitmap_pictures.h"

namespace qf::pictures {

namespace {

// A fixed-seed generator: the textures look the same on every start.
class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed ? seed : 1) {}
    // Uniform in [-1, 1].
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

private:
    uint32_t state_;
};

using Field = std::vector<double>;  // w * h values, row by row

Field white_noise(int w, int h, Rng& rng) {
    Field f(static_cast<size_t>(w) * h);
    for (double& v : f) v = rng.next();
    return f;
}

// Circular box blur along rows (horizontal) or columns, then rescaled to
// about [-1, 1]: long thin streaks, like the threads of woven cloth.
Field streaks(const Field& noise, int w, int h, int radius, bool horizontal) {
    Field out(noise.size());
    const int n = 2 * radius + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                int sx = horizontal ? (x + k + w) % w : x;
                int sy = horizontal ? y : (y + k + h) % h;
                sum += noise[static_cast<size_t>(sy) * w + sx];
            }
            out[static_cast<size_t>(y) * w + x] = sum / n * std::sqrt(static_cast<double>(n));
        }
    return out;
}

// Smooth mottling: random values on a wrapping lattice, cosine-interpolated.
Field mottle(int w, int h, int cell, Rng& rng) {
    const int gx = std::max(1, w / cell), gy = std::max(1, h / cell);
    Field lattice(static_cast<size_t>(gx) * gy);
    for (double& v : lattice) v = rng.next();
    auto at = [&](int i, int j) { return lattice[static_cast<size_t>((j + gy) % gy) * gx + (i + gx) % gx]; };
    auto ease = [](double t) { return (1 - std::cos(t * M_PI)) / 2; };
    Field out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double fx = static_cast<double>(x) * gx / w, fy = static_cast<double>(y) * gy / h;
            int i = static_cast<int>(fx), j = static_cast<int>(fy);
            double tx = ease(fx - i), ty = ease(fy - j);
            double top = at(i, j) * (1 - tx) + at(i + 1, j) * tx;
            double bottom = at(i, j + 1) * (1 - tx) + at(i + 1, j + 1) * tx;
            out[static_cast<size_t>(y) * w + x] = top * (1 - ty) + bottom * ty;
        }
    return out;
}

int channel(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// How strongly each ingredient shows; amounts are in colour steps.
struct Recipe {
    double r, g, b;          // base colour
    double blue_lift;        // extra brightness given to blue (cool shadows)
    double weft, warp;       // horizontal and vertical thread streaks
    int thread_length;       // blur radius of the streaks
    double clouds;           // large soft mottling
    int cloud_cell;          // its lattice pitch in pixels
    double grain;            // per-pixel grain
    uint32_t seed;
};

void paint_texture(const Pen& pen, const Recipe& recipe) {
    const int w = pen.canvas.width(), h = pen.canvas.height();
    if (w <= 0 || h <= 0) return;
    Rng rng(recipe.seed);
    Field weft = streaks(white_noise(w, h, rng), w, h, recipe.thread_length, true);
    Field warp = streaks(white_noise(w, h, rng), w, h, recipe.thread_length, false);
    Field clouds = mottle(w, h, recipe.cloud_cell, rng);
    Field grain = white_noise(w, h, rng);
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < out.size(); ++i) {
        double d = recipe.weft * weft[i] + recipe.warp * warp[i] + recipe.clouds * clouds[i] +
                   recipe.grain * grain[i];
        int r = channel(recipe.r + d), g = channel(recipe.g + d),
            b = channel(recipe.b + d * (1 + recipe.blue_lift));
        out[i] = static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
    pen.canvas.load_pixels(out.data(), w, h);
}

}  // namespace

// A deep blue slate with a quiet linen weave: dark enough for white list
// captions and tab labels, calm enough to sit behind every screen.
void paint_background_texture(const Pen& pen) {
    paint_texture(pen, Recipe{47, 61, 80, 0.2, 2.6, 2.6, 5, 1.2, 25, 1.6, 0x5eed1u});
}

// A light warm paper: dark green, navy and black texts read well on it.
void paint_popup_texture(const Pen& pen) {
    paint_texture(pen, Recipe{238, 233, 221, -0.1, 1.3, 0.7, 9, 1.0, 20, 1.2, 0xfacadeu});
}

}  // namespace qf::pictures
