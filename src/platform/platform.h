// The platform layer: everything the program needs from the desktop behind
// one small interface, so the rest of the program never sees SDL, X11 or
// POSIX process calls, and tests can stand in a scripted desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"

namespace qf {

struct PlatformRect {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class EventKind : uint8_t {
    none,
    mouse_move,
    mouse_down,
    mouse_up,
    wheel,
    key_down,
    key_up,
    text,          // typed characters, UTF-8
    composing,     // an input method's text being composed (not yet typed), UTF-8; empty when it ends
    focus_gained,  // the program became the active application
    focus_lost,
    close,         // the system asks the program to end (SIGTERM, SIGINT, log-out)
    close_request, // the user clicked the window's close box
    timer,         // the caret timer ticked
    expose,        // the window needs repainting
};

enum class Key : uint8_t {
    other,
    up, down, left, right, home, end, page_up, page_down, insert, del,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    digit1, digit2, digit3,
    enter, escape, backspace, tab,
    letter,  // a-z; the letter is in PlatformEvent::letter
};

enum class MouseButton : uint8_t { none, left, right, middle };

struct PlatformEvent {
    EventKind kind = EventKind::none;
    int x = 0, y = 0;  // pointer, window client pixels (mouse events)
    MouseButton button = MouseButton::none;
    int wheel = 0;     // notches; above 0 is a turn away from the user
    Key key = Key::other;
    char letter = 0;   // 'a'..'z' with Key::letter
    std::string text;  // UTF-8 with EventKind::text and EventKind::composing
};

enum class BoxIcon : uint8_t { none, error };

// A message box as the program drew it: the whole face, the same face with
// the OK button pushed in, where that button lies and the strip by which the
// box can be dragged (both in face pixels).
struct BoxPicture {
    std::string title;  // the box window's title, Windows-1252
    Canvas face;
    Canvas pressed;
    PlatformRect ok;
    PlatformRect caption_bar;
};

// Result of starting a program: 0 on success, else the errno and its text.
// `process` names the started program for process_exit (0: not started).
struct SpawnResult {
    int code = 0;
    std::string message;
    int process = 0;
};

// What became of a started program: still running after after_ms, or
// finished after after_ms with its exit status (or the signal that ended it).
struct ProcessExit {
    bool finished = false;
    int status = 0;
    int signal = 0;
    uint32_t after_ms = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Every position and size that crosses this interface (the work area,
    // the window, presented rectangles, the pointer) is in layout pixels;
    // the desktop has ui_scale() device pixels for each. Chosen once at
    // start-up, before the window is made (until then it is 1).
    double ui_scale() const { return ui_scale_; }
    void set_ui_scale(double scale) { ui_scale_ = scale; }
    // The scale the desktop asks of its programs (GDK_SCALE, else the X
    // resource Xft.dpi / 96), or 0 when it asks none.
    virtual double desktop_scale() { return 0; }

    // The windowing library's version as major * 10000 + minor * 100 + patch.
    virtual int system_version() = 0;

    // Display. work_area is the desktop minus panels; false when unknown.
    virtual bool work_area(PlatformRect& area) = 0;
    virtual void full_screen_size(int& width, int& height) = 0;
    virtual int colour_depth() = 0;

    // The one borderless window.
    virtual bool create_window(const std::string& title, int x, int y, int width, int height) = 0;
    virtual void show_normal() = 0;
    virtual void minimise() = 0;
    virtual void move_window(int x, int y) = 0;
    virtual void set_window_icon(const Canvas& icon) = 0;
    // Copies a rectangle of the back buffer to the same place in the window.
    virtual void present(const Canvas& back, int x, int y, int width, int height) = 0;

    // Events. wait_event blocks up to timeout_ms (-1: no limit) and returns
    // false when nothing came; poll_event never blocks.
    virtual bool wait_event(PlatformEvent& event, int timeout_ms) = 0;
    virtual bool poll_event(PlatformEvent& event) = 0;
    virtual void capture_mouse(bool on) = 0;
    virtual bool shift_held() = 0;
    virtual bool ctrl_held() = 0;
    // A repeating tick delivered as EventKind::timer; 0 stops it.
    virtual void set_caret_timer(int interval_ms) = 0;
    // Where text is being typed, so an input method puts its list of
    // candidates beside it (window pixels).
    virtual void set_text_input_area(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}

    // Clipboard text, UTF-8.
    virtual std::string clipboard_text() = 0;
    virtual void set_clipboard_text(const std::string& text) = 0;

    // Shows a message box in a small window of its own, centred on the
    // display, and waits until it is closed (OK, Enter, Escape or the close
    // box). Works before the program's window exists; while it exists the
    // box is modal over it. caption, text and icon say what the picture shows.
    virtual void message_box(const std::string& caption, const std::string& text, BoxIcon icon,
                             const BoxPicture& picture) = 0;

    virtual uint32_t ticks() = 0;  // milliseconds since start

    // Starts a program without a shell; does not wait for it.
    virtual SpawnResult start_process(const std::string& path, const std::vector<std::string>& args) = 0;
    // Never blocks. A finished program is reported once and then forgotten;
    // an unknown one counts as finished with status 0.
    virtual ProcessExit process_exit(int process) = 0;

private:
    double ui_scale_ = 1;
};

// Starts programs with posix_spawn (argv[0] = path) and collects their exit
// without blocking anyone: a small thread waits for each started program,
// records how it ended and calls `wake` (from that thread), so a waiting
// event loop looks again. Outlives its owner safely: a program still running
// when the watch goes is reaped all the same.
class ProcessWatch {
public:
    explicit ProcessWatch(std::function<void()> wake = {});
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    SpawnResult start(const std::string& path, const std::vector<std::string>& args);
    ProcessExit status(int process);

private:
    struct Table;
    std::shared_ptr<Table> table_;
};

}  // namespace qf
