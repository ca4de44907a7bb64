#include "platform/picture_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace qf {

bool decode_picture_file(const std::string& path, Canvas& picture, std::string& reason) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) {
        reason = IMG_GetError();
        return false;
    }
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
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) +
                                                             static_cast<ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            // Straight alpha over white: c * a + 255 * (255 - a), per channel.
            const auto over_white = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                over_white((p >> 16) & 255) << 16 | over_white((p >> 8) & 255) << 8 | over_white(p & 255);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    if (width <= 0 || height <= 0 || !picture.load_pixels(pixels.data(), width, height)) {
        reason = "the picture has no pixels";
        return false;
    }
    return true;
}

}  // namespace qf
