// show_dialog: lays out the panel from three "|"-separated lists, runs its
// own loop with the main frame still live, and leaves the field texts in
// the dialog_values slots.
#include "toolkit/dialog.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/unicode_text.h"
#include "toolkit/buttons.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {


namespace {

constexpr int button_width = 70, button_height = 25;
// The sunken frame of a field reaches this far beyond its box.
constexpr int field_frame = 2;
constexpr int caret_blink_ms = 300;
// Field lengths above this mean "start with the slot texts".
constexpr int prefill_offset = 100;

int round_half(int value) { return static_cast<int>(std::lround(value / 2.0)); }

struct DialogLayout {
    std::vector<std::string> lines, labels, buttons;
    FontSpec label_font;
    int field_count = 0;
    int cx = 0, cy = 0;
    int left = 0, top = 0, width = 0, height = 0;
    int label_width = 0, field_width = 0;
    int bx = 0;  // left edge of the label-and-field block
    int button_y = 0;
    // The Generate-like action button at the left end of the button row and
    // the Show button at its right end, under the fields' frames; x < 0 when
    // the dialog has none.
    int action_x = -1, toggle_x = -1;
};

int row_top(const Ui& ui, const DialogLayout& d, int row) {
    const int lh = ui.fonts.line_height;
    return d.top + 20 + lh * static_cast<int>(d.lines.size()) + (lh + 10) * row;
}

DialogLayout measure_dialog(Ui& ui, const std::string& message, const std::string& labels,
                            const std::string& buttons, int field_length, const DialogOptions& options) {
    DialogLayout d;
    const int lh = ui.fonts.line_height;
    d.lines = split_list(message);
    d.labels = split_list(labels);
    d.buttons = split_list(buttons);
    d.label_font = make_font_spec(16, 700, "MS Sans Serif");
    if (field_length > 0) d.field_count = std::clamp(static_cast<int>(d.labels.size()), 1, dialog_max_fields);
    d.labels.resize(static_cast<size_t>(d.field_count));

    int message_width = widest_text(ui, d.lines, ui.fonts.heading);
    if (!labels.empty() && d.field_count > 0) d.label_width = widest_text(ui, d.labels, d.label_font) + 5;
    if (d.field_count > 0) {
        draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.text,
                  std::string(static_cast<size_t>(field_length + 1), 'R'));
        d.field_width = ui.text_width;
    }
    int button_row = button_width * static_cast<int>(d.buttons.size()) + button_width;
    d.width = 20 + std::max({button_row, d.label_width + d.field_width + 30, message_width});
    d.height = lh * static_cast<int>(d.lines.size()) + (lh + 10) * d.field_count + 70;

    d.cx = round_half(ui.geometry.screen_width);
    d.cy = round_half(ui.geometry.screen_height);
    d.left = static_cast<int>(std::lround(d.cx - d.width / 2.0));
    d.top = static_cast<int>(std::lround(d.cy - d.height / 2.0));
    d.bx = static_cast<int>(std::lround(d.cx - (d.label_width + d.field_width) / 2.0));
    d.button_y = row_top(ui, d, 0) + (lh + 10) * d.field_count + 10;
    if (d.field_count > 0) {
        const int fields_left = d.bx + d.label_width - field_frame;
        const int fields_right = d.bx + d.label_width + d.field_width + field_frame + 1;
        if (options.action) d.action_x = fields_left;
        if (options.hidden_from) d.toggle_x = fields_right - button_width;
    }
    return d;
}

int button_left(const DialogLayout& d, int m) {
    return d.cx - 35 * static_cast<int>(d.buttons.size()) + button_width * m;
}

// The Show button's caption: an open eye while the hidden parts are hidden,
// a crossed-out one while they show.
std::string toggle_caption(bool revealed) {
    return revealed ? std::string(1, caption_eye_shut) + "Hide" : std::string(1, caption_eye_open) + "Show";
}

std::string action_caption(const DialogOptions& options) {
    return options.action_caption.empty() ? std::string("Action") : options.action_caption;
}

