// The real desktop: one SDL2 window, SDL events, the X11 clipboard.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace qf {

// Our key for an SDL key code with the modifier state of its event (for
// letters also the letter). The keypad acts as the cursor block while
// NumLock is off.
Key key_from_sdl(int32_t keycode, uint16_t modifiers, char& letter);

class SdlPlatform final : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;

    int system_version() override;
    bool work_area(PlatformRect& area) override;
    void full_screen_size(int& width, int& height) override;
    int colour_depth() override;
    double desktop_scale() override;
    bool create_window(const std::string& title, int x, int y, int width, int height) override;
    void show_normal() override;
    void minimise() override;
    void move_window(int x, int y) override;
    void set_window_icon(const Canvas& icon) override;
    void present(const Canvas& back, int x, int y, int width, int height) override;
    bool wait_event(PlatformEvent& event, int timeout_ms) override;
    bool poll_event(PlatformEvent& event) override;
    void capture_mouse(bool on) override;
    bool shift_held() override;
    bool ctrl_held() override;
    void set_caret_timer(int interval_ms) override;
    void set_text_input_area(int x, int y, int width, int height) override;
    std::string clipboard_text() override;
    void set_clipboard_text(const std::string& text) override;
    void message_box(const std::string& caption, const std::string& text, BoxIcon icon,
                     const BoxPicture& picture) override;
    uint32_t ticks() override;
    SpawnResult start_process(const std::string& path, const std::vector<std::string>& args) override;
    ProcessExit process_exit(int process) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qf
