#include "toolkit/buttons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "toolkit/bitmaps.h"
#include "toolkit/input.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Rounds halves to even (the default rounding mode), as the bevel rules ask.
int nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

int floor_div(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }

// Applies f to each component of the colour and clamps the results.
template <typename F>
uint32_t each_component(uint32_t colour, F f) {
    auto c = [&](int v) { return std::clamp(f(v), 0, 255); };
    return rgb(c(red_of(colour)), c(green_of(colour)), c(blue_of(colour)));
}

// One-pixel lines, both ends included.
void hline(Canvas& dc, uint32_t colour, int y, int x_from, int x_to) {
    if (x_to >= x_from) dc.fill_rect(colour, x_from, y, x_to - x_from + 1, 1);
}
void vline(Canvas& dc, uint32_t colour, int x, int y_from, int y_to) {
    if (y_to >= y_from) dc.fill_rect(colour, x, y_from, 1, y_to - y_from + 1);
}

const FontSpec& caption_font(bool underline) {
    static const FontSpec plain = make_font_spec(12, 400, "MS Sans Serif");
    static const FontSpec underlined = make_font_spec(12, 400, "MS Sans Serif", true);
    return underline ? underlined : plain;
}

// Raised: a face that darkens one step every few rows under three light
// lines at the top and left and three dark lines at the bottom and right.
void draw_raised(Canvas& dc, int x1, int y1, int X2, int Y2) {
    const uint32_t base = colour_button;
    const int step = std::max(1, nearest((Y2 - y1) / 25.0));
    for (int r = 0; y1 + r <= Y2; ++r)
        hline(dc, each_component(base, [&](int c) { return c + 15 - r / step; }), y1 + r, x1, X2);
    for (int i = 0; i < 3; ++i) {
        uint32_t light = each_component(base, [&](int c) { return 255 - i * nearest((255 - c) / 3.0); });
        hline(dc, light, y1 + i, x1 + i, X2 - 1 - i);
        vline(dc, light, x1 + i, y1 + i, Y2 - i);
    }
    for (int i = 2; i >= 0; --i) {
        uint32_t dark = each_component(base, [&](int c) { return c - (3 - i) * nearest(c / 4.0); });
        hline(dc, dark, Y2 - i, x1 + i, X2 - i);
        vline(dc, dark, X2 - i, y1 + i, Y2 - i);
    }
}

// Pressed: a flat face, light lines at the bottom and right, dark at the top
// and left, so the button looks pushed in.
void draw_pressed(Canvas& dc, int x1, int y1, int X2, int Y2) {
    const uint32_t base = colour_button;
    dc.fill_rect(base, x1, y1, X2 - x1 + 1, Y2 - y1 + 1);
    for (int i = 0; i < 2; ++i) {
        uint32_t light = each_component(base, [&](int c) { return 255 - i * nearest((255 - c) / 2.0); });
        hline(dc, light, Y2 - i, x1 + i, X2 - i);
        vline(dc, light, X2 - i, y1 + i, Y2 - i);
    }
    for (int i = 1; i >= 0; --i) {
        uint32_t dark = each_component(base, [&](int c) { return c - (2 - i) * nearest(c / 2.0); });
        hline(dc, dark, y1 + i, x1 + i, X2 - 1 - i);
        vline(dc, dark, x1 + i, y1 + i, Y2 - i);
    }
}

// The picture a caption code stands for, or nullptr for a text caption.
const char* arrow_picture(const std::string& caption) {
    if (caption.empty()) return nullptr;
    switch (caption[0]) {
    case caption_arrow_up: return "ARROW_UP";
    case caption_arrow_down: return "ARROW_DOWN";
    case caption_arrow_right: return "ARROW_RIGHT";
    case caption_arrow_left: return "ARROW_LEFT";
    case caption_big_left: return "BIG_LEFT";
    case caption_big_right: return "BIG_RIGHT";
    default: return nullptr;
    }
}

