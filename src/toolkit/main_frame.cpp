/*
 * Draws and runs the title bar that sits above every screen: the caption strip, four fixed
 * buttons, an optional update offer and one tab per module. The tab labels are fixed-width slices
 * of ui.tab_labels, and hit tests use the same pitch as drawing. frame_poll is the per-turn entry
 * point. It takes a pending screenshot first; otherwise it pumps input, checks watched launches,
 * then handles a tab click, F1, the frame buttons, and a caption drag or centring, in that order.
 * The About and update dialogs are guarded by ui.frame_busy so a poll from inside them cannot open
 * them again.
 */
#include "toolkit/main_frame.h"

#include <cmath>

#include "shell/files.h"
#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/input.h"
#include "toolkit/launch.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr uint32_t bar_active = rgb(0, 0, 128);
constexpr uint32_t bar_inactive = rgb(128, 128, 128);
constexpr uint32_t title_gold = rgb(255, 220, 0);
constexpr int strip_height = 50;  // rows 0-49 act as the window's caption
// Horizontal distance between tabs; tab i spans x 2+80i to 82+80i in both drawing and hit testing.
constexpr int tab_pitch = 80;
// Each label takes 12 characters of ui.tab_labels, padded with spaces.
constexpr int tab_label_width = 12;

const FontSpec& title_font() {
    static const FontSpec font = make_font_spec(17, 700, "MS Sans Serif");
    return font;
}

const FontSpec& tab_font() {
    static const FontSpec font = make_font_spec(12, 400, "MS Sans Serif");
    return font;
}

// The frame's buttons, right-aligned to the window's width.
struct FrameButton {
    int x1, y1, x2, y2;
    const char* caption;
};

FrameButton about_button(int w) { return {w - 190, 5, w - 140, 24, "About"}; }
FrameButton help_button(int w) { return {w - 140, 5, w - 90, 24, "Help"}; }
FrameButton minimize_button(int w) { return {w - 90, 5, w - 40, 24, "Minimize"}; }
FrameButton quit_button(int w) { return {w - 40, 5, w - 5, 24, "Quit"}; }
// The offer sits below the other four buttons and spans their whole width, w-190 to w-5; its
// caption is supplied at draw time.
FrameButton offer_button(int w) { return {w - 190, 27, w - 5, 46, nullptr}; }

void draw_frame_button(Ui& ui, const FrameButton& b, const std::string& caption) {
    draw_button(ui, 0, b.x1, b.y1, b.x2, b.y2, caption, 0);
}

int push_frame_button(Ui& ui, const FrameButton& b, const std::string& caption) {
    return push_button(ui, b.x1, b.y1, b.x2, b.y2, caption, 0);
}

// The update thread publishes the texts before it sets the flag.
bool offer_shown(const Ui& ui) {
    // The acquire load pairs with the update thread's release, so newer_version can be read once
    // the flag is nonzero.
    return ui.update.update_info_ready.load(std::memory_order_acquire) != 0 && !ui.update.newer_version.empty();
}

std::string offer_caption(const Ui& ui) { return "Version " + ui.update.newer_version + " is now available!"; }

// Integer division drops a partial final slice, so a 36-character string gives 3 tabs and 40
// characters still give 3.
int tab_count(const Ui& ui) { return static_cast<int>(ui.tab_labels.size()) / tab_label_width; }

std::string tab_label(const Ui& ui, int i) {
    std::string label = ui.tab_labels.substr(static_cast<size_t>(i) * tab_label_width, tab_label_width);
    size_t first = label.find_first_not_of(' ');
    // A label made only of spaces becomes empty rather than making the trim arithmetic below go
    // wrong.
    if (first == std::string::npos) return {};
    return label.substr(first, label.find_last_not_of(' ') - first + 1);
}

// Copies one row piece of the background texture, so a tab looks cut out of
// the page below the bar.
void page_row(Ui& ui, int x, int y, int width, int height) {
    ui.back.copy_from(ui.background_image, x, y, width, height, x, y);
}

