/*
 * Runs a modal choice panel. layout_choice splits the title, option and button lists and centres
 * the panel on the screen, and the resulting ChoiceLayout is shared by every drawing and hit test.
 * show_choice saves the screen, draws and presents the panel, then polls input each frame. A mouse
 * press or a navigation key moves the selection; a button or a second press on the selected option
 * ends the loop, and the screen is restored.
 */
#include "toolkit/choice.h"

#include <algorithm>
#include <cmath>

#include "toolkit/buttons.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr int shadow_reach = 10;  // the panel's shadow beyond its right and bottom edges

// std::lround rounds halves away from zero, so a centre of 132.5 becomes 133.
int nearest(double v) { return static_cast<int>(std::lround(v)); }

void copy_options_to_slots(Ui& ui, const std::vector<std::string>& options) {
    for (size_t i = 0; i < options.size(); ++i)
        put_dialog_slot_text(ui.dialog_values, i, options[i]);
}

// Each row is one line_height tall from list_y1, and the fill ends at top + lh - 1, so
// neighbouring rows never overlap.
void draw_option(Ui& ui, const ChoiceLayout& l, int i, bool selected) {
    Canvas& dc = ui.back;
    const int lh = ui.fonts.line_height;
    int top = l.list_y1 + i * lh;
    uint32_t colour = selected ? colour_selected_text : colour_text;
    fill_rect(dc, selected ? colour_selection : colour_field, l.list_x1, top, l.list_x2, top + lh - 1);
    const std::string& option = l.options[i];
    size_t plus = option.find('+');
    // Measuring the whole option sets ui.text_height, which the next line needs to centre the text
    // in the row.
    draw_text(ui, dc, 0, 0, align_measure, colour, ui.fonts.text, option);
    int y = top + (lh - ui.text_height) / 2;
    // Without a '+', substr(0, npos) yields the whole text and nothing is drawn flush right.
    draw_text(ui, dc, l.list_x1 + 2, y, align_left, colour, ui.fonts.text, option.substr(0, plus));
    if (plus != std::string::npos)
        draw_text(ui, dc, l.list_x2 - 4, y, align_right, colour, ui.fonts.text, option.substr(plus + 1));
}

void draw_options(Ui& ui, const ChoiceLayout& l, int selected) {
    for (int i = 0; i < static_cast<int>(l.options.size()); ++i) draw_option(ui, l, i, i == selected);
}

int button_left(const ChoiceLayout& l, int m) { return l.button_x + choice_button_width * m; }

void present_panel(Ui& ui, const ChoiceLayout& l) {
    // The presented area reaches shadow_reach beyond the panel so the shadow drawn with it shows
    // too.
    present(ui, l.left, l.top, l.right - l.left + shadow_reach, l.bottom - l.top + shadow_reach);
}

// The option row under a new press in the list, else -1.
int pressed_option(const Ui& ui, const ChoiceLayout& l) {
    if (l.options.empty()) return -1;
    // list_x2 and list_y2 are inclusive, hence the + 1. A press is capped to the last option; with
    // lh 20 and list_y1 255, mouse_y 279 gives row 1.
    if (!mouse_hit(ui, l.list_x1, l.list_y1, l.list_x2 + 1, l.list_y2 + 1)) return -1;
    return std::min((ui.input.mouse_y - l.list_y1) / ui.fonts.line_height, static_cast<int>(l.options.size()) - 1);
}

// The option a navigation key selects, or the current one.
int keyed_option(const Ui& ui, int selected, int count) {
    // Only called with count above 0, so count - 1 is a valid option; Up at 0 and Down at the last
    // stay put.
    switch (ui.input.key_code) {
    case key_up: return std::max(selected - 1, 0);
    case key_down: return std::min(selected + 1, count - 1);
    case key_home:
    case key_page_up: return 0;
    case key_end:
    case key_page_down: return count - 1;
    default: return selected;
    }
}

// Buttons are tested left to right with hotkey 1, the caption's first letter alone, and the first
// one activated gives the returned index.
int chosen_button(Ui& ui, const ChoiceLayout& l) {
    for (int m = 0; m < static_cast<int>(l.buttons.size()); ++m) {
        int x = button_left(l, m);
        if (push_button(ui, x, l.button_y, x + choice_button_width, l.button_y + choice_button_height,
                        l.buttons[m], 1))
            return m;
    }
    return -1;
}

}  // namespace

