// Ui: the state the toolkit works on, owned by the application and passed by
// reference. A test builds one over a ScriptedPlatform in a few lines.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/platform.h"
#include "shell/byte_buffer.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "toolkit/input.h"
#include "toolkit/text.h"

namespace qf {

struct ScreenGeometry {
    int screen_width = 1024, screen_height = 768;
    int half_width = 512;
    int window_x = 0, window_y = 0;
    int full_screen_width = 1024, full_screen_height = 768;
};

// A text drawn on the back buffer, kept when a test asks for it.
struct DrawnText {
    int x = 0, y = 0;
    uint32_t colour = 0;
    std::string text;
};

// What lower floors ask of higher ones; the application wires these up.
struct UiHooks {
    std::function<void()> draw_main_frame;       // redraw the title bar and tabs
    std::function<void()> show_about;            // the About screen
    std::function<void()> show_update;           // the update offer screen
    std::function<void()> clear_vehicle_find;    // a tab click forgets the vehicle search
    std::function<void(const std::string&)> open_url;  // a page or local file in the browser
};

// Published by the update-check thread: it stores the texts, then sets the
// flag with release ordering; readers test the flag with acquire ordering
// before they touch the texts.
struct UpdateInfo {
    std::string update_text;
    std::string newer_version;
    std::atomic<int> update_info_ready{0};
    std::vector<uint8_t> installer_image;  // written and read on the interface thread only
    std::string installer_folder;          // where it goes at exit (installer_folder of app_paths.h)
};

// A started program watched for its first seconds (see watch_launch).
struct WatchedLaunch {
    int process = 0;
    std::string program;
    std::string failure_message;
};

enum ModuleId : int { module_addresses = 0, module_vehicles = 1, module_vault = 2 };

// A copied secret waiting to be cleared off the clipboard (clipboard.h).
struct ClipboardGuard {
    bool pending = false;
    uint32_t clear_at = 0;  // ticks
    std::string text;       // UTF-8, as put on the clipboard
};

// Time without input, for what must happen after a while of it (the vault
// locks itself). Mouse movement over a window in the background is not
// input: a window left behind another one counts as idle.
struct IdleWatch {
    uint32_t last_input_at = 0;  // ticks
    int limit_ms = 0;            // 0: nothing waits for idleness
    // Called by a waiting pump outside every dialog once limit_ms have
    // passed without input; it may set limit_ms to 0 to stop the watch.
    std::function<void()> expired;
};

// Work a screen has planned for a later time (the contacts' sync every so
// many minutes). A waiting pump outside every dialog wakes for it and
// returns an empty event with `rang` set; the screen does the work at its
// next turn, where nothing of its own is half done.
struct ScreenAlarm {
    bool armed = false;
    uint32_t due_at = 0;  // ticks
    bool rang = false;

    void set(uint32_t now, uint32_t in_ms) {
        armed = true;
        due_at = now + in_ms;
        rang = false;
    }
    // True once when it has rung; it is then disarmed.
    bool take() {
        const bool was = rang;
        rang = false;
        return was;
    }
};

struct Ui {
    explicit Ui(Platform& p) : platform(p) {}

    Platform& platform;
    ErrorLog log;
    SaveFailures failed_saves;  // saves still failed; the exit path reports them
    ScreenGeometry geometry;
    InputState input;
    Canvas back;        // the back buffer: the complete current picture
    Canvas title_strip; // rows 0-49 kept while the program is inactive
    UiHooks hooks;
    UpdateInfo update;
    int current_module = module_addresses;
    int next_module = -1;    // a tab clicked during the current screen, else -1
    std::string screenshot_path;  // when set, the first polled screen is saved and the program quits
    std::deque<int> pending_chars;  // further characters of one text event
    std::deque<PlatformEvent> held_events;  // input that came while work ran
    uint32_t work_pumped_at = 0;            // last pump_during_work that asked the desktop
    int caret_timer_ms = 0;                 // the caret blink in force (0: none)
    int open_dialogs = 0;                   // show_dialog calls in progress
    int open_boxes = 0;                     // of those, message and question boxes (no fields): F1 does nothing there
    // A quit the user asked for while a record dialog was open and answered
    // Save: it becomes quit_request at the first waiting pump outside any
    // dialog, once the record is stored.
    int quit_after_save = 0;
    // Seconds after which a copied secret leaves the clipboard (0: never);
    // "clipboard_clear_seconds" in quillfield.conf.
    int clipboard_clear_seconds = 30;
    ClipboardGuard clipboard_guard;
    IdleWatch idle_watch;
    ScreenAlarm alarm;

    // Text and fonts.
    Fonts fonts;
    int text_width = 0, text_height = 0;  // extent of the text last drawn or measured

    // Window-sized textures: the page background and the face of pop-up panels.
    Canvas background_image;
    Canvas popup_image;

    // Field values passed in and out of dialogs: slot i at i * 82, length-prefixed.
    ByteBuffer dialog_values;
    ByteBuffer scratch;  // 1024 bytes for short-lived structures

    // Main frame.
    std::string tab_labels = "Addresses   Vehicles    Passwords   ";
    int frame_busy = 0;
    std::string help_file;  // Help.htm beside the program
    std::string help_host;  // web site serving the help page when Help.htm is missing
    std::vector<WatchedLaunch> watched_launches;

    // When set, every drawn text is appended here (tests read it).
    std::vector<DrawnText>* text_record = nullptr;
};

// Copies a rectangle of the back buffer to the window.
void present(Ui& ui, int x, int y, int width, int height);
void present_all(Ui& ui);
// A window-sized copy of the back buffer (what lies under a panel).
void save_screen(const Ui& ui, Canvas& saved);
// Copies a rectangle of `source` into the back buffer at the same place.
void restore_rect(Ui& ui, const Canvas& source, int x, int y, int width, int height);

}  // namespace qf
