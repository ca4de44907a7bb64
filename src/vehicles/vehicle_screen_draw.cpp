// Drawing the vehicle screen: the current vehicle with its photo, details
// and statistics, the filter, the list of entries and the buttons. Rows are
// drawn one at a time straight from the record set, so a redraw costs the
// rows shown, never the size of the log.
#include <algorithm>
#include <string>

#include "shell/texts.h"
#include "shell/units.h"
#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/drop_list.h"
#include "toolkit/main_frame.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_photo.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_text.h"

namespace qf {

namespace {

// The five statistic lines sit at y 80, 112, 144, 176 and 208.
constexpr int stats_top = 80, stats_pitch = 32;
const char* const stats_captions[] = {"Maintenance Costs:  ", "Fuel Costs:  ", "Best Fuel Economy:  ",
                                      "Worst Fuel Economy:  ", "Last Three Months:  "};

// The font's cell height, read from its spec and used to centre text in a row.
int cell_height(const FontSpec& font) { return font.dword_at(font_spec_height); }

void shadowed(Ui& ui, int x, int y, int alignment, const FontSpec& font, const std::string& text) {
    draw_text_shadow(ui, ui.back, x, y, alignment, colour_vehicle_caption, font, text, colour_vehicle_shadow);
}

// A text in a row, vertically centred and cut at [clip_left, clip_right).
void row_text(Ui& ui, int x, int row_y, int clip_left, int clip_right, int alignment, uint32_t colour,
              const FontSpec& font, const std::string& text) {
    // Nothing is drawn for an empty text or an empty clip range.
    if (text.empty() || clip_left >= clip_right) return;
    const int line = ui.fonts.line_height;
    set_clip(ui.back, clip_left, row_y, clip_right, row_y + line);
    // Centres the cell in the line: a line of 20 and a cell of 14 put the text 3 pixels down.
    draw_text(ui, ui.back, x, row_y + (line - cell_height(font)) / 2, alignment, colour, font, text);
    reset_clip(ui);
}

void draw_buttons(VehicleScreen& s) {
    for (int i = 0; i < vehicle_button_count; ++i) {
        // Buttons are drawn in enum order, cast from 0 to vehicle_button_count - 1.
        const auto button = static_cast<VehicleButton>(i);
        const VehicleBox box = vehicle_button_box(s.g, button);
        draw_button(s.ui, 0, box.x1, box.y1, box.x2, box.y2, vehicle_button_caption(button),
                    vehicle_button_hotkey(button));
    }
}

void draw_column_captions(VehicleScreen& s) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    // Captions sit 22 pixels above the list, at the same x offsets draw_entry_row uses for each
    // column's text.
    const int y = g.list_top - 22;
    shadowed(ui, g.date_x, y, align_left, ui.fonts.small_bold, "Date");
    shadowed(ui, g.odometer_end - 10, y, align_right, ui.fonts.small_bold, "Odometer");
    shadowed(ui, g.cost_end - 20, y, align_right, ui.fonts.small_bold, "Cost");
    shadowed(ui, g.record_x + 10, y, align_left, ui.fonts.small_bold, "Record");
    shadowed(ui, g.bar_right, y, align_right, ui.fonts.small_bold,
             count_text(s.log.entry_count(), "record", "records"));
}

void draw_statistics(VehicleScreen& s) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    // Captions are drawn even with no vehicle; values appear only when a vehicle exists.
    for (int i = 0; i < 5; ++i)
        shadowed(ui, g.stats_x, stats_top + stats_pitch * i, align_left, ui.fonts.text_bold, stats_captions[i]);
    if (s.log.vehicle_count() == 0) return;
    const VehicleStats& st = s.log.stats;
    const MeasureSystem system = measurement_system();
    const std::string values[] = {money_text(st.maintenance_total), money_text(st.fuel_total),
                                  economy_text(st.best_economy, system), economy_text(st.worst_economy, system),
                                  economy_text(st.three_month_economy, system)};
    // Values are right-aligned 20 pixels from the window's right edge and clipped to the
    // statistics area starting at stats_x.
    set_clip(ui.back, g.stats_x, 80, g.width - 20, 230);
    for (int i = 0; i < 5; ++i) {
        draw_text(ui, ui.back, g.width - 20, stats_top + stats_pitch * i, align_right, colour_vehicle_value,
                  ui.fonts.text_bold, values[i]);
    }
    reset_clip(ui);
}

