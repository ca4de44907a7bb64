/*
 * Builds the images for a standalone message box without needing the program's window. measure_box
 * wraps the text and works out the box size and the OK button's place. draw_face paints the panel,
 * title strip, optional alert sign and text into a private Ui's back buffer. draw_message_box runs
 * these in order, then returns two copies of the picture, one with the button up and one with it
 * pressed, for the platform to show in a window of its own.
 */
#include "toolkit/message_box.h"

#include <algorithm>
#include <vector>

#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr int strip_height = 30;     // the title strip, border included
constexpr int margin = 20;
constexpr int icon_size = 32;
constexpr int text_widest = 420;     // lines wrap beyond this width
constexpr int least_width = 320;
constexpr int button_width = 70, button_height = 25;
constexpr uint32_t strip_colour = rgb(0, 0, 128);
constexpr uint32_t strip_text = rgb(255, 220, 0);

const FontSpec& strip_font() {
    static const FontSpec font = make_font_spec(15, 700, "MS Sans Serif");
    return font;
}

struct BoxLayout {
    std::vector<std::string> lines;
    int width = 0, height = 0;
    int text_x = 0, text_y = 0;
    PlatformRect ok;
};

BoxLayout measure_box(Ui& ui, const std::string& caption, const std::string& text, bool with_icon) {
    BoxLayout b;
    const int lh = ui.fonts.line_height;
    b.lines = wrap_text(ui, text, ui.fonts.text, text_widest);
    while (!b.lines.empty() && b.lines.back().empty()) b.lines.pop_back();
    const int text_width = widest_text(ui, b.lines, ui.fonts.text);
    const int icon_room = with_icon ? icon_size + 16 : 0;
    // Room for the strip's small icon and padding on either side of the caption.
    const int caption_width = widest_text(ui, {caption}, strip_font()) + 20 + 40;
    // For example, a 200 pixel text with the icon needs 40+48+200 = 288, so the 320 minimum wins.
    b.width = std::max({least_width, caption_width, 2 * margin + icon_room + text_width});
    // The text area is never shorter than the sign, so a one-line error still fits its 32 pixel
    // icon.
    const int text_height = std::max(lh * static_cast<int>(b.lines.size()), with_icon ? icon_size : 0);
    b.text_x = margin + icon_room;
    b.text_y = strip_height + margin;
    const int button_y = b.text_y + text_height + margin;
    // Height is the strip, top margin, text, a margin, the button and 16 pixels below it.
    b.height = button_y + button_height + 16;
    // The button is centred: in a 320 wide box it starts at (320-70)/2 = 125.
    b.ok = {(b.width - button_width) / 2, button_y, button_width, button_height};
    return b;
}

void draw_face(Ui& ui, const BoxLayout& b, const std::string& caption, bool with_icon) {
    Canvas& dc = ui.back;
    // The panel fills the whole box; its shadow falls outside and is lost.
    draw_popup_panel(ui, 0, 0, b.width, b.height);
    fill_rect(dc, strip_colour, 1, 1, b.width - 2, strip_height - 1);
    const int glow[3] = {140, 100, 60};
    for (int k = 0; k < 3; ++k) dc.blend_rect(colour_white, glow[k], 1, strip_height + k, b.width - 2, 1);
    draw_icon(dc, "PROGRAM", 6, 5, 20);
    // The measuring call sets ui.text_height for the caption, which the next line uses to centre
    // it in the strip.
    draw_text(ui, dc, 0, 0, align_measure, strip_text, strip_font(), caption);
    const int caption_y = (strip_height - ui.text_height) / 2;
    draw_text(ui, dc, 34, caption_y, align_left, strip_text, strip_font(), caption);
    if (with_icon) draw_resource_image(ui, "ALERT", 2, dc, margin, b.text_y, align_left);
    const int lh = ui.fonts.line_height;
    // A single line stands level with the middle of the sign.
    int y = b.text_y;
    // With a 20 pixel line height a single line moves down by (32-20)/2 = 6.
    if (with_icon && b.lines.size() == 1) y += (icon_size - lh) / 2;
    for (const std::string& line : b.lines) {
        draw_text(ui, dc, b.text_x, y, align_left, colour_text, ui.fonts.text, line);
        y += lh;
    }
}

}  // namespace

BoxPicture draw_message_box(Platform& platform, const std::string& caption, const std::string& text,
                            BoxIcon icon) {
    // A Ui of its own: the program's may not exist yet, and its back buffer
    // is the window's.
    Ui ui(platform);
    // Font size is fixed here, since there is no program setting to read it from yet.
    set_fonts(ui.fonts, 20);
    const bool with_icon = icon == BoxIcon::error;
    const BoxLayout b = measure_box(ui, caption, text, with_icon);
    // The layout is measured before the geometry is set, so the box size decides the private
    // screen size.
    ui.geometry.screen_width = b.width;
    ui.geometry.screen_height = b.height;
    load_background(ui, "", "POPUP", ui.popup_image);
    BoxPicture picture;
    picture.title = caption;
    picture.ok = b.ok;
    picture.caption_bar = {0, 0, b.width, strip_height};
    // If the buffer cannot be created the picture comes back with its title and rectangles but no
    // images.
    if (!ui.back.create(b.width, b.height, platform.ui_scale())) return picture;
    draw_face(ui, b, caption, with_icon);
    draw_button(ui, 0, b.ok.x, b.ok.y, b.ok.x + b.ok.w, b.ok.y + b.ok.h, "OK", 0);
    picture.face.create(b.width, b.height, platform.ui_scale());
    // The face is copied while the button is up; the button is then redrawn pressed, and that
    // buffer becomes the pressed picture.
    picture.face.copy_from(ui.back, 0, 0, b.width, b.height, 0, 0);
    draw_button(ui, 1, b.ok.x, b.ok.y, b.ok.x + b.ok.w, b.ok.y + b.ok.h, "OK", 0);
    picture.pressed = std::move(ui.back);
    return picture;
}

}  // namespace qf