void draw_caption_text(Ui& ui, bool pressed, int x1, int y1, int X2, int Y2, const std::string& caption,
                       int hotkey) {
    const FontSpec& font = caption_font(false);
    draw_text(ui, ui.back, 0, 0, align_measure, colour_caption, font, caption);
    int half_w = (1 + ui.text_width) / 2, half_h = (1 + ui.text_height) / 2;
    int x = static_cast<int>(std::floor(x1 + (X2 - x1) / 2.0 - half_w)) + (pressed ? 1 : 0);
    int y = static_cast<int>(std::floor(y1 + (Y2 - y1) / 2.0 - half_h)) + (pressed ? 1 : 0);
    draw_text(ui, ui.back, x, y, align_left, colour_caption, font, caption);
    if (hotkey <= 0 || static_cast<size_t>(hotkey) > caption.size()) return;
    draw_text(ui, ui.back, 0, 0, align_measure, colour_caption, font, caption.substr(0, hotkey - 1));
    int offset = hotkey > 1 ? ui.text_width : 0;
    draw_text(ui, ui.back, x + offset, y, align_left, colour_caption, caption_font(true),
              caption.substr(hotkey - 1, 1));
}

// An eye 17 pixels wide and 11 high centred on (cx, cy): the lids' outline,
// the white between them, a navy iris and a black pupil; shut adds a stroke
// across it.
void draw_eye(Canvas& dc, double cx, double cy, bool shut) {
    const double half_w = 8.5, half_h = 5.5;
    std::vector<Point> lids;
    const int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double t = -1.0 + 2.0 * i / steps;
        lids.push_back({cx + half_w * t, cy - half_h * (1 - t * t)});
    }
    for (int i = steps - 1; i > 0; --i) {
        const double t = -1.0 + 2.0 * i / steps;
        lids.push_back({cx + half_w * t, cy + half_h * (1 - t * t)});
    }
    dc.fill_polygon(lids, colour_white);
    dc.fill_ellipse(cx, cy, 3.4, 3.4, colour_label);
    dc.fill_ellipse(cx, cy, 1.5, 1.5, colour_black);
    dc.stroke_polyline(lids, 1.2, colour_caption, 255, true);
    if (shut) {
        dc.stroke_polyline({{cx - 7, cy + 6}, {cx + 7, cy - 6}}, 3.0, colour_button);
        dc.stroke_polyline({{cx - 7, cy + 6}, {cx + 7, cy - 6}}, 1.4, colour_caption);
    }
}

// The eye, a gap and the caption's text, centred on the button together.
void draw_eye_caption(Ui& ui, bool pressed, int x1, int y1, int X2, int Y2, const std::string& caption) {
    const FontSpec& font = caption_font(false);
    const std::string text = caption.substr(1);
    draw_text(ui, ui.back, 0, 0, align_measure, colour_caption, font, text);
    const int eye_w = 17, gap = 5;
    const int whole = eye_w + (text.empty() ? 0 : gap + ui.text_width);
    const int shift = pressed ? 1 : 0;
    const int left = x1 + (X2 - x1 + 1 - whole) / 2 + shift;
    const double middle = y1 + (Y2 - y1) / 2.0 + shift;
    draw_eye(ui.back, left + eye_w / 2.0, middle, caption[0] == caption_eye_shut);
    if (text.empty()) return;
    const int y = static_cast<int>(std::floor(middle - ui.text_height / 2.0));
    draw_text(ui, ui.back, left + eye_w + gap, y, align_left, colour_caption, font, text);
}

int ascii_upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

bool keyboard_activates(const Ui& ui, const std::string& caption, int hotkey) {
    const InputState& in = ui.input;
    const int typed = in.char_code;
    if (caption == "OK" && typed == char_enter) return true;
    if (hotkey == 0 || caption.empty()) return false;
    if (caption[0] == caption_arrow_up && in.key_code == key_up) return true;
    if (caption[0] == caption_arrow_down && in.key_code == key_down) return true;
    const size_t position = static_cast<size_t>(std::abs(hotkey));
    if (position > caption.size()) return false;
    const int letter = ascii_upper(static_cast<unsigned char>(caption[position - 1]));
    // A control character in the caption (an arrow code) is no letter to type.
    if (letter < 32) return false;
    if (hotkey > 0) return typed != 0 && ascii_upper(typed) == letter;
    return in.ctrl_down && typed >= 1 && typed <= 26 && typed + 64 == letter;
}

