// The field-mapping panel of the comma-separated import: one drop-down box
// per address field, listing the column titles of the file's first line.
#include <cmath>
#include <string>
#include <vector>

#include "addresses/address_screen_parts.h"
#include "toolkit/buttons.h"
#include "toolkit/drop_list.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// field_pitch is the vertical step from one box to the next, used here only for the panel's
// height; box_height is the height of each combo box; present_panel widens the shown rectangle by
// shadow_reach pixels to the right and below.
constexpr int field_pitch = 24, box_height = 18, shadow_reach = 10;
// Item 0 of every list, so a mapping of 0 means the field takes no column.
const std::string not_mapped = "** Do Not Map Field To This Title **";

void draw_box(Ui& ui, const MappingLayout& l, int field, const std::vector<std::string>& items, int mapped,
              int first_time) {
    const int y = l.box_y(field);
    // A mapping of 0, or one past the list, shows an empty box rather than the "Do Not Map" text:
    // with items {not_mapped, "Name", "City"}, 2 shows "City" and 0 shows nothing.
    const std::string& text = mapped > 0 && mapped < static_cast<int>(items.size()) ? items[static_cast<size_t>(mapped)]
                                                                                     : std::string();
    draw_combo(ui, first_time, l.box_x1, y, l.box_x2, y + box_height, text, colour_text, colour_field);
}

}  // namespace

void draw_mapping_panel(Ui& ui, const MappingLayout& l, const std::vector<std::string>& items,
                        const CsvMapping& mapping) {
    // One label per field, in field order; the list must hold at least address_field_count labels.
    const std::vector<std::string> labels = split_list(address_field_labels);
    draw_popup_panel(ui, l.left, l.top, l.right, l.bottom);
    draw_text(ui, ui.back, l.centre_x, l.top + 5, align_centre, colour_heading, ui.fonts.text_bold,
              "Select Record Fields That Best Match Quillfield Titles");
    for (int i = 0; i < address_field_count; ++i) {
        draw_text(ui, ui.back, l.label_right, l.box_y(i) + 1, align_right, colour_label, ui.fonts.small_bold,
                  labels[static_cast<size_t>(i)]);
        draw_box(ui, l, i, items, mapping[static_cast<size_t>(i)], 1);
    }
    // The two buttons meet at the centre, 80 wide each; push_button in map_csv_fields must use the
    // same corners or the clicks miss them.
    draw_button(ui, 0, l.centre_x - 80, l.button_y1(), l.centre_x, l.button_y2(), "OK", 1);
    draw_button(ui, 0, l.centre_x, l.button_y1(), l.centre_x + 80, l.button_y2(), "Cancel", 1);
}

namespace {

void present_panel(Ui& ui, const MappingLayout& l) {
    present(ui, l.left, l.top, l.right - l.left + shadow_reach, l.bottom - l.top + shadow_reach);
}

}  // namespace

// Title k (counted from 1) becomes item k, the same numbering the reader's column() and
// column_text use, with 0 left for "not mapped".
std::vector<std::string> mapping_items(const std::vector<std::string>& titles) {
    std::vector<std::string> items{not_mapped};
    items.insert(items.end(), titles.begin(), titles.end());
    return items;
}

// The panel is centred 10 pixels below the screen's middle; with labels 100 wide on an 800-wide
// screen: width 550, left 125, right 675, labels end at 225, boxes run from 235 to 655.
MappingLayout mapping_layout(Ui& ui) {
    const int widest = widest_text(ui, split_list(address_field_labels), ui.fonts.small_bold);
    const int width = widest + 450, height = address_field_count * field_pitch + 90;
    const double cx = ui.geometry.screen_width / 2.0, cy = ui.geometry.screen_height / 2.0 + 10;
    MappingLayout l;
    l.left = static_cast<int>(std::lround(cx - width / 2.0));
    l.right = l.left + width;
    l.top = static_cast<int>(std::lround(cy - height / 2.0));
    l.bottom = l.top + height;
    l.label_right = l.left + widest + 20;
    l.box_x1 = l.left + widest + 30;
    l.box_x2 = l.right - 20;
    l.centre_x = static_cast<int>(std::lround(cx));
    return l;
}

// Choices are written into mapping as they are made, so after Cancel or a quit request the mapping
// still holds them; only the result tells OK apart.
bool map_csv_fields(Ui& ui, const std::vector<std::string>& titles, CsvMapping& mapping) {
    Canvas saved;
    save_screen(ui, saved);
    const MappingLayout l = mapping_layout(ui);
    const std::vector<std::string> items = mapping_items(titles);
    const int count = static_cast<int>(items.size());
    // A guess beyond the titles is reset: 5 titles give 6 items, so a mapping of 7 becomes 0.
    for (int& k : mapping)
        if (k < 0 || k >= count) k = 0;
    draw_mapping_panel(ui, l, items, mapping);
    present_panel(ui, l);
    wait_input_idle(ui);

    bool accepted = false;
    int tab = -1;
    // A quit request ends the loop as Cancel does, returning false.
    while (ui.input.quit_request <= 0) {
        frame_poll(ui, true, tab);
        bool opened = false;
        // At most one box is handled per poll, and the buttons are not tried in that turn.
        for (int i = 0; i < address_field_count && !opened; ++i) {
            const int y = l.box_y(i);
            if (!combo_clicked(ui, l.box_x1, y, l.box_x2, y + box_height)) continue;
            opened = true;
            int chosen = mapping[static_cast<size_t>(i)];
            show_drop_list(ui, items, l.box_x1, y + box_height + 1, l.box_x2 - l.box_x1, 0, count, chosen);
            // A negative choice leaves the field's mapping as it was.
            if (chosen >= 0) mapping[static_cast<size_t>(i)] = chosen;
            // Every box is redrawn, not only the chosen one, with first_time 0.
            for (int j = 0; j < address_field_count; ++j) draw_box(ui, l, j, items, mapping[static_cast<size_t>(j)], 0);
            present_panel(ui, l);
        }
        if (opened) continue;
        if (push_button(ui, l.centre_x - 80, l.button_y1(), l.centre_x, l.button_y2(), "OK", 1)) {
            accepted = true;
            break;
        }
        if (push_button(ui, l.centre_x, l.button_y1(), l.centre_x + 80, l.button_y2(), "Cancel", 1)) break;
    }
    // The whole screen comes back, but only the panel's rectangle is presented, since nothing else
    // was drawn over.
    restore_rect(ui, saved, 0, 0, ui.geometry.screen_width, ui.geometry.screen_height);
    present_panel(ui, l);
    wait_input_idle(ui);
    return accepted;
}

}  // namespace qf
