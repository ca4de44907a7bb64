// Single-line input fields of the dialog: drawing and editing. A field
// never scrolls: it refuses characters once its box is full, so what the
// user typed is always all on view.
#include <algorithm>

#include "platform/unicode_text.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Ctrl with a letter arrives as the letter's control code.
constexpr int char_ctrl_a = 1, char_ctrl_c = 3, char_ctrl_v = 22, char_ctrl_x = 24;

// The text is UTF-8; caret, anchor and end are byte offsets at character
// boundaries, and every limit counts characters.
int bytes_of(const DialogField& f) { return static_cast<int>(f.text.size()); }
int chars_of(const std::string& text) { return static_cast<int>(char_count(text)); }
// The byte offset of the character numbered `index` (the text's end beyond it).
int offset_of_char(const std::string& text, int index) {
    size_t at = 0;
    for (int i = 0; i < index && at < text.size(); ++i) at = next_char(text, at);
    return static_cast<int>(at);
}

// A caller may leave positions beyond a text it shortened, or inside a
// character.
int clamp_position(const DialogField& f, int at) {
    at = std::clamp(at, 0, bytes_of(f));
    return at == bytes_of(f) ? at : static_cast<int>(previous_char(f.text, next_char(f.text, static_cast<size_t>(at))));
}

constexpr size_t nothing_hidden = std::string_view::npos;

// Where the hidden part of the text starts (a byte offset), or nothing_hidden.
size_t hidden_start(const DialogField& f, bool masked) {
    if (masked) return 0;
    if (!f.hidden_from) return nothing_hidden;
    const size_t from = f.hidden_from(f.text);
    if (from == nothing_hidden) return from;
    return static_cast<size_t>(clamp_position(f, static_cast<int>(std::min(from, f.text.size()))));
}

const std::string& hidden_mark(const DialogField& f, bool masked) {
    static const std::string asterisk = "*";
    return masked ? asterisk : f.hide_with;
}

// What the field shows: its text, with every hidden character (all of them
// when masked) drawn as its mark. Every width of the field is measured on
// this form.
std::string shown_text(const DialogField& f, bool masked) {
    const size_t from = hidden_start(f, masked);
    if (from == nothing_hidden) return f.text;
    const std::string& mark = hidden_mark(f, masked);
    std::string shown = f.text.substr(0, from);
    for (size_t n = char_count(std::string_view(f.text).substr(from)); n > 0; --n) shown += mark;
    return shown;
}

// Where a byte offset of the text falls in the shown form.
int shown_offset(const DialogField& f, bool masked, int offset) {
    const size_t from = hidden_start(f, masked);
    if (from == nothing_hidden || offset <= static_cast<int>(from)) return offset;
    const size_t hidden = char_count(std::string_view(f.text).substr(from, static_cast<size_t>(offset) - from));
    return static_cast<int>(from + hidden * hidden_mark(f, masked).size());
}

int text_width_of(Ui& ui, const std::string& text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.text_bold, text);
    return ui.text_width;
}

int prefix_width(Ui& ui, const std::string& shown, int count) {
    count = std::clamp(count, 0, static_cast<int>(shown.size()));
    return count == 0 ? 0 : text_width_of(ui, shown.substr(0, static_cast<size_t>(count)));
}

