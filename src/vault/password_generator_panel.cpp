// The generator's panel: a raised panel like the dialogs', drawn over the
// record dialog and put back exactly when it closes.
#include "vault/password_generator_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cipher/wipe.h"
#include "toolkit/buttons.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr const char* panel_title = "Generate Password";
// The order gives chosen_button's indexes: 0 Use, 1 New, 2 Cancel.
constexpr const char* button_captions[3] = {"Use", "New", "Cancel"};
constexpr int shadow_reach = 10;  // the panel's shadow beyond its right and bottom edges
constexpr int caret_blink_off = 0;  // no caret shows in the panel

const FontSpec& caption_font() {
    static const FontSpec font = make_font_spec(16, 700, "MS Sans Serif");
    return font;
}

// The align_measure call draws nothing at a real place; it leaves the text's width in
// ui.text_width, which is read straight after.
int measure(Ui& ui, const FontSpec& font, const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, font, text);
    return ui.text_width;
}

int nearest(double v) { return static_cast<int>(std::lround(v)); }

// The widest a password of `room` characters can be in the preview's font.
int widest_password(Ui& ui, int room) {
    int widest = 0;
    for (char c = '!'; c <= '~'; ++c) widest = std::max(widest, measure(ui, ui.fonts.text_bold, std::string(1, c)));
    return widest * room;
}

// Indexes 0 to 2 are the classes. Any other index gets the look-alikes caption, with its
// characters set apart by blanks.
std::string check_caption(int i) {
    switch (i) {
    case 0: return "Letters (A-Z a-z)";
    case 1: return "Digits (0-9)";
    case 2: return "Symbols (" + password_symbols(false) + ")";
    default: {
        std::string spaced;
        for (char c : password_look_alikes) spaced += (spaced.empty() ? "" : " ") + std::string(1, c);
        return "Leave out look-alikes (" + spaced + ")";
    }
    }
}

// Uses the same indexes as check_caption, so row i shows and switches the same option.
bool check_on(const PasswordOptions& o, int i) {
    switch (i) {
    case 0: return o.letters;
    case 1: return o.digits;
    case 2: return o.symbols;
    default: return o.leave_out_look_alikes;
    }
}

// Switches a class or the look-alikes; the last class on stays on.
bool flip_check(PasswordOptions& o, int i) {
    // Turning off the only class that is on is refused and reported as no change. This keeps the
    // alphabet non-empty, and the length, at least 8, is never below the classes on. The
    // look-alikes row is never refused.
    if (i < 3 && check_on(o, i) && password_classes_on(o) == 1) return false;
    switch (i) {
    case 0: o.letters = !o.letters; break;
    case 1: o.digits = !o.digits; break;
    case 2: o.symbols = !o.symbols; break;
    default: o.leave_out_look_alikes = !o.leave_out_look_alikes; break;
    }
    return true;
}

// Rounded down before printing, so 131.09 shows as "131 bits" and the figure is never rounded up.
std::string strength_text(const PasswordOptions& o) {
    char bits[32];
    std::snprintf(bits, sizeof bits, "%.0f bits", std::floor(password_strength_bits(o)));
    return bits;
}

std::string strength_note(const PasswordOptions& o) {
    return "(" + std::to_string(o.length) + " characters, each one of " + std::to_string(password_alphabet(o).size()) +
           ")";
}

// The layout and room are fixed while the panel is open; options is a working copy handed back
// only on Use; fits, when set, decides whether a draw is kept.
struct PanelState {
    GeneratorLayout l;
    int room = 0;
    PasswordOptions options;
    WipedText preview;
    std::function<bool(const std::string&)> fits;
};

// Measures first so ui.text_height belongs to this caption, then centres the caption on the row's
// midpoint y + 7, 20 pixels right of the box; chosen_check and generator_layout use the same 20.
void draw_check_row(Ui& ui, const GeneratorLayout& l, int i, bool on) {
    int marked = on ? 1 : 0;
    const int y = l.check_y[i];
    draw_check_option(ui, 1, l.label_x, y, marked, "");
    const FontSpec& font = caption_font();
    draw_text(ui, ui.back, 0, 0, align_measure, colour_label, font, check_caption(i));
    draw_text(ui, ui.back, l.label_x + 20, y + 7 - ui.text_height / 2, align_left, colour_label, font,
              check_caption(i));
}

void draw_caption(Ui& ui, const GeneratorLayout& l, int y, const std::string& caption) {
    const FontSpec& font = caption_font();
    draw_text(ui, ui.back, 0, 0, align_measure, colour_label, font, caption);
    draw_text(ui, ui.back, l.label_x, y + ui.fonts.line_height / 2 - ui.text_height / 2, align_left, colour_label,
              font, caption);
}

