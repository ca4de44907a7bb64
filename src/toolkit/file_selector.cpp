// The file selector panel: drawing, the screen loop and what the user's
// keys and clicks do to the listing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/unicode_text.h"
#include "shell/files.h"
#include "shell/texts.h"
#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

constexpr int name_max_length = 79;
constexpr int folder_name_max_length = 60;

struct Layout {
    int left = 0, top = 0, right = 0, bottom = 0;
    int line = 23, rows = 15;
    int list_x1 = 0, list_y1 = 0, list_x2 = 0, list_y2 = 0;  // the sunken box, bar included
    int bar_x1 = 0;                                          // the bar runs to list_x2
    int label_y = 0, field_y = 0;
    int button_y1 = 0, button_y2 = 0;
};

Layout make_layout(const Ui& ui) {
    Layout g;
    g.left = ui.geometry.half_width - 300;
    g.right = g.left + 600;
    g.top = (ui.geometry.screen_height + 1) / 2 - 265;
    g.bottom = g.top + 530;
    g.line = ui.fonts.line_height;
    g.rows = 350 / g.line;
    g.list_x1 = g.left + 15;
    g.list_y1 = g.top + 70;
    g.list_x2 = g.right - 15;
    g.list_y2 = g.top + 69 + g.rows * g.line;
    g.bar_x1 = g.list_x2 - 15;
    g.label_y = g.list_y2 + 25;
    g.field_y = g.list_y2 + 20;
    g.button_y1 = g.bottom - 40;
    g.button_y2 = g.bottom - 15;
    return g;
}

struct Selector {
    Ui& ui;
    const PlaceSources& sources;
    Layout g;
    FileList list;
    int highlighted = 0;
    int first = 0;  // first visible row
    int drag_mode = 0, grab = 0;
    DialogField field;
    // The entry whose name was last put into the field, and the text put
    // there: while the field still shows that text, the entry's real name is
    // what a choice returns (the text may be shortened or differ in case).
    std::string picked_text, picked_name;
    int caret_shown = -1;
    // Saving: a name is taken only in a folder that can be written.
    bool saving = false;
    bool done = false;
    int result = 0;
    std::string chosen_name;

    Selector(Ui& u, const PlaceSources& s) : ui(u), sources(s), g(make_layout(u)) {}
    int count() const { return static_cast<int>(list.entries.size()); }
};

// ---- drawing -------------------------------------------------------------------

const char* icon_of(int type) {
    switch (type) {
    case entry_place: return "DRIVE_ICON";
    case entry_parent: return "UPFOLDER_ICON";
    case entry_folder: return "FOLDER_ICON";
    default: return "FILE_ICON";
    }
}

void draw_row(Selector& s, int row) {
    Ui& ui = s.ui;
    const Layout& g = s.g;
    const int y = g.list_y1 + row * g.line, index = s.first + row;
    const int x2 = g.bar_x1 - 1;
    const bool lit = index == s.highlighted && index < s.count();
    fill_rect(ui.back, lit ? colour_selection : colour_field, g.list_x1, y, x2, y + g.line - 1);
    if (index >= s.count()) return;
    const FileEntry& e = s.list.entries[static_cast<size_t>(index)];
    set_clip(ui.back, g.list_x1, y, x2 + 1, y + g.line);
    const Canvas& icon = resource_bitmap(icon_of(e.type));
    const int icon_y = y + (g.line - icon.height()) / 2;
    draw_resource_image(ui, icon_of(e.type), 2, ui.back, g.list_x1 + 4 + (16 - icon.width()) / 2, icon_y, 0);
    draw_text(ui, ui.back, g.list_x1 + 26, y, align_measure, colour_text, ui.fonts.text, e.shown);
    draw_text(ui, ui.back, g.list_x1 + 26, y + (g.line - ui.text_height) / 2,
              align_left, lit ? colour_selected_text : colour_text, ui.fonts.text, e.shown);
    reset_clip(ui);
}

