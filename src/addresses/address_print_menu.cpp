// The address screen's "Print" button: the selected addresses (the current
// one when none is selected) are printed in the layout chosen from the print
// menu, after that layout's set-up panel. The menu remembers its choice.
#include "addresses/address_print.h"
#include "addresses/address_screen_parts.h"
#include "shell/settings.h"
#include "toolkit/choice.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

void print_layout(AddressScreen& s, int choice, const std::string& option) {
    Ui& ui = s.ui;
    const PrintContext& context = s.session.print;
    PrintSetup setup;
    if (choice == 6) {
        if (day_timer_setup(ui, context, setup, option)) print_day_timer_pages(ui, context, setup, s.book);
        return;
    }
    const int layout = choice + 1;
    if (!address_print_setup(ui, context, setup, option, layout)) return;
    if (layout == 1) print_envelopes(ui, context, setup, s.book);
    else if (layout <= 5) print_labels(ui, context, setup, s.book);
    else print_address_book_pages(ui, context, setup, s.book);
}

}  // namespace

void print_selected_addresses(AddressScreen& s) {
    ensure_selection(s.book);
    draw_address_screen(s);
    if (s.book.count() == 0) {
        show_message(s.ui, "No Addresses Selected");
        return;
    }
    Settings settings;
    settings.path = s.session.settings_file;
    load_settings(settings);
    int result = 1, choice = settings.image.byte_at(settings_print_choice);
    const std::string options = print_menu_options();
    show_choice(s.ui, "Print Selected Addresses", options, "OK|Cancel", result, choice);
    if (result != 0) return;
    const std::vector<std::string> texts = split_list(options);
    if (choice < 0 || choice >= static_cast<int>(texts.size())) return;
    print_layout(s, choice, texts[static_cast<size_t>(choice)]);
    load_settings(settings);
    settings.image.put_byte(settings_print_choice, choice);
    std::string error;
    if (!settings.path.empty() && !save_settings(settings, error)) {
        log_line(s.ui.log, error);
        report_failure(s.ui, error);
    }
}

}  // namespace qf
