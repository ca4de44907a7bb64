// The address printouts: envelopes, four sizes of labels, address-book pages
// and Day-Timer pages, each after its print set-up panel, chosen from the
// address screen's print menu. The printouts read the addresses through the
// book's index (the selected addresses, after ensure_selection) and use the
// print settings the panel left.
#pragma once

#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "printing/print_settings.h"

namespace qf {

struct Ui;

// The print menu's options, in order; an option's part after "+" shows flush
// right. print_choice in the settings keeps the one printed last.
std::string print_menu_options();
// Layout 1 envelope, 2-5 labels, 6 address-book pages; 7 the Day-Timer.
constexpr int day_timer_layout = 7;

// ---- set-up panels ------------------------------------------------------------------

// A panel's title: the option text with every "+" removed.
std::string print_panel_title(std::string option);

// The panel of layouts 1-6, titled with the option text less its "+". True
// when the user pressed OK (the profile is then saved).
bool address_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                         int layout);
// The Day-Timer panel.
bool day_timer_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option);
// Draws a panel over the block as it stands (fitted to the panel first),
// without running it: the full form with full = true, else only the preview
// and the values.
void draw_address_print_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                              int layout, bool full);
void draw_day_timer_setup(Ui& ui, const PrintContext& context, PrintSetup& setup, const std::string& option,
                          bool full);
// reset_print_settings with the Day-Timer defaults.
void reset_day_timer_settings(const PrintContext& context, PrintSetup& setup);

// ---- printouts ----------------------------------------------------------------------

// Each prints the indexed addresses with the block as the panel left it and
// shows its progress; false when nothing was printed (cancelled, refused or
// failed, the reason shown).
bool print_envelopes(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book);
bool print_labels(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book);
bool print_address_book_pages(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book);
bool print_day_timer_pages(Ui& ui, const PrintContext& context, PrintSetup& setup, const AddressBook& book);

// ---- the lines the printouts write ----------------------------------------------------

// Envelope: name, company, address lines, "City, ST  Zip", country; empty
// fields leave no gap.
std::vector<std::string> envelope_lines(const AddressFields& f);
// Label: the same lines, the city line collapsed.
std::vector<std::string> label_lines(const AddressFields& f);
// Address-book heading: "Last, First - Company", without a dangling comma or dash.
std::string address_book_heading(const AddressFields& f);
// Day-Timer entry lines (after the name: company, address, city line,
// country, the misc texts; then an empty line and the captioned phone
// numbers, e-mail and web site when any is present).
std::vector<std::string> day_timer_lines(const AddressFields& f);

}  // namespace qf
