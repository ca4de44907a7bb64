/*
 * Shows a message box picture in a bare Xlib window and runs its own event loop until the box is
 * dismissed. Palette first counts the colours of both pictures (face and pressed) and gets
 * colormap cells for them; make_image then turns each picture into an XImage through that palette.
 * run_x11_box opens a fixed-size window with no desktop frame, centred on the screen. It draws the
 * up or down image on Expose and follows a Button1 press on the OK rectangle. Between batches of
 * events it waits up to 100 ms on the connection, so `stop` is asked even when nothing happens.
 * prepare must run before make_image, because pixel() caches the nearest cell on the first lookup
 * of each colour.
 */
#include "platform/x11_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "shell/text_coding.h"

namespace qf {

namespace {

// Swallows every X error; it is installed only around the focus request.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// Half-open test: a point on the right or bottom edge (x == r.x + r.w) is outside.
bool inside(const PlatformRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Turns xRGB colours into pixels of the default colormap. On a colormapped
// visual the most used colours of the picture get cells of their own, then a
// small colour cube and a grey ramp; every other colour takes the nearest
// cell that could be had.
class Palette {
public:
    Palette(Display* display, int screen) : display_(display), map_(DefaultColormap(display, screen)) {
        const Visual* visual = DefaultVisual(display, screen);
        // On these read-only visuals every distinct colour of the pictures is asked for; on any
        // other visual the number of colours with cells of their own is capped.
        exact_all_ = visual->c_class == TrueColor || visual->c_class == StaticColor || visual->c_class == StaticGray;
    }

    // Counts each 24-bit colour (top byte masked off) over every row of every picture and sorts
    // them by count, most used first. So the commonest colours get cells before the colormap can
    // fill up. Equal counts come out in no fixed order.
    void prepare(const std::vector<const Canvas*>& faces) {
        std::unordered_map<uint32_t, int> uses;
        for (const Canvas* face : faces)
            for (int y = 0; y < face->device_height(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(face->pixels() + y * face->stride());
                for (int x = 0; x < face->device_width(); ++x) ++uses[row[x] & 0xFFFFFF];
            }
        std::vector<std::pair<int, uint32_t>> by_use;
        for (const auto& [rgb, count] : uses) by_use.emplace_back(count, rgb);
        std::sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        // At most 48 colours of their own on a colormapped visual, so cells are left for the cube
        // and the ramp.
        const size_t own = exact_all_ ? by_use.size() : std::min<size_t>(by_use.size(), 48);
        for (size_t i = 0; i < own; ++i) allocate(by_use[i].second);
        if (!exact_all_) {
            // A 5x5x5 cube in steps of 0x3F: 0, 0x3F, 0x7E, 0xBD, 0xFC. Its top is 0xFC, so pure
            // white comes from the grey ramp.
            for (int r = 0; r < 5; ++r)
                for (int g = 0; g < 5; ++g)
                    for (int b = 0; b < 5; ++b)
                        allocate(static_cast<uint32_t>(r * 0x3F << 16 | g * 0x3F << 8 | b * 0x3F));
            // Sixteen greys in steps of 0x111111, from 0x000000 to 0xFFFFFF (v = 15).
            for (int v = 0; v < 16; ++v) allocate(static_cast<uint32_t>(v * 0x111111));
        }
    }

    // An exact hit comes from pixels_. Otherwise the colour is matched against what each cell
    // really shows by weighted squared distance (3, 4, 2 for red, green, blue). For 0x102030
    // against 0x000000 that is 3*256 + 4*1024 + 2*2304 = 9472. On a tie the earlier cell wins,
    // with no cells it is black, and the answer is cached for the next lookup.
    unsigned long pixel(uint32_t rgb) {
        rgb &= 0xFFFFFF;
        if (auto it = pixels_.find(rgb); it != pixels_.end()) return it->second;
        unsigned long best = BlackPixel(display_, DefaultScreen(display_));
        long best_distance = -1;
        for (const auto& [have, cell] : cells_) {
            const long dr = long(have >> 16 & 0xFF) - long(rgb >> 16 & 0xFF);
            const long dg = long(have >> 8 & 0xFF) - long(rgb >> 8 & 0xFF);
            const long db = long(have & 0xFF) - long(rgb & 0xFF);
            const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (best_distance < 0 || distance < best_distance) {
                best_distance = distance;
                best = cell;
            }
        }
        pixels_[rgb] = best;
        return best;
    }

private:
    // Already-known colours are skipped. Each 8-bit channel is widened to 16 bits by *0x101 (0xFF
    // -> 0xFFFF). A colour the display refuses is simply not recorded, and pixel() later maps it
    // to the nearest cell it did get.
    void allocate(uint32_t rgb) {
        if (pixels_.count(rgb)) return;
        XColor colour{};
        colour.red = static_cast<unsigned short>((rgb >> 16 & 0xFF) * 0x101);
        colour.green = static_cast<unsigned short>((rgb >> 8 & 0xFF) * 0x101);
        colour.blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        if (!XAllocColor(display_, map_, &colour)) return;
        // The cell holds what the display could give, which may differ a little.
        const uint32_t got = uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 | (colour.blue >> 8);
        cells_.emplace_back(got, colour.pixel);
        pixels_[rgb] = colour.pixel;
    }

    Display* display_;
    Colormap map_;
    bool exact_all_ = false;
    // The colour each cell really shows (its top 8 bits per channel) with its pixel: the list the
    // nearest search scans.
    std::vector<std::pair<uint32_t, unsigned long>> cells_;
    // Requested xRGB to pixel, both for allocated colours and for nearest matches already found.
    std::unordered_map<uint32_t, unsigned long> pixels_;
};

// The image is created without data and then given a zeroed calloc buffer of bytes_per_line *
// height, so XDestroyImage can free it with the image. Passing 0 lets Xlib work out bytes_per_line
// for 32-bit padding. XPutPixel handles the depth and byte order. Null on any failure, and the
// caller then draws nothing for that image.
XImage* make_image(Display* display, int screen, const Canvas& face, Palette& palette) {
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                 ZPixmap, 0, nullptr, static_cast<unsigned>(face.device_width()),
                                 static_cast<unsigned>(face.device_height()), 32, 0);
    if (!image) return nullptr;
    image->data = static_cast<char*>(std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(face.device_height())));
    if (!image->data) {
        XDestroyImage(image);
        return nullptr;
    }
    for (int y = 0; y < face.device_height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(face.pixels() + y * face.stride());
        for (int x = 0; x < face.device_width(); ++x) XPutPixel(image, x, y, palette.pixel(row[x]));
    }
    return image;
}

}  // namespace

bool run_x11_box(const BoxPicture& box, const std::function<bool()>& stop) {
    const Canvas& face = box.face;
    // Without a pressed picture, pressing OK shows the same face.
    const Canvas& pressed = box.pressed.valid() ? box.pressed : box.face;
    // The window is in device pixels; the button and the pointer are
    // compared in the picture's layout pixels.
    const int w = face.device_width(), h = face.device_height();
    // False for an empty picture or no display; any box that was shown returns true, however it
    // ended.
    if (w <= 0 || h <= 0) return false;
    const double scale = face.scale();
    const auto on_ok = [&](int px, int py) { return inside(box.ok, layout_pixel(px, scale), layout_pixel(py, scale)); };
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);

