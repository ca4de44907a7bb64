// Drawing the address screen: the list with its rows, the view-mode switch,
// the buttons and the detail panel of the current address. Rows are drawn
// one at a time straight from the record set, so the cost of a redraw
// depends on the rows shown, never on the size of the book.
#include <algorithm>
#include <string>

#include "addresses/address_screen_parts.h"
#include "shell/texts.h"
#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/main_frame.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Height of the checkbox image, used to centre it vertically in a row of g.line_height.
constexpr int check_size = 16;
// The first detail line is drawn at y 258 and each further line, or blank line between groups,
// moves down 17 pixels.
constexpr int detail_top = 258, detail_pitch = 17;
// Each display-mode row is 20 pixels tall, so the inset box spans list_top to list_top + 39 for
// the two modes.
constexpr int view_row_height = 20;

int cell_height(const FontSpec& font) { return font.dword_at(font_spec_height); }

bool row_visible(const AddressScreen& s, int position) {
    // Visible positions are top through top + rows - 1; with top 10 and 12 rows, positions 10 to
    // 21 pass and 22 does not.
    return position >= s.book.top && position < s.book.top + s.g.rows;
}

// The page texture back under a piece of the screen that is drawn anew.
void repaint_background(Ui& ui, const ScreenBox& box) {
    // Source and destination rectangles share coordinates, so the texture lines up with the rest
    // of the page; x2 and y2 are treated as exclusive.
    ui.back.copy_from(ui.background_image, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1, box.x1, box.y1);
}

void draw_caption(Ui& ui, int x, int y, int alignment, const std::string& text) {
    draw_text_shadow(ui, ui.back, x, y, alignment, colour_caption_text, ui.fonts.small_bold, text,
                     colour_caption_shadow);
}

// A text cut at the right edge of its column; returns its width.
int draw_in_column(Ui& ui, int x, int row_y, int clip_right, uint32_t colour, const FontSpec& font,
                   const std::string& text) {
    // Returning 0 lets a caller add the result to its x without a special case for an empty text.
    if (text.empty() || x >= clip_right) return 0;
    const int line = ui.fonts.line_height;
    set_clip(ui.back, x, row_y, clip_right, row_y + line);
    // Centres the font's cell in the row's line; a line of 20 with a cell of 14 puts the text 3
    // pixels down.
    draw_text(ui, ui.back, x, row_y + (line - cell_height(font)) / 2, align_left, colour, font, text);
    reset_clip(ui);
    // The width is the one draw_text left in ui.text_width, read before any other text call can
    // overwrite it.
    return ui.text_width;
}

// Last name (or company alone) in column 1; first name and company in column 2.
void draw_row_texts(AddressScreen& s, const AddressEntry& entry, int y) {
    Ui& ui = s.ui;
    const AddressLayout& g = s.g;
    const std::string& first = entry.fields[address_first];
    const std::string& last = entry.fields[address_last];
    const std::string& company = entry.fields[address_company];
    // Last names stop 20 pixels short of column 2, leaving a gap between the columns.
    const int column1_end = g.column2 - 20;
    if (company.empty()) {
        draw_in_column(ui, g.column1, y, column1_end, colour_name, ui.fonts.text_bold, last);
        draw_in_column(ui, g.column2, y, g.list_right, colour_caption_text, ui.fonts.text, first);
    } else if (!first.empty() || !last.empty()) {
        draw_in_column(ui, g.column1, y, column1_end, colour_name, ui.fonts.text_bold, last);
        int x = g.column2;
        // The first name and its comma advance x so the company follows them; with no first name
        // the company starts at column 2.
        if (!first.empty()) x += draw_in_column(ui, x, y, g.list_right, colour_caption_text, ui.fonts.text, first + ",  ");
        draw_in_column(ui, x, y, g.list_right, colour_name, ui.fonts.text, company);
    } else {
        // With only a company, the bold text is clipped at list_right, so it may run across column
        // 2.
        draw_in_column(ui, g.column1, y, g.list_right, colour_name, ui.fonts.text_bold, company);
    }
}

// Writes the detail lines from the top down; a group that wrote a line is
// followed by one empty line.
class DetailLines {
public:
    explicit DetailLines(AddressScreen& s) : s_(s), ui_(s.ui) {}

    // An empty value draws nothing and does not advance y, so missing fields leave no gaps.
    void value(const std::string& text, const FontSpec& font) {
        if (text.empty()) return;
        draw_text(ui_, ui_.back, s_.g.panel_left, y_, align_left, colour_detail, font, text);
        next_line();
    }
    void captioned(const std::string& caption, const std::string& text) {
        if (text.empty()) return;
        draw_text(ui_, ui_.back, s_.g.panel_left, y_, align_left, colour_caption_text, ui_.fonts.small_bold, caption);
        // The value starts where the caption ended, using the caption width that draw_text stored
        // in ui.text_width.
        draw_text(ui_, ui_.back, s_.g.panel_left + ui_.text_width, y_, align_left, colour_detail, ui_.fonts.small,
                  text);
        next_line();
    }
    void end_group() {
        // A blank line is added only when the group wrote something; after three address lines
        // from 258 the next group starts at 258 + 4 × 17 = 326.
        if (group_written_) y_ += detail_pitch;
        group_written_ = false;
    }

private:
    void next_line() {
        y_ += detail_pitch;
        group_written_ = true;
    }
    AddressScreen& s_;
    Ui& ui_;
    // Each DetailLines object starts at the top, so every redraw of the panel lays it out afresh.
    int y_ = detail_top;
    bool group_written_ = false;
};

