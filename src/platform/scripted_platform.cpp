/*
 * Replays a test's script, a queue of steps built by push and its helpers (clicks, keys, typing,
 * pauses, modifier changes, conditions and actions), as desktop events. wait_event and poll_event
 * consume steps in order and advance the virtual clock clock_ by each step's delay instead of
 * sleeping. Only a wait_until condition makes real time pass. Once the script is empty, every wait
 * returns a close event, and too many idle turns abort the run. The window, presented frames,
 * message boxes and started programs are recorded for the test to check. Programs are either
 * answered with canned results or started for real through a ProcessWatch.
 */
#include "platform/scripted_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace qf {

namespace {

PlatformEvent make(EventKind kind) {
    PlatformEvent e;
    e.kind = kind;
    return e;
}

PlatformEvent mouse(EventKind kind, int x, int y, MouseButton button) {
    PlatformEvent e = make(kind);
    e.x = x;
    e.y = y;
    e.button = button;
    return e;
}

PlatformEvent key_event(EventKind kind, Key key, char letter = 0) {
    PlatformEvent e = make(kind);
    e.key = key;
    e.letter = letter;
    return e;
}

// A loop that keeps waiting after the script ended and the quit was offered
// would hang the test run; this many idle turns end it loudly instead.
constexpr long max_idle_turns = 2'000'000;

}  // namespace

// delay_ms is how long after the step before it this event arrives.
void ScriptedPlatform::push(const PlatformEvent& event, uint32_t delay_ms) {
    ScriptStep step;
    step.event = event;
    step.delay_ms = delay_ms;
    script_.push_back(step);
}

void ScriptedPlatform::move(int x, int y, uint32_t delay_ms) {
    push(mouse(EventKind::mouse_move, x, y, MouseButton::none), delay_ms);
}

void ScriptedPlatform::press(int x, int y, MouseButton button, uint32_t delay_ms) {
    push(mouse(EventKind::mouse_down, x, y, button), delay_ms);
}

void ScriptedPlatform::release(int x, int y, MouseButton button, uint32_t delay_ms) {
    push(mouse(EventKind::mouse_up, x, y, button), delay_ms);
}

// The release comes 30 ms after the press.
void ScriptedPlatform::click(int x, int y, MouseButton button) {
    move(x, y);
    press(x, y, button);
    release(x, y, button, 30);
}

// The key goes up hold_ms after it went down.
void ScriptedPlatform::key(Key k, uint32_t hold_ms) {
    key_down(k);
    key_up(k, hold_ms);
}

void ScriptedPlatform::key_down(Key k, uint32_t delay_ms) { push(key_event(EventKind::key_down, k), delay_ms); }
void ScriptedPlatform::key_up(Key k, uint32_t delay_ms) { push(key_event(EventKind::key_up, k), delay_ms); }

// The Ctrl steps around the letter make ctrl_held true only while these key events are delivered.
void ScriptedPlatform::ctrl_letter(char letter) {
    hold_ctrl(true);
    push(key_event(EventKind::key_down, Key::letter, letter));
    push(key_event(EventKind::key_up, Key::letter, letter));
    hold_ctrl(false);
}

// The length of each character is taken from its lead byte: 0xF0 and up is 4 bytes, 0xE0 is 3,
// 0xC0 is 2, anything else is 1. "é" (C3 A9) becomes one 2-byte text event. Only a–z get
// Key::letter; capitals, digits and other characters get Key::other.
void ScriptedPlatform::type(const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        std::string ch = utf8.substr(i, n);
        char letter = (ch.size() == 1 && ch[0] >= 'a' && ch[0] <= 'z') ? ch[0] : 0;
        push(key_event(EventKind::key_down, letter ? Key::letter : Key::other, letter));
        PlatformEvent t = make(EventKind::text);
        t.text = ch;
        push(t);
        push(key_event(EventKind::key_up, letter ? Key::letter : Key::other, letter));
        i += n;
    }
}

// An empty string ends the composition.
void ScriptedPlatform::compose(const std::string& utf8) {
    PlatformEvent e = make(EventKind::composing);
    e.text = utf8;
    push(e);
}

void ScriptedPlatform::wheel(int notches, int x, int y) {
    PlatformEvent e = make(EventKind::wheel);
    e.wheel = notches;
    e.x = x;
    e.y = y;
    push(e);
}