    Palette palette(display, screen);
    // Both pictures are prepared together so their colours compete for the same cells before
    // either image is made.
    palette.prepare({&face, &pressed});
    XImage* up = make_image(display, screen, face, palette);
    XImage* down = make_image(display, screen, pressed, palette);

    // Centred on the screen; a picture larger than the screen gets a negative position.
    const int x = (DisplayWidth(display, screen) - w) / 2, y = (DisplayHeight(display, screen) - h) / 2;
    const Window window = XCreateSimpleWindow(display, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                              0, BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask);

    // The caption: WM_NAME in Latin-1 (close to the program's own bytes) and
    // _NET_WM_NAME in UTF-8.
    XStoreName(display, window, box.title.c_str());
    const std::string utf8 = repaired_utf8(box.title);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    // The picture brings its own title strip: no frame from the desktop.
    const long motif_hints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif_hints), 5);
    // Equal minimum and maximum sizes ask the window manager for a fixed size, and PPosition
    // passes on the centred position. If the hints cannot be allocated, the window goes without
    // them.
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        size->flags = PPosition | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        size->min_width = size->max_width = w;
        size->min_height = size->max_height = h;
        XSetWMNormalHints(display, window, size);
        XFree(size);
    }
    // With WM_DELETE_WINDOW, the close box arrives as a ClientMessage handled in the loop.
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XMapRaised(display, window);

    const GC gc = XCreateGC(display, window, 0, nullptr);
    // pressing: Button1 went down on OK and is still held. looks_pressed: which image is shown.
    // The two differ while the pointer is dragged off OK.
    bool pressing = false, looks_pressed = false, done = false;
    // Copies the same rectangle from the image that matches looks_pressed.
    auto draw = [&](int rx, int ry, int rw, int rh) {
        XImage* image = looks_pressed ? down : up;
        if (image) XPutImage(display, window, gc, image, rx, ry, rx, ry, static_cast<unsigned>(rw), static_cast<unsigned>(rh));
    };
    // Redraws only when the look changes, and only the device pixels the OK rectangle touches. The
    // local span named down hides the image of that name here; draw still reads the image.
    auto show_pressed = [&](bool now) {
        if (now == looks_pressed) return;
        looks_pressed = now;
        const DeviceSpan across = touched_span(box.ok.x, box.ok.w, scale), down = touched_span(box.ok.y, box.ok.h, scale);
        draw(across.first, down.first, across.end - across.first, down.end - down.first);
    };

    // Every queued event is handled first, then `stop` is asked, then poll waits up to 100 ms for
    // new data on the connection.
    while (!done) {
        while (!done && XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            switch (e.type) {
            case MapNotify: {
                // Keys go to the box; a desktop that refuses is no reason to stop.
                auto previous = XSetErrorHandler(ignore_errors);
                // XSync makes any error from the focus request arrive while the ignoring handler
                // is in place; the previous handler is put back afterwards.
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                XSync(display, False);
                XSetErrorHandler(previous);
                break;
            }
            case Expose:
                draw(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
                break;
            case KeyPress: {
                // Index 0 gives the unshifted keysym, so modifiers do not change which keys close
                // the box.
                const KeySym key = XLookupKeysym(&e.xkey, 0);
                if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape) done = true;
                break;
            }
            case ButtonPress:
                if (e.xbutton.button == Button1 && on_ok(e.xbutton.x, e.xbutton.y)) {
                    pressing = true;
                    show_pressed(true);
                }
                break;
            case MotionNotify:
                // Dragging off OK pops the button up; dragging back on pushes it down again.
                if (pressing) show_pressed(on_ok(e.xmotion.x, e.xmotion.y));
                break;
            case ButtonRelease:
                // The box ends only when Button1 is released over OK; a release elsewhere just
                // un-presses.
                if (!pressing || e.xbutton.button != Button1) break;
                pressing = false;
                if (on_ok(e.xbutton.x, e.xbutton.y)) done = true;
                else show_pressed(false);
                break;
            case ClientMessage:
                // Only WM_DELETE_WINDOW ends the box; other client messages are ignored.
                if (static_cast<Atom>(e.xclient.data.l[0]) == delete_window) done = true;
                break;
            default:
                break;
            }
        }
        // Asked after every batch, so the box ends within about 100 ms of `stop` turning true.
        if (done || (stop && stop())) break;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, 100);
    }

    // The GC and the window go before the connection that owns them.
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    if (up) XDestroyImage(up);
    if (down) XDestroyImage(down);
    // Closing the connection gives back the colour cells too.
    XCloseDisplay(display);
    return true;
}

}  // namespace qf
