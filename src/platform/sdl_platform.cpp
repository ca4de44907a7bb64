#include "platform/sdl_platform.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/canvas.h"
#include "platform/display_scale.h"
#include "platform/sdl_box.h"

namespace qf {

namespace {

Uint32 caret_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// Sent when a started program ends, so a waiting loop looks at it.
Uint32 process_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

void push_process_event() {
    SDL_Event e{};
    e.type = process_event_type();
    SDL_PushEvent(&e);
}

Uint32 push_caret_tick(Uint32 interval, void*) {
    SDL_Event e{};
    e.type = caret_event_type();
    SDL_PushEvent(&e);
    return interval;
}

// The keypad's keys with NumLock off act as the cursor block; with NumLock
// on they type digits (which arrive as text), so they are no key of ours.
Key keypad_key(SDL_Keycode sym, bool num_lock) {
    if (num_lock) return Key::other;
    switch (sym) {
    case SDLK_KP_8: return Key::up;
    case SDLK_KP_2: return Key::down;
    case SDLK_KP_4: return Key::left;
    case SDLK_KP_6: return Key::right;
    case SDLK_KP_7: return Key::home;
    case SDLK_KP_1: return Key::end;
    case SDLK_KP_9: return Key::page_up;
    case SDLK_KP_3: return Key::page_down;
    case SDLK_KP_0: return Key::insert;
    case SDLK_KP_PERIOD: return Key::del;
    default: return Key::other;
    }
}

bool on_keypad(SDL_Keycode sym) {
    return (sym >= SDLK_KP_1 && sym <= SDLK_KP_0) || sym == SDLK_KP_PERIOD;
}

}  // namespace

Key key_from_sdl(int32_t keycode, uint16_t modifiers, char& letter) {
    const auto sym = static_cast<SDL_Keycode>(keycode);
    if (on_keypad(sym)) return keypad_key(sym, (modifiers & KMOD_NUM) != 0);
    switch (sym) {
    case SDLK_UP: return Key::up;
    case SDLK_DOWN: return Key::down;
    case SDLK_LEFT: return Key::left;
    case SDLK_RIGHT: return Key::right;
    case SDLK_HOME: return Key::home;
    case SDLK_END: return Key::end;
    case SDLK_PAGEUP: return Key::page_up;
    case SDLK_PAGEDOWN: return Key::page_down;
    case SDLK_INSERT: return Key::insert;
    case SDLK_DELETE: return Key::del;
    case SDLK_1: return Key::digit1;
    case SDLK_2: return Key::digit2;
    case SDLK_3: return Key::digit3;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::enter;
    case SDLK_ESCAPE: return Key::escape;
    case SDLK_BACKSPACE: return Key::backspace;
    case SDLK_TAB: return Key::tab;
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::f1) + (sym - SDLK_F1));
    if (sym >= SDLK_a && sym <= SDLK_z) {
        letter = static_cast<char>(sym);
        return Key::letter;
    }
    return Key::other;
}

namespace {

MouseButton button_from(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::left;
    case SDL_BUTTON_RIGHT: return MouseButton::right;
    case SDL_BUTTON_MIDDLE: return MouseButton::middle;
    default: return MouseButton::none;
    }
}

// Turns one SDL event into ours; false for events the program ignores.
// Pointer positions come in device pixels and leave in layout pixels.
bool translate(const SDL_Event& e, PlatformEvent& out, double scale) {
    out = PlatformEvent{};
    switch (e.type) {
    case SDL_QUIT: out.kind = EventKind::close; return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = EventKind::close_request; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = EventKind::focus_gained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = EventKind::focus_lost; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: out.kind = EventKind::expose; return true;
        default: return false;
        }
    case SDL_MOUSEMOTION:
        out.kind = EventKind::mouse_move;
        out.x = layout_pixel(e.motion.x, scale);
        out.y = layout_pixel(e.motion.y, scale);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::mouse_down : EventKind::mouse_up;
        out.x = layout_pixel(e.button.x, scale);
        out.y = layout_pixel(e.button.y, scale);
        out.button = button_from(e.button.button);
        return out.button != MouseButton::none;
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (y == 0) return false;
        out.kind = EventKind::wheel;
        out.wheel = y;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        out.x = layout_pixel(mx, scale);
        out.y = layout_pixel(my, scale);
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.kind = e.type == SDL_KEYDOWN ? EventKind::key_down : EventKind::key_up;
        out.key = key_from_sdl(e.key.keysym.sym, e.key.keysym.mod, out.letter);
        return true;
    case SDL_TEXTINPUT:
        out.kind = EventKind::text;
        out.text = e.text.text;
        return true;
    case SDL_TEXTEDITING:
        out.kind = EventKind::composing;
        out.text = e.edit.text;
        return true;
    default:
        if (e.type == caret_event_type()) {
            out.kind = EventKind::timer;
            return true;
        }
        if (e.type == process_event_type()) {
            out.kind = EventKind::none;
            return true;
        }
        return false;
    }
}

}  // namespace

