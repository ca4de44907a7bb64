// The address screen's loop: it waits for input with the main frame live,
// hands each input to the list or the panel, and writes the book when the
// user leaves for another module or quits.
#include "addresses/address_screen.h"

#include <algorithm>

#include "addresses/address_screen_parts.h"
#include "shell/files.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// A book left as it was loaded or last written is not written again: a large
// book would be rewritten for nothing, and its file's time would change.
void leave_screen(AddressScreen& s) {
    if (!address_book_changed(s.book)) return;
    std::string error;
    if (save_addresses(s.book, error)) {
        s.ui.failed_saves.saved(s.book.file);
        return;
    }
    s.ui.failed_saves.failed(s.book.file, error);
    log_line(s.ui.log, "Addresses: " + error);
    // On the way out of the program no dialog can be answered any more; the
    // exit path reports the file with every other save that failed.
    if (s.ui.input.quit_request == 0) report_failure(s.ui, error);
}

}  // namespace

bool load_address_session(AddressSession& session, std::string& error) {
    session.book.file = session.address_file;
    session.loaded = true;
    const bool read = load_addresses(session.book, error);
    if (session.sync.book_loaded) session.sync.book_loaded(session.book);
    return read;
}

void run_address_screen(Ui& ui, AddressSession& session) {
    std::string load_error;
    if (!session.loaded) load_address_session(session, load_error);

    AddressScreen s(ui, session);
    s.g = address_layout(ui);
    AddressBook& b = s.book;
    b.top = std::clamp(b.top, 0, std::max(0, b.count() - 1));
    scroll_to_current(s);
    draw_address_screen(s);
    if (!load_error.empty()) {
        report_failure(ui, load_error);
        draw_address_screen(s);
    }
    ui.input.key_code = 0;
    ui.input.char_code = 0;
    ui.pending_chars.clear();
    wait_input_idle(ui);
    if (session.sync.plan_timed_sync) session.sync.plan_timed_sync(ui);

    while (ui.input.quit_request == 0) {
        if (module_frame_poll(ui)) break;
        if (ui.alarm.take()) {
            run_timed_sync(s);
            continue;
        }
        if (track_address_scroll_bar(s)) continue;
        if (handle_list_input(s)) continue;
        handle_address_buttons(s);
    }
    ui.alarm = ScreenAlarm{};
    leave_screen(s);
}

}  // namespace qf
