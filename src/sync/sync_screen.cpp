/*
 * Runs the contacts' sync from the window: setting up the account, syncing when the user asks, and
 * syncing by the clock. set_up_sync_account asks for the account in a loop, asks consent for plain
 * HTTP, looks for address books on a stoppable worker, then saves the account and interval, keeps
 * the password, and may go straight on into sync_contacts_now. sync_contacts_now and
 * sync_contacts_by_the_clock both load the account, get the password through account_password and
 * call run_sync, which stamps last_sync_at. plan_timed_sync reads that stamp and the interval to
 * set ui.alarm. SyncWindowState carries the password, the cached interval and the timer's flags
 * from one call to the next.
 */
#include "sync/sync_screen.h"

#include <ctime>
#include <string_view>
#include <vector>

#include "addresses/address_screen.h"
#include "sync/contact_sync.h"
#include "sync/password_keeper.h"
#include "toolkit/choice.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"
#include "toolkit/walk_progress.h"

namespace qf {

namespace {

// As wide as the address dialogs' fields: a longer server address is rarely
// needed, since the server's name alone finds the address books.
constexpr int field_length = 60;
// Slots in ui.dialog_values, in the order of the labels of ask_account's dialog ("Server|User
// Name|Password|Minutes Between Syncs").
constexpr int server_field = 0, user_field = 1, password_field = 2, minutes_field = 3;

void tell(Ui& ui, const std::string& text) {
    int result = 1;
    show_dialog(ui, dialog_lines(ui, text), "", 1, "OK", 0, result);
}

// result starts at 2, so the answer is No unless show_dialog leaves it at 1, the first button
// (Yes).
bool ask_yes(Ui& ui, const std::string& text) {
    int result = 2;
    show_dialog(ui, dialog_lines(ui, text), "", 1, "Yes|No", 0, result);
    return result == 1;
}

// The local time as "HH:MM" (for example "09:05"); the 8-byte buffer holds those 5 characters and
// the terminator.
std::string clock_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// A negative interval_minutes means the store has not been read yet, so it is loaded once and then
// served from state. set_up_sync_account sets it to the saved value, or back to -1 after a failed
// save so the next call rereads it.
int32_t sync_interval(SyncWindowState& state) {
    if (state.interval_minutes < 0) state.interval_minutes = load_sync_interval(state.database);
    return state.interval_minutes;
}

// The password field shows dots (the Show button and Ctrl+H show it).
DialogOptions password_hidden(int field) {
    DialogOptions options;
    // For each field, gives the position where hiding starts: 0 for the password field, so all of
    // it shows as dots, and npos for every other field, so nothing in them is hidden.
    options.hidden_from = [field](int f, std::string_view) { return f == field ? 0 : std::string_view::npos; };
    options.hide_with = "\u2022";
    return options;
}

// Minutes as typed: empty is 0; false for anything but a whole number from
// 0 to a week.
bool minutes_from_typed(const std::string& typed, int32_t& minutes) {
    minutes = 0;
    if (typed.empty()) return true;
    // The 6-digit cap comes before std::stoi, so the conversion cannot overflow. For example, "90"
    // gives 90 and true, "12a" gives false, and "999999" is parsed but then fails the week limit.
    if (typed.size() > 6 || typed.find_first_not_of("0123456789") != std::string::npos) return false;
    minutes = static_cast<int32_t>(std::stoi(typed));
    return minutes <= max_sync_interval_minutes;
}

// The server, user, password and minutes between syncs the user gives;
// false for Cancel.
bool ask_account(Ui& ui, AccountRequest& request, int32_t& minutes) {
    // Each round refills the slots so the dialog shows what the user typed last for the server,
    // user and minutes. The password is never shown again, and a zero interval shows as an empty
    // field.
    for (;;) {
        put_dialog_slot_text(ui.dialog_values, server_field, request.server);
        put_dialog_slot_text(ui.dialog_values, user_field, request.user);
        put_dialog_slot_text(ui.dialog_values, password_field, "");
        put_dialog_slot_text(ui.dialog_values, minutes_field, minutes > 0 ? std::to_string(minutes) : "");
        int result = 2;
        show_dialog(ui,
                    "Sync your contacts with a CardDAV server|(Nextcloud, Radicale, many mail providers).|"
                    "Give the server's address, or just its name.|"
                    "Leave the minutes empty to sync only when you press Sync.",
                    "Server|User Name|Password|Minutes Between Syncs", 1, "OK|Cancel", 100 + field_length, result,
                    password_hidden(password_field));
        // Only the first button (OK) goes on; any other result, including the initial 2, counts as
        // Cancel.
        if (result != 1) return false;
        request.server = dialog_slot_text(ui.dialog_values, server_field);
        request.user = dialog_slot_text(ui.dialog_values, user_field);
        request.password = dialog_slot_text(ui.dialog_values, password_field);
        // Clears the password slot as soon as it is read, so the password does not stay in
        // ui.dialog_values after the dialog.
        put_dialog_slot_text(ui.dialog_values, password_field, "");
        if (request.server.empty() || request.user.empty()) {
            tell(ui, "Please give the server and your user name.");
            continue;
        }
        // The minutes are checked only once the server and user are given. A bad number shows a
        // message and the dialog opens again.
        if (!minutes_from_typed(dialog_slot_text(ui.dialog_values, minutes_field), minutes)) {
            tell(ui, "Please give the minutes between syncs as a whole number up to " +
                         std::to_string(max_sync_interval_minutes) + " (a week), or leave them empty.");
            continue;
        }
        return true;
    }
}

// Plain HTTP to another machine sends the password and the contacts
// readable to anyone on the way: only when the user agrees.
bool agree_to_plain_http(Ui& ui, AccountRequest& request) {
    if (!needs_plain_http_consent(request.server)) return true;
    // The answer is kept in the request, which later goes to find_address_books and
    // save_sync_account.
    request.plain_http_confirmed =
        ask_yes(ui, "The address " + request.server +
                        " is plain HTTP: your password and your contacts would travel unencrypted, readable "
                        "by anyone on the way. Use it all the same?");
    return request.plain_http_confirmed;
}

// The address book to sync with: the only one, or the one the user picks.
bool choose_book(Ui& ui, const std::vector<AddressBookInfo>& books, AddressBookInfo& chosen) {
    // A single book is taken without asking. An empty list never gets here, because
    // set_up_sync_account checks books.empty() first.
    if (books.size() == 1) {
        chosen = books.front();
        return true;
    }
    std::string options;
    // Joins the names into "A|B|C" for show_choice.
    for (const AddressBookInfo& book : books) options += (options.empty() ? "" : "|") + book.name;
    int result = 1, selected = 0;
    show_choice(ui, "Which address book?", options, "OK|Cancel", result, selected);
    // Unlike show_dialog, show_choice's OK is result 0 here. selected is range-checked before it
    // is used as an index.
    if (result != 0 || selected < 0 || selected >= static_cast<int>(books.size())) return false;
    chosen = books[static_cast<size_t>(selected)];
    return true;
}

// Keeps the password for later runs; where no secret store takes it, for
// this run only.
void keep_for_later(Ui& ui, SyncWindowState& state, const AccountRequest& request) {
    // The password is stored in state first, so this run can use it even when keep_password fails;
    // the failure text in problem is not shown.
    state.password = request.password;
    state.password_known = true;
    std::string problem;
    run_work_with_progress(ui, "Keeping the Password", 500,
                           [&] { keep_password(request.server, request.user, request.password, problem); });
}

// The password of the account: kept from this run, else from the secret
// store, else asked. False when the user cancels.
bool account_password(Ui& ui, SyncWindowState& state, const SyncAccount& account) {
    // Once the password is known it is reused for the whole run, with no further lookup.
    if (state.password_known) return true;
    KeptPassword kept;
    run_work_with_progress(ui, "Looking for the Password", 500,
                           [&] { kept = look_up_password(account.server_url, account.user); });
    if (kept.password) {
        state.password = *kept.password;
        state.password_known = true;
        return true;
    }
    // Slot 0 holds the lone password field. It is cleared both before and after the dialog.
    put_dialog_slot_text(ui.dialog_values, 0, "");
    int result = 2;
    show_dialog(ui, dialog_lines(ui, "The password of " + account.user + " at " + account.server_url + ":"),
                "Password", 1, "OK|Cancel", 100 + field_length, result, password_hidden(0));
    const std::string typed = dialog_slot_text(ui.dialog_values, 0);
    put_dialog_slot_text(ui.dialog_values, 0, "");
    // An empty password counts as a cancel.
    if (result != 1 || typed.empty()) return false;
    keep_for_later(ui, state, {account.server_url, account.user, typed, true, {}});
    return true;
}

// Shows at most five problems. For example, eight problems give the first five followed by "(and 3
// more)".
void report_problems(Ui& ui, const SyncSummary& summary) {
    if (summary.problems.empty()) return;
    std::string text = summary.problems.size() == 1 ? "The sync met a problem:" : "The sync met some problems:";
    const size_t shown = std::min<size_t>(summary.problems.size(), 5);
    for (size_t i = 0; i < shown; ++i) text += " " + summary.problems[i];
    if (summary.problems.size() > shown)
        text += " (and " + std::to_string(summary.problems.size() - shown) + " more)";
    tell(ui, text);
}

}  // namespace

void set_up_sync_account(Ui& ui, AddressSession& session, SyncWindowState& state) {
    std::string error;
    // Prefills the dialog from the saved account. A load error only leaves the fields empty here.
    const SyncAccount current = load_sync_account(state.database, error);
    AccountRequest request;
    request.server = current.server_url;
    request.user = current.user;
    int32_t minutes = sync_interval(state);
    for (;;) {
        if (!ask_account(ui, request, minutes) || !agree_to_plain_http(ui, request)) return;
        std::vector<AddressBookInfo> books;
        ServerResult found;
        SharedProgress progress;
        // The worker polls this, so Cancel on the progress panel stops the search between steps.
        request.cancelled = [&progress] { return progress.stop.load(); };
        run_stoppable_work(ui, "Looking for Address Books", progress,
                           [&] { found = find_address_books(request, books); });
        // A cancelled search returns without saving anything.
        if (found.cancelled || progress.stop) return;
        if (!found.ok() || books.empty()) {
            tell(ui, found.message.empty() ? "No address book was found at " + request.server + "." : found.message);
            // When no book is found, the account dialog opens again with what was typed.
            continue;
        }
        AddressBookInfo chosen;
        if (!choose_book(ui, books, chosen)) return;
        // The interval is saved only after the account saves, so a failure of either one stops
        // here.
        if (!save_sync_account(state.database, request, chosen, error) ||
            !save_sync_interval(state.database, minutes, error)) {
            state.interval_minutes = -1;  // as the store now holds it
            tell(ui, error);
            return;
        }
        state.interval_minutes = minutes;
        keep_for_later(ui, state, request);
        // Applies the store's id floor to the open book now that an account is saved.
        apply_id_floor(state.database, session.book);
        session.sync.summary = "Contacts sync with " + chosen.name;
        if (ask_yes(ui, "Sync the address book with \"" + chosen.name + "\" now?")) sync_contacts_now(ui, session, state);
        return;
    }
}

namespace {

// One whole sync with the account's password known; problems go into a
// box unless `quiet`.
void run_sync(Ui& ui, AddressSession& session, SyncWindowState& state, const SyncAccount& account, bool quiet) {
    // One whole sync run on a worker thread behind the progress panel.
    SyncSummary summary;
    bool unauthorised = false;
    SharedProgress progress;
    ContactSyncRun run;
    run.password = state.password;
    run.cancelled = [&progress] { return progress.stop.load(); };
    // Called from the worker; it publishes the counts in SharedProgress for the panel to show.
    run.progress = [&progress](int64_t done, int64_t total) {
        progress.total = total;
        progress.done = done;
    };
    run_stoppable_work(ui, "Syncing Contacts", progress,
                       [&] { summary = sync_address_book(state.database, session.book, run, unauthorised); });
    // Each sync replaces the summary line, even after a cancel or a failure.
    session.sync.summary = "Synced at " + clock_time() + ": " + summary.text();
    // Rejected credentials clear the remembered password and remove it from the secret store, so
    // account_password asks again next time.
    if (unauthorised) {
        // The next sync asks again (and keeps what it is given).
        state.password.clear();
        state.password_known = false;
        std::string problem;
        run_work_with_progress(ui, "Forgetting the Password", 500,
                               [&] { forget_password(account.server_url, account.user, problem); });
    }
    // Stamped after every sync, whether it succeeded or not. plan_timed_sync measures the next
    // interval from this moment.
    state.last_sync_at = ui.platform.ticks();
    if (!quiet) report_problems(ui, summary);
}

}  // namespace

void sync_contacts_now(Ui& ui, AddressSession& session, SyncWindowState& state) {
    std::string error;
    const SyncAccount account = load_sync_account(state.database, error);
    if (!error.empty()) {
        tell(ui, error);
        return;
    }
    // With no account set up, "Sync" runs the set-up instead; the set-up may then offer a sync
    // itself.
    if (account.empty()) {
        set_up_sync_account(ui, session, state);
        return;
    }
    if (!account_password(ui, state, account)) return;
    run_sync(ui, session, state, account, false);
}

void plan_timed_sync(Ui& ui, SyncWindowState& state) {
    // Clears any earlier alarm first, so no alarm remains when the interval is 0 or timed syncs
    // are off.
    ui.alarm = ScreenAlarm{};
    const int32_t minutes = state.timed_off ? 0 : sync_interval(state);
    if (minutes <= 0) return;
    const uint32_t now = ui.platform.ticks();
    if (!state.timed_started) {
        state.timed_started = true;
        // The first visit in a run asks for a sync at once.
        ui.alarm.set(now, 0);
        return;
    }
    // The interval in ticks of 1/60000 minute. For example, 15 minutes gives 900000; if 600000
    // ticks have passed since the last sync, the alarm is set 300000 ticks ahead. Unsigned
    // subtraction keeps the gap right after the tick counter wraps.
    const uint32_t period = static_cast<uint32_t>(minutes) * 60000u;
    const uint32_t since = now - state.last_sync_at;
    ui.alarm.set(now, since >= period ? 0 : period - since);
}

void sync_contacts_by_the_clock(Ui& ui, AddressSession& session, SyncWindowState& state) {
    std::string error;
    const SyncAccount account = load_sync_account(state.database, error);
    // A sync by the clock returns silently on a store error or when there is no account.
    if (state.timed_off || !error.empty() || account.empty()) return;
    if (!account_password(ui, state, account)) {
        // A declined password turns timed syncs off for the run, so plan_timed_sync sets no
        // further alarms.
        state.timed_off = true;
        return;
    }
    run_sync(ui, session, state, account, true);
}

}  // namespace qf
