// The vault screen's loop: the list with its scroll bar, keys and wheel, the
// four buttons, and the detail panel's hover, copy and right-click offers.
#include <algorithm>

#include "cipher/wipe.h"
#include "shell/files.h"
#include "toolkit/buttons.h"
#include "toolkit/input.h"
#include "toolkit/main_frame.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vault/vault_screen_parts.h"
#include "vault/vault_transfer.h"
#include "web/browser.h"

namespace qf {

namespace {

constexpr int delay_repeat = 0, delay_first = 1;  // input_delay modes: 25 ms, 300 ms
// A bit mask, tested against the held mouse buttons; callers OR the buttons seen during a press
// and check this bit afterwards.
constexpr int right_button = 2;

// A bare "www." address is not a web address to the desktop's opener (it
// would look for a file of that name), so it goes with its scheme.
void visit(Ui& ui, const std::string& address) {
    WipedText page(address.rfind("www.", 0) == 0 ? "http://" + address : address);
    // An address from the vault must not reach the error log.
    open_url(ui, page.get(), PageLog::withheld);
}

// Edges are inclusive, hence the +1: the area runs from the list's left through the scroll bar's
// right edge, and from the list's top to the layout's bottom.
void present_list(Ui& ui, const VaultLayout& layout) {
    present(ui, VaultLayout::list_left, VaultLayout::list_top, VaultLayout::bar_right + 1 - VaultLayout::list_left,
            layout.bottom + 1 - VaultLayout::list_top);
}

// A tab of -1 means frame_poll saw no tab chosen, and choosing the vault's own tab keeps this
// screen running.
bool take_tab(Ui& ui, int tab) {
    if (tab < 0 || tab == module_vault) return false;
    ui.next_module = tab;
    return true;
}

// Brings the rows up to date after `top` moved from old_top: a scroll by one
// row moves the pixels already there and draws only the row that came in.
void scroll_rows(Ui& ui, const VaultSession& session, const VaultLayout& layout, int old_top) {
    const int shift = session.top - old_top;
    const int pitch = layout.row_height;
    // The pixels of the rows that survive a one-row scroll. With 10 rows of 16 px this is 144;
    // with a single row it is 0, and the full redraw below is used instead.
    const int moved = (layout.rows - 1) * pitch;
    // Nothing to move or draw when top stayed put.
    if (shift == 0) return;
    if (shift == 1 && moved > 0) {
        // Copies the band that starts one row down up by one row, then draws only the row that
        // entered at the bottom.
        ui.back.copy_from(ui.back, VaultLayout::list_left, VaultLayout::list_top + pitch, VaultLayout::list_width,
                          moved, VaultLayout::list_left, VaultLayout::list_top);
        draw_vault_row(ui, session, layout, session.top + layout.rows - 1);
    } else if (shift == -1 && moved > 0) {
        // The reverse case: the band moves down a row and the new top row is drawn.
        ui.back.copy_from(ui.back, VaultLayout::list_left, VaultLayout::list_top, VaultLayout::list_width, moved,
                          VaultLayout::list_left, VaultLayout::list_top + pitch);
        draw_vault_row(ui, session, layout, session.top);
    } else {
        // Jumps of more than one row repaint every visible row.
        draw_vault_rows(ui, session, layout);
    }
}

void show_new_selection(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    // The value boxes and hover belonged to the previous record. Secrets start hidden again for
    // each newly selected record.
    session.hovered = -1;
    session.show_secrets = false;
    draw_vault_scroll_bar(ui, session, layout);
    draw_vault_detail(ui, session);
    present_all(ui);
}

// Moves the selection (kept inside the records) and scrolls it into view.
void move_selection(Ui& ui, VaultSession& session, const VaultLayout& layout, int target) {
    const int old_selection = session.selection, old_top = session.top;
    // On an empty list the upper bound is max(0, -1) = 0, so the selection stays 0.
    session.selection = std::clamp(target, 0, std::max(0, session.count() - 1));
    // Up at the first record or down at the last leaves it unchanged, so nothing is redrawn.
    if (session.selection == old_selection) return;
    // Scrolling comes first so the old and new rows below are drawn at their new positions;
    // redrawing both moves the highlight.
    scroll_into_view(session, layout);
    scroll_rows(ui, session, layout, old_top);
    draw_vault_row(ui, session, layout, old_selection);
    draw_vault_row(ui, session, layout, session.selection);
    show_new_selection(ui, session, layout);
}

void set_view(Ui& ui, VaultSession& session, const VaultLayout& layout, int selection, int top) {
    // No clamping here: callers pass a selection and top already inside the list.
    session.selection = selection;
    session.top = top;
    draw_vault_rows(ui, session, layout);
    show_new_selection(ui, session, layout);
}

// One step at once, the next after 300 ms and then every 25 ms while the
// key stays down.
template <typename Step>
void repeat_while_held(Ui& ui, int key, Step step) {
    int mode = delay_first;
    // The do-while makes one step happen even if the key is released at once; the loop ends when
    // another key or none is reported, or on quit.
    do {
        step();
        input_delay(ui, mode);
        mode = delay_repeat;
    } while (ui.input.key_code == key && ui.input.quit_request == 0);
}

bool track_scroll_bar(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    // first, grab, delay and mode are state that scroll_bar_input reads and updates across calls
    // during one drag.
    int first = session.top, grab = 0, delay = scroll_no_wait, mode = drag_none;
    scroll_bar_input(ui, VaultLayout::bar_left, VaultLayout::list_top, VaultLayout::bar_right, layout.bottom,
                     layout.rows, session.count(), first, grab, delay, mode);
    // A press not on the bar is left for the other handlers.
    if (mode == drag_none) return false;
    for (;;) {
        if (first != session.top) {
            session.top = first;
            draw_vault_rows(ui, session, layout);
        }
        draw_vault_scroll_bar(ui, session, layout, mode);
        present_list(ui, layout);
        // The drag ends when all buttons are released or the program is asked to quit.
        if (ui.input.mouse_buttons == 0 || ui.input.quit_request != 0) break;
        // A thumb drag polls every 20 ms; holding an arrow or the track waits 300 ms once, then 25
        // ms per step.
        if (delay == scroll_no_wait) pump_input_brief(ui, 20);
        else input_delay(ui, delay == scroll_first_wait ? delay_first : delay_repeat);
        scroll_bar_input(ui, VaultLayout::bar_left, VaultLayout::list_top, VaultLayout::bar_right, layout.bottom,
                         layout.rows, session.count(), first, grab, delay, mode);
    }
    // Drawn once more without the drag mode so the bar shows as released.
    draw_vault_scroll_bar(ui, session, layout);
    present_list(ui, layout);
    return true;
}

// The selection follows the pointer while a button is held over the list
// (one row a step above or below it); a right click then edits the record.
bool track_list_press(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    if (session.count() == 0 ||
        mouse_hit(ui, VaultLayout::list_left, VaultLayout::list_top, layout.list_right() + 1, layout.bottom + 1) == 0) {
        return false;
    }
    int buttons = 0;
    while (ui.input.mouse_buttons != 0 && ui.input.quit_request == 0) {
        // Every button seen during the hold is collected, so a right button pressed at any moment
        // counts for the edit below.
        buttons |= ui.input.mouse_buttons;
        const int y = ui.input.mouse_y;
        const int target = y < VaultLayout::list_top ? session.selection - 1
                           : y > layout.bottom       ? session.selection + 1
                                                     : session.top + (y - VaultLayout::list_top) / layout.row_height;
        move_selection(ui, session, layout, std::min(target, session.count() - 1));
        input_delay(ui, delay_repeat);
    }
    // The edit dialog opens only after all buttons are up, and not when quitting.
    if ((buttons & right_button) != 0 && ui.input.quit_request == 0) edit_vault_record_dialog(ui, session);
    return true;
}

bool handle_keys(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    const int key = ui.input.key_code;
    const int count = session.count();
    // Keys are ignored on an empty list, Delete included.
    if (count == 0 || key == 0) return false;
    switch (key) {
    case key_up:
    case key_down:
        repeat_while_held(ui, key, [&] {
            move_selection(ui, session, layout, session.selection + (key == key_up ? -1 : 1));
        });
        return true;
    case key_home:
        set_view(ui, session, layout, 0, 0);
        // Waits for the key to be released so Home or End acts once per press.
        wait_input_idle(ui);
        return true;
    case key_end:
        // The last record is selected and the last page filled: 50 records and 10 rows give top
        // 40, selection 49. Fewer records than rows give top 0.
        set_view(ui, session, layout, count - 1, std::max(0, count - layout.rows));
        wait_input_idle(ui);
        return true;
    case key_page_up:
        repeat_while_held(ui, key, [&] {
            // Selection lands on the new top: top 25 with 10 rows becomes top 15, selection 15.
            const int top = std::max(0, session.top - layout.rows);
            set_view(ui, session, layout, top, top);
        });
        return true;
    case key_page_down:
        repeat_while_held(ui, key, [&] {
            // Top advances a page but stops where the last page is full: count 50, rows 10, top 35
            // gives min(45, 40) = 40. The selection goes to the last visible row, 49.
            const int top = std::max(0, std::min(session.top + layout.rows, count - layout.rows));
            set_view(ui, session, layout, std::min(count - 1, top + layout.rows - 1), top);
        });
        return true;
    case key_delete:
        delete_vault_record_dialog(ui, session);
        return true;
    default:
        return false;
    }
}

bool handle_wheel(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    // Positive lines scroll up, lowering top. Negative ones raise it: top 38, lines -3, 50
    // records, 10 rows give min(41, 40) = 40.
    const int lines = ui.input.wheel_lines;
    if (lines == 0 || session.count() == 0) return false;
    const int top = lines > 0 ? std::max(0, session.top - lines)
                              : std::max(0, std::min(session.top - lines, session.count() - layout.rows));
    if (top != session.top) {
        session.top = top;
        draw_vault_rows(ui, session, layout);
        draw_vault_scroll_bar(ui, session, layout);
        present_list(ui, layout);
    }
    // The wheel counts as handled even when top is already at a limit, so the pass ends here.
    return true;
}

bool handle_buttons(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    // Buttons sit side by side: button i spans from button_left(i) to button_left(i + 1). The last
    // case, default, locks an open vault or unlocks a locked one.
    for (int i = 0; i < vault_button_count; ++i) {
        if (push_button(ui, layout.button_left(i), layout.button_top(), layout.button_left(i + 1), layout.bottom + 1,
                        vault_button_caption(session, i), 0) == 0) {
            continue;
        }
        switch (i) {
        case button_find: find_vault_record(ui, session); break;
        case button_add: add_vault_record_dialog(ui, session); break;
        case button_edit: edit_vault_record_dialog(ui, session); break;
        case button_change_master:
            change_master_password(ui, session);
            draw_vault_screen(ui, session);
            break;
        default:
            if (session.open()) lock_vault_session(ui, session);
            else unlock_vault_session(ui, session);
            draw_vault_screen(ui, session);
            break;
        }
        return true;
    }
    return false;
}

// Passwords in from, and out to, a CSV file.
bool handle_transfer_buttons(Ui& ui, VaultSession& session, const VaultLayout& layout) {
    // Index 0 imports and index 1 exports. The whole screen is redrawn afterwards, since the
    // records may have changed.
    for (int i = 0; i < 2; ++i) {
        if (push_button(ui, layout.transfer_left(i), layout.transfer_top(), layout.transfer_left(i + 1),
                        layout.transfer_top() + VaultLayout::transfer_height, vault_transfer_captions[i], 0) == 0) {
            continue;
        }
        if (i == 0) import_vault_passwords(ui, session);
        else export_vault_passwords(ui, session);
        draw_vault_screen(ui, session);
        return true;
    }
    return false;
}

// Enter on the locked screen opens the vault again.
bool handle_locked_keys(Ui& ui, VaultSession& session) {
    // Enter only acts on the locked screen.
    if (session.open() || ui.input.char_code != char_enter) return false;
    unlock_vault_session(ui, session);
    draw_vault_screen(ui, session);
    return true;
}

// The secret values of the selected record: shown or hidden by the button
// beside its title, and by Ctrl+H.
bool handle_secret_toggle(Ui& ui, VaultSession& session) {
    // Ctrl+H arrives as character code 8, the ASCII control code for H.
    const bool key = ui.input.char_code == 8 && ui.input.ctrl_down != 0;
    const VaultValueBox box = session.secret_toggle;
    const bool clicked = box.width > 0 && push_button(ui, box.x, box.y, box.x + box.width, box.y + box.height,
                                                      session.show_secrets ? "Hide" : "Show", 0) != 0;
    if (!key && !clicked) return false;
    // Without a toggle button there is nothing to show or hide: Ctrl+H is consumed and changes
    // nothing, and a click cannot happen.
    if (box.width == 0) return key;
    session.show_secrets = !session.show_secrets;
    draw_vault_detail(ui, session);
    present_all(ui);
    return true;
}

int value_under_mouse(const VaultSession& session, int x, int y) {
    for (size_t i = 0; i < session.value_boxes.size(); ++i) {
        const VaultValueBox& box = session.value_boxes[i];
        // The first box holding the point, half-open on the right and bottom; its index is the
        // field pair passed to fields.value.
        if (box.width > 0 && x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Copies the value; a right click also writes to or visits it when it
// looks like an address.
void click_value(Ui& ui, VaultSession& session, int pair) {
    // Read before wait_input_idle, which waits for input to go quiet, so a right click is still
    // known afterwards.
    const int buttons = ui.input.mouse_buttons;
    WipedText value(session.vault.fields.value(pair));
    copy_to_clipboard(ui, value.get());
    draw_copied_value(ui, session, pair);
    wait_input_idle(ui);
    if ((buttons & right_button) != 0) {
        // The lowered text is what gets tested and then mailed or visited. The mail starts with an
        // empty subject and body.
        WipedText address(vault_lower_text(value.get()));
        if (looks_like_email(address.get())) send_email(ui, address.get(), "", "");
        else if (looks_like_web_address(address.get())) visit(ui, address.get());
    }
    // Repaints the detail panel over the copy marker drawn above.
    draw_vault_detail(ui, session);
    present_all(ui);
}

void handle_detail(Ui& ui, VaultSession& session) {
    const InputState& in = ui.input;
    // The last pointer position is kept in the session, and nothing is done while the pointer is
    // still and no button is down.
    const bool moved = in.mouse_x != session.last_mouse_x || in.mouse_y != session.last_mouse_y;
    session.last_mouse_x = in.mouse_x;
    session.last_mouse_y = in.mouse_y;
    if (!moved && in.mouse_buttons == 0) return;
    const int pair = value_under_mouse(session, in.mouse_x, in.mouse_y);
    // The panel is redrawn only when the hovered value changes.
    if (pair != session.hovered) {
        session.hovered = pair;
        draw_vault_detail(ui, session);
        present_all(ui);
    }
    if (in.mouse_buttons != 0 && pair >= 0) click_value(ui, session, pair);
}

}  // namespace

namespace {

void run_vault_loop(Ui& ui, VaultSession& session) {
    enter_vault(ui, session);
    session.hovered = -1;
    draw_vault_screen(ui, session);
    // Starting from the current position keeps the first pass from counting as pointer movement.
    session.last_mouse_x = ui.input.mouse_x;
    session.last_mouse_y = ui.input.mouse_y;
    while (ui.input.quit_request == 0) {
        // Re-armed on every pass, so the idle lock follows the current open state and lock
        // minutes.
        arm_vault_lock(ui, session);
        int tab = -1;
        frame_poll(ui, true, tab);
        // Leaving by tab or quit returns to run_vault_screen, which saves.
        if (take_tab(ui, tab) || ui.input.quit_request != 0) return;
        // The vault may have locked itself while the screen waited.
        if (session.drawn_open != session.open()) draw_vault_screen(ui, session);
        const VaultLayout layout = vault_layout(ui);
        // The first handler that takes the input ends the pass. The scroll bar is tried before the
        // list press, and handle_detail runs only when nothing else acted.
        if (track_scroll_bar(ui, session, layout)) continue;
        if (track_list_press(ui, session, layout)) continue;
        if (handle_keys(ui, session, layout)) continue;
        if (handle_wheel(ui, session, layout)) continue;
        if (handle_buttons(ui, session, layout)) continue;
        if (handle_transfer_buttons(ui, session, layout)) continue;
        if (handle_locked_keys(ui, session)) continue;
        if (handle_secret_toggle(ui, session)) continue;
        handle_detail(ui, session);
    }
}

}  // namespace

void run_vault_screen(Ui& ui, VaultSession& session) {
    run_vault_loop(ui, session);
    // Runs however the loop ended, whether by a tab or a quit request.
    save_vault_on_leaving(ui, session);
    // The vault stays open while other screens run, and locks from there too.
    arm_vault_lock(ui, session);
}

}  // namespace qf