void draw_current_tab(Ui& ui, int x1, int y1, int x2, int y2, const std::string& label) {
    Canvas& dc = ui.back;
    // The first two rows are inset by 3 and 2 pixels, which rounds the tab's top corners against
    // the bar.
    page_row(ui, x1 + 3, y1, x2 - x1 - 5, 1);
    page_row(ui, x1 + 2, y1 + 1, x2 - x1 - 3, 1);
    page_row(ui, x1 + 1, y1 + 2, x2 - x1 - 1, y2 - y1);
    const int dark[3] = {90, 60, 30}, light[3] = {75, 50, 25};
    for (int k = 0; k < 3; ++k) {
        // Light along the top and the left, dark down the right: the tab
        // stands a little above the page.
        dc.blend_rect(colour_white, light[k], x1 + 3 - k, y1 + k, x2 - x1 - 5 + 2 * k, 1);
        dc.blend_rect(colour_white, light[k], x1 + 1 + k, y1 + 3, 1, y2 - y1 - 1);
        dc.blend_rect(colour_black, dark[k], x2 - 1 - k, y1 + 3, 1, y2 - y1 - 1);
    }
    const int cx = x1 + (x2 - x1) / 2, cy = y1 + (y2 - y1) / 2 - 8;
    // The label is drawn first in black, one pixel down and right, as a shadow under the coloured
    // text.
    draw_text(ui, dc, cx + 1, cy + 1, align_centre, colour_black, tab_font(), label);
    draw_text(ui, dc, cx, cy, align_centre, colour_list_text, tab_font(), label);
}

void draw_other_tab(Ui& ui, int x1, int y1, int x2, int y2, const std::string& label) {
    Canvas& dc = ui.back;
    // Tabs other than the current one start 5 rows lower, darkened by a black blend with a black
    // line along their bottom, so they look set back.
    page_row(ui, x1 + 3, y1 + 5, x2 - x1 - 5, 1);
    page_row(ui, x1 + 2, y1 + 6, x2 - x1 - 3, 1);
    page_row(ui, x1 + 1, y1 + 7, x2 - x1 - 1, y2 - y1 - 9);
    fill_rect(dc, colour_black, x1 + 1, y2 - 2, x2 - 1, y2 - 2);
    dc.blend_rect(colour_black, 50, x1 + 3, y1 + 7, x2 - x1 - 3, y2 - y1 - 9);
    draw_text(ui, dc, x1 + (x2 - x1) / 2 + 1, y1 + (y2 - y1) / 2 - 5, align_centre, colour_list_text, tab_font(),
              label);
}

int clicked_tab(const Ui& ui) {
    for (int i = 0; i < tab_count(ui); ++i)
        if (mouse_hit(ui, 2 + tab_pitch * i, 20, 82 + tab_pitch * i, 50)) return i;
    return -1;
}

// A stand-in About panel for builds without the About screen.
void show_about_placeholder(Ui& ui) {
    const ScreenGeometry& g = ui.geometry;
    Canvas saved;
    save_screen(ui, saved);
    const int x1 = g.half_width - 200, y1 = g.screen_height / 2 - 70, x2 = x1 + 400, y2 = y1 + 140;
    draw_popup_panel(ui, x1, y1, x2, y2);
    draw_icon(ui.back, "PROGRAM", x1 + 24, y1 + 24, 48);
    draw_text(ui, ui.back, x1 + 92, y1 + 26, align_left, colour_heading, ui.fonts.heading, frame_title);
    draw_text(ui, ui.back, x1 + 92, y1 + 54, align_left, colour_label, ui.fonts.small,
              "Addresses, vehicles and passwords in one place.");
    draw_text(ui, ui.back, x2 / 2 + x1 / 2, y2 - 30, align_centre, colour_text, ui.fonts.small,
              "Click to close");
    present(ui, x1, y1, x2 - x1 + 10, y2 - y1 + 10);
    InputState& in = ui.input;
    // Waits for any mouse button, Enter, Escape or a quit request before closing.
    while (in.quit_request == 0 && in.mouse_buttons == 0 && in.char_code != char_enter &&
           in.char_code != char_escape)
        pump_input(ui, true);
    // The closing press is allowed to finish so it does not reach the screen underneath.
    wait_input_idle(ui);
    restore_rect(ui, saved, 0, 0, g.screen_width, g.screen_height);
    present_all(ui);
}