// A text centred in the height of a line, from x.
void draw_line_text(Ui& ui, int x, int y, int alignment, uint32_t colour, const FontSpec& font,
                    const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour, font, text);
    draw_text(ui, ui.back, x, y + ui.fonts.line_height / 2 - ui.text_height / 2, alignment, colour, font, text);
}

// Draws on ui.back only; present_panel or redraw puts the result on screen.
void draw_panel(Ui& ui, const PanelState& s) {
    const GeneratorLayout& l = s.l;
    const int lh = ui.fonts.line_height;
    const int cx = (l.left + l.right + 1) / 2;
    // The layout's right and bottom edges are inclusive, so one past each is passed.
    draw_popup_panel(ui, l.left, l.top, l.right + 1, l.bottom + 1);
    draw_text(ui, ui.back, cx, l.top + 8, align_centre, colour_heading, ui.fonts.heading, panel_title);

    draw_caption(ui, l, l.length_y, "Length:");
    draw_button(ui, 0, l.minus_x, l.length_y, l.minus_x + generator_arrow_size, l.length_y + generator_arrow_size,
                std::string(1, caption_arrow_left), 0);
    draw_inset_box(ui, l.number_x1, l.length_y, l.number_x2, l.length_y + lh - 1, colour_field);
    draw_line_text(ui, (l.number_x1 + l.number_x2 + 1) / 2, l.length_y, align_centre, colour_text,
                   ui.fonts.text_bold, std::to_string(s.options.length));
    draw_button(ui, 0, l.plus_x, l.length_y, l.plus_x + generator_arrow_size, l.length_y + generator_arrow_size,
                std::string(1, caption_arrow_right), 0);
    draw_line_text(ui, l.plus_x + generator_arrow_size + 12, l.length_y, align_left, colour_label, caption_font(),
                   std::to_string(password_min_length) + " to " + std::to_string(s.room) + " characters");

    for (int i = 0; i < 4; ++i) draw_check_row(ui, l, i, check_on(s.options, i));

    draw_caption(ui, l, l.strength_y, "Strength:");
    const std::string bits = strength_text(s.options);
    draw_line_text(ui, l.value_x, l.strength_y, align_left, colour_text, ui.fonts.text_bold, bits);
    draw_line_text(ui, l.value_x + measure(ui, ui.fonts.text_bold, bits) + 10, l.strength_y, align_left,
                   colour_label, caption_font(), strength_note(s.options));

    draw_inset_box(ui, l.preview_x1, l.preview_y1, l.preview_x2, l.preview_y2, colour_field);
    // Clips to the preview box so a draw wider than the box is cut at its edge and does not run
    // over the panel; the clip is reset at once.
    set_clip(ui.back, l.preview_x1, l.preview_y1, l.preview_x2 + 1, l.preview_y2 + 1);
    draw_line_text(ui, l.preview_x1 + 4, l.preview_y1, align_left, colour_text, ui.fonts.text_bold, s.preview.get());
    reset_clip(ui);

    for (int m = 0; m < 3; ++m) {
        const int x = l.button_x + generator_button_width * m;
        draw_button(ui, 0, x, l.button_y, x + generator_button_width, l.button_y + generator_button_height,
                    button_captions[m], 1);
    }
}

// Presents shadow_reach pixels beyond the right and bottom edges so the shadow reaches the screen
// as well.
void present_panel(Ui& ui, const GeneratorLayout& l) {
    present(ui, l.left, l.top, l.right - l.left + 1 + shadow_reach, l.bottom - l.top + 1 + shadow_reach);
}

// The panel drawn again from what lay under it, so its shadow never darkens.
void redraw(Ui& ui, const Canvas& saved, const PanelState& s) {
    const GeneratorLayout& l = s.l;
    // The restored rectangle is cut at the screen's edges, since the shadow can reach past them.
    const int x2 = std::min(l.right + 1 + shadow_reach, ui.geometry.screen_width);
    const int y2 = std::min(l.bottom + 1 + shadow_reach, ui.geometry.screen_height);
    restore_rect(ui, saved, l.left, l.top, x2 - l.left, y2 - l.top);
    draw_panel(ui, s);
    present_panel(ui, l);
}