void draw_list(Selector& s) {
    for (int r = 0; r < s.g.rows; ++r) draw_row(s, r);
    draw_scroll_bar(s.ui, s.g.bar_x1, s.g.list_y1, s.g.list_x2, s.g.list_y2, s.g.rows, s.count(), s.first,
                    s.drag_mode);
}

void present_list(Selector& s) {
    present(s.ui, s.g.list_x1, s.g.list_y1, s.g.list_x2 - s.g.list_x1 + 1, s.g.list_y2 - s.g.list_y1 + 1);
}

// The text from its `count`-th character on, never starting inside a
// character or between one and its marks.
std::string from_char(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count && at < text.size(); ++i) at = next_char(text, at);
    while (at < text.size() && cut_at_bytes(text, at) != at) at = next_char(text, at);
    return text.substr(at);
}

// A folder too long for its box shows its end, where the names that matter are.
void draw_folder_box(Selector& s) {
    Ui& ui = s.ui;
    const Layout& g = s.g;
    const int x1 = g.left + 15, y1 = g.top + 40, x2 = g.right - 15, y2 = g.top + 58;
    fill_rect(ui.back, colour_field, x1, y1, x2, y2);
    std::string text = shown_path(s.list.folder);
    const size_t characters = char_count(text);
    if (characters > max_text_length) text = "..." + from_char(text, characters - max_text_length + 3);
    const int room = x2 - x1 - 8;
    draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.small_bold, text);
    while (ui.text_width > room && text.size() > 1) {
        text = "..." + from_char(text, 4);
        draw_text(ui, ui.back, 0, 0, align_measure, colour_text, ui.fonts.small_bold, text);
    }
    set_clip(ui.back, x1, y1, x2 + 1, y2 + 1);
    draw_text(ui, ui.back, x1 + 4, y1 + (y2 - y1 + 1 - ui.text_height) / 2, align_left, colour_text,
              ui.fonts.small_bold, text);
    reset_clip(ui);
}

void draw_buttons(Selector& s) {
    const Layout& g = s.g;
    const int cx = s.ui.geometry.half_width;
    draw_button(s.ui, 0, g.left + 15, g.button_y1, g.left + 95, g.button_y2, "New Folder", 0);
    draw_button(s.ui, 0, cx - 60, g.button_y1, cx, g.button_y2, "OK", 0);
    draw_button(s.ui, 0, cx, g.button_y1, cx + 60, g.button_y2, "Cancel", 0);
}

void draw_name_field(Selector& s, bool first_time) {
    s.caret_shown = s.ui.input.caret_on;
    draw_field(s.ui, s.field, first_time, s.caret_shown != 0, false);
}

void draw_panel(Selector& s, const std::string& title) {
    Ui& ui = s.ui;
    const Layout& g = s.g;
    draw_popup_panel(ui, g.left, g.top, g.right, g.bottom);
    const FontSpec title_font = make_font_spec(20, 700, "MS Sans Serif");
    draw_text(ui, ui.back, ui.geometry.half_width, g.top + 7, align_centre, colour_heading, title_font, title);
    draw_inset_box(ui, g.left + 15, g.top + 40, g.right - 15, g.top + 58, colour_field);
    draw_folder_box(s);
    draw_inset_box(ui, g.list_x1, g.list_y1, g.list_x2, g.list_y2, colour_field);
    draw_list(s);
    draw_text(ui, ui.back, g.left + 13, g.label_y, align_left, colour_heading, ui.fonts.small_bold, "File Name:");
    s.field.x1 = g.left + 20 + ui.text_width;
    s.field.x2 = g.right - 15;
    s.field.y1 = g.field_y;
    s.field.y2 = g.field_y + g.line;
    draw_name_field(s, true);
    draw_buttons(s);
}

void present_panel(Selector& s) {
    present(s.ui, s.g.left, s.g.top, s.g.right - s.g.left + 10, s.g.bottom - s.g.top + 10);
}