void show_button(Ui& ui, bool pressed, int x1, int y1, int x2, int y2, const std::string& caption,
                 int hotkey) {
    draw_button(ui, pressed ? 1 : 0, x1, y1, x2, y2, caption, hotkey);
    present(ui, x1, y1, x2 - x1, y2 - y1);
}

// A key press shows the button pushed in for a moment before it acts.
void flash_pressed(Ui& ui, int x1, int y1, int x2, int y2, const std::string& caption, int hotkey) {
    show_button(ui, true, x1, y1, x2, y2, caption, hotkey);
    pause_keeping_input(ui, 50);
    show_button(ui, false, x1, y1, x2, y2, caption, hotkey);
}

// Follows a press until every button is up; `inside` says whether the
// pointer counts as on the control, `show` draws it pressed or not. True
// when the release came while it was shown pressed. A quit request ends the
// tracking without acting.
template <typename Inside, typename Show>
bool track_press(Ui& ui, Inside inside, Show show) {
    InputState& in = ui.input;
    bool pressed = inside();
    show(pressed);
    while (in.mouse_buttons != 0 && in.quit_request == 0) {
        pump_input_brief(ui, 20);
        if (in.mouse_buttons == 0) break;  // the release keeps the last look
        bool now = inside();
        if (now != pressed) {
            pressed = now;
            show(pressed);
        }
    }
    show(false);
    return pressed && in.quit_request == 0;
}

}  // namespace

void draw_button(Ui& ui, int state, int x1, int y1, int x2, int y2, const std::string& caption, int hotkey) {
    const int X2 = x2 - 1, Y2 = y2 - 1;
    const bool pressed = (state & 1) != 0;
    if (pressed) draw_pressed(ui.back, x1, y1, X2, Y2);
    else draw_raised(ui.back, x1, y1, X2, Y2);
    if (caption.empty()) return;
    if (const char* picture = arrow_picture(caption)) {
        int h = caption[0] == caption_big_left || caption[0] == caption_big_right ? 9 : 4;
        int x = x1 + floor_div(X2 - x1, 2) - 4 + (pressed ? 1 : 0);
        int y = y1 + floor_div(Y2 - y1, 2) - h + (pressed ? 1 : 0);
        draw_resource_image(ui, picture, 2, ui.back, x, y, align_left);
        return;
    }
    if (caption[0] == caption_eye_open || caption[0] == caption_eye_shut) {
        draw_eye_caption(ui, pressed, x1, y1, X2, Y2, caption);
        return;
    }
    draw_caption_text(ui, pressed, x1, y1, X2, Y2, caption, hotkey);
}

int push_button(Ui& ui, int x1, int y1, int x2, int y2, const std::string& caption, int hotkey) {
    if (keyboard_activates(ui, caption, hotkey)) {
        flash_pressed(ui, x1, y1, x2, y2, caption, hotkey);
        return 1;
    }
    const InputState& in = ui.input;
    if (in.mouse_buttons == 0 || !mouse_inside(ui, x1, y1, x2, y2)) return 0;
    auto strictly_inside = [&] {
        return in.mouse_buttons != 0 && x1 < in.mouse_x && in.mouse_x < x2 && y1 < in.mouse_y && in.mouse_y < y2;
    };
    auto show = [&](bool pressed) { show_button(ui, pressed, x1, y1, x2, y2, caption, hotkey); };
    return track_press(ui, strictly_inside, show) ? 1 : 0;
}