// A draw that would not show whole where it goes is drawn again: it takes
// a run of the widest characters, so in practice this never repeats.
// Should nothing of this length fit at all, the last draw stays.
void draw_new(PanelState& s) {
    // Tries up to 1000 times. The old preview is wiped before each draw so no rejected password
    // stays in memory; without fits the first draw is kept.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        wipe_text(s.preview.get());
        s.preview.get() = generate_password(s.options);
        if (!s.fits || s.fits(s.preview.get())) return;
    }
}

// A new length from the arrows' keys, or the same.
int keyed_length(const Ui& ui, int length, int room) {
    // Left and right step by 1, page keys by 5, Home and End jump to the ends, always within
    // password_min_length and room; length 10 with Page Down gives 8.
    switch (ui.input.key_code) {
    case key_left: return std::max(length - 1, password_min_length);
    case key_right: return std::min(length + 1, room);
    case key_page_down: return std::max(length - 5, password_min_length);
    case key_page_up: return std::min(length + 5, room);
    case key_home: return password_min_length;
    case key_end: return room;
    default: return length;
    }
}

// The check row under a new press, or the one its letter switches; -1 for none.
int chosen_check(Ui& ui, const GeneratorLayout& l, bool new_press) {
    // The mouse is tested only on a new press, so a held button does not switch a row on every
    // poll; the hit area is the box plus its caption, from 2 pixels above the row.
    if (new_press) {
        for (int i = 0; i < 4; ++i) {
            const int width = 20 + measure(ui, caption_font(), check_caption(i));
            const int top = l.check_y[i] - 2;
            if (mouse_inside(ui, l.label_x, top, l.label_x + width, top + generator_check_height)) return i;
        }
    }
    // With Ctrl held, no letter switches a row; l, d, s and w pick rows 0 to 3 in either case.
    if (ui.input.ctrl_down) return -1;
    switch (ui.input.char_code) {
    case 'l': case 'L': return 0;
    case 'd': case 'D': return 1;
    case 's': case 'S': return 2;
    case 'w': case 'W': return 3;
    default: return -1;
    }
}

// 0 Use, 1 New, 2 Cancel, -1 none.
int chosen_button(Ui& ui, const GeneratorLayout& l) {
    // Enter and Escape are answered before any button is polled.
    if (ui.input.char_code == char_enter) return 0;
    if (ui.input.char_code == char_escape) return 2;
    for (int m = 0; m < 3; ++m) {
        const int x = l.button_x + generator_button_width * m;
        if (push_button(ui, x, l.button_y, x + generator_button_width, l.button_y + generator_button_height,
                        button_captions[m], 1))
            return m;
    }
    return -1;
}

// A press on an arrow button: -1 shorter, +1 longer, 0 none.
int arrow_step(Ui& ui, const GeneratorLayout& l) {
    const int y2 = l.length_y + generator_arrow_size;
    if (push_button(ui, l.minus_x, l.length_y, l.minus_x + generator_arrow_size, y2, std::string(1, caption_arrow_left),
                    0))
        return -1;
    if (push_button(ui, l.plus_x, l.length_y, l.plus_x + generator_arrow_size, y2, std::string(1, caption_arrow_right),
                    0))
        return 1;
    return 0;
}

}  // namespace

// The width is the largest of the preview, the captions and four button widths, plus 20 pixels
// each side, but never wider than the screen less 20; the panel is centred on the screen.
GeneratorLayout generator_layout(Ui& ui, int room) {
    GeneratorLayout l;
    const int lh = ui.fonts.line_height;
    const FontSpec& font = caption_font();
    int content = widest_password(ui, room) + 12;
    for (int i = 0; i < 4; ++i) content = std::max(content, 20 + measure(ui, font, check_caption(i)));
    content = std::max(content, generator_button_width * 4);
    const int width = std::min(content + 40, ui.geometry.screen_width - 20);
    // The same steps place the rows below: title, length row, four 26-pixel check rows, strength
    // row, preview and buttons. A change to one gap must be made in both places.
    const int height = 10 + lh + 14 + lh + 12 + 4 * 26 + 6 + lh + 10 + lh + 18 + generator_button_height + 15;
    l.left = nearest(ui.geometry.screen_width / 2.0 - width / 2.0);
    l.right = l.left + width - 1;
    l.top = nearest(ui.geometry.screen_height / 2.0 - height / 2.0);
    l.bottom = l.top + height - 1;
    l.label_x = l.left + 20;
    // The value column starts 15 pixels past the wider of the two captions, so the arrows and the
    // bits line up.
    l.value_x = l.label_x + std::max(measure(ui, font, "Length:"), measure(ui, font, "Strength:")) + 15;

    l.length_y = l.top + 10 + lh + 14;
    l.minus_x = l.value_x;
    l.number_x1 = l.minus_x + generator_arrow_size + 6;
    // The number box holds three digits, which is enough for any length shown, plus 12 pixels of
    // padding.
    l.number_x2 = l.number_x1 + measure(ui, ui.fonts.text_bold, "888") + 12;
    l.plus_x = l.number_x2 + 1 + 6;

    const int first_check = l.length_y + lh + 12;
    // Each row's 14-pixel check is centred in a line height.
    for (int i = 0; i < 4; ++i) l.check_y[i] = first_check + 26 * i + (lh - 14) / 2;
    l.strength_y = first_check + 4 * 26 + 6;
    l.preview_x1 = l.label_x;
    l.preview_x2 = l.right - 20;
    l.preview_y1 = l.strength_y + lh + 10;
    l.preview_y2 = l.preview_y1 + lh - 1;
    l.button_y = l.preview_y2 + 1 + 18;
    l.button_x = (l.left + l.right + 1) / 2 - generator_button_width * 3 / 2;
    return l;
}