// ---- the name field ----------------------------------------------------------

// An entry's name in the field is selected whole, so typing a name of one's
// own replaces it.
void set_picked_text(Selector& s, const std::string& text) {
    s.field.text = text;
    caret_to_end(s.field);
    s.field.anchor = 0;
    draw_name_field(s, false);
    present_field(s.ui, s.field);
}

// The entry's name cut from its end until it fits the box with 5 pixels to spare.
std::string fitting_name(Selector& s, const std::string& shown) {
    std::string text = shown.substr(0, cut_at_chars(shown, name_max_length));
    const int room = s.field.x2 - s.field.x1 - 5;
    for (;;) {
        draw_text(s.ui, s.ui.back, 0, 0, align_measure, colour_text, s.ui.fonts.text_bold, text);
        if (s.ui.text_width <= room || text.empty()) return text;
        // A character at a time, with its marks: never part of one.
        text.resize(cut_at_bytes(text, text.size() - 1));
    }
}

// ---- moving the highlight ----------------------------------------------------

void scroll_into_view(Selector& s) {
    if (s.highlighted < s.first) s.first = s.highlighted;
    if (s.highlighted >= s.first + s.g.rows) s.first = s.highlighted - s.g.rows + 1;
    s.first = std::clamp(s.first, 0, std::max(0, s.count() - s.g.rows));
}

// The highlighted entry becomes the selection: a file's name goes into the
// field, any other row empties it.
void pick_highlighted(Selector& s) {
    s.picked_text.clear();
    s.picked_name.clear();
    if (s.highlighted < s.count()) {
        const FileEntry& e = s.list.entries[static_cast<size_t>(s.highlighted)];
        if (e.type == entry_file) {
            s.picked_text = fitting_name(s, e.shown);
            s.picked_name = e.name;
        }
    }
    set_picked_text(s, s.picked_text);
}

void highlight(Selector& s, int index) {
    if (s.count() == 0) return;
    s.highlighted = std::clamp(index, 0, s.count() - 1);
    scroll_into_view(s);
    pick_highlighted(s);
    draw_list(s);
    present_list(s);
}

int find_entry(const Selector& s, int type, const std::string& name) {
    for (int i = 0; i < s.count(); ++i) {
        const FileEntry& e = s.list.entries[static_cast<size_t>(i)];
        if (e.type == type && e.name == name) return i;
    }
    return -1;
}

// A new listing starts on the first sub-folder or file, else on "..", else
// on the first row.
int first_of_folder(const Selector& s) {
    int parent = -1;
    for (int i = 0; i < s.count(); ++i) {
        const int type = s.list.entries[static_cast<size_t>(i)].type;
        if (type == entry_folder || type == entry_file) return i;
        if (type == entry_parent) parent = i;
    }
    return std::max(parent, 0);
}

// Rebuilds the listing and highlights the entry of that type and name, else
// what first_of_folder gives; the field then shows the highlighted entry.
void show_folder(Selector& s, const std::string& folder, int type = -1, const std::string& name = "") {
    list_folder(s.ui, s.list, folder, s.sources);
    s.first = 0;
    int index = type >= 0 ? find_entry(s, type, name) : -1;
    if (index < 0) index = first_of_folder(s);
    s.highlighted = std::clamp(index, 0, std::max(0, s.count() - 1));
    scroll_into_view(s);
    draw_folder_box(s);
    present(s.ui, s.g.left + 15, s.g.top + 40, s.g.right - s.g.left - 29, 19);
    pick_highlighted(s);
    draw_list(s);
    present_list(s);
}

std::string parent_of(const std::string& folder) {
    return clean_folder(folder + "..");
}

std::string last_part(const std::string& folder) {
    const std::string path = folder.substr(0, folder.size() - 1);
    return path.substr(path.rfind('/') + 1);
}

// ---- acting on entries -------------------------------------------------------