int text_button(Ui& ui, int x, int y, int alignment, uint32_t colour, const FontSpec& font,
                const std::string& text) {
    draw_text(ui, ui.back, x, y, align_measure, colour, font, text);
    const int w = ui.text_width, h = ui.text_height;
    const int half = static_cast<int>(std::lround(w / 2.0));
    const int x1 = alignment == align_left ? x : alignment == align_right ? x - w : x - half;
    const int x2 = alignment == align_left ? x + w : alignment == align_right ? x : x + half;
    const int y1 = y, y2 = y + h;
    const InputState& in = ui.input;
    auto inside = [&] {
        return in.mouse_buttons != 0 && x1 <= in.mouse_x && in.mouse_x <= x2 && y1 <= in.mouse_y && in.mouse_y <= y2;
    };
    if (!inside()) return 0;
    // Each look is drawn over what lay there before the press, so the
    // colours never pile up on the smoothed edges of the letters.
    const int area_w = x2 - x1 + 1, area_h = y2 - y1 + 1;
    Canvas under(area_w, area_h, ui.back.scale());
    under.copy_from(ui.back, x1, y1, area_w, area_h, 0, 0);
    const uint32_t pressed_colour = rgb(140, 0, 0);
    auto show = [&](bool pressed) {
        ui.back.copy_from(under, 0, 0, area_w, area_h, x1, y1);
        draw_text(ui, ui.back, x, y, alignment, pressed ? pressed_colour : colour, font, text);
        present(ui, x1, y1, area_w, area_h);
    };
    return track_press(ui, inside, show) ? 1 : 0;
}

void drop_shadow(Ui& ui, int x1, int y1, int x2, int y2) {
    for (int i = 0; i < 9; ++i) {
        int alpha = 40 - 5 * i;
        ui.back.blend_rect(colour_black, alpha, x2 + i, y1 + 5 + i, 1, y2 - y1 - 5);
        ui.back.blend_rect(colour_black, alpha, x1 + 5 + i, y2 + i, x2 - x1 - 4, 1);
    }
}

void draw_popup_panel(Ui& ui, int x1, int y1, int x2, int y2) {
    Canvas& dc = ui.back;
    drop_shadow(ui, x1, y1, x2, y2);
    fill_rect(dc, colour_black, x1, y1, x2 - 1, y2 - 1);
    // The face, inside a one-pixel black border, keeps the texture aligned
    // with the window wherever the panel sits.
    const int fx1 = x1 + 1, fy1 = y1 + 1, fx2 = x2 - 2, fy2 = y2 - 2;
    const int fw = fx2 - fx1 + 1, fh = fy2 - fy1 + 1;
    if (fw <= 0 || fh <= 0) return;
    dc.copy_from(ui.popup_image, fx1, fy1, fw, fh, fx1, fy1);
    // Four fading lines each way round the face: light at the top and left,
    // dark at the bottom and right; corners are painted once.
    const int alphas[4] = {160, 120, 80, 40};
    for (int i = 0; i < 4; ++i) {
        dc.blend_rect(colour_white, alphas[i], fx1 + i, fy1 + i, fw - 2 * i, 1);
        dc.blend_rect(colour_white, alphas[i], fx1 + i, fy1 + i + 1, 1, fh - 2 * i - 2);
        dc.blend_rect(colour_black, alphas[i], fx1 + i, fy2 - i, fw - 2 * i, 1);
        dc.blend_rect(colour_black, alphas[i], fx2 - i, fy1 + i + 1, 1, fh - 2 * i - 2);
    }
}

void draw_check_option(Ui& ui, int first_time, int x, int y, int& marked, const std::string& label) {
    if (first_time == 1) {
        draw_inset_box(ui, x + 3, y + 3, x + 11, y + 11, colour_field);
        draw_text(ui, ui.back, x + 20, y, align_left, colour_list_text, ui.fonts.small_bold, label);
    }
    fill_rect(ui.back, colour_field, x + 3, y + 3, x + 11, y + 11);
    if (marked > 0) {
        draw_resource_image(ui, "SMALL_X", 2, ui.back, x + 3, y + 3, align_left);
        marked = 1;
    }
}

}  // namespace qf
