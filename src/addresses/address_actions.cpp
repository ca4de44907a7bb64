// The buttons of the address screen's panel, and what the current address
// sends out: a map request, a new e-mail, its web site. Everything leaves
// through the browser and mail launchers, never through a shell.
#include <algorithm>
#include <cctype>
#include <string>

#include "addresses/address_screen_parts.h"
#include "addresses/address_text.h"
#include "shell/texts.h"
#include "toolkit/buttons.h"
#include "toolkit/choice.h"
#include "toolkit/ui.h"
#include "web/browser.h"

namespace qf {

namespace {

std::string spaces_to_plus(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '+');
    return text;
}

bool starts_with_lower(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "Address 1 Address 2, City, State Zip" with every run of spaces made one.
std::string collapsed_address(const AddressFields& f) {
    return collapse_spaces(f[address_line1] + " " + f[address_line2] + ", " + f[address_city] + ", " +
                           f[address_state] + " " + f[address_zip]);
}

std::string mapquest_query(const AddressFields& f) {
    std::string query;
    const auto add = [&](const char* key, const std::string& value) {
        if (!value.empty()) query += std::string("&") + key + "=" + value;
    };
    add("city", f[address_city]);
    add("state", f[address_state]);
    add("address", trim_blanks(f[address_line1] + " " + f[address_line2]));
    add("zip", f[address_zip]);
    // The first parameter follows the question mark directly.
    if (!query.empty()) query.erase(0, 1);
    return spaces_to_plus(query);
}

// Export acts on the selected addresses, or the current one when none is.
void export_selected(AddressScreen& s) {
    ensure_selection(s.book);
    draw_address_screen(s);
    if (s.book.count() > 0) export_addresses(s);
    else show_message(s.ui, "No Addresses Selected");
}

// The current address, or a message saying there is none.
bool current_address(AddressScreen& s, AddressEntry& entry) {
    if (s.book.count() > 0 && read_address(s.book, s.book.current, entry)) return true;
    show_message(s.ui, "No Address Selected");
    return false;
}

void send_current_email(AddressScreen& s) {
    AddressEntry entry;
    if (!current_address(s, entry)) return;
    const std::string& email = entry.fields[address_email];
    if (email.empty()) show_message(s.ui, "No email address has been entered for the current record");
    else send_email(s.ui, email, "", "");
}

void open_current_web_site(AddressScreen& s) {
    AddressEntry entry;
    if (!current_address(s, entry)) return;
    const std::string& site = entry.fields[address_web_site];
    if (site.empty()) show_message(s.ui, "No web site has been entered for the current record");
    else open_url(s.ui, web_site_address(site));
}

void map_current_address(AddressScreen& s) {
    AddressEntry entry;
    if (!current_address(s, entry)) return;
    const AddressFields& f = entry.fields;
    if (f[address_line1].empty() && f[address_line2].empty()) {
        show_message(s.ui, "No address has been entered for the current record");
        return;
    }
    int result = 1, selected = s.map_service;
    show_choice(s.ui, "Map Current Address", map_service_names, "OK|Cancel", result, selected);
    if (result != 0) return;
    s.map_service = selected;
    open_url(s.ui, map_request(static_cast<MapService>(selected), s.session.map_hosts, f));
}

void run_button(AddressScreen& s, AddressButton button) {
    switch (button) {
    case AddressButton::find: find_addresses(s); break;
    case AddressButton::add: add_address_dialog(s); break;
    case AddressButton::import: import_addresses(s); break;
    case AddressButton::export_: export_selected(s); break;
    case AddressButton::print: print_selected_addresses(s); break;
    case AddressButton::edit:
        if (s.book.count() > 0) edit_address_dialog(s);
        else show_message(s.ui, "No Address Selected");
        break;
    case AddressButton::map: map_current_address(s); break;
    case AddressButton::send_email: send_current_email(s); break;
    case AddressButton::web_site: open_current_web_site(s); break;
    }
    draw_address_screen(s);
}

}  // namespace

std::string map_request(MapService service, const MapHosts& hosts, const AddressFields& f) {
    switch (service) {
    case MapService::google:
        return "http://" + hosts.google + "/maps?&q=" +
               spaces_to_plus(trim_blanks(f[address_line1] + " " + f[address_line2]) + " " + f[address_city] + " " +
                              f[address_state] + " " + f[address_zip]);
    case MapService::mapquest: return "http://" + hosts.mapquest + "/maps?" + mapquest_query(f);
    case MapService::yahoo: return "http://" + hosts.yahoo + "/map?q1=" + spaces_to_plus(collapsed_address(f));
    case MapService::bing: return "http://" + hosts.bing + "/maps/?v=2&where1=" + collapsed_address(f);
    }
    return {};
}

std::string web_site_address(const std::string& site) {
    // A secure address keeps its scheme; putting "http://" in front of it
    // would make an address no browser can open.
    if (starts_with_lower(site, "http://") || starts_with_lower(site, "https://")) return site;
    return "http://" + site;
}

void ensure_selection(AddressBook& book) {
    bool any = false;
    const ByteBuffer& data = book.records.data;
    scan_records(book.records, address_texts_at, [&](int32_t offset, int32_t) {
        if (data.byte_at(offset + address_kind_at) == address_kind_live && data.byte_at(offset + address_selected_at) != 0)
            any = true;
    });
    if (!any) set_address_selected(book, book.current, 1);
    book.selected_only = 1;
    index_addresses(book);
    book.top = book.current = 0;
}

namespace {

// The sync may have changed any record: the screen is built anew, and the
// next sync by the clock is planned from now.
void after_sync(AddressScreen& s) {
    index_addresses(s.book);
    s.book.current = std::clamp(s.book.current, 0, std::max(0, s.book.count() - 1));
    if (s.session.sync.plan_timed_sync) s.session.sync.plan_timed_sync(s.ui);
    draw_address_screen(s);
}

bool handle_sync_buttons(AddressScreen& s) {
    AddressSyncHooks& sync = s.session.sync;
    if (!sync.sync_now) return false;
    for (int i = 0; i < 2; ++i) {
        const ScreenBox box = sync_button_box(s.g, i);
        if (!push_button(s.ui, box.x1, box.y1, box.x2, box.y2, sync_button_caption(i), sync_button_hotkey)) continue;
        // The hook may replace the hooks themselves (a new account): it
        // runs from a copy.
        const auto action = i == 0 ? sync.sync_now : sync.set_up_account;
        if (action) action(s.ui, s.session);
        after_sync(s);
        return true;
    }
    return false;
}

}  // namespace

void run_timed_sync(AddressScreen& s) {
    const auto action = s.session.sync.timed_sync;
    if (!action) return;
    action(s.ui, s.session);
    after_sync(s);
}

bool handle_address_buttons(AddressScreen& s) {
    // The panel's buttons answer to the mouse and to their underlined letters.
    if (s.ui.input.mouse_buttons == 0 && s.ui.input.char_code == 0) return false;
    for (int i = 0; i <= static_cast<int>(AddressButton::web_site); ++i) {
        const auto button = static_cast<AddressButton>(i);
        const ScreenBox box = address_button_box(s.g, button);
        if (push_button(s.ui, box.x1, box.y1, box.x2, box.y2, address_button_caption(button),
                        address_button_hotkey(button))) {
            run_button(s, button);
            return true;
        }
    }
    return handle_sync_buttons(s);
}

}  // namespace qf
