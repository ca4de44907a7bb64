// Single-line input fields of the dialog: drawing and editing. A field
// never scrolls: it refuses characters once its box is full, so what the
// user typed is always all on view.
#include <algorithm>

#include "platform/charset.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Ctrl with a letter arrives as the letter's control code.
constexpr int char_ctrl_a = 1, char_ctrl_c = 3, char_ctrl_v = 22, char_ctrl_x = 24;

int length_of(const DialogField& f) { return static_cast<int>(f.text.size()); }

// What the field shows: its text, or one asterisk per character when masked.
// Every width of the field is measured on this form.
std::string shown_text(const DialogField& f, bool masked) {
    return masked ? std::string(f.text.size(), '*') : f.text;
}

int text_width_of(Ui& ui, const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.text_bold, text);
    return ui.text_width;
}

int prefix_width(Ui& ui, const std::string& shown, int count) {
    count = std::clamp(count, 0, static_cast<int>(shown.size()));
    return count == 0 ? 0 : text_width_of(ui, shown.substr(0, static_cast<size_t>(count)));
}

// A caller may leave positions beyond a text it shortened.
void clamp_positions(DialogField& f) {
    int n = length_of(f);
    f.caret = std::clamp(f.caret, 0, n);
    f.anchor = std::clamp(f.anchor, 0, n);
    f.end = std::clamp(f.end, 0, n);
}

bool has_selection(const DialogField& f) { return f.anchor != f.end; }
int selection_start(const DialogField& f) { return std::min(f.anchor, f.end); }
int selection_stop(const DialogField& f) { return std::max(f.anchor, f.end); }

std::string selected_text(const DialogField& f) {
    int s = selection_start(f);
    return f.text.substr(static_cast<size_t>(s), static_cast<size_t>(selection_stop(f) - s));
}

void collapse_to_caret(DialogField& f) { f.anchor = f.end = f.caret; }

void remove_selection(DialogField& f) {
    int s = selection_start(f);
    f.text.erase(static_cast<size_t>(s), static_cast<size_t>(selection_stop(f) - s));
    f.caret = s;
    collapse_to_caret(f);
}

// The text plus one more character must stay clear of the box's right
// margin, so the field never needs to scroll.
bool has_room(Ui& ui, const DialogField& f, unsigned char c, bool masked) {
    std::string one(1, masked ? '*' : static_cast<char>(c));
    return text_width_of(ui, shown_text(f, masked)) + text_width_of(ui, one) < f.x2 - f.x1 - 8;
}

bool may_insert(Ui& ui, const DialogField& f, unsigned char c, bool masked) {
    return length_of(f) < f.max_length && has_room(ui, f, c, masked);
}

void insert_char(DialogField& f, unsigned char c) {
    f.text.insert(static_cast<size_t>(f.caret), 1, static_cast<char>(c));
    ++f.caret;
    collapse_to_caret(f);
}

// Before the first character whose right edge lies beyond the pointer.
int caret_at_pointer(Ui& ui, const DialogField& f, bool masked) {
    std::string shown = shown_text(f, masked);
    int x = ui.input.mouse_x - (f.x1 + 2);
    int n = static_cast<int>(shown.size());
    for (int i = 0; i < n; ++i)
        if (prefix_width(ui, shown, i + 1) > x) return i;
    return n;
}

bool pressed_in_box(const Ui& ui, const DialogField& f) {
    return (mouse_hit(ui, f.x1, f.y1, f.x2 + 1, f.y2 + 1) & 1) != 0;
}

// Caret and selection end follow the pointer until the button is let go.
bool drag_select(Ui& ui, DialogField& f, bool masked) {
    f.caret = caret_at_pointer(ui, f, masked);
    collapse_to_caret(f);
    draw_field(ui, f, false, true, masked);
    present_field(ui, f);
    while ((ui.input.mouse_buttons & 1) && ui.input.quit_request == 0) {
        pump_input_brief(ui, 50);
        int c = caret_at_pointer(ui, f, masked);
        if (c == f.caret) continue;
        f.caret = f.end = c;
        draw_field(ui, f, false, true, masked);
        present_field(ui, f);
    }
    return true;
}

// Left, Right, Home and End; Shift keeps the anchor so the selection grows.
bool move_caret(Ui& ui, DialogField& f, int key) {
    int n = length_of(f);
    int old_caret = f.caret, old_anchor = f.anchor, old_end = f.end;
    switch (key) {
    case key_left:
        if (f.caret > 0) --f.caret;
        break;
    case key_right:
        if (f.caret < n && f.caret < f.max_length) ++f.caret;
        break;
    case key_home: f.caret = 0; break;
    case key_end: f.caret = std::min(n, f.max_length - 1); break;
    default: return false;
    }
    f.caret = std::max(f.caret, 0);
    f.end = f.caret;
    if (!ui.input.shift_down) f.anchor = f.caret;
    return f.caret != old_caret || f.anchor != old_anchor || f.end != old_end;
}

bool delete_forward(DialogField& f) {
    if (has_selection(f)) {
        remove_selection(f);
        return true;
    }
    if (f.caret >= length_of(f)) return false;
    f.text.erase(static_cast<size_t>(f.caret), 1);
    collapse_to_caret(f);
    return true;
}

bool delete_backward(DialogField& f) {
    if (has_selection(f)) {
        remove_selection(f);
        return true;
    }
    if (f.caret == 0) return false;
    f.text.erase(static_cast<size_t>(f.caret - 1), 1);
    --f.caret;
    collapse_to_caret(f);
    return true;
}