// Ctrl with the action caption's first letter, as push_button takes it.
int action_hotkey(const DialogOptions& options) {
    const std::string caption = action_caption(options);
    const char c = caption[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? -1 : 0;
}

void draw_tool_buttons(Ui& ui, const DialogLayout& d, const DialogOptions& options, bool revealed) {
    if (d.action_x >= 0)
        draw_button(ui, 0, d.action_x, d.button_y, d.action_x + button_width, d.button_y + button_height,
                    action_caption(options), 0);
    if (d.toggle_x >= 0)
        draw_button(ui, 0, d.toggle_x, d.button_y, d.toggle_x + button_width, d.button_y + button_height,
                    toggle_caption(revealed), 0);
}

// Hands each field the dialog's hiding rule, or takes it away while the
// hidden parts show.
void set_hiding(std::vector<DialogField>& fields, const DialogOptions& options, bool revealed) {
    for (size_t i = 0; i < fields.size(); ++i) {
        DialogField& f = fields[i];
        f.hide_with = options.hide_with;
        if (revealed || !options.hidden_from) {
            f.hidden_from = nullptr;
            continue;
        }
        const int field = static_cast<int>(i);
        const auto& rule = options.hidden_from;
        f.hidden_from = [field, &rule](std::string_view text) { return rule(field, text); };
    }
}

// The fields in their boxes, their texts from the slots when asked for.
// The edit limit never exceeds what a slot can carry back.
std::vector<DialogField> make_fields(Ui& ui, const DialogLayout& d, int field_length, bool prefill) {
    std::vector<DialogField> fields(static_cast<size_t>(d.field_count));
    for (int i = 0; i < d.field_count; ++i) {
        DialogField& f = fields[static_cast<size_t>(i)];
        f.x1 = d.bx + d.label_width;
        f.x2 = f.x1 + d.field_width;
        f.y1 = row_top(ui, d, i);
        f.y2 = f.y1 + ui.fonts.line_height;
        f.max_length = std::min(field_length, dialog_slot_chars);
        if (prefill) f.text = dialog_slot_text(ui.dialog_values, i);
        caret_to_end(f);
    }
    return fields;
}

void draw_dialog(Ui& ui, const DialogLayout& d, std::vector<DialogField>& fields, const DialogOptions& options) {
    const bool masked = options.masked;
    const int lh = ui.fonts.line_height;
    draw_popup_panel(ui, d.left, d.top, d.left + d.width, d.top + d.height);
    for (size_t i = 0; i < d.lines.size(); ++i)
        draw_text(ui, ui.back, d.cx, d.top + 8 + lh * static_cast<int>(i), align_centre, colour_heading,
                  ui.fonts.heading, d.lines[i]);
    for (int i = 0; i < d.field_count; ++i) {
        const std::string& label = d.labels[static_cast<size_t>(i)];
        int fy = row_top(ui, d, i);
        draw_text(ui, ui.back, 0, 0, align_measure, colour_label, d.label_font, label);
        int ly = fy + lh / 2 - ui.text_height / 2;
        draw_text(ui, ui.back, d.bx + d.label_width - 10, ly, align_right, colour_label, d.label_font, label);
        draw_field(ui, fields[static_cast<size_t>(i)], true, i == 0, masked);
    }
    for (size_t m = 0; m < d.buttons.size(); ++m) {
        int x = button_left(d, static_cast<int>(m));
        draw_button(ui, 0, x, d.button_y, x + button_width, d.button_y + button_height, d.buttons[m], 0);
    }
    draw_tool_buttons(ui, d, options, false);
}

// The row under a left-button press: from the block's left edge to the
// field's right edge, from the row's top to the next row's top.
int row_pressed(const Ui& ui, const DialogLayout& d, const std::vector<DialogField>& fields) {
    if ((ui.input.mouse_buttons & 1) == 0) return -1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const DialogField& f = fields[i];
        if (mouse_inside(ui, d.bx, f.y1, f.x2 + 1, f.y1 + ui.fonts.line_height + 10)) return static_cast<int>(i);
    }
    return -1;
}

struct LoopState {
    std::vector<std::string> started_with;  // the fields' first texts
    int save_on_quit = 0;
    int current = 0;
    int shown_field = 0;  // the field that shows the caret phase below
    int shown_caret = 1;
    bool done = false;
    int chosen = 0;
    bool revealed = false;  // the hidden parts of the fields show in clear
};

void end_with(LoopState& s, int value) {
    s.done = true;
    s.chosen = value;
}