namespace {

// With a desktop present and no driver asked for, only that desktop's driver
// will do. Otherwise, when the display refuses a connection for a moment (as
// an X server can right after another client was killed), SDL falls back to
// its off-screen driver and the program runs on with no window at all.
// A refused connection is tried again a few times before start-up gives up.
bool init_video() {
    if (!std::getenv("SDL_VIDEODRIVER")) {
        if (std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) == 0) return true;
        SDL_Delay(100);
    }
    return false;
}

}  // namespace

struct SdlPlatform::Impl {
    bool ready = false;
    SDL_Window* window = nullptr;
    SDL_TimerID caret_timer = 0;
    ProcessWatch processes{push_process_event};
    // Benchmarks only: QF_BENCH_FRAME_LOG names a file that receives the wall
    // clock (ns) and the rectangle of every present, once it reached X.
    FILE* frame_log = nullptr;
};

SdlPlatform::SdlPlatform() : impl_(std::make_unique<Impl>()) {
    // A click that activates the window also reaches it, as the program expects.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The window surface is a plain framebuffer: the accelerated path would
    // load an OpenGL stack (a software rasteriser on most desktops) that costs
    // tens of megabytes and a slow first frame, and every frame would go
    // through it even though the program only ever copies rectangles.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The close box and a request from the system (SIGTERM at log-out) must
    // stay apart: the close box arrives as the window's close event only.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    impl_->ready = init_video();
    if (const char* log = std::getenv("QF_BENCH_FRAME_LOG")) impl_->frame_log = std::fopen(log, "a");
    if (impl_->ready) {
        caret_event_type();
        process_event_type();
    }
}

SdlPlatform::~SdlPlatform() {
    if (impl_->frame_log) std::fclose(impl_->frame_log);
    if (impl_->caret_timer) SDL_RemoveTimer(impl_->caret_timer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->ready) SDL_Quit();
}

int SdlPlatform::system_version() {
    SDL_version v;
    SDL_GetVersion(&v);
    return v.major * 10000 + v.minor * 100 + v.patch;
}

namespace {

// A device length in whole layout pixels (what is left over does not count).
int layout_length(int device, double scale) { return static_cast<int>(std::floor(device / scale + 1e-9)); }
int device_position(int layout, double scale) { return static_cast<int>(std::lround(layout * scale)); }
// The device size of a canvas of that layout size (see Canvas::create).
int device_length(int layout, double scale) { return static_cast<int>(std::ceil(layout * scale - 1e-9)); }

}  // namespace

bool SdlPlatform::work_area(PlatformRect& area) {
    SDL_Rect r;
    if (!impl_->ready || SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    const double s = ui_scale();
    area = {layout_pixel(r.x, s), layout_pixel(r.y, s), layout_length(r.w, s), layout_length(r.h, s)};
    return true;
}

void SdlPlatform::full_screen_size(int& width, int& height) {
    SDL_Rect r{0, 0, 0, 0};
    if (impl_->ready) SDL_GetDisplayBounds(0, &r);
    width = layout_length(r.w, ui_scale());
    height = layout_length(r.h, ui_scale());
}


// SDL reports the mode of an X display of 8 (or another uncommon number of)
// bits as an unknown format with 0 bits; X itself knows the root window's
// depth. 0 when that cannot be found out either.
int x11_root_depth() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    XCloseDisplay(display);
    return depth;
}

// The scale of an X desktop's Xft.dpi resource (0 when it sets none).
double x11_resource_scale() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const char* resources = XResourceManagerString(display);
    const double dpi = resources ? xft_dpi(resources) : 0;
    XCloseDisplay(display);
    return nearest_quarter_scale(dpi / 96);
}

double SdlPlatform::desktop_scale() {
    if (const char* gdk = std::getenv("GDK_SCALE"); gdk != nullptr && *gdk != '\0') {
        const double scale = nearest_quarter_scale(parse_scale_number(gdk));
        if (scale > 0) return scale;
    }
    return x11_resource_scale();
}