bool clear_field(DialogField& f) {
    bool changed = !f.text.empty() || f.caret != 0 || has_selection(f);
    f.text.clear();
    f.caret = f.anchor = f.end = 0;
    return changed;
}

bool select_all(DialogField& f) {
    int old_caret = f.caret, old_anchor = f.anchor;
    f.anchor = 0;
    f.caret = f.end = std::max(0, std::min(length_of(f), f.max_length - 1));
    return f.caret != old_caret || f.anchor != old_anchor;
}

// A masked field keeps its text off the clipboard.
void copy_selection(Ui& ui, const DialogField& f, bool masked) {
    if (masked || !has_selection(f)) return;
    ui.platform.set_clipboard_text(cp1252_to_utf8(selected_text(f)));
}

bool cut_selection(Ui& ui, DialogField& f, bool masked) {
    if (!has_selection(f)) return false;
    copy_selection(ui, f, masked);
    remove_selection(f);
    return true;
}

// Inserts up to the first line end, as far as length and room allow.
bool paste(Ui& ui, DialogField& f, bool masked) {
    bool changed = false;
    if (has_selection(f)) {
        remove_selection(f);
        changed = true;
    }
    for (char ch : utf8_to_cp1252(ui.platform.clipboard_text())) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 32 || !may_insert(ui, f, c, masked)) break;
        insert_char(f, c);
        changed = true;
    }
    return changed;
}

bool type_char(Ui& ui, DialogField& f, unsigned char c, bool masked) {
    if (length_of(f) >= f.max_length) return false;
    bool changed = false;
    if (has_selection(f)) {
        remove_selection(f);
        changed = true;
    }
    if (!has_room(ui, f, c, masked)) return changed;
    insert_char(f, c);
    return true;
}

bool apply_char(Ui& ui, DialogField& f, int c, bool masked) {
    switch (c) {
    case char_backspace: return delete_backward(f);
    case char_escape: return clear_field(f);
    case char_ctrl_a: return select_all(f);
    case char_ctrl_c: copy_selection(ui, f, masked); return false;
    case char_ctrl_x: return cut_selection(ui, f, masked);
    case char_ctrl_v: return paste(ui, f, masked);
    default: break;
    }
    if (c >= 32 && c <= 255 && !ui.input.ctrl_down) return type_char(ui, f, static_cast<unsigned char>(c), masked);
    return false;
}

}  // namespace

void caret_to_end(DialogField& f) {
    f.caret = std::max(0, std::min(length_of(f), f.max_length));
    collapse_to_caret(f);
}

void present_field(Ui& ui, const DialogField& f) {
    // The sunken frame reaches two pixels beyond the box on every side.
    present(ui, f.x1 - 2, f.y1 - 2, f.x2 - f.x1 + 5, f.y2 - f.y1 + 5);
}

void draw_field(Ui& ui, DialogField& field, bool first_time, bool caret_visible, bool masked) {
    clamp_positions(field);
    Canvas& dc = ui.back;
    const FontSpec& font = ui.fonts.text_bold;
    const DialogField& f = field;
    if (first_time) draw_inset_box(ui, f.x1, f.y1, f.x2, f.y2, colour_field);
    set_clip(dc, f.x1, f.y1, f.x2 + 1, f.y2 + 1);
    fill_rect(dc, colour_field, f.x1, f.y1, f.x2, f.y2);

    draw_text(ui, dc, 0, 0, align_measure, colour_text, font, "$y^");
    const int cell = ui.text_height;
    const int tx = f.x1 + 4, ty = f.y1 + (f.y2 - f.y1 + 1 - cell) / 2;
    const int bar_top = f.y1 + 2, bar_bottom = f.y2 - 2;
    const std::string shown = shown_text(f, masked);
    draw_text(ui, dc, tx, ty, align_left, colour_text, font, shown);

    if (has_selection(f)) {
        // The text is drawn again in the selected colour, clipped to the bar,
        // so the selected characters keep exactly their places.
        int xs = tx + prefix_width(ui, shown, selection_start(f));
        int xe = tx + prefix_width(ui, shown, selection_stop(f));
        set_clip(dc, std::max(xs, f.x1), f.y1, std::min(xe, f.x2 + 1), f.y2 + 1);
        fill_rect(dc, colour_selection, xs, bar_top, xe - 1, bar_bottom);
        draw_text(ui, dc, tx, ty, align_left, colour_selected_text, font, shown);
        set_clip(dc, f.x1, f.y1, f.x2 + 1, f.y2 + 1);
    }
    if (caret_visible) {
        int cx = tx + prefix_width(ui, shown, f.caret);
        dc.invert_rect(cx, bar_top, 1, bar_bottom - bar_top + 1);
    }
    reset_clip(ui);
}

bool edit_field(Ui& ui, DialogField& field, bool masked) {
    clamp_positions(field);
    if (pressed_in_box(ui, field)) return drag_select(ui, field, masked);
    bool changed = false;
    switch (ui.input.key_code) {
    case key_left:
    case key_right:
    case key_home:
    case key_end: changed = move_caret(ui, field, ui.input.key_code); break;
    case key_delete: changed = delete_forward(field); break;
    default: break;
    }
    if (ui.input.char_code != 0) changed = apply_char(ui, field, ui.input.char_code, masked) || changed;
    return changed;
}

}  // namespace qf