// Up / Shift+Tab, Down / Tab and Enter move between fields; Enter on the
// last field ends the dialog.
void navigate(Ui& ui, LoopState& s, int field_count, int default_result) {
    const InputState& in = ui.input;
    int last = field_count - 1;
    bool back = in.key_code == key_up || (in.char_code == char_tab && in.shift_down);
    bool forward = in.key_code == key_down || (in.char_code == char_tab && !in.shift_down);
    if (back) s.current = std::max(s.current - 1, 0);
    else if (forward) s.current = std::min(s.current + 1, last);
    else if (in.char_code == char_enter) {
        if (s.current == last) end_with(s, default_result);
        else ++s.current;
    }
}

// Without fields a button also answers to its first letter, alone or with
// Ctrl. The Ctrl form is asked first: it also tracks the mouse and draws no
// underlined letter, as the buttons were drawn; the letter-alone form then
// only ever reacts to the keyboard, which ends the dialog at once.
// The answer Escape gives in a box without fields: its Cancel or No
// button, else OK when that is its only button; 0 (nothing) otherwise.
int escape_answer(const DialogLayout& d) {
    for (const char* caption : {"Cancel", "No"})
        for (size_t m = 0; m < d.buttons.size(); ++m)
            if (d.buttons[m] == caption) return static_cast<int>(m) + 1;
    return d.buttons.size() == 1 && d.buttons[0] == "OK" ? 1 : 0;
}

void test_buttons(Ui& ui, const DialogLayout& d, LoopState& s, bool with_fields) {
    for (size_t m = 0; m < d.buttons.size(); ++m) {
        int x = button_left(d, static_cast<int>(m));
        int x2 = x + button_width, y2 = d.button_y + button_height;
        const std::string& caption = d.buttons[m];
        bool chosen = with_fields ? push_button(ui, x, d.button_y, x2, y2, caption, 0)
                                  : push_button(ui, x, d.button_y, x2, y2, caption, -1) ||
                                        push_button(ui, x, d.button_y, x2, y2, caption, 1);
        if (chosen) {
            end_with(s, static_cast<int>(m) + 1);
            return;
        }
    }
}

// Redraws what the caret phase or a change of field or text asks for.
void show_caret(Ui& ui, std::vector<DialogField>& fields, LoopState& s, bool changed, bool masked) {
    if (fields.empty()) return;
    if (changed) {
        set_caret_timer(ui, caret_blink_ms);  // restart the blink: the caret shows at once
        ui.input.caret_on = 1;
    }
    if (!changed && ui.input.caret_on == s.shown_caret && s.current == s.shown_field) return;
    if (s.shown_field != s.current) {
        DialogField& old = fields[static_cast<size_t>(s.shown_field)];
        draw_field(ui, old, false, false, masked);
        present_field(ui, old);
    }
    DialogField& f = fields[static_cast<size_t>(s.current)];
    draw_field(ui, f, false, ui.input.caret_on != 0, masked);
    present_field(ui, f);
    s.shown_field = s.current;
    s.shown_caret = ui.input.caret_on;
}

bool fields_changed(const std::vector<DialogField>& fields, const LoopState& s) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].text != s.started_with[i]) return true;
    return false;
}

// A quit the user asked for while the fields hold changes; true when the
// dialog goes on (the user cancelled the quit).
bool keep_open_on_quit(Ui& ui, const std::vector<DialogField>& fields, LoopState& s) {
    InputState& in = ui.input;
    if (in.quit_request != 2 || s.save_on_quit <= 0 || !fields_changed(fields, s)) return false;
    in.quit_request = 0;
    const int answer = ask_save_before_quit(ui);
    if (in.quit_request == 1) return false;  // the system ends the program meanwhile
    in.quit_request = 0;
    switch (answer) {
    case 1:
        end_with(s, s.save_on_quit);
        ui.quit_after_save = 2;
        return true;
    case 2: in.quit_request = 2; return false;
    default: return true;
    }
}

// Ctrl+H, or a press on the Show button: the hidden parts of every field
// show, or hide again. Ctrl+H never reaches the field, where it would be
// Backspace.
bool toggle_asked(Ui& ui, const DialogLayout& d, const LoopState& s) {
    if (d.toggle_x < 0) return false;
    InputState& in = ui.input;
    if (in.char_code == char_backspace && in.ctrl_letter == 'h') {
        in.char_code = 0;
        return true;
    }
    return push_button(ui, d.toggle_x, d.button_y, d.toggle_x + button_width, d.button_y + button_height,
                       toggle_caption(s.revealed), 0) != 0;
}