// A dialog over the selector; it hands the selector's caret blink back
// when it closes.
int ask(Ui& ui, const std::string& text, int default_result, const std::string& buttons, int max_length) {
    int answer = default_result;
    show_dialog(ui, text, "", default_result, buttons, max_length, answer);
    return answer;
}

void message(Ui& ui, const std::string& text) { ask(ui, text, 1, "OK", 0); }

void act_on(Selector& s, int index) {
    if (index < 0 || index >= s.count()) return;
    const FileEntry e = s.list.entries[static_cast<size_t>(index)];
    log_line(s.ui.log, "FS Selection: " + shown_path(s.list.folder) + " - " + s.field.text);
    log_line(s.ui.log, "Selected Type: " + signed_form(e.type));
    switch (e.type) {
    case entry_place:
        if (!drive_ready(e.name)) {
            std::string path = e.name.size() > 1 ? e.name.substr(0, e.name.size() - 1) : e.name;
            message(s.ui, shown_path(path) + ": Not Ready");
            return;
        }
        show_folder(s, e.name, entry_place, e.name);
        break;
    case entry_parent: {
        const std::string up = parent_of(s.list.folder);
        log_line(s.ui.log, "Up Folder: " + shown_path(up));
        show_folder(s, up, entry_folder, last_part(s.list.folder));
        break;
    }
    case entry_folder: show_folder(s, s.list.folder + e.name + "/"); break;
    default: break;
    }
}

// A name the user typed names a file in the folder shown, never a path.
bool name_acceptable(Selector& s, const std::string& name) {
    if (safe_entry_name(name)) return true;
    message(s.ui, "Invalid Name: " + name + "|A name cannot contain \"/\" and cannot be \".\" or \"..\"");
    return false;
}

// A file is saved only where the folder takes new files: otherwise the
// user learns which folder and why, and the selector stays with the name.
bool folder_takes_files(Selector& s) {
    if (!s.saving) return true;
    std::string reason;
    if (folder_writable(s.list.folder, reason)) return true;
    log_line(s.ui.log, "Folder Not Writable: " + shown_path(s.list.folder) + " - " + reason);
    message(s.ui, dialog_lines(s.ui, "Cannot save in " + shown_path(s.list.folder)) + "|" + reason);
    return false;
}

// Ends the selector with the field's text as the choice, unless the typed
// name or, when saving, the folder is refused. An empty field is a choice
// too: the caller says what a name is needed for.
void choose(Selector& s) {
    std::string name;
    if (!s.picked_text.empty() && s.field.text == s.picked_text) {
        name = s.picked_name;
    } else {
        name = trim_blanks(s.field.text);
        if (!name.empty() && !name_acceptable(s, name)) return;
    }
    if (!name.empty() && !folder_takes_files(s)) return;
    s.chosen_name = name;
    s.result = 1;
    s.done = true;
}

// A click on the highlighted file chooses it, whatever the field holds.
void choose_entry(Selector& s, const FileEntry& e) {
    if (s.field.text != s.picked_text || s.picked_name != e.name) {
        s.picked_text = fitting_name(s, e.shown);
        s.picked_name = e.name;
        set_picked_text(s, s.picked_text);
    }
    choose(s);
}

void delete_entry(Selector& s, int index) {
    const FileEntry e = s.list.entries[static_cast<size_t>(index)];
    const std::string path = s.list.folder + e.name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        show_folder(s, s.list.folder, entry_file, e.name);
        return;
    }
    const std::string size = std::to_string(static_cast<long long>(info.st_size));
    if (ask(s.ui, e.shown + "|" + size + " Bytes", 2, "Delete|OK", 0) != 1) return;
    ::unlink(path.c_str());  // a failure shows in the rebuilt list
    show_folder(s, s.list.folder);
    highlight(s, index - 1);
}