void draw_photo_box(VehicleScreen& s, const LogRecord* vehicle) {
    Ui& ui = s.ui;
    // The box is 200 x 150, the photo limits, and the clip keeps the drawn photo inside it.
    draw_inset_box(ui, 20, 80, 220, 230, colour_list_back);
    // Only a photo flagged as fitting its record is read from the record bytes; a missing vehicle
    // or photo shows No Photo.
    if (vehicle != nullptr && vehicle->photo_fits) {
        const uint8_t* bytes = s.log.records.data.data() + vehicle->offset + vehicle->photo_at;
        set_clip(ui.back, 20, 80, 220, 230);
        draw_photo(ui.back, 20, 80, 200, 150, bytes, vehicle->photo_size);
        reset_clip(ui);
        return;
    }
    draw_text(ui, ui.back, 120, 147 - cell_height(ui.fonts.small) / 2, align_centre, colour_white, ui.fonts.small,
              "No Photo");
}

void draw_details(VehicleScreen& s, const LogRecord* vehicle) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    // Everything here is clipped to the panel from panel_x to 20 pixels before the statistics.
    set_clip(ui.back, g.panel_x, 80, g.stats_x - 20, 235);
    if (vehicle == nullptr) {
        draw_text(ui, ui.back, g.panel_x, 80, align_left, colour_vehicle_value, ui.fonts.large,
                  "* No Vehicles Added *");
        shadowed(ui, g.panel_x, 110, align_left, ui.fonts.text_bold, "Click the ADD VEHICLE button");
        reset_clip(ui);
        return;
    }
    draw_text(ui, ui.back, g.panel_x, 80, align_left, colour_vehicle_value, ui.fonts.large, vehicle_name(*vehicle));
    const auto captioned = [&](int y, const std::string& caption, const std::string& value, const FontSpec& font) {
        shadowed(ui, g.panel_x, y, align_left, ui.fonts.text_bold, caption);
        // The value starts ui.text_width past the panel's left edge, following the caption drawn
        // just before it.
        draw_text(ui, ui.back, g.panel_x + ui.text_width, y, align_left, colour_vehicle_value, font, value);
    };
    captioned(110, "VIN:  ", vehicle->vin(), ui.fonts.text);
    captioned(140, "License:  ", vehicle->license(), ui.fonts.text);
    captioned(170, "Total Cost:  ", money_text(s.log.stats.maintenance_total + s.log.stats.fuel_total),
              ui.fonts.text_bold);
    reset_clip(ui);
}

void draw_filter(VehicleScreen& s) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    set_clip(ui.back, g.list_left, 260, g.bar_right - 120, 300);
    shadowed(ui, g.list_left, 271, align_left, ui.fonts.small_bold, "Display:");
    const VehicleBox box = filter_box(g);
    // A filter value outside 0..3 shows the nearest name instead of indexing past
    // display_filter_names.
    const int filter = std::clamp(s.log.filter, 0, 3);
    draw_combo(ui, 1, box.x1, box.y1, box.x2, box.y2, display_filter_names[filter], colour_vehicle_value,
               colour_list_back);
    reset_clip(ui);
}

void draw_all_marks_box(VehicleScreen& s) {
    Ui& ui = s.ui;
    const VehicleBox box = all_marks_box(s.g);
    // Restoring the background under the tick box first keeps the new image from being laid over
    // the previous one.
    ui.back.copy_from(ui.background_image, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1, box.x1, box.y1);
    // With no entries both counts are 0, so the box shows as ticked.
    const bool all = s.log.marked_count == s.log.entry_count();
    draw_resource_image(ui, all ? "CHECKED_BOX" : "UNCHECKED_BOX", 2, ui.back, box.x1, box.y1, align_left);
}

}  // namespace

void draw_vehicle_screen(VehicleScreen& s, bool full) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    // Only a full draw repaints the frame, the vehicle panel, the filter and the list's inset; the
    // rows and the tick box are drawn either way.
    if (full) {
        draw_page_background(ui);
        draw_main_frame(ui);
        draw_buttons(s);
        draw_column_captions(s);
        draw_statistics(s);
        LogRecord vehicle;
        const bool have = read_vehicle(s.log, s.log.current_vehicle, vehicle);
        draw_photo_box(s, have ? &vehicle : nullptr);
        draw_details(s, have ? &vehicle : nullptr);
        draw_filter(s);
        draw_inset_box(ui, g.list_left, g.list_top, g.bar_right, g.list_bottom, colour_list_back);
    }
    draw_entry_rows(s);
    draw_all_marks_box(s);
    present_all(ui);
}