void toggle_hidden(Ui& ui, const DialogLayout& d, std::vector<DialogField>& fields, LoopState& s,
                   const DialogOptions& options) {
    s.revealed = !s.revealed;
    set_hiding(fields, options, s.revealed);
    for (size_t i = 0; i < fields.size(); ++i) {
        draw_field(ui, fields[i], false, static_cast<int>(i) == s.current && ui.input.caret_on != 0, false);
        present_field(ui, fields[i]);
    }
    draw_button(ui, 0, d.toggle_x, d.button_y, d.toggle_x + button_width, d.button_y + button_height,
                toggle_caption(s.revealed), 0);
    present(ui, d.toggle_x, d.button_y, button_width, button_height);
    s.shown_field = s.current;
    s.shown_caret = ui.input.caret_on;
}

// The action button or its Ctrl key: the field that holds the caret gets
// what the action makes of its text, with the caret at its end.
bool run_action(Ui& ui, const DialogLayout& d, std::vector<DialogField>& fields, LoopState& s,
                const DialogOptions& options) {
    if (d.action_x < 0 || fields.empty()) return false;
    if (!push_button(ui, d.action_x, d.button_y, d.action_x + button_width, d.button_y + button_height,
                     action_caption(options), action_hotkey(options)))
        return false;
    DialogField& f = fields[static_cast<size_t>(s.current)];
    std::string text = f.text;
    const bool changed = options.action(s.current, text);
    if (changed) {
        explicit_bzero(f.text.data(), f.text.size());
        f.text = text.substr(0, cut_at_chars(text, static_cast<size_t>(f.max_length)));
        caret_to_end(f);
    }
    explicit_bzero(text.data(), text.size());
    // The click or key that closed the action's panel must not act here
    // (its panel waited for them to end).
    InputState& in = ui.input;
    in.mouse_buttons = 0;
    in.char_code = 0;
    in.key_code = 0;
    set_caret_timer(ui, caret_blink_ms);
    return changed;
}

void run_dialog(Ui& ui, const DialogLayout& d, std::vector<DialogField>& fields, LoopState& s,
                int default_result, const DialogOptions& options) {
    const bool masked = options.masked;
    while (!s.done && ui.input.quit_request == 0) {
        int tab = -1;  // a module tab cannot be left from inside a dialog
        frame_poll(ui, true, tab);
        if (ui.input.quit_request != 0) {
            if (keep_open_on_quit(ui, fields, s)) continue;
            return;
        }
        bool changed = false;
        int before = s.current;
        if (toggle_asked(ui, d, s)) toggle_hidden(ui, d, fields, s, options);
        if (!fields.empty()) {
            DialogField& field = fields[static_cast<size_t>(s.current)];
            const uint32_t full_sign = field.full_sign_until;
            changed = edit_field(ui, field, masked) || field.full_sign_until != full_sign;
            int row = row_pressed(ui, d, fields);
            if (row >= 0) s.current = row;
            navigate(ui, s, static_cast<int>(fields.size()), default_result);
        } else if (ui.input.char_code == char_enter) {
            end_with(s, default_result);
        } else if (ui.input.char_code == char_escape) {
            if (const int answer = escape_answer(d); answer > 0) end_with(s, answer);
        }
        if (run_action(ui, d, fields, s, options)) changed = true;
        if (ui.input.quit_request != 0) {
            // A quit asked for while the action's panel was open.
            if (keep_open_on_quit(ui, fields, s)) continue;
            return;
        }
        // Tested last, so Enter in a dialog with an "OK" button chooses it.
        test_buttons(ui, d, s, !fields.empty());
        if (s.current != before) {
            caret_to_end(fields[static_cast<size_t>(before)]);
            caret_to_end(fields[static_cast<size_t>(s.current)]);
            changed = true;
        }
        if (!s.done) show_caret(ui, fields, s, changed, masked);
    }
}

void store_fields(Ui& ui, const std::vector<DialogField>& fields) {
    for (size_t i = 0; i < fields.size(); ++i)
        put_dialog_slot_text(ui.dialog_values, i, fields[i].text);
}