ChoiceLayout layout_choice(Ui& ui, const std::string& title, const std::string& options,
                           const std::string& buttons) {
    ChoiceLayout l;
    l.title_lines = split_list(title);
    l.options = split_list(options);
    l.buttons = split_list(buttons);
    const int lh = ui.fonts.line_height;
    const int n_buttons = static_cast<int>(l.buttons.size());
    int title_height = lh * static_cast<int>(l.title_lines.size());
    int content = std::max({widest_text(ui, l.title_lines, ui.fonts.text_bold), widest_text(ui, l.options, ui.fonts.text),
                            choice_button_width * (n_buttons + 1)});
    // Example: screen 800×600, lh 20, one title line, three options, two buttons, widest text 150.
    // Content is 210, width 260 and height 150. The panel spans 270..530 by 225..375 and the list
    // 287..511 by 255..314. The first button starts at (295, 330).
    int width = 50 + content;
    int height = title_height + lh * static_cast<int>(l.options.size()) + 70;
    double cx = ui.geometry.screen_width / 2.0, cy = ui.geometry.screen_height / 2.0;
    l.left = nearest(cx - width / 2.0);
    l.top = nearest(cy - height / 2.0);
    l.right = nearest(cx + width / 2.0);
    l.bottom = nearest(cy + height / 2.0);
    l.list_x1 = nearest(cx - (width - 30) / 2.0) + 2;
    l.list_x2 = nearest(cx + (width - 30) / 2.0) - 4;
    l.list_y1 = l.top + title_height + 10;
    // The - 1 makes list_y2 the last pixel row; with no options it lies one above list_y1.
    l.list_y2 = l.list_y1 + lh * static_cast<int>(l.options.size()) - 1;
    l.button_x = nearest(cx - choice_button_width / 2.0 * (n_buttons + 1));
    l.button_y = l.list_y2 + 1 + 15;
    return l;
}

void draw_choice(Ui& ui, const ChoiceLayout& l, int selected) {
    draw_popup_panel(ui, l.left, l.top, l.right, l.bottom);
    const int lh = ui.fonts.line_height;
    int cx = nearest(ui.geometry.screen_width / 2.0);
    for (size_t i = 0; i < l.title_lines.size(); ++i)
        draw_text(ui, ui.back, cx, l.top + 5 + lh * static_cast<int>(i), align_centre, colour_heading,
                  ui.fonts.text_bold, l.title_lines[i]);
    // With no options the list's corners are inverted, so no inset box is drawn.
    if (!l.options.empty()) draw_inset_box(ui, l.list_x1, l.list_y1, l.list_x2, l.list_y2, colour_field);
    draw_options(ui, l, selected);
    for (int m = 0; m < static_cast<int>(l.buttons.size()); ++m) {
        int x = button_left(l, m);
        draw_button(ui, 0, x, l.button_y, x + choice_button_width, l.button_y + choice_button_height, l.buttons[m], 1);
    }
}

void show_choice(Ui& ui, const std::string& title, const std::string& options, const std::string& buttons,
                 int& result, int& selected) {
    Canvas saved;
    save_screen(ui, saved);
    ChoiceLayout l = layout_choice(ui, title, options, buttons);
    const int count = static_cast<int>(l.options.size());
    // With no options nothing is highlighted and the keyboard step below is skipped.
    selected = count > 0 ? std::clamp(selected, 0, count - 1) : -1;
    copy_options_to_slots(ui, l.options);
    draw_choice(ui, l, selected);
    present_panel(ui, l);
    ui.platform.show_normal();
    // The press or key that opened the panel must end first, so it cannot pick an option or a
    // button.
    wait_input_idle(ui);

    bool was_down = false;
    int tab = -1;
    while (ui.input.quit_request <= 0) {
        frame_poll(ui, true, tab);
        bool down = ui.input.mouse_buttons != 0;
        // Only a press not held on the previous frame counts, so a held button cannot confirm the
        // option it has just selected.
        bool new_press = down && !was_down;
        was_down = down;
        int option = new_press ? pressed_option(ui, l) : -1;
        if (option >= 0) {
            // A second press on the selected option confirms it.
            if (option == selected) {
                result = 0;
                break;
            }
            selected = option;
            draw_options(ui, l, selected);
            present_panel(ui, l);
            // The keyboard and button tests are skipped for this frame.
            continue;
        }
        if (count > 0) {
            int keyed = keyed_option(ui, selected, count);
            if (keyed != selected) {
                selected = keyed;
                draw_options(ui, l, selected);
                present_panel(ui, l);
                input_delay(ui, 1);
                continue;
            }
        }
        // Buttons are tested only when no option was pressed or keyed in this frame.
        int m = chosen_button(ui, l);
        if (m >= 0) {
            result = m;
            break;
        }
    }
    // The whole saved screen goes back into the back buffer, but only the panel and its shadow are
    // presented.
    restore_rect(ui, saved, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height);
    present_panel(ui, l);
    // The closing press or key must not reach the screen below.
    wait_input_idle(ui);
}

}  // namespace qf
