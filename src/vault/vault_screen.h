// The password-vault screen (module 2, tab "Passwords") and the master
// password that opens the vault.
//
// The screen lists the records by title, shows the selected record's
// name/value pairs, copies a value with one click and, with a right click,
// writes to or visits an address. Find, Add, Edit and Change Master drive
// searching, changing and re-enciphering. All file work goes through the
// vault file layer (vault_file.h); nothing here writes a file itself.
//
// Secrets: the master password lives only in session.vault.master and the
// plain records only in session.vault; both are wiped when the session ends.
// Password prompts are masked dialogs, the dialog slots that carried a
// password or record text are zeroed after use, and neither the password nor
// record text is ever written to the error log or standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/file_selector.h"
#include "toolkit/progress.h"
#include "vault/vault_file.h"

namespace qf {

struct Ui;
class Config;

// The master password a vault is opened and created with before the user
// has chosen one; "default_master_password" in quillfield.conf overrides it.
constexpr const char* builtin_default_master_password = "Plume";

// The configured default: the setting as typed (UTF-8 in the file, turned
// into the program's single-byte text), trimmed of spaces and cut to 32
// characters. An empty setting means there is no default.
std::string default_master_password_setting(const Config& config);

// "vault_lock_minutes" of quillfield.conf: minutes without input after which
// an open vault locks itself (default 5; 0 never).
constexpr int default_vault_lock_minutes = 5;
int vault_lock_minutes_setting(const Config& config);

// A value's box in the detail panel, for hovering and clicking.
struct VaultValueBox {
    int x = 0, y = 0, width = 0, height = 0;  // width 0: an empty value, never hit
};

// The vault module's state for the program's lifetime, so the selection and
// the open vault survive switching tabs.
struct VaultSession {
    std::string vault_file;  // full path of "password10.dat"
    std::string default_master_password = builtin_default_master_password;

    Vault vault;  // records, index and the master password in force

    int32_t selection = 0;  // position in the index of the selected record
    int32_t top = 0;        // position of the first visible row
    int32_t hovered = -1;   // pair of the detail panel under the mouse, or -1
    std::string find_text;  // the last search text, offered again by Find
    int lock_minutes = default_vault_lock_minutes;  // 0: the vault never locks itself
    bool upgrade_offered = false;  // the sealed file was offered in this run
    bool show_secrets = false;     // the selected record's secret values are shown
    PlaceSources places;    // where the file selector of an import or export finds places

    // Screen bookkeeping.
    std::vector<VaultValueBox> value_boxes;  // of the pairs drawn last
    VaultValueBox secret_toggle;             // the Show/Hide button (width 0: none drawn)
    int last_mouse_x = -1, last_mouse_y = -1;
    std::string told_file_message;  // the file problem the user was last told of
    bool drawn_open = false;        // the screen last drawn showed an open vault
    ProgressWindow sort_progress;

    VaultSession() = default;
    VaultSession(const VaultSession&) = delete;
    VaultSession& operator=(const VaultSession&) = delete;
    // Wipes the search text and the default; the vault wipes its records and
    // the master password itself.
    ~VaultSession();

    bool locked() const { return vault.locked(); }
    // Open: records in memory under a master password (an open sealed vault
    // also holds its key). Anything else shows the locked screen.
    bool open() const { return !vault.locked() && !vault.master.empty(); }
    int32_t count() const { return vault.count(); }
};

// Runs the screen until ui.input.quit_request > 0 or a tab for another
// module is clicked (then ui.next_module is that tab).
void run_vault_screen(Ui& ui, VaultSession& session);

// ---- master password ------------------------------------------------------

// Opens the vault on entering the screen: with the default password when it
// fits (warning the user once records exist), else by asking.
void enter_vault(Ui& ui, VaultSession& session);

// The prompt loop: returns with the vault open, or locked with no master
// password when the user cancels.
void ask_master_password(Ui& ui, VaultSession& session);

// The Change Master button: asks for a new password twice and rewrites the
// whole file under its key.
void change_master_password(Ui& ui, VaultSession& session);

// Offers, once per run, to move an open vault of the older enciphered file
// into the sealed file; asks for a new master password first when the vault
// opened with the default one.
void offer_vault_upgrade(Ui& ui, VaultSession& session);

// ---- locking ----------------------------------------------------------------

// Locks the vault: the records, the key and the master password are wiped,
// a copied value still on the clipboard is cleared, and the screen shows
// "Locked".
void lock_vault_session(Ui& ui, VaultSession& session);

// The Unlock button and Enter on the locked screen: as entering the screen.
void unlock_vault_session(Ui& ui, VaultSession& session);

// Arms (or disarms) the idle watch after every turn of the vault screen:
// while the vault is open it locks after lock_minutes without input, in
// whatever screen the program then shows.
void arm_vault_lock(Ui& ui, VaultSession& session);

// ---- layout -----------------------------------------------------------------

// Where everything sits, from the window size and the row height.
struct VaultLayout {
    static constexpr int list_left = 30, list_top = 85, list_width = 300;
    static constexpr int heading_y = 65;
    static constexpr int bar_left = 331, bar_right = 353;
    static constexpr int panel_left = 373;
    static constexpr int title_y = 85, rule_y = 110, pairs_top = 125;

