/*
 * Shows the About panel over a dimmed copy of the window and handles its clicks until it is
 * closed. show_about saves the screen, darkens it and draws the panel with draw_about, then polls
 * input in a loop. Each link's click area in that loop is tested with the same position, font and
 * text that draw_about uses, so the two must change together. ui.frame_busy blocks a second frame
 * screen while the panel is open, and the saved screen is put back on every way out.
 */
#include "web/about_screen.h"

#include <cmath>

#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "web/browser.h"
#include "web/update_dialog.h"
#include "web/update_text.h"

namespace qf {

namespace {

// Used in the email subject and in the no-update-server message.
const std::string product = "Quillfield";
constexpr uint32_t link_colour = rgb(0, 0, 128);
constexpr int panel_width = 460, panel_height = 440;
// The links' smaller face sits this much lower, so that its letters stand
// on the same line as the label's.
constexpr int link_drop = 2;

// Built once on first use, so the text buttons in show_about measure with the same face that
// draw_about drew.
const FontSpec& link_font() {
    static const FontSpec font = make_font_spec(17, 700, "MS Sans Serif", true);
    return font;
}

// Corner coordinates are inclusive. centre is the x that centred items are drawn around, and ok_*
// is the OK button's rectangle.
struct AboutLayout {
    int left, top, right, bottom;
    int centre;
    int ok_x1, ok_y1, ok_x2, ok_y2;
};

// For a 1024x768 screen: left = lround(512 - 230) = 282 and top = 384 - 220 = 164, so right = 741
// and bottom = 603. The OK button is 80 wide and 30 high, spanning from 45 to 15 pixels above the
// bottom edge.
AboutLayout layout(const Ui& ui) {
    const ScreenGeometry& g = ui.geometry;
    AboutLayout l{};
    l.left = static_cast<int>(std::lround(g.screen_width / 2.0 - panel_width / 2.0));
    l.top = static_cast<int>(std::lround(g.screen_height / 2.0 - panel_height / 2.0));
    l.right = l.left + panel_width - 1;
    l.bottom = l.top + panel_height - 1;
    l.centre = g.half_width;
    l.ok_x1 = l.centre - 40;
    l.ok_x2 = l.centre + 40;
    l.ok_y1 = l.bottom - 45;
    l.ok_y2 = l.bottom - 15;
    return l;
}

std::string version_line(const WebSettings& web) {
    return "Version " + web.version_text + " - Released " +
           about_release_date(web.release_year, web.release_month, web.release_day);
}

// The band between the two rules says what the program is for and where
// its updates come from.
void draw_band(Ui& ui, const AboutLayout& l, const WebSettings& web) {
    const char* lines[] = {"Your address book, your vehicle log and", "your password vault, together in one window."};
    int y = l.top + 130;
    for (const char* line : lines) {
        draw_text(ui, ui.back, l.centre, y, align_centre, colour_text, ui.fonts.text, line);
        y += ui.fonts.line_height;
    }
    // An empty line is left before the update note.
    y += ui.fonts.line_height;
    const std::string updates = web.update_host.empty() ? "No update server is configured."
                                                        : "Updates come from " + web.update_host + ".";
    draw_text(ui, ui.back, l.centre, y, align_centre, colour_label, ui.fonts.small, updates);
    // The signature note is drawn only when an update host is set.
    if (!web.update_host.empty())
        draw_text(ui, ui.back, l.centre, y + 22, align_centre, colour_label, ui.fonts.small,
                  "Installers are run only when their signature verifies.");
}

void draw_about(Ui& ui, const AboutLayout& l, const WebSettings& web) {
    Canvas& dc = ui.back;
    draw_popup_panel(ui, l.left, l.top, l.right, l.bottom);
    const Canvas& title = resource_bitmap("TITLE");
    const int icon_size = 32, gap = 5;
    // The icon, the gap and the title image are centred together as one group.
    const int images_left = l.centre - (icon_size + gap + title.width()) / 2;
    draw_icon(dc, "PROGRAM", images_left, l.top + 17, icon_size);
    draw_resource_image(ui, "TITLE", 2, dc, images_left + icon_size + gap, l.top + 20, align_left);
    draw_text(ui, dc, l.centre, l.top + 58, align_centre, colour_heading, ui.fonts.text_bold, version_line(web));
    for (int y : {l.top + 90, l.top + 280}) {
        // A grey line with a white line just below it draws each rule.
        fill_rect(dc, rgb(128, 128, 128), l.left + 25, y, l.right - 25, y);
        fill_rect(dc, colour_white, l.left + 25, y + 1, l.right - 25, y + 1);
    }
    draw_band(ui, l, web);
    draw_text(ui, dc, l.left + 25, l.top + 295, align_left, colour_text, ui.fonts.text, "Customer Support:");
    // These offsets (295, 325, 355 and link_drop) are repeated in show_about's text_button tests
    // and must stay equal to them.
    draw_text(ui, dc, l.right - 25, l.top + 295 + link_drop, align_right, link_colour, link_font(),
              web.support_address);
    draw_text(ui, dc, l.left + 25, l.top + 325, align_left, colour_text, ui.fonts.text, "Visit Our Web Site:");
    draw_text(ui, dc, l.right - 25, l.top + 325 + link_drop, align_right, link_colour, link_font(),
              web.web_site_address);
    draw_text(ui, dc, l.centre, l.top + 355, align_centre, link_colour, link_font(), "Check For Updates");
    draw_button(ui, 0, l.ok_x1, l.ok_y1, l.ok_x2, l.ok_y2, "OK", 0);
}

void tell(Ui& ui, const std::string& message) {
    int result = 1;
    // A one-button dialog whose result is not used.
    show_dialog(ui, message, "", 1, "OK", 0, result);
}

void check_for_updates(Ui& ui, const WebSettings& web, const std::function<void()>& save_settings) {
    if (web.update_host.empty()) {
        tell(ui, "No update server is configured for this copy of " + product + ".");
    } else if (ui.update.update_info_ready.load(std::memory_order_acquire) != 0) {
        run_update_dialog(ui, web);
        // The settings are saved only when a callback was passed.
        if (save_settings) save_settings();
    } else {
        tell(ui, "Unable to access version information.|Please try again later...");
    }
}

}  // namespace

void show_about(Ui& ui, const WebSettings& web, const std::function<void()>& save_settings) {
    // Re-entry is refused while another frame screen holds the flag, and the flag is cleared again
    // before returning.
    if (ui.frame_busy != 0) return;
    ui.frame_busy = 1;
    const ScreenGeometry& g = ui.geometry;
    Canvas saved;
    save_screen(ui, saved);
    // The dimming is painted into the back buffer over the saved copy, which restore_rect later
    // puts back.
    ui.back.blend_rect(colour_black, 80, 0, 0, g.screen_width, g.screen_height);
    const AboutLayout l = layout(ui);
    auto show_panel = [&] {
        draw_about(ui, l, web);
        present_all(ui);
    };
    show_panel();
    InputState& in = ui.input;
    bool done = false;
    while (!done && in.quit_request == 0) {
        int tab = -1;
        frame_poll(ui, true, tab);
        // A quit request seen by this poll ends the loop without testing the buttons.
        if (in.quit_request != 0) break;
        if (push_button(ui, l.ok_x1, l.ok_y1, l.ok_x2, l.ok_y2, "OK", 0) || in.char_code == char_enter ||
            in.char_code == char_escape) {
            done = true;
        } else if (text_button(ui, l.right - 25, l.top + 295 + link_drop, align_right, link_colour, link_font(),
                               web.support_address)) {
            // A non-zero result from send_email means no mail program could be started.
            if (send_email(ui, web.support_address, product + " " + web.version_text, "") != 0)
                tell(ui, "Unable to open email program?");
            // The panel is redrawn after a dialog or an outside program may have covered it.
            show_panel();
        } else if (text_button(ui, l.right - 25, l.top + 325 + link_drop, align_right, link_colour, link_font(),
                               web.web_site_address)) {
            open_url(ui, web.web_site_address);
            show_panel();
        } else if (text_button(ui, l.centre, l.top + 355, align_centre, link_colour, link_font(),
                               "Check For Updates")) {
            // The undimmed window is restored before the update check, so its dialog opens over
            // the window rather than over the panel, which is not shown again.
            restore_rect(ui, saved, 0, 0, g.screen_width, g.screen_height);
            present_all(ui);
            check_for_updates(ui, web, save_settings);
            done = true;
        }
    }
    restore_rect(ui, saved, 0, 0, g.screen_width, g.screen_height);
    present_all(ui);
    ui.frame_busy = 0;
    wait_input_idle(ui);
}

}  // namespace qf