// Only the panel and its shadow go back, so whatever the main frame redrew
// meanwhile (an activation change greys the title) stays as it is now.
void restore_under(Ui& ui, const Canvas& saved, const DialogLayout& d) {
    const int shadow = 10;
    int x1 = std::max(d.left, 0), y1 = std::max(d.top, 0);
    int x2 = std::min(d.left + d.width + shadow, ui.geometry.screen_width);
    int y2 = std::min(d.top + d.height + shadow, ui.geometry.screen_height);
    if (x2 <= x1 || y2 <= y1) return;
    restore_rect(ui, saved, x1, y1, x2 - x1, y2 - y1);
    present(ui, x1, y1, x2 - x1, y2 - y1);
}

}  // namespace

bool dialog_field_fits(Ui& ui, int field_length, std::string_view text) {
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.text,
              std::string(static_cast<size_t>(std::max(field_length, 0) + 1), 'R'));
    const int box = ui.text_width;
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.text_bold, std::string(text));
    return ui.text_width < box - 8;
}

int ask_save_before_quit(Ui& ui) {
    // A Quit pressed again while the question shows answers Cancel: nothing
    // typed is thrown away without a clear answer.
    int answer = 3;
    show_dialog(ui, "Save your changes before quitting?", "", 1, "Save|Discard|Cancel", 0, answer);
    return answer;
}

int show_dialog(Ui& ui, const std::string& message, const std::string& labels, int default_result,
                const std::string& buttons, int max_length, int& result, bool masked, int save_on_quit) {
    DialogOptions options;
    options.masked = masked;
    options.save_on_quit = save_on_quit;
    return show_dialog(ui, message, labels, default_result, buttons, max_length, result, options);
}

int show_dialog(Ui& ui, const std::string& message, const std::string& labels, int default_result,
                const std::string& buttons, int max_length, int& result, const DialogOptions& options) {
    const bool masked = options.masked;
    ui.platform.show_normal();
    ++ui.open_dialogs;
    // A dialog opened over another panel hands the caret back when it closes.
    const int outer_caret = ui.caret_timer_ms;
    Canvas saved;
    save_screen(ui, saved);

    const bool prefill = max_length > prefill_offset;
    const int field_length = std::clamp(prefill ? max_length - prefill_offset : max_length, 0, prefill_offset - 1);
    DialogLayout d = measure_dialog(ui, message, labels, buttons, field_length, options);
    std::vector<DialogField> fields = make_fields(ui, d, field_length, prefill);
    set_hiding(fields, options, false);
    const bool box = fields.empty();
    if (box) ++ui.open_boxes;
    draw_dialog(ui, d, fields, options);
    present_all(ui);

    // The click or key that opened the dialog must not act inside it.
    wait_input_idle(ui);
    InputState& in = ui.input;
    in.mouse_buttons = 0;
    in.char_code = 0;
    in.key_code = 0;
    set_caret_timer(ui, caret_blink_ms);
    in.caret_on = 1;

    LoopState s;
    s.save_on_quit = options.save_on_quit;
    for (const DialogField& f : fields) s.started_with.push_back(f.text);
    run_dialog(ui, d, fields, s, default_result, options);
    if (s.done) result = s.chosen;

    set_caret_timer(ui, outer_caret);
    store_fields(ui, fields);
    // Masked fields and fields with hidden parts hold passwords: their
    // working copies are wiped, so only the slots the caller reads (and
    // wipes) keep them.
    if (masked || options.hidden_from)
        for (DialogField& f : fields) explicit_bzero(f.text.data(), f.text.size());
    // The first texts may be record values of the vault.
    for (std::string& text : s.started_with) explicit_bzero(text.data(), text.size());
    wait_input_idle(ui);
    restore_under(ui, saved, d);
    if (box) --ui.open_boxes;
    --ui.open_dialogs;
    return result;
}

std::string dialog_lines(Ui& ui, const std::string& text) {
    std::string one_paragraph = text;
    std::replace(one_paragraph.begin(), one_paragraph.end(), '\n', ' ');
    std::string lines;
    for (const std::string& line : wrap_text(ui, one_paragraph, ui.fonts.heading, ui.geometry.screen_width - 160))
        if (!line.empty()) lines += (lines.empty() ? "" : "|") + line;
    return lines;
}

}  // namespace qf
