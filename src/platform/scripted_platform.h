// A scripted desktop for tests: input comes from a queue, time is a virtual
// clock that moves only when the program waits, and everything the program
// shows or starts is recorded. When the script is used up the platform asks
// the program to quit, as the window's close box would, so every loop ends.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/platform.h"

namespace qf {

struct ScriptStep {
    PlatformEvent event;
    uint32_t delay_ms = 0;  // virtual time before the event arrives
    int set_shift = -1;     // 0 or 1 changes the held Shift key when delivered
    int set_ctrl = -1;
    std::function<void()> action;  // run when the step is reached (a test waits for something real)
    // Holds the step back, as time passes, until it returns true: a test
    // waits for something the program does on a thread of its own while
    // the program goes on polling.
    std::function<bool()> until;
};

struct RecordedBox {
    std::string caption, text;
    BoxIcon icon = BoxIcon::none;
};

struct RecordedLaunch {
    std::string path;
    std::vector<std::string> args;
};

class ScriptedPlatform final : public Platform {
public:
    // The desktop the program finds, in device pixels (as are the pointer
    // positions of the script).
    PlatformRect desktop_area{0, 0, 1280, 1000};
    double desktop_scale_value = 0;  // what the desktop asks (0: nothing)
    bool desktop_known = true;
    int full_width = 1280, full_height = 1024;
    int depth = 32;
    int version = 22600;
    bool refuse_window = false;
    SpawnResult launch_result;  // what start_process reports
    // How a recorded launch ends: -1 never (it keeps running), else finished
    // with this exit status after launch_exit_after_ms.
    int launch_exit = -1;
    uint32_t launch_exit_after_ms = 0;
    // Really start programs (tests that need a real launcher's exit).
    bool start_for_real = false;

    // What the program did.
    std::vector<RecordedBox> boxes;
    Canvas box_picture;  // the face of the last box shown
    PlatformRect box_ok;  // its OK button
    std::vector<RecordedLaunch> launches;
    std::string clipboard;
    bool window_created = false, window_shown = false, minimised = false, captured = false;
    std::string window_title;
    PlatformRect window;
    int frames_presented = 0;
    int caret_interval = 0;
    Canvas screen;  // the window's contents, as presented (at the program's scale)

    // Script building.
    void push(const PlatformEvent& event, uint32_t delay_ms = 0);
    void push_step(const ScriptStep& step) { script_.push_back(step); }
    void move(int x, int y, uint32_t delay_ms = 0);
    void press(int x, int y, MouseButton button = MouseButton::left, uint32_t delay_ms = 0);
    void release(int x, int y, MouseButton button = MouseButton::left, uint32_t delay_ms = 0);
    void click(int x, int y, MouseButton button = MouseButton::left);
    void key(Key key, uint32_t hold_ms = 0);  // down, then up after hold_ms
    void key_down(Key key, uint32_t delay_ms = 0);
    void key_up(Key key, uint32_t delay_ms = 0);
    void ctrl_letter(char letter);  // Ctrl held, letter down and up, Ctrl released
    void type(const std::string& utf8);  // one down/text/up per character
    // An input method's composition: the text being composed (empty: it ended).
    void compose(const std::string& utf8);
    void wheel(int notches, int x = 0, int y = 0);
    void focus(bool gained);
    void close_box();    // the user clicks the window's close box
    void system_quit();  // the system asks the program to end (SIGTERM)
    void timer_tick(uint32_t delay_ms = 0);
    void hold_shift(bool on);
    void hold_ctrl(bool on);
    void wait(uint32_t ms);  // lets virtual time pass with no input
    void run(std::function<void()> action);  // runs `action` when the script gets there
    void wait_until(std::function<bool()> done);  // the script goes on once `done` is true
    size_t steps_left() const { return script_.size(); }

    int system_version() override { return version; }
    bool work_area(PlatformRect& area) override;
    void full_screen_size(int& width, int& height) override;
    int colour_depth() override { return depth; }
    double desktop_scale() override { return desktop_scale_value; }
    bool create_window(const std::string& title, int x, int y, int width, int height) override;
    void show_normal() override;
    void minimise() override { minimised = true; }
    void move_window(int x, int y) override;
    void set_window_icon(const Canvas&) override {}
    void present(const Canvas& back, int x, int y, int width, int height) override;
    bool wait_event(PlatformEvent& event, int timeout_ms) override;
    bool poll_event(PlatformEvent& event) override;
    void capture_mouse(bool on) override { captured = on; }
    bool shift_held() override { return shift_; }
    bool ctrl_held() override { return ctrl_; }
    void set_caret_timer(int interval_ms) override { caret_interval = interval_ms; }
    std::string clipboard_text() override { return clipboard; }
    void set_clipboard_text(const std::string& text) override { clipboard = text; }
    void message_box(const std::string& caption, const std::string& text, BoxIcon icon,
                     const BoxPicture& picture) override;
    // Each read of the clock moves it on by this much, as real work takes
    // time between its reads (0: time passes only while the program waits).
    uint32_t ms_per_clock_read = 0;
    void advance(uint32_t ms) { clock_ += ms; }
    uint32_t ticks() override {
        clock_ += ms_per_clock_read;
        return clock_;
    }
    SpawnResult start_process(const std::string& path, const std::vector<std::string>& args) override;
    ProcessExit process_exit(int process) override;

private:
    bool deliver(PlatformEvent& event);
    bool held_back();  // the next step waits for its `until`
    bool exhausted(PlatformEvent& event, uint32_t waited);

    std::deque<ScriptStep> script_;
    uint32_t clock_ = 0;
    bool shift_ = false, ctrl_ = false;
    long idle_turns_ = 0;
    ProcessWatch processes_;
};

}  // namespace qf