void new_folder(Selector& s) {
    // A quit while the dialog is open leaves the answer at 2: nothing is made.
    int answer = 2;
    show_dialog(s.ui, "Add New Folder To|" + shown_path(s.list.folder), "", 1, "OK|Cancel",
                folder_name_max_length, answer);
    if (answer != 1) return;
    const std::string name = trim_blanks(dialog_slot_text(s.ui.dialog_values, 0));
    if (name.empty() || !name_acceptable(s, name)) return;
    make_folders(s.list.folder + name + "/");
    show_folder(s, s.list.folder, entry_folder, name);
}

// ---- input -------------------------------------------------------------------

int row_entry(const Selector& s) {
    const Layout& g = s.g;
    if (!mouse_inside(s.ui, g.list_x1, g.list_y1, g.bar_x1, g.list_y2 + 1)) return -1;
    const int index = s.first + (s.ui.input.mouse_y - g.list_y1) / g.line;
    return index < s.count() ? index : -1;
}

// A press in the list: the row under the pointer follows it until the
// buttons are released; then the release decides.
void list_press(Selector& s) {
    const int before = s.highlighted;
    const int buttons = s.ui.input.mouse_buttons;
    int target = -1;
    while (s.ui.input.mouse_buttons != 0 && s.ui.input.quit_request == 0) {
        target = row_entry(s);
        if (target >= 0 && target != s.highlighted) highlight(s, target);
        pump_input_brief(s.ui, 20);
    }
    if (target < 0 || s.ui.input.quit_request != 0) return;
    const FileEntry& e = s.list.entries[static_cast<size_t>(target)];
    if (buttons & 2) {
        if (e.type == entry_file) delete_entry(s, target);
        return;
    }
    if (target != before) return;
    if (e.type == entry_file) {
        choose_entry(s, e);
        return;
    }
    act_on(s, target);
}

void bar_press(Selector& s) {
    const Layout& g = s.g;
    int delay = -1;
    while (s.ui.input.quit_request == 0) {
        scroll_bar_input(s.ui, g.bar_x1, g.list_y1, g.list_x2, g.list_y2, g.rows, s.count(), s.first, s.grab, delay,
                         s.drag_mode);
        draw_list(s);
        present_list(s);
        if (s.drag_mode == 0) return;
        if (delay == scroll_first_wait) input_delay(s.ui, 1);
        else if (delay == scroll_repeat_wait) input_delay(s.ui, 0);
        else pump_input_brief(s.ui, 20);
    }
}

// Up and Down step once, wait 300 ms, then repeat every 25 ms while held.
// Returns true while the key is still held, so the loop does not wait.
bool step_key(Selector& s, int step, bool repeating) {
    const int key = s.ui.input.key_code;
    highlight(s, s.highlighted + step);
    input_delay(s.ui, repeating ? 0 : 1);
    return s.ui.input.key_code == key;
}

void page(Selector& s, int pages) {
    s.first = std::clamp(s.first + pages * s.g.rows, 0, std::max(0, s.count() - s.g.rows));
    highlight(s, s.highlighted + pages * s.g.rows);
}

// Keys for the list; returns true while Up or Down is held.
bool list_keys(Selector& s, bool repeating) {
    Ui& ui = s.ui;
    if (ui.input.char_code == char_enter) {
        ui.input.char_code = 0;  // the OK button would take it again
        if (!trim_blanks(s.field.text).empty()) choose(s);
        else act_on(s, s.highlighted);
        return false;
    }
    switch (ui.input.key_code) {
    case key_up: return step_key(s, -1, repeating);
    case key_down: return step_key(s, 1, repeating);
    case key_page_up: page(s, -1); break;
    case key_page_down: page(s, 1); break;
    case key_home: highlight(s, 0); break;
    case key_end: highlight(s, s.count() - 1); break;
    default: break;
    }
    return false;
}

void wheel(Selector& s) {
    const int lines = s.ui.input.wheel_lines;
    s.ui.input.wheel_lines = 0;
    const int first = std::clamp(s.first - lines, 0, std::max(0, s.count() - s.g.rows));
    if (first == s.first) return;
    s.first = first;
    draw_list(s);
    present_list(s);
}