void draw_entry_row(VehicleScreen& s, int position) {
    Ui& ui = s.ui;
    const VehicleLayout& g = s.g;
    const VehicleLog& log = s.log;
    // Positions outside the visible rows are ignored, so callers may pass any position.
    if (position < log.top || position >= log.top + g.rows) return;
    const VehicleBox box = entry_row_box(g, position - log.top);
    const int y = box.y1;
    LogRecord r;
    // A row past the last entry, or one that cannot be read, is filled with the list colour, so a
    // shorter list leaves no stale rows.
    if (position >= log.entry_count() || !read_entry(log, position, r)) {
        fill_rect(ui.back, colour_list_back, box.x1, box.y1, box.x2 - 1, box.y2 - 1);
        return;
    }
    // fill_rect takes inclusive corners, hence x2 - 1 and y2 - 1 for a box whose right and bottom
    // edges are excluded.
    fill_rect(ui.back, position == log.current_entry ? colour_vehicle_current_row : colour_list_back, box.x1,
              box.y1, box.x2 - 1, box.y2 - 1);
    // One-pixel column lines after the date, after the odometer and 10 pixels before the tick box
    // column.
    for (int x : {g.date_end, g.odometer_end, g.cost_end - 10})
        fill_rect(ui.back, colour_column_line, x, box.y1, x, box.y2 - 1);

    const MeasureSystem system = measurement_system();
    const std::string date = date_text(r.year, r.month, r.day);
    // The date is split at its first blank: the first part is left-aligned and the rest
    // right-aligned at the column's end. Without a blank, only the first part is drawn.
    const size_t blank = date.find(' ');
    // Record texts stop 5 pixels short of the list's right edge, or at the row's edge if that is
    // nearer.
    const int row_right = std::min(box.x2, g.list_right - 5);
    row_text(ui, g.date_x, y, g.date_x, g.date_end, align_left, colour_vehicle_accent, ui.fonts.text,
             date.substr(0, blank));
    if (blank != std::string::npos)
        row_text(ui, g.date_end - 10, y, g.date_x, g.date_end, align_right, colour_vehicle_accent, ui.fonts.text,
                 date.substr(blank + 1));
    if (r.odometer != 0)
        row_text(ui, g.odometer_end - 10, y, g.date_end + 4, g.odometer_end - 4, align_right, colour_white,
                 ui.fonts.text, distance_text(r.odometer, system));
    // The dollar sign sits at the column's left and the amount is right-aligned; both are clipped
    // to the cost column.
    if (r.cost != 0) {
        row_text(ui, g.odometer_end + 4, y, g.odometer_end + 4, g.cost_end - 4, align_left, colour_white,
                 ui.fonts.text, "$");
        row_text(ui, g.cost_end - 20, y, g.odometer_end + 4, g.cost_end - 4, align_right, colour_white,
                 ui.fonts.text, cost_text(r.cost));
    }
    const bool ticked = log.marks.byte_at(position) == 1;
    // The tick image is placed 8 pixels above the row's middle.
    draw_resource_image(ui, ticked ? "CHECKED_BOX" : "UNCHECKED_BOX", 2, ui.back, g.cost_end,
                        y + g.line_height / 2 - 8, align_left);
    // A fuel entry shows a GAS: caption clipped before gas_end, then its details 10 pixels past
    // the caption's width. Any other entry shows its description.
    if (r.kind == kind_fuel) {
        row_text(ui, g.record_x + 10, y, g.record_x, std::min(g.gas_end - 4, row_right), align_left,
                 colour_vehicle_accent, ui.fonts.text_bold, "GAS:");
        const int x = g.record_x + 10 + ui.text_width + 10;
        row_text(ui, x, y, g.record_x, row_right, align_left, colour_white, ui.fonts.text,
                 fuel_detail_text(r, system));
    } else {
        row_text(ui, g.record_x + 10, y, g.record_x, row_right, align_left, colour_vehicle_accent, ui.fonts.text,
                 r.description());
    }
}

void draw_entry_rows(VehicleScreen& s) {
    const VehicleLayout& g = s.g;
    for (int row = 0; row < g.rows; ++row) draw_entry_row(s, s.log.top + row);
    // The scroll bar fills the strip from list_right + 1 to bar_right and is sized by the visible
    // rows against the entry count.
    draw_scroll_bar(s.ui, g.list_right + 1, g.list_top, g.bar_right, g.list_bottom, g.rows, s.log.entry_count(),
                    s.log.top, s.drag_mode);
}

void present_entry_list(VehicleScreen& s) {
    const VehicleLayout& g = s.g;
    // The + 1 counts both edges, so the list's right and bottom pixel lines are presented too.
    present(s.ui, g.list_left, g.list_top, g.bar_right - g.list_left + 1, g.list_bottom - g.list_top + 1);
}

}  // namespace qf