void draw_list_header(AddressScreen& s) {
    const AddressLayout& g = s.g;
    draw_header_check(s);
    draw_caption(s.ui, g.column1, g.list_top - 22, align_left, "Last");
    draw_caption(s.ui, g.column2, g.list_top - 22, align_left, "First");
}

void draw_view_modes(AddressScreen& s) {
    Ui& ui = s.ui;
    const AddressLayout& g = s.g;
    draw_caption(ui, g.panel_left, g.list_top - 22, align_left, "Display Mode");
    draw_inset_box(ui, g.panel_left, g.list_top, g.panel_right - 2, g.list_top + 2 * view_row_height - 1,
                   colour_list_back);
    const char* const captions[] = {"All addresses", "Selected addresses"};
    for (int mode = 0; mode < 2; ++mode) {
        const ScreenBox box = view_mode_box(g, mode);
        // The mode index equals the value of selected_only, so 0 highlights "All addresses" and 1
        // highlights "Selected addresses".
        if (mode == s.book.selected_only) fill_rect(ui.back, colour_current_row, box.x1, box.y1, box.x2 - 1, box.y2 - 1);
        const int y = box.y1 + (view_row_height - cell_height(ui.fonts.text)) / 2;
        draw_text(ui, ui.back, box.x1 + 2, y, align_left, colour_caption_text, ui.fonts.text, captions[mode]);
    }
}

void draw_count_line(AddressScreen& s) {
    Ui& ui = s.ui;
    draw_text_shadow(ui, ui.back, s.g.list_left, s.g.list_bottom + 5, align_left, colour_caption_text, ui.fonts.small,
                     count_text(s.book.count(), "address", "addresses"), colour_caption_shadow);
    // The sync summary is right-aligned at the panel edge on the same line as the count, and only
    // when it has text.
    const std::string& summary = s.session.sync.summary;
    if (!summary.empty())
        draw_text_shadow(ui, ui.back, s.g.panel_right, s.g.list_bottom + 5, align_right, colour_caption_text,
                         ui.fonts.small, summary, colour_caption_shadow);
}

// The sync's small buttons, when the program offers a sync.
void draw_sync_buttons(AddressScreen& s) {
    if (!s.session.sync.sync_now) return;
    for (int i = 0; i < 2; ++i) {
        const ScreenBox box = sync_button_box(s.g, i);
        draw_button(s.ui, 0, box.x1, box.y1, box.x2, box.y2, sync_button_caption(i), sync_button_hotkey);
    }
}

void draw_buttons(AddressScreen& s) {
    // The loop covers the button values from 0 up to web_site, so a button is drawn only if its
    // value lies in that range.
    for (int i = 0; i <= static_cast<int>(AddressButton::web_site); ++i) {
        const auto button = static_cast<AddressButton>(i);
        const ScreenBox box = address_button_box(s.g, button);
        draw_button(s.ui, 0, box.x1, box.y1, box.x2, box.y2, address_button_caption(button),
                    address_button_hotkey(button));
    }
}

// "Current address:" over the panel and the etched line under it.
void draw_panel_heading(AddressScreen& s) {
    Ui& ui = s.ui;
    const AddressLayout& g = s.g;
    draw_caption(ui, (g.panel_left + g.panel_right) / 2, 215, align_centre, "Current address:");
    // A white line at y 235 and a black line one pixel lower and to the right give the etched
    // look; fill_rect corners are inclusive here.
    fill_rect(ui.back, colour_white, g.panel_left, 235, g.panel_right, 235);
    fill_rect(ui.back, colour_black, g.panel_left + 1, 236, g.panel_right + 1, 236);
}

}  // namespace

void draw_address_screen(AddressScreen& s) {
    Ui& ui = s.ui;
    const AddressLayout& g = s.g;
    // Later pieces paint over earlier ones in the back buffer, and nothing reaches the window
    // until present_all.
    draw_page_background(ui);
    draw_main_frame(ui);
    draw_list_header(s);
    draw_inset_box(ui, g.list_left, g.list_top, g.bar_x2, g.list_bottom, colour_list_back);
    draw_view_modes(s);
    draw_address_rows(s);
    // The details belong to the current address even while the list is
    // scrolled away from it.
    AddressEntry entry;
    // When the current row is visible, draw_address_rows has already drawn the details through
    // draw_address_row, so they are read here only in the other case. If the read fails, the panel
    // keeps the page background.
    if (!row_visible(s, s.book.current) && read_address(s.book, s.book.current, entry)) draw_address_details(s, entry);
    draw_count_line(s);
    draw_buttons(s);
    draw_sync_buttons(s);
    draw_panel_heading(s);
    // The window is not raised here: a full redraw follows opening the
    // browser or the mail program, which must stay in front.
    present_all(ui);
}