// Nothing is shown when room is below the minimum. Otherwise the screen is saved, the caret is
// stopped and the panel counts as an open dialog; all three are undone before returning.
bool show_password_generator(Ui& ui, int room, PasswordOptions& options, std::string& password,
                             const std::function<bool(const std::string&)>& fits) {
    if (room < password_min_length) return false;
    Canvas saved;
    save_screen(ui, saved);
    const int outer_caret = ui.caret_timer_ms;
    set_caret_timer(ui, caret_blink_off);
    ++ui.open_dialogs;

    PanelState s;
    s.room = room;
    s.fits = fits;
    s.options = options;
    s.options.length = clamp_password_length(s.options.length, room);
    // Options with every class off would give an empty alphabet, so letters are turned on.
    if (password_classes_on(s.options) == 0) s.options.letters = true;
    s.l = generator_layout(ui, room);
    draw_new(s);
    draw_panel(ui, s);
    present_panel(ui, s.l);

    // The click or key that opened the panel must not act inside it.
    wait_input_idle(ui);
    InputState& in = ui.input;
    // Cleared after waiting, so nothing left over from the opening press acts in the first poll.
    in.mouse_buttons = 0;
    in.char_code = 0;
    in.key_code = 0;

    bool was_down = false;
    int chosen = -1;
    while (in.quit_request == 0) {
        int tab = -1;  // a module tab cannot be left from inside the panel
        frame_poll(ui, true, tab);
        if (in.quit_request != 0) break;
        const bool down = in.mouse_buttons != 0;
        // True only on the poll where the mouse goes down, not while it is held.
        const bool new_press = down && !was_down;
        was_down = down;

        // Keys and arrows add up and are clamped again: at length 30 with room 30, the right key
        // leaves 30, so nothing is redrawn.
        const int length = std::clamp(keyed_length(ui, s.options.length, room) + arrow_step(ui, s.l),
                                      password_min_length, room);
        bool changed = length != s.options.length;
        s.options.length = length;
        // flip_check comes first in the or, so it runs even when the length has already changed.
        if (const int check = chosen_check(ui, s.l, new_press); check >= 0)
            changed = flip_check(s.options, check) || changed;
        chosen = chosen_button(ui, s.l);
        if (chosen == 0 || chosen == 2) break;
        // A changed length or class also draws a new password; a poll with no change keeps the
        // same preview on screen.
        if (changed || chosen == 1) {
            draw_new(s);
            redraw(ui, saved, s);
        }
    }

    // A quit request ends the panel without handing back its draw.
    const bool used = chosen == 0 && in.quit_request == 0;
    if (used) {
        // The caller's old password is wiped before being replaced.
        wipe_text(password);
        password = s.preview.get();
        options = s.options;
    }
    const GeneratorLayout& l = s.l;
    const int x2 = std::min(l.right + 1 + shadow_reach, ui.geometry.screen_width);
    const int y2 = std::min(l.bottom + 1 + shadow_reach, ui.geometry.screen_height);
    restore_rect(ui, saved, l.left, l.top, x2 - l.left, y2 - l.top);
    present(ui, l.left, l.top, x2 - l.left, y2 - l.top);
    // The closing press or key must not reach the dialog below.
    wait_input_idle(ui);
    // Undone in reverse order of setup: the dialog count first, then the caret timer saved on
    // entry.
    --ui.open_dialogs;
    set_caret_timer(ui, outer_caret);
    return used;
}

}  // namespace qf
