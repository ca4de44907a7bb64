// The address screen's dialogs: adding, editing and deleting one address,
// deleting every selected one, the search, and the messages that report
// what could not be done.
#include <string>
#include <vector>

#include "addresses/address_changes.h"
#include "addresses/address_screen_parts.h"
#include "addresses/address_search.h"
#include "addresses/address_text.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// Dialog answers, numbered from 1 as the buttons are listed.
constexpr int answer_yes = 1, answer_no = 2;
// The answers follow the button lists "Save|Delete|Cancel" and "Save|Cancel", so reordering a list
// means renumbering these.
constexpr int edit_save = 1, edit_delete = 2, edit_cancel = 3;
constexpr int add_save = 1, add_cancel = 2;
// The buttons before Cancel are cast straight to SearchMode in find_addresses, so their order in
// the dialog must follow that enum.
constexpr int search_cancel = static_cast<int>(SearchMode::cancel);
// Field lengths above 100 start the dialog's fields with the slot texts.
constexpr int prefilled = 100;
// The edit dialog passes prefilled + typed_field_length (160) so its fields open holding the
// current address's texts.
constexpr int typed_field_length = 60, search_field_length = 40;

// The progress total is walks × (count + 1): ten listed addresses and two walks give 22 steps.
int64_t walk_steps(const AddressBook& book, int walks) { return static_cast<int64_t>(walks) * (book.count() + 1); }

// Stores the edit of the current address and then selects its id even on failure. The id stays -1
// when the address was no longer listed.
void save_edit(AddressScreen& s) {
    Ui& ui = s.ui;
    normalise_address(ui.dialog_values);
    int32_t id = -1;
    std::string error;
    bool stored = false;
    {
        WalkProgress progress(ui, "Sorting Records", walk_steps(s.book, 2));
        stored = store_edited_address(s.book, s.book.current, ui.dialog_values, id, error, progress.poll());
    }
    select_address(s, id);
    if (!stored && !error.empty()) report_failure(ui, error);
}

// Reads the current address again, so a vanished entry ends quietly. No is the default answer, and
// the deletion is by id, not by position.
void confirm_delete(AddressScreen& s) {
    AddressEntry entry;
    if (!read_address(s.book, s.book.current, entry)) return;
    const AddressFields& f = entry.fields;
    int answer = answer_no;
    show_dialog(s.ui,
                "Are you sure you want to delete this address?||" + f[address_first] + " " + f[address_last] + "|" +
                    f[address_company],
                "", answer_no, "Yes|No", 0, answer);
    if (answer != answer_yes) return;
    std::string error;
    // No poll is passed, so this rewrite shows no progress and cannot be stopped.
    if (!delete_address(s.book, entry.id, error)) report_failure(s.ui, error);
    scroll_to_current(s);
}

}  // namespace

void show_message(Ui& ui, const std::string& text) {
    int result = 1;
    show_dialog(ui, text, "", 1, "OK", 0, result);
}

// The sentence goes to the log whole and to the dialog split into its lines.
void report_failure(Ui& ui, const std::string& error) {
    log_line(ui.log, "Addresses: " + error);
    show_message(ui, dialog_lines(ui, error));
}

// The screen is redrawn only after a failure, once the message has covered it.
void save_address_book(AddressScreen& s) {
    std::string error;
    if (save_addresses(s.book, error)) return;
    report_failure(s.ui, error);
    draw_address_screen(s);
}

void add_address_dialog(AddressScreen& s) {
    Ui& ui = s.ui;
    int result = add_cancel;
    show_dialog(ui, "Add New Address", address_field_labels, add_save, "Save|Cancel", typed_field_length, result,
                false, add_save);
    // The result starts as Cancel, so any answer but Save leaves the book untouched.
    if (result != add_save) return;
    normalise_address(ui.dialog_values);
    int32_t id = -1;
    std::string error;
    bool stored = false;
    {
        WalkProgress progress(ui, "Sorting Records", walk_steps(s.book, 3));
        stored = store_new_address(s.book, ui.dialog_values, id, error, progress.poll());
    }
    // A failed write keeps the new address in memory, so it is shown anyway.
    select_address(s, id);
    if (!stored && !error.empty()) report_failure(ui, error);
}

void edit_address_dialog(AddressScreen& s) {
    Ui& ui = s.ui;
    AddressEntry entry;
    if (!read_address(s.book, s.book.current, entry)) return;
    put_address_slots(ui.dialog_values, entry.fields);
    int result = edit_cancel;
    show_dialog(ui, "Edit Address", address_field_labels, edit_save, "Save|Delete|Cancel",
                prefilled + typed_field_length, result, false, edit_save);
    if (result == edit_save) save_edit(s);
    else if (result == edit_delete) confirm_delete(s);
}

void delete_selected_dialog(AddressScreen& s) {
    Ui& ui = s.ui;
    AddressBook& b = s.book;
    // Changes to the selected view while keeping the current address, so count() now counts only
    // selected addresses.
    switch_view(s, 1, current_id(b, -1));
    draw_address_screen(s);
    if (b.count() > 0) {
        int answer = answer_no;
        show_dialog(ui, "Are you sure you want to delete ALL selected addresses?", "", answer_no, "Yes|No", 0, answer);
        if (answer == answer_yes) {
            std::string error;
            // On success the view goes back to all addresses and restarts from the top.
            if (delete_selected_addresses(b, error)) {
                b.selected_only = 0;
                index_addresses(b);
                b.top = b.current = 0;
            } else {
                report_failure(ui, error);
            }
        }
    } else {
        show_message(ui, "No Addresses Selected");
    }
    draw_address_screen(s);
}

void find_addresses(AddressScreen& s) {
    Ui& ui = s.ui;
    AddressBook& b = s.book;
    switch_view(s, 0, current_id(b, -1));
    draw_address_screen(s);
    if (b.count() == 0) {
        show_message(ui, "No Addresses In Database");
        return;
    }
    int result = search_cancel;
    show_dialog(ui, "Enter Search String", "", 1, "OK|Narrow|Widen|Exclude|Cancel", search_field_length, result);
    const std::string text = dialog_slot_text(ui.dialog_values, 0);
    // Returns without searching on Cancel, on any answer outside 1 to cancel − 1, and on an empty
    // search text.
    if (result < 1 || result >= search_cancel || text.empty()) return;
    std::string error;
    bool searched = false;
    {
        WalkProgress progress(ui, "Searching...", walk_steps(b, 2));
        searched = search_addresses(b, text, static_cast<SearchMode>(result), error, progress.poll());
    }
    if (!searched && !error.empty()) report_failure(ui, error);
}

// Builds a throwaway screen with its layout over the session, so the edit dialog can run from
// outside the address screen.
void edit_current_address(Ui& ui, AddressSession& session) {
    AddressScreen s(ui, session);
    s.g = address_layout(ui);
    edit_address_dialog(s);
}

}  // namespace qf
