// The pieces the address screen is built from, shared by its source files
// (and by the benchmark, which times the drawing on its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_import.h"
#include "addresses/address_screen.h"
#include "platform/canvas.h"
#include "shell/records.h"
#include "toolkit/progress.h"
#include "toolkit/walk_progress.h"

namespace qf {

struct Ui;

constexpr uint32_t colour_current_row = rgb(0, 120, 120);
constexpr uint32_t colour_name = rgb(255, 204, 0);       // last names and companies in the list
constexpr uint32_t colour_detail = rgb(255, 255, 0);     // values in the detail panel
constexpr uint32_t colour_caption_text = rgb(255, 255, 255);
constexpr uint32_t colour_caption_shadow = rgb(0, 0, 0);

// One visit of the screen.
struct AddressScreen {
    AddressScreen(Ui& u, AddressSession& s) : ui(u), session(s), book(s.book) {}
    Ui& ui;
    AddressSession& session;
    AddressBook& book;
    AddressLayout g;
    int drag_mode = 0;    // what a held press does to the scroll bar (for its look)
    int map_service = 0;  // the service chosen last during this visit
};

// ---- drawing (address_screen_draw.cpp) ------------------------------------------

void draw_address_screen(AddressScreen& s);
// The row of a listed position when it is visible; the current row also
// redraws the detail panel.
void draw_address_row(AddressScreen& s, int position);
// Every visible row and the scroll bar.
void draw_address_rows(AddressScreen& s);
void draw_address_scroll_bar(AddressScreen& s);
void draw_address_details(AddressScreen& s, const AddressEntry& entry);
void draw_header_check(AddressScreen& s);
void present_address_list(AddressScreen& s);
void present_address_row(AddressScreen& s, int position);
void present_address_details(AddressScreen& s);
void present_header_check(AddressScreen& s);

// ---- moving through the list (address_list_input.cpp) -------------------------------

// Keeps current inside the list and visible; redraws and presents the rows
// when that scrolled the list.
void scroll_to_current(AddressScreen& s);
// Makes the listed address with that id current (the first one when it is
// not listed) and scrolls it into view; id -1 changes nothing.
void select_address(AddressScreen& s, int32_t id);
// One step of the Up or Down key: the old and the new current rows are
// redrawn, and a step out of the view moves the list image by one row.
void step_current(AddressScreen& s, int delta);
// Switches "All addresses" / "Selected addresses", keeping the current
// address when it stays listed.
void switch_view(AddressScreen& s, int selected_only, int32_t remembered_id);
int32_t current_id(const AddressBook& book, int32_t when_empty);
// The inputs of the list; true when one of them acted.
bool handle_list_input(AddressScreen& s);
// Follows a press on the scroll bar until it is released; true when there was one.
bool track_address_scroll_bar(AddressScreen& s);

// ---- dialogs (address_dialogs.cpp) ---------------------------------------------------

void show_message(Ui& ui, const std::string& text);
// A failed write or a refused change, in lines that fit the window.
void report_failure(Ui& ui, const std::string& error);
void add_address_dialog(AddressScreen& s);
void edit_address_dialog(AddressScreen& s);
void delete_selected_dialog(AddressScreen& s);
void find_addresses(AddressScreen& s);
// Writes the book; a failure is shown to the user, the data in memory stays.
void save_address_book(AddressScreen& s);

// ---- import and export (address_import_dialogs.cpp, address_export_dialogs.cpp) ----------

// The import dialogue: format, file or clipboard, the reading (with the
// field mapping for comma-separated text), the sort, the last imported
// address made current.
void import_addresses(AddressScreen& s);
// The export dialogue for the selected addresses the screen lists.
void export_addresses(AddressScreen& s);
// The folder kept at `offset` of the settings (the last import's or
// export's), or the file selector's default when it is empty or gone.
std::string remembered_folder(AddressScreen& s, int32_t offset);
// Keeps the folder at `offset` of the settings; a failed save is shown.
void remember_folder(AddressScreen& s, int32_t offset, const std::string& folder);
// Writes the clipboard's text to the file; when there is none says so,
// deletes the file and returns false.
bool clipboard_to_file(Ui& ui, const std::string& path);
// Puts the file's text on the clipboard (as UTF-8); an empty or missing
// file leaves the clipboard as it was.
void file_to_clipboard(Ui& ui, const std::string& path);

// ---- the field-mapping panel (csv_mapping_panel.cpp) ----------------------------------------

// Where the panel and its parts lie.
struct MappingLayout {
    int left = 0, top = 0, right = 0, bottom = 0;
    int label_right = 0;        // labels end here
    int box_x1 = 0, box_x2 = 0;  // the drop-down boxes
    int box_y(int field) const { return top + 35 + 24 * field; }
    int centre_x = 0;
    int button_y1() const { return bottom - 45; }
    int button_y2() const { return bottom - 15; }
};
MappingLayout mapping_layout(Ui& ui);
// The list each box opens: "** Do Not Map Field To This Title **", then the titles.
std::vector<std::string> mapping_items(const std::vector<std::string>& titles);
// Draws the whole panel into the back buffer (not presented).
void draw_mapping_panel(Ui& ui, const MappingLayout& l, const std::vector<std::string>& items,
                        const CsvMapping& mapping);
// Lets the user match the file's column titles to the 17 address fields,
// starting from `mapping`. True for OK; Cancel or a quit request give false.
bool map_csv_fields(Ui& ui, const std::vector<std::string>& titles, CsvMapping& mapping);

// ---- the action buttons (address_actions.cpp) -------------------------------------------

// True when one of the panel's buttons was pressed (and its action run).
bool handle_address_buttons(AddressScreen& s);
// Runs the sync the screen's alarm planned (by the clock) and plans the next.
void run_timed_sync(AddressScreen& s);

// ---- printing (address_print_menu.cpp) -------------------------------------------------

// "Print": the selected addresses in the layout chosen from the print menu.
void print_selected_addresses(AddressScreen& s);

}  // namespace qf