int SdlPlatform::colour_depth() {
    SDL_DisplayMode mode;
    if (!impl_->ready || SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0;
    const int bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    if (bits != 0) return bits;
    // An unknown depth counts as too few colours.
    return x11_root_depth();
}

bool SdlPlatform::create_window(const std::string& title, int x, int y, int width, int height) {
    if (!impl_->ready) return false;
    const double s = ui_scale();
    impl_->window = SDL_CreateWindow(title.c_str(), device_position(x, s), device_position(y, s),
                                     device_length(width, s), device_length(height, s),
                                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
    if (!impl_->window) return false;
    SDL_StartTextInput();
    return true;
}

void SdlPlatform::show_normal() {
    if (!impl_->window) return;
    SDL_ShowWindow(impl_->window);
    SDL_RestoreWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
}

void SdlPlatform::minimise() {
    if (impl_->window) SDL_MinimizeWindow(impl_->window);
}

void SdlPlatform::move_window(int x, int y) {
    if (impl_->window) SDL_SetWindowPosition(impl_->window, device_position(x, ui_scale()), device_position(y, ui_scale()));
}

void SdlPlatform::set_window_icon(const Canvas& icon) {
    if (!impl_->window || !icon.valid()) return;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(icon.pixels()), icon.device_width(), icon.device_height(), 32, icon.stride(),
        SDL_PIXELFORMAT_RGB888);
    if (!s) return;
    // Pure white is the pictures' transparent colour.
    SDL_SetColorKey(s, SDL_TRUE, SDL_MapRGB(s->format, 255, 255, 255));
    SDL_SetWindowIcon(impl_->window, s);
    SDL_FreeSurface(s);
}

void SdlPlatform::present(const Canvas& back, int x, int y, int width, int height) {
    draw_to_window(impl_->window, back, x, y, width, height);
    if (impl_->frame_log) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(impl_->frame_log, "%lld %d %d %d %d\n",
                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, x, y, width, height);
        std::fflush(impl_->frame_log);
    }
}

bool SdlPlatform::wait_event(PlatformEvent& event, int timeout_ms) {
    if (!impl_->ready) return false;
    Uint32 start = SDL_GetTicks();
    for (;;) {
        SDL_Event e;
        int left = timeout_ms;
        if (timeout_ms >= 0) {
            left = timeout_ms - static_cast<int>(SDL_GetTicks() - start);
            if (left < 0) left = 0;
        }
        int got = timeout_ms < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, left);
        if (!got) return false;
        if (translate(e, event, ui_scale())) return true;
        if (timeout_ms >= 0 && static_cast<int>(SDL_GetTicks() - start) >= timeout_ms) return false;
    }
}

bool SdlPlatform::poll_event(PlatformEvent& event) {
    if (!impl_->ready) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (translate(e, event, ui_scale())) return true;
    return false;
}

void SdlPlatform::capture_mouse(bool on) {
    if (impl_->ready) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool SdlPlatform::shift_held() { return (SDL_GetModState() & KMOD_SHIFT) != 0; }
bool SdlPlatform::ctrl_held() { return (SDL_GetModState() & KMOD_CTRL) != 0; }

void SdlPlatform::set_text_input_area(int x, int y, int width, int height) {
    const double s = ui_scale();
    SDL_Rect area{device_position(x, s), device_position(y, s), device_length(width, s), device_length(height, s)};
    SDL_SetTextInputRect(&area);
}

void SdlPlatform::set_caret_timer(int interval_ms) {
    if (impl_->caret_timer) SDL_RemoveTimer(impl_->caret_timer);
    impl_->caret_timer = 0;
    if (impl_->ready && interval_ms > 0)
        impl_->caret_timer = SDL_AddTimer(static_cast<Uint32>(interval_ms), push_caret_tick, nullptr);
}

std::string SdlPlatform::clipboard_text() {
    if (!impl_->ready || !SDL_HasClipboardText()) return {};
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlPlatform::set_clipboard_text(const std::string& text) {
    if (impl_->ready) SDL_SetClipboardText(text.c_str());
}

void SdlPlatform::message_box(const std::string&, const std::string&, BoxIcon, const BoxPicture& picture) {
    // Without a display the text on standard error is all there is.
    if (impl_->ready) run_box_window(impl_->window, picture);
}

uint32_t SdlPlatform::ticks() { return SDL_GetTicks(); }

SpawnResult SdlPlatform::start_process(const std::string& path, const std::vector<std::string>& args) {
    return impl_->processes.start(path, args);
}

ProcessExit SdlPlatform::process_exit(int process) { return impl_->processes.status(process); }

bool Canvas::load_bmp(const std::string& path) {
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) return false;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (!converted) return false;
    bool ok = false;
    if (converted->w > 0 && converted->h > 0 && converted->w <= 16384 && converted->h <= 16384) {
        std::vector<uint32_t> pixels(static_cast<size_t>(converted->w) * converted->h);
        SDL_LockSurface(converted);
        for (int y = 0; y < converted->h; ++y)
            std::memcpy(&pixels[static_cast<size_t>(y) * converted->w],
                        static_cast<uint8_t*>(converted->pixels) + static_cast<ptrdiff_t>(y) * converted->pitch,
                        static_cast<size_t>(converted->w) * 4);
        SDL_UnlockSurface(converted);
        ok = load_pixels(pixels.data(), converted->w, converted->h);
    }
    SDL_FreeSurface(converted);
    return ok;
}

}  // namespace qf