void clamp_positions(DialogField& f) {
    f.caret = clamp_position(f, f.caret);
    f.anchor = clamp_position(f, f.anchor);
    f.end = clamp_position(f, f.end);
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
// margin, so the field never needs to scroll. A field that hides part of its
// text needs the room in both forms, so showing the text in clear never
// runs it past the box.
bool has_room(Ui& ui, const DialogField& f, const std::string& one, bool masked) {
    const int limit = f.x2 - f.x1 - 8;
    if (masked || !f.hidden_from)
        return text_width_of(ui, shown_text(f, masked)) + text_width_of(ui, masked ? "*" : one) < limit;
    const int widest_one = std::max(text_width_of(ui, one), text_width_of(ui, f.hide_with));
    return text_width_of(ui, f.text) + text_width_of(ui, one) < limit &&
           text_width_of(ui, shown_text(f, false)) + widest_one < limit;
}

bool may_insert(Ui& ui, const DialogField& f, const std::string& one, bool masked) {
    return chars_of(f.text) < f.max_length && has_room(ui, f, one, masked);
}

// Inserts one character at the caret. A mark typed after its letter composes
// with it (texts are kept in NFC), so the caret follows the text's new length.
void insert_char(DialogField& f, const std::string& one) {
    f.text.insert(static_cast<size_t>(f.caret), one);
    const size_t before = f.text.size();
    f.caret += static_cast<int>(one.size());
    if (!all_ascii(one)) {
        f.text = nfc(f.text);
        f.caret -= static_cast<int>(before - f.text.size());
        f.caret = clamp_position(f, f.caret);
    }
    collapse_to_caret(f);
}

// Before the first character whose right edge lies beyond the pointer.
int caret_at_pointer(Ui& ui, const DialogField& f, bool masked) {
    const std::string shown = shown_text(f, masked);
    const int x = ui.input.mouse_x - (f.x1 + 2);
    size_t at = 0;
    while (at < f.text.size()) {
        const size_t next = next_char(f.text, at);
        if (prefix_width(ui, shown, shown_offset(f, masked, static_cast<int>(next))) > x) break;
        at = next;
    }
    return static_cast<int>(at);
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
    int old_caret = f.caret, old_anchor = f.anchor, old_end = f.end;
    switch (key) {
    case key_left: f.caret = static_cast<int>(previous_char(f.text, static_cast<size_t>(f.caret))); break;
    case key_right:
        // As far as the field's limit, even in a longer text a caller put there.
        if (chars_of(f.text.substr(0, static_cast<size_t>(f.caret))) < f.max_length)
            f.caret = static_cast<int>(next_char(f.text, static_cast<size_t>(f.caret)));
        break;
    case key_home: f.caret = 0; break;
    case key_end: f.caret = offset_of_char(f.text, std::min(chars_of(f.text), f.max_length - 1)); break;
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
    if (f.caret >= bytes_of(f)) return false;
    const size_t at = static_cast<size_t>(f.caret);
    f.text.erase(at, next_char(f.text, at) - at);
    collapse_to_caret(f);
    return true;
}

bool delete_backward(DialogField& f) {
    if (has_selection(f)) {
        remove_selection(f);
        return true;
    }
    if (f.caret == 0) return false;
    const size_t from = previous_char(f.text, static_cast<size_t>(f.caret));
    f.text.erase(from, static_cast<size_t>(f.caret) - from);
    f.caret = static_cast<int>(from);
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
    f.caret = f.end = offset_of_char(f.text, std::max(0, std::min(chars_of(f.text), f.max_length - 1)));
    return f.caret != old_caret || f.anchor != old_anchor;
}

// A masked field, and one that hides part of its text now, keeps its text
// off the clipboard.
void copy_selection(Ui& ui, const DialogField& f, bool masked) {
    if (masked || hidden_start(f, false) != nothing_hidden || !has_selection(f)) return;
    ui.platform.set_clipboard_text(selected_text(f));
}

bool cut_selection(Ui& ui, DialogField& f, bool masked) {
    if (!has_selection(f)) return false;
    copy_selection(ui, f, masked);
    remove_selection(f);
    return true;
}

// Inserts up to the first line end, as far as length and room allow.
bool paste(Ui& ui, DialogField& f, bool masked, bool& refused) {
    bool changed = false;
    if (has_selection(f)) {
        remove_selection(f);
        changed = true;
    }
    const std::string pasted = nfc(ui.platform.clipboard_text());
    for (size_t at = 0; at < pasted.size();) {
        const size_t next = next_char(pasted, at);
        const std::string one = pasted.substr(at, next - at);
        if (static_cast<unsigned char>(one[0]) < 32) break;
        if (!may_insert(ui, f, one, masked)) {
            refused = true;
            break;
        }
        insert_char(f, one);
        changed = true;
        at = next;
    }
    return changed;
}

// A character typed over a selection replaces it, also in a full field.
bool type_char(Ui& ui, DialogField& f, const std::string& one, bool masked, bool& refused) {
    if (chars_of(f.text) >= f.max_length && !has_selection(f)) {
        refused = true;
        return false;
    }
    bool changed = false;
    if (has_selection(f)) {
        remove_selection(f);
        changed = true;
    }
    if (!has_room(ui, f, one, masked)) {
        refused = true;
        return changed;
    }
    insert_char(f, one);
    return true;
}

bool apply_char(Ui& ui, DialogField& f, int c, bool masked, bool& refused) {
    switch (c) {
    case char_backspace: return delete_backward(f);
    case char_escape: return clear_field(f);
    case char_ctrl_a: return select_all(f);
    case char_ctrl_c: copy_selection(ui, f, masked); return false;
    case char_ctrl_x: return cut_selection(ui, f, masked);
    case char_ctrl_v: return paste(ui, f, masked, refused);
    default: break;
    }
    // Code points from 32 on, leaving out DEL, the C1 controls and the
    // surrogates (which no keyboard types).
    const bool printable = c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0) && !(c >= 0xD800 && c <= 0xDFFF) &&
                           c <= 0x10FFFF;
    if (printable && !ui.input.ctrl_down) return type_char(ui, f, utf8_of_code_point(c), masked, refused);
    return false;
}

}  // namespace

