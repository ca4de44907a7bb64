// The address book module's screen: a scrolling list of the addresses on the
// left; on the right the view-mode switch, the action buttons and the
// details of the current address with buttons that open a map, an e-mail or
// its web site.
#pragma once

#include <functional>
#include <string>

#include "addresses/address_book.h"
#include "printing/print_settings.h"
#include "toolkit/file_selector.h"

namespace qf {

struct Ui;

// The hosts of the four map services (quillfield.conf may name others).
struct MapHosts {
    std::string google = "maps.google.com";
    std::string mapquest = "www.mapquest.com";
    std::string yahoo = "maps.yahoo.com";
    std::string bing = "www.bing.com";
};

struct AddressSession;

// The contacts' sync with a CardDAV server, which lives above the address
// book: the application fills these in, and only then does the screen show
// its two small buttons, "Sync" (sync now, or set the account up first) and
// "Account" (set up or change the server and the user). Each leaves the
// screen to be drawn again.
struct AddressSyncHooks {
    std::function<void(Ui&, AddressSession&)> sync_now;
    std::function<void(Ui&, AddressSession&)> set_up_account;
    // Told when the book has been read (the sync sets the book's id floor).
    std::function<void(AddressBook&)> book_loaded;
    // Sets ui.alarm for the next sync by the clock, when the account asks
    // for one (on entering the screen and after each sync); the screen runs
    // timed_sync when it rings, and disarms it on leaving.
    std::function<void(Ui&)> plan_timed_sync;
    std::function<void(Ui&, AddressSession&)> timed_sync;
    std::string summary;  // what the last sync did, shown under the panel's buttons
};

// What the address module keeps for the whole run: the book (with its view
// mode, current address and first visible row, which the screen finds again
// on its next visit) and the settings the screen reads.
struct AddressSession {
    std::string address_file;  // full path of address10.dat
    std::string settings_file; // setup10.dat: the last import and export folders, the last print layout
    std::string scratch_file;  // Temp.dat: the clipboard's text on its way in and out
    PlaceSources places;       // where the file selector finds places
    PrintContext print;        // printers and the folder of the print profiles
    MapHosts map_hosts;
    AddressBook book;
    bool loaded = false;  // the file has been read during this run
    AddressSyncHooks sync;
};

// Reads the address file into the session's book. The screen calls it on its
// first visit when nobody did before. False, with the reason in `error`,
// when the file exists but cannot be read (the book then stays empty and
// leaves the file alone); true with a message in `error` when it was damaged.
bool load_address_session(AddressSession& session, std::string& error);

// Runs the screen until the program is asked to quit or a tab for another
// module is clicked (ui.next_module then names it); saves the book on leaving.
void run_address_screen(Ui& ui, AddressSession& session);

// Draws the whole screen into the back buffer and presents it.
void draw_address_screen(Ui& ui, AddressSession& session);
// The "Edit Address" dialog for the current address, with everything its
// Save and Delete buttons do; the caller redraws the screen afterwards.
void edit_current_address(Ui& ui, AddressSession& session);

// ---- where everything lies ----------------------------------------------------

// A rectangle of window pixels, right and bottom edges excluded.
struct ScreenBox {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int centre_x() const { return (x1 + x2) / 2; }
    int centre_y() const { return (y1 + y2) / 2; }
};

// Worked out from the window size and the row pitch each time the screen is
// entered; all values are window pixels. list_bottom is the last pixel row
// of the list; rows are filled up to list_right - 1, and the scroll bar runs
// from bar_x1 to bar_x2, both included.
struct AddressLayout {
    int width = 0, height = 0, line_height = 0;
    int list_left = 30, list_top = 85;
    int rows = 0, list_bottom = 0, list_right = 0;
    int column1 = 0, column2 = 0;
    int bar_x1 = 0, bar_x2 = 0;
    int panel_left = 0, panel_right = 0;
    int button_row = 155;
};

AddressLayout address_layout(const Ui& ui);

enum class AddressButton { find, add, import, export_, print, edit, map, send_email, web_site };

// The sync's two small buttons right of "Display Mode": 0 "Sync", 1 "Account".
ScreenBox sync_button_box(const AddressLayout& g, int button);
const char* sync_button_caption(int button);
// Their underlined letters: the y of Sync, the c of Account.
constexpr int sync_button_hotkey = 2;

ScreenBox address_button_box(const AddressLayout& g, AddressButton button);
const char* address_button_caption(AddressButton button);
// The position (from 1) of the caption's letter that, typed (alone or with
// Alt), presses the button; it is underlined on the button.
int address_button_hotkey(AddressButton button);
// The list row `screen_row` (0 = the first visible row).
ScreenBox address_row_box(const AddressLayout& g, int screen_row);
// The "All addresses" (mode 0) and "Selected addresses" (mode 1) rows.
ScreenBox view_mode_box(const AddressLayout& g, int mode);
// The check box above the list that ticks or clears every listed address.
ScreenBox header_check_box(const AddressLayout& g);
// The detail panel of the current address.
ScreenBox details_box(const AddressLayout& g);
// The listed position under a pointer at height y, kept inside the list.
int address_row_at(const AddressLayout& g, const AddressBook& book, int y);

// ---- what the address actions send out -------------------------------------------

enum class MapService : int { google = 0, mapquest = 1, yahoo = 2, bing = 3 };
inline constexpr const char* map_service_names = "Google Maps|Mapquest|Yahoo Maps|Bing Maps";

// The web address that shows the address on the service's map.
std::string map_request(MapService service, const MapHosts& hosts, const AddressFields& fields);
// The stored web site as an address a browser can open: "http://" goes in
// front unless the text already starts with "http://" or "https://".
std::string web_site_address(const std::string& site);

// Before export and printing: when no address at all is selected the current
// one is; then only the selected addresses are listed, the first current.
void ensure_selection(AddressBook& book);

}  // namespace qf
