#include "platform/sdl_box.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/text_coding.h"
#include "platform/x11_box.h"

namespace qf {

void draw_to_window(SDL_Window* window, const Canvas& picture, int x, int y, int width, int height) {
    if (!window || !picture.valid() || width <= 0 || height <= 0) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(picture.pixels()), picture.device_width(), picture.device_height(), 32,
        picture.stride(), SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    const DeviceSpan across = touched_span(x, width, picture.scale());
    const DeviceSpan down = touched_span(y, height, picture.scale());
    SDL_Rect r{across.first, down.first, across.end - across.first, down.end - down.first};
    SDL_Rect dest = r;
    SDL_BlitSurface(source, &r, target, &dest);
    SDL_FreeSurface(source);
    SDL_Rect bounds{0, 0, target->w, target->h};
    SDL_Rect shown;
    if (SDL_IntersectRect(&r, &bounds, &shown)) SDL_UpdateWindowSurfaceRects(window, &shown, 1);
}

namespace {

bool inside(const PlatformRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The title strip moves the box where the desktop supports it.
SDL_HitTestResult drag_by_strip(SDL_Window*, const SDL_Point* point, void* data) {
    const auto* box = static_cast<const BoxPicture*>(data);
    const double scale = box->face.scale();
    return inside(box->caption_bar, layout_pixel(point->x, scale), layout_pixel(point->y, scale))
               ? SDL_HITTEST_DRAGGABLE
               : SDL_HITTEST_NORMAL;
}

bool shown(SDL_Window* window) {
    if (!window) return false;
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
}

struct BoxRun {
    BoxRun(const BoxPicture& b, SDL_Window* w) : box(b), window(w), id(SDL_GetWindowID(w)) {}

    const BoxPicture& box;
    SDL_Window* window;
    Uint32 id;
    bool pressing = false;     // the left button went down on OK and is still down
    bool looks_pressed = false;
    bool done = false;
    std::vector<SDL_Event> handed_back;

    // The pointer in the picture's layout pixels.
    bool on_ok(int x, int y) const {
        return inside(box.ok, layout_pixel(x, box.face.scale()), layout_pixel(y, box.face.scale()));
    }
    void draw_all() {
        const Canvas& face = looks_pressed ? box.pressed : box.face;
        draw_to_window(window, face, 0, 0, face.width(), face.height());
    }
    void show_pressed(bool pressed) {
        if (pressed == looks_pressed) return;
        looks_pressed = pressed;
        const Canvas& face = looks_pressed && box.pressed.valid() ? box.pressed : box.face;
        draw_to_window(window, face, box.ok.x, box.ok.y, box.ok.w, box.ok.h);
    }
    void handle(const SDL_Event& e);
};

void BoxRun::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // The system asks the program to end: the box goes, the program hears it.
        handed_back.push_back(e);
        done = true;
        return;
    case SDL_WINDOWEVENT:
        if (e.window.windowID != id) {
            handed_back.push_back(e);
            return;
        }
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
            draw_all();
        return;
    case SDL_KEYDOWN:
        // The box is modal: its keys count wherever the desktop sent them.
        if (e.key.repeat) return;
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
            e.key.keysym.sym == SDLK_ESCAPE)
            done = true;
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT && on_ok(e.button.x, e.button.y)) {
            pressing = true;
            show_pressed(true);
        }
        return;
    case SDL_MOUSEMOTION:
        if (pressing && e.motion.windowID == id) show_pressed(on_ok(e.motion.x, e.motion.y));
        return;
    case SDL_MOUSEBUTTONUP:
        if (!pressing || e.button.button != SDL_BUTTON_LEFT) return;
        pressing = false;
        if (e.button.windowID == id && on_ok(e.button.x, e.button.y)) done = true;
        else show_pressed(false);
        return;
    default:
        // The owner's input while the box is up, and its timer ticks, go nowhere.
        return;
    }
}

}  // namespace

bool run_box_window(SDL_Window* owner, const BoxPicture& box) {
    const int w = box.face.device_width(), h = box.face.device_height();
    if (w <= 0 || h <= 0) return false;
    const int display = owner ? std::max(0, SDL_GetWindowDisplayIndex(owner)) : 0;
    SDL_Rect area{0, 0, w, h};
    if (SDL_GetDisplayUsableBounds(display, &area) != 0) SDL_GetDisplayBounds(display, &area);
    SDL_Window* window = SDL_CreateWindow(repaired_utf8(box.title).c_str(), area.x + (area.w - w) / 2,
                                          area.y + (area.h - h) / 2, w, h,
                                          SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GetWindowSurface(window)) {
        // SDL has no surface for some X visuals (8-bit ones): X draws the box.
        if (window) SDL_DestroyWindow(window);
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
        const bool ran = run_x11_box(box, [] {
            // A quit request ends the box and stays queued for the program.
            SDL_PumpEvents();
            return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
        });
        // The owner's input while the box was up goes nowhere.
        SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
        return ran;
    }
    const bool modal = shown(owner);
    if (modal) SDL_SetWindowModalFor(window, owner);
    SDL_SetWindowHitTest(window, drag_by_strip, const_cast<BoxPicture*>(&box));
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    BoxRun run(box, window);
    run.draw_all();
    while (!run.done) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) break;
        run.handle(e);
    }
    SDL_DestroyWindow(window);
    // What the desktop still had to say about the box is of no use to anyone.
    SDL_FilterEvents(
        [](void* data, SDL_Event* e) -> int {
            return e->type == SDL_WINDOWEVENT && e->window.windowID == *static_cast<Uint32*>(data) ? 0 : 1;
        },
        &run.id);
    for (SDL_Event& e : run.handed_back) SDL_PushEvent(&e);
    if (modal) SDL_RaiseWindow(owner);
    return true;
}

}  // namespace qf