void caret_to_end(DialogField& f) {
    f.caret = offset_of_char(f.text, std::max(0, std::min(chars_of(f.text), f.max_length)));
    collapse_to_caret(f);
}

void present_field(Ui& ui, const DialogField& f) {
    // The sunken frame reaches two pixels beyond the box on every side.
    present(ui, f.x1 - 2, f.y1 - 2, f.x2 - f.x1 + 5, f.y2 - f.y1 + 5);
}

namespace {

// A red frame just inside the box and, where the field stopped at its
// character limit and the room right of the text takes it, the limit.
void draw_full_sign(Ui& ui, const DialogField& f, int text_right) {
    Canvas& dc = ui.back;
    fill_rect(dc, colour_field_full, f.x1, f.y1, f.x2, f.y1 + 1);
    fill_rect(dc, colour_field_full, f.x1, f.y2 - 1, f.x2, f.y2);
    fill_rect(dc, colour_field_full, f.x1, f.y1, f.x1 + 1, f.y2);
    fill_rect(dc, colour_field_full, f.x2 - 1, f.y1, f.x2, f.y2);
    if (chars_of(f.text) < f.max_length) return;
    const std::string hint = std::to_string(f.max_length) + (f.max_length == 1 ? " character" : " characters") +
                             " at most";
    draw_text(ui, dc, 0, 0, align_measure, colour_field_full, ui.fonts.small, hint);
    const int x = f.x2 - 5 - ui.text_width;
    if (x < text_right + 10) return;
    draw_text(ui, dc, x, f.y1 + (f.y2 - f.y1 + 1 - ui.text_height) / 2, align_left, colour_field_full,
              ui.fonts.small, hint);
}

}  // namespace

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
        int xs = tx + prefix_width(ui, shown, shown_offset(f, masked, selection_start(f)));
        int xe = tx + prefix_width(ui, shown, shown_offset(f, masked, selection_stop(f)));
        set_clip(dc, std::max(xs, f.x1), f.y1, std::min(xe, f.x2 + 1), f.y2 + 1);
        fill_rect(dc, colour_selection, xs, bar_top, xe - 1, bar_bottom);
        draw_text(ui, dc, tx, ty, align_left, colour_selected_text, font, shown);
        set_clip(dc, f.x1, f.y1, f.x2 + 1, f.y2 + 1);
    }
    int cx = tx + prefix_width(ui, shown, shown_offset(f, masked, f.caret));
    const std::string& composing = ui.input.composing;
    // A composition at a hidden place would show what is typed there.
    const size_t hidden = hidden_start(f, masked);
    const bool caret_hidden = hidden != nothing_hidden && f.caret >= static_cast<int>(hidden);
    if (!caret_hidden && !composing.empty() && ui.input.composing_field == &field) {
        // The composition stands at the caret, underlined, over the text
        // after it; the caret follows it.
        const int width = text_width_of(ui, composing);
        fill_rect(dc, colour_field, cx, f.y1 + 1, f.x2, f.y2 - 1);
        draw_text(ui, dc, cx, ty, align_left, colour_text, font, composing);
        fill_rect(dc, colour_text, cx, bar_bottom, cx + width - 1, bar_bottom);
        cx += width;
    }
    if (caret_visible) dc.invert_rect(cx, bar_top, 1, bar_bottom - bar_top + 1);
    if (field.full_sign_until != 0 && ui.platform.ticks() >= field.full_sign_until) field.full_sign_until = 0;
    if (field.full_sign_until != 0) draw_full_sign(ui, f, tx + text_width_of(ui, shown));
    if (ui.input.composing_field == &field) ui.platform.set_text_input_area(cx, f.y1, f.x2 - cx + 1, f.y2 - f.y1 + 1);
    reset_clip(ui);
}

bool edit_field(Ui& ui, DialogField& field, bool masked) {
    clamp_positions(field);
    // An input method's composition shows in this field until it is typed.
    ui.input.composing_field = &field;
    const bool composing_changed = ui.input.composing_changed;
    ui.input.composing_changed = false;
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
    bool refused = false;
    if (ui.input.char_code != 0) changed = apply_char(ui, field, ui.input.char_code, masked, refused) || changed;
    if (refused) field.full_sign_until = std::max<uint32_t>(1, ui.platform.ticks() + field_full_sign_ms);
    else if (changed) field.full_sign_until = 0;
    return changed || composing_changed;
}

}  // namespace qf