void buttons(Selector& s) {
    const Layout& g = s.g;
    const int cx = s.ui.geometry.half_width;
    if (push_button(s.ui, g.left + 15, g.button_y1, g.left + 95, g.button_y2, "New Folder", 0)) {
        new_folder(s);
    } else if (push_button(s.ui, cx - 60, g.button_y1, cx, g.button_y2, "OK", 0)) {
        choose(s);
    } else if (push_button(s.ui, cx, g.button_y1, cx + 60, g.button_y2, "Cancel", 0)) {
        s.done = true;
    }
}

void run(Selector& s) {
    Ui& ui = s.ui;
    bool repeating = false;
    while (!s.done && ui.input.quit_request == 0) {
        if (!repeating) {
            int tab = -1;
            frame_poll(ui, true, tab);
            if (ui.input.quit_request != 0) break;
        }
        const uint32_t full_sign = s.field.full_sign_until;
        if (edit_field(ui, s.field, false) || s.field.full_sign_until != full_sign) {
            draw_name_field(s, false);
            present_field(ui, s.field);
        }
        repeating = list_keys(s, repeating);
        if (s.done) break;
        if (ui.input.wheel_lines != 0) wheel(s);
        if (mouse_hit(ui, s.g.list_x1, s.g.list_y1, s.g.bar_x1, s.g.list_y2 + 1)) list_press(s);
        else if (mouse_hit(ui, s.g.bar_x1, s.g.list_y1, s.g.list_x2 + 1, s.g.list_y2 + 1)) bar_press(s);
        if (s.done) break;
        buttons(s);
        if (ui.input.caret_on != s.caret_shown) {
            draw_name_field(s, false);
            present_field(ui, s.field);
        }
    }
}

}  // namespace

namespace {

void run_selector(Ui& ui, const std::string& title, std::string& folder, std::string& file_name, int& result,
                  const PlaceSources& sources, bool saving) {
    log_line(ui.log, "Start File Selector: " + shown_path(folder) + " - " + shown_path(file_name));
    Canvas saved;
    save_screen(ui, saved);
    Selector s(ui, sources);
    s.saving = saving;
    s.field.max_length = name_max_length;
    const std::string shown = shown_path(file_name);
    s.field.text = shown.substr(0, cut_at_chars(shown, name_max_length));
    caret_to_end(s.field);
    list_folder(ui, s.list, folder, sources);
    // The name that came in is returned as it came while the field keeps it.
    if (safe_entry_name(file_name)) {
        s.picked_text = s.field.text;
        s.picked_name = file_name;
    }
    const int start = find_entry(s, entry_file, file_name);
    s.highlighted = start >= 0 ? start : first_of_folder(s);
    scroll_into_view(s);
    draw_panel(s, title);
    // Nothing named yet: the highlighted entry is the selection.
    if (file_name.empty()) pick_highlighted(s);
    present_panel(s);
    wait_input_idle(ui);
    const int outer_caret = ui.caret_timer_ms;
    set_caret_timer(ui, 300);
    ui.input.caret_on = 1;

    run(s);

    set_caret_timer(ui, outer_caret);
    if (s.result == 1) {
        folder = s.list.folder;
        file_name = s.chosen_name;
    }
    result = s.result;
    log_line(ui.log, "Exit File Selector");
    restore_rect(ui, saved, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height);
    present_all(ui);
    wait_input_idle(ui);
}

}  // namespace

void select_file(Ui& ui, const std::string& title, std::string& folder, std::string& file_name, int& result,
                 const PlaceSources& sources) {
    run_selector(ui, title, folder, file_name, result, sources, false);
}

void select_file_to_save(Ui& ui, const std::string& title, std::string& folder, std::string& file_name,
                         int& result, const PlaceSources& sources) {
    run_selector(ui, title, folder, file_name, result, sources, true);
}

}  // namespace qf