void draw_address_row(AddressScreen& s, int position) {
    if (!row_visible(s, position)) return;
    Ui& ui = s.ui;
    const AddressLayout& g = s.g;
    // Rows are boxed by their index within the view, for example position 15 with top 10 uses row
    // box 5.
    const ScreenBox box = address_row_box(g, position - s.book.top);
    AddressEntry entry;
    // Positions past the end, such as the empty rows on a last page, or unreadable records are
    // blanked with the list colour.
    if (position >= s.book.count() || !read_address(s.book, position, entry)) {
        fill_rect(ui.back, colour_list_back, box.x1, box.y1, box.x2 - 1, box.y2 - 1);
        return;
    }
    const bool current = position == s.book.current;
    if (current) draw_address_details(s, entry);
    // One pixel row stays black between rows, so neighbouring highlights part.
    fill_rect(ui.back, current ? colour_current_row : colour_list_back, box.x1, box.y1, box.x2 - 1, box.y2 - 2);
    // Only a selected byte of exactly 1 shows the checked box.
    draw_resource_image(ui, entry.selected == 1 ? "CHECKED_BOX" : "UNCHECKED_BOX", 2, ui.back, g.list_left + 1,
                        box.y1 + (g.line_height - check_size) / 2, align_left);
    draw_row_texts(s, entry, box.y1);
}

void draw_address_rows(AddressScreen& s) {
    for (int row = 0; row < s.g.rows; ++row) draw_address_row(s, s.book.top + row);
    draw_address_scroll_bar(s);
}

void draw_address_scroll_bar(AddressScreen& s) {
    const AddressLayout& g = s.g;
    draw_scroll_bar(s.ui, g.bar_x1, g.list_top, g.bar_x2, g.list_bottom, g.rows, s.book.count(), s.book.top,
                    s.drag_mode);
}

void draw_address_details(AddressScreen& s, const AddressEntry& entry) {
    Ui& ui = s.ui;
    const ScreenBox box = details_box(s.g);
    // Repainting the background first clears the longer lines of the previous address, and the
    // clip keeps new lines inside the panel.
    repaint_background(ui, box);
    set_clip(ui.back, box.x1, box.y1, box.x2, box.y2);
    const AddressFields& f = entry.fields;
    DetailLines lines(s);
    // Trimming removes the joining space when only one name is present; with neither name the text
    // is empty and no line is written.
    lines.value(trim_blanks(f[address_first] + " " + f[address_last]), ui.fonts.small_bold);
    for (AddressField field : {address_company, address_line1, address_line2}) lines.value(f[field], ui.fonts.small);
    if (!f[address_city].empty() || !f[address_state].empty())
        lines.value(f[address_city] + ", " + f[address_state] + "  " + f[address_zip], ui.fonts.small);
    lines.value(f[address_country], ui.fonts.small);
    lines.end_group();
    lines.captioned("Email: ", f[address_email]);
    lines.captioned("Web Site: ", f[address_web_site]);
    lines.end_group();
    lines.captioned("Home Phone: ", f[address_home_phone]);
    lines.captioned("Work Phone: ", f[address_work_phone]);
    lines.captioned("Cell Phone: ", f[address_cell_phone]);
    lines.end_group();
    // The misc lines form the last group, so no end_group follows them.
    for (AddressField field : {address_misc1, address_misc2, address_misc3}) lines.value(f[field], ui.fonts.small);
    reset_clip(ui);
}

void draw_header_check(AddressScreen& s) {
    Ui& ui = s.ui;
    const ScreenBox box = header_check_box(s.g);
    repaint_background(ui, box);
    draw_resource_image(ui, s.book.all_selected == 1 ? "CHECKED_BOX" : "UNCHECKED_BOX", 2, ui.back, box.x1, box.y1,
                        align_left);
}

void present_address_list(AddressScreen& s) {
    const AddressLayout& g = s.g;
    // The +1 makes the list rectangle include bar_x2 and list_bottom, unlike the row and panel
    // boxes, whose x2 and y2 are exclusive.
    present(s.ui, g.list_left, g.list_top, g.bar_x2 - g.list_left + 1, g.list_bottom - g.list_top + 1);
}

void present_address_row(AddressScreen& s, int position) {
    if (!row_visible(s, position)) return;
    const ScreenBox box = address_row_box(s.g, position - s.book.top);
    present(s.ui, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
}

void present_address_details(AddressScreen& s) {
    const ScreenBox box = details_box(s.g);
    present(s.ui, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
}

void present_header_check(AddressScreen& s) {
    const ScreenBox box = header_check_box(s.g);
    present(s.ui, box.x1, box.y1, box.x2 - box.x1, box.y2 - box.y1);
}

void draw_address_screen(Ui& ui, AddressSession& session) {
    // A screen built here keeps drag_mode at 0, so the scroll bar is drawn in its idle look, and
    // the layout is computed before drawing.
    AddressScreen s(ui, session);
    s.g = address_layout(ui);
    draw_address_screen(s);
}

}  // namespace qf