void show_about(Ui& ui) {
    // frame_busy stays set while a dialog runs, so polls made from inside it cannot reopen it.
    if (ui.frame_busy != 0) return;
    // A registered About hook takes over entirely and does its own guarding; otherwise the
    // placeholder panel is shown.
    if (ui.hooks.show_about) {
        ui.hooks.show_about();
        return;
    }
    ui.frame_busy = 1;
    show_about_placeholder(ui);
    ui.frame_busy = 0;
}

void show_update(Ui& ui) {
    // Without an update hook the offer click does nothing.
    if (ui.frame_busy != 0 || !ui.hooks.show_update) return;
    ui.frame_busy = 1;
    ui.hooks.show_update();
    ui.frame_busy = 0;
}

// The frame's buttons in their fixed order; true when one of them acted.
bool poll_frame_buttons(Ui& ui) {
    const int w = ui.geometry.screen_width;
    if (push_frame_button(ui, help_button(w), "Help")) {
        open_help(ui);
        return true;
    }
    if (push_frame_button(ui, about_button(w), "About")) {
        show_about(ui);
        return true;
    }
    if (push_frame_button(ui, minimize_button(w), "Minimize")) {
        ui.platform.minimise();
        return true;
    }
    if (push_frame_button(ui, quit_button(w), "Quit")) {
        // Quit reports 2 in quit_request, the same value take_screenshot uses to end the program.
        ui.input.quit_request = 2;
        return true;
    }
    // The offer is hit-tested only while it is drawn, so its area is dead otherwise.
    if (offer_shown(ui) && push_frame_button(ui, offer_button(w), offer_caption(ui))) {
        show_update(ui);
        return true;
    }
    return false;
}

// The window follows the pointer until the buttons are released. Once the
// window has moved, the pointer sits on the grabbed point again in window
// coordinates, so only the next movement counts.
void drag_window(Ui& ui) {
    InputState& in = ui.input;
    ScreenGeometry& g = ui.geometry;
    const int grab_x = in.mouse_x, grab_y = in.mouse_y;
    while (in.mouse_buttons != 0 && in.quit_request == 0) {
        pump_input(ui, true);
        const int dx = in.mouse_x - grab_x, dy = in.mouse_y - grab_y;
        // If the pointer has not moved since the last step there is nothing to do, which also
        // avoids a move_window call per event.
        if (dx == 0 && dy == 0) continue;
        g.window_x += dx;
        g.window_y += dy;
        ui.platform.move_window(g.window_x, g.window_y);
        // Putting the pointer back at the grab point makes each later reading a fresh delta rather
        // than a running total.
        in.mouse_x = grab_x;
        in.mouse_y = grab_y;
    }
}

void centre_window(Ui& ui) {
    ScreenGeometry& g = ui.geometry;
    // Rounds half the spare room, so a 1920 wide desktop and a 1000 wide window give window_x 460.
    g.window_x = static_cast<int>(std::lround((g.full_screen_width - g.screen_width) / 2.0));
    g.window_y = static_cast<int>(std::lround((g.full_screen_height - g.screen_height) / 2.0));
    // Input settles before the move, and the non-waiting pump afterwards collects whatever the
    // move produced.
    wait_input_idle(ui);
    ui.platform.move_window(g.window_x, g.window_y);
    pump_input(ui, false);
}

bool in_title_strip(const InputState& in) { return in.mouse_y >= 0 && in.mouse_y < strip_height; }

// `quillfield --screenshot FILE`: the first screen that polls is saved and
// the program ends.
void take_screenshot(Ui& ui) {
    if (!ui.back.write_png(ui.screenshot_path))
        log_line(ui.log, "Screenshot: unable to write " + ui.screenshot_path);
    // Clearing the path makes this happen once; the program is asked to quit even when writing
    // fails.
    ui.screenshot_path.clear();
    ui.input.quit_request = 2;
}

}  // namespace