void ScriptedPlatform::focus(bool gained) { push(make(gained ? EventKind::focus_gained : EventKind::focus_lost)); }
void ScriptedPlatform::close_box() { push(make(EventKind::close_request)); }
void ScriptedPlatform::system_quit() { push(make(EventKind::close)); }
void ScriptedPlatform::timer_tick(uint32_t delay_ms) { push(make(EventKind::timer), delay_ms); }

// These steps carry no event, so deliver applies them without reporting anything.
void ScriptedPlatform::hold_shift(bool on) {
    ScriptStep s;
    s.set_shift = on ? 1 : 0;
    script_.push_back(s);
}

void ScriptedPlatform::hold_ctrl(bool on) {
    ScriptStep s;
    s.set_ctrl = on ? 1 : 0;
    script_.push_back(s);
}

// An empty step whose delay only lets virtual time pass.
void ScriptedPlatform::wait(uint32_t ms) {
    ScriptStep s;
    s.delay_ms = ms;
    script_.push_back(s);
}

void ScriptedPlatform::wait_until(std::function<bool()> done) {
    ScriptStep s;
    s.until = std::move(done);
    script_.push_back(s);
}

// The script must not be empty. Once the condition holds, it is cleared so later checks pass
// straight through.
bool ScriptedPlatform::held_back() {
    ScriptStep& next = script_.front();
    if (!next.until) return false;
    if (next.until()) {
        next.until = nullptr;
        return false;
    }
    // Real time must pass for what the test waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void ScriptedPlatform::run(std::function<void()> action) {
    ScriptStep s;
    s.action = std::move(action);
    script_.push_back(s);
}

// The desktop is given in device pixels and divided by the scale. The 1e-9 keeps a quotient such
// as 1920 / 1.5 from truncating to 1279.
bool ScriptedPlatform::work_area(PlatformRect& area) {
    if (!desktop_known) return false;
    const double s = ui_scale();
    area = {layout_pixel(desktop_area.x, s), layout_pixel(desktop_area.y, s),
            static_cast<int>(desktop_area.w / s + 1e-9), static_cast<int>(desktop_area.h / s + 1e-9)};
    return true;
}

void ScriptedPlatform::full_screen_size(int& width, int& height) {
    width = static_cast<int>(full_width / ui_scale() + 1e-9);
    height = static_cast<int>(full_height / ui_scale() + 1e-9);
}

namespace {

// Drawing checks: QF_FRAME_LOG names a file that receives a hash of the
// whole screen after every present, so two builds can be compared frame by
// frame over the whole test suite.
void log_frame(const Canvas& screen) {
    // The log is opened once, on first use, in append mode and kept open. Without QF_FRAME_LOG
    // nothing is written.
    static FILE* log = [] {
        const char* path = std::getenv("QF_FRAME_LOG");
        return path ? std::fopen(path, "a") : nullptr;
    }();
    if (!log || !screen.valid()) return;
    // FNV-1a over every row's device-width bytes, skipping each pixel's fourth byte, so row
    // padding beyond the width and those bytes do not change the hash.
    uint64_t hash = 1469598103934665603ull;
    const uint8_t* base = screen.pixels();
    const size_t row_bytes = static_cast<size_t>(screen.device_width()) * 4;
    for (int y = 0; y < screen.device_height(); ++y)
        for (size_t i = 0; i < row_bytes; ++i)
            if (i % 4 != 3) hash = (hash ^ base[static_cast<size_t>(y) * screen.stride() + i]) * 1099511628211ull;
    std::fprintf(log, "%016llx\n", static_cast<unsigned long long>(hash));
    std::fflush(log);
}

}  // namespace

bool ScriptedPlatform::create_window(const std::string& title, int x, int y, int width, int height) {
    // Lets a test make window creation fail.
    if (refuse_window) return false;
    window_created = true;
    window_title = title;
    window = {x, y, width, height};
    screen.create(width, height, ui_scale());
    return true;
}

void ScriptedPlatform::show_normal() {
    window_shown = true;
    minimised = false;
}

void ScriptedPlatform::move_window(int x, int y) {
    window.x = x;
    window.y = y;
}

void ScriptedPlatform::present(const Canvas& back, int x, int y, int width, int height) {
    if (!window_created) return;
    // The rectangle lands at the same place on the screen canvas.
    screen.copy_from(back, x, y, width, height, x, y);
    ++frames_presented;
    log_frame(screen);
}

