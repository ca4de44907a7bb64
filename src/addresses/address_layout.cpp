// Where the address screen puts its list, panel and buttons; the screen and
// its tests share these rules.
#include <algorithm>
#include <cmath>

#include "addresses/address_screen.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Halves go to the even neighbour (the default rounding mode).
int nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

// Button sizes in pixels: upper-row buttons are 72 wide, lower-row buttons 90, and both rows are
// 25 high.
constexpr int upper_button_width = 72, lower_button_width = 90, button_height = 25;

}  // namespace

AddressLayout address_layout(const Ui& ui) {
    AddressLayout g;
    g.width = ui.geometry.screen_width;
    g.height = ui.geometry.screen_height;
    // This is clamped to at least 1, so the divisions by the line height here and in
    // address_row_at never divide by zero.
    g.line_height = std::max(1, ui.fonts.line_height);
    const int L = g.line_height;
    // The list gets the screen height less 125 pixels, in whole rows, rounded to nearest and at
    // least one; a height of 600 with L 16 gives 475 / 16 = 29.69, so 30 rows.
    g.rows = std::max(1, nearest(static_cast<double>(g.height - 125) / L));
    // This is the list's last pixel row, inclusive, hence the minus one; list_top 100, L 16 and 30
    // rows give 579.
    g.list_bottom = g.list_top + L * g.rows - 1;
    g.list_right = g.width - 431;
    g.column1 = g.list_left + 25;
    g.column2 = nearest(0.4 * (g.list_right - g.column1) + g.column1);
    g.bar_x1 = g.list_right + 1;
    g.bar_x2 = g.list_right + 23;
    // The scroll bar spans list_right+1 to list_right+23 inclusive, and the panel starts 20 pixels
    // past its right end.
    g.panel_left = g.list_right + 43;
    g.panel_right = g.width - 30;
    return g;
}

// Buttons numbered below edit sit side by side from panel_left in the upper row at button_row, so
// button 2 starts 144 pixels in; edit and the buttons after it form the lower row, counted again
// from panel_left.
ScreenBox address_button_box(const AddressLayout& g, AddressButton button) {
    const int n = static_cast<int>(button);
    const int edit = static_cast<int>(AddressButton::edit);
    if (n < edit) {
        const int x = g.panel_left + upper_button_width * n;
        return {x, g.button_row, x + upper_button_width, g.button_row + button_height};
    }
    // The lower row ends at the list's bottom edge.
    const int x = g.panel_left + lower_button_width * (n - edit);
    return {x, g.list_bottom + 1 - button_height, x + lower_button_width, g.list_bottom + 1};
}

// The table is indexed by the enum value, so it must follow AddressButton's order, and the button
// must be one of its nine entries.
const char* address_button_caption(AddressButton button) {
    static const char* const captions[] = {"Find", "Add", "Import", "Export", "Print",
                                           "Edit", "Map", "Send Email", "Web Site"};
    return captions[static_cast<int>(button)];
}

// The result is a 1-based letter position in the caption: 1 picks the first letter and 2 picks the
// x of Export.
int address_button_hotkey(AddressButton button) {
    // Edit has the E, so Export answers to its x, as on the vehicle screen.
    return button == AddressButton::export_ ? 2 : 1;
}

ScreenBox sync_button_box(const AddressLayout& g, int button) {
    constexpr int width = 72, height = 22;
    // Button 1 ends at panel_right+1 and button 0 sits 72 pixels to its left; both are 22 high and
    // end 6 pixels above the list.
    const int x = g.panel_right + 1 - (2 - button) * width;
    return {x, g.list_top - 28, x + width, g.list_top - 28 + height};
}

const char* sync_button_caption(int button) { return button == 0 ? "Sync" : "Account"; }

ScreenBox address_row_box(const AddressLayout& g, int screen_row) {
    const int y = g.list_top + g.line_height * screen_row;
    return {g.list_left, y, g.list_right, y + g.line_height};
}

ScreenBox view_mode_box(const AddressLayout& g, int mode) {
    const int y = g.list_top + 20 * mode;
    return {g.panel_left, y, g.panel_right - 1, y + 20};
}

ScreenBox header_check_box(const AddressLayout& g) {
    return {g.list_left + 1, g.list_top - 22, g.list_left + 17, g.list_top - 6};
}

ScreenBox details_box(const AddressLayout& g) { return {g.panel_left, 255, g.width - 19, g.list_bottom - 29}; }

int address_row_at(const AddressLayout& g, const AddressBook& book, int y) {
    // Floor keeps a y above list_top negative before the clamp. For example, list_top 100, L 16
    // and y 133 give row 2, so a book.top of 10 yields position 12, and an empty book yields 0.
    const int row = static_cast<int>(std::floor(static_cast<double>(y - g.list_top) / g.line_height));
    return std::max(0, std::min(book.top + row, book.count() - 1));
}

}  // namespace qf