    int screen_width = 1024, screen_height = 768;
    int row_height = 23;
    int rows = 0;    // visible list rows
    int bottom = 0;  // B: the list's last pixel row

    int list_right() const { return list_left + list_width - 1; }
    int row_top(int position, int top) const { return list_top + row_height * (position - top); }
    int panel_right() const { return screen_width - 20; }
    int panel_width() const { return screen_width - 393; }
    int button_width() const;
    int button_left(int i) const { return panel_left + i * button_width(); }
    int button_top() const { return bottom - 25; }
    int footer_y() const { return bottom + 10; }
    int address_hint_y() const { return bottom - 50; }
    // Import and Export: two small buttons at the right end of the heading row.
    static constexpr int transfer_width = 84, transfer_height = 22;
    int transfer_left(int i) const { return panel_right() + 1 - (2 - i) * transfer_width; }
    int transfer_top() const { return heading_y - 6; }
    int pair_y(int i) const { return pairs_top + i * row_height; }
};

VaultLayout vault_layout(const Ui& ui);

// The value column of the detail panel for the widest name and value.
int vault_value_column(const VaultLayout& layout, int widest_name, int widest_value);

// The buttons, left to right; the last one reads "Lock" while the vault is
// open and "Unlock" while it is not.
enum VaultButton : int {
    button_find = 0,
    button_add = 1,
    button_edit = 2,
    button_change_master = 3,
    button_lock = 4,
    vault_button_count = 5
};
const char* vault_button_caption(const VaultSession& session, int button);
extern const char* const vault_transfer_captions[2];  // "Import", "Export"

// ---- drawing ------------------------------------------------------------------

// The whole screen, presented.
void draw_vault_screen(Ui& ui, VaultSession& session);
// One list row (an empty row past the last record); not presented.
void draw_vault_row(Ui& ui, const VaultSession& session, const VaultLayout& layout, int position);
void draw_vault_rows(Ui& ui, const VaultSession& session, const VaultLayout& layout);
void draw_vault_scroll_bar(Ui& ui, const VaultSession& session, const VaultLayout& layout, int drag_mode = 0);
// The selected record's title, pairs and hints; not presented.
void draw_vault_detail(Ui& ui, VaultSession& session);
void draw_vault_footer(Ui& ui, const VaultSession& session, const VaultLayout& layout);

// ---- records and values -------------------------------------------------------

// Lower-cased text tests for the right-click offers.
bool looks_like_email(const std::string& text);
bool looks_like_web_address(const std::string& text);

// Puts a (single-byte) text on the clipboard; nothing for an empty text.
void copy_to_clipboard(Ui& ui, const std::string& text);

// Makes the record with this id the selection (position 0 when no live
// record has it; nothing for id -1) and scrolls it into view.
void select_vault_record(VaultSession& session, const VaultLayout& layout, int32_t id);
void scroll_into_view(VaultSession& session, const VaultLayout& layout);

// The position of the first record from `start` whose title or lines
// contain `text`, both folded (fold_to_ascii_upper: any letter case, accents
// left out, Ł as L), or -1.
int32_t find_vault_text(const Vault& vault, const std::string& text, int32_t start);

// The button flows.
void find_vault_record(Ui& ui, VaultSession& session);
void add_vault_record_dialog(Ui& ui, VaultSession& session);
void edit_vault_record_dialog(Ui& ui, VaultSession& session);
void delete_vault_record_dialog(Ui& ui, VaultSession& session);

// The vault operations' hooks: the main-frame poll between records and the
// "Sorting Records" panel.
VaultContext vault_context(Ui& ui, VaultSession& session);

}  // namespace qf