// Applies the next step once its delay has passed; steps without an event
// (modifier changes, pauses) are consumed silently.
bool ScriptedPlatform::deliver(PlatformEvent& event) {
    // The step is copied before pop_front destroys it.
    ScriptStep step = script_.front();
    script_.pop_front();
    if (step.set_shift >= 0) shift_ = step.set_shift == 1;
    if (step.set_ctrl >= 0) ctrl_ = step.set_ctrl == 1;
    // The action runs when its step is reached, before any event the step carries.
    if (step.action) step.action();
    if (step.event.kind == EventKind::none) return false;
    event = step.event;
    // Scripted positions are the desktop's device pixels, as a real
    // pointer's are.
    event.x = layout_pixel(event.x, ui_scale());
    event.y = layout_pixel(event.y, ui_scale());
    return true;
}

// Every call after the script ends answers with a close event and adds waited to the clock. After
// 2,000,000 such turns the run aborts.
bool ScriptedPlatform::exhausted(PlatformEvent& event, uint32_t waited) {
    clock_ += waited;
    if (++idle_turns_ > max_idle_turns) {
        std::fprintf(stderr, "ScriptedPlatform: the program kept waiting after its script ended\n");
        std::abort();
    }
    event = make(EventKind::close);
    return true;
}

bool ScriptedPlatform::wait_event(PlatformEvent& event, int timeout_ms) {
    // A timeout of −1 means no limit.
    uint32_t budget = timeout_ms < 0 ? UINT32_MAX : static_cast<uint32_t>(timeout_ms);
    while (!script_.empty()) {
        ScriptStep& next = script_.front();
        // A delay longer than the budget is only shortened. A delay of 100 with a timeout of 30
        // leaves 70, adds 30 to the clock and reports that nothing came.
        if (next.delay_ms > budget) {
            next.delay_ms -= budget;
            clock_ += budget;
            return false;
        }
        clock_ += next.delay_ms;
        budget -= next.delay_ms;
        next.delay_ms = 0;
        // While held back, virtual time moves at most 10 ms a call.
        if (held_back()) {
            clock_ += std::min<uint32_t>(budget, 10);
            return false;
        }
        // A step without an event returns false here, and the loop goes on to the next step in the
        // same call.
        if (deliver(event)) return true;
    }
    // With no limit, 10 ms stands in for the wait.
    return exhausted(event, timeout_ms < 0 ? 10 : static_cast<uint32_t>(timeout_ms));
}

bool ScriptedPlatform::poll_event(PlatformEvent& event) {
    while (!script_.empty()) {
        // Each poll lets one millisecond of the delay pass.
        if (script_.front().delay_ms > 0) {
            // A program spinning on polls lets time pass.
            --script_.front().delay_ms;
            ++clock_;
            return false;
        }
        if (held_back()) {
            ++clock_;
            return false;
        }
        if (deliver(event)) return true;
    }
    return exhausted(event, 1);
}

void ScriptedPlatform::message_box(const std::string& caption, const std::string& text, BoxIcon icon,
                                   const BoxPicture& picture) {
    // The box is recorded and returns at once, as if closed. Only the latest face is kept.
    boxes.push_back({caption, text, icon});
    box_picture.create(picture.face.width(), picture.face.height(), picture.face.scale());
    box_picture.copy_from(picture.face, 0, 0, picture.face.width(), picture.face.height(), 0, 0);
    box_ok = picture.ok;
    log_frame(box_picture);
}

SpawnResult ScriptedPlatform::start_process(const std::string& path, const std::vector<std::string>& args) {
    launches.push_back({path, args});
    // When start_for_real is set, programs are really started and watched.
    if (start_for_real) return processes_.start(path, args);
    SpawnResult result = launch_result;
    // A successful start's id is the launch count, 1 for the first.
    if (result.code == 0) result.process = static_cast<int>(launches.size());
    return result;
}

ProcessExit ScriptedPlatform::process_exit(int process) {
    if (start_for_real) return processes_.status(process);
    ProcessExit exit;
    // A negative launch_exit means still running. Every process gets the same answer whatever its
    // id.
    exit.finished = launch_exit >= 0;
    exit.status = exit.finished ? launch_exit : 0;
    exit.after_ms = launch_exit_after_ms;
    (void)process;
    return exit;
}

}  // namespace qf