void draw_page_background(Ui& ui) {
    const ScreenGeometry& g = ui.geometry;
    ui.back.copy_from(ui.background_image, 0, 0, g.screen_width, g.screen_height, 0, 0);
}

void draw_main_frame(Ui& ui) {
    Canvas& dc = ui.back;
    const int w = ui.geometry.screen_width;
    // Rows 50 to 54 are restored from the texture before the glow is blended, so repeated redraws
    // do not stack the blending.
    page_row(ui, 0, strip_height, w, 5);
    fill_rect(dc, ui.input.active_window ? bar_active : bar_inactive, 0, 0, w, strip_height);
    const int glow[3] = {140, 100, 60};
    for (int k = 0; k < 3; ++k) dc.blend_rect(colour_white, glow[k], 0, strip_height + 1 + k, w, 1);
    draw_icon(dc, "PROGRAM", 5, 1, 24);
    draw_text(ui, dc, 35, 6, align_left, title_gold, title_font(), frame_title);
    if (offer_shown(ui)) draw_frame_button(ui, offer_button(w), offer_caption(ui));
    for (const FrameButton& b : {about_button(w), help_button(w), minimize_button(w), quit_button(w)})
        draw_frame_button(ui, b, b.caption);
    for (int i = 0; i < tab_count(ui); ++i)
        draw_tab(ui, i != ui.current_module ? 1 : 0, 2 + tab_pitch * i, 28, 82 + tab_pitch * i, 52, tab_label(ui, i));
}

void draw_tab(Ui& ui, int not_current, int x1, int y1, int x2, int y2, const std::string& label) {
    if (not_current) draw_other_tab(ui, x1, y1, x2, y2, label);
    else draw_current_tab(ui, x1, y1, x2, y2, label);
}

void frame_poll(Ui& ui, bool wait, int& tab) {
    tab = -1;
    // With a screenshot pending no input is read at all, so the saved picture is whatever the
    // screen drew before its first poll.
    if (!ui.screenshot_path.empty()) {
        take_screenshot(ui);
        return;
    }
    pump_input(ui, wait);
    check_launches(ui);
    InputState& in = ui.input;
    tab = clicked_tab(ui);
    if (tab >= 0) {
        // Any tab click, including one on the current module, runs the clear_vehicle_find hook
        // before returning.
        if (ui.hooks.clear_vehicle_find) ui.hooks.clear_vehicle_find();
        return;
    }
    if (in.key_code == key_f1) {
        // Over a message box the help page would only stack another box
        // (the browser's failure) on it.
        if (ui.open_boxes == 0) open_help(ui);
        // A held F1 repeats; one press opens one page.
        wait_input_idle(ui);
        return;
    }
    if (poll_frame_buttons(ui)) return;
    // The left button drags and the right button centres, but only inside the caption rows; a
    // press reported at exactly 0,0 starts no drag.
    if (in.mouse_buttons == 1 && in_title_strip(in) && !(in.mouse_x == 0 && in.mouse_y == 0)) drag_window(ui);
    else if (in.mouse_buttons == 2 && in_title_strip(in)) centre_window(ui);
}

void open_help(Ui& ui) {
    if (!ui.hooks.open_url) return;
    // The local help file is used whenever it exists; otherwise the web page on help_host; with
    // neither set, nothing opens.
    if (!ui.help_file.empty() && file_exists(ui.help_file)) ui.hooks.open_url(ui.help_file);
    else if (!ui.help_host.empty()) ui.hooks.open_url("http://" + ui.help_host + "/quillfield_help.htm?source=program");
}

bool module_frame_poll(Ui& ui) {
    int tab = -1;
    frame_poll(ui, true, tab);
    // A click on the tab already shown does not end the screen.
    if (tab >= 0 && tab != ui.current_module) {
        ui.next_module = tab;
        return true;
    }
    return ui.input.quit_request != 0;
}

}  // namespace qf
