// Runs of the vault screen over a scripted desktop, and the file checks the
// vault screen tests share. One VaultRun is one run of the program: a fresh
// Ui and session over the same data folder, so two runs are a restart.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/files.h"
#include "test_support.h"
#include "toolkit/dialog.h"
#include "toolkit/test_ui.h"
#include "toolkit/text.h"
#include "vault/vault_screen.h"
#include "vault/vault_test_costs.h"

namespace qf::test {

// A record as the add dialog takes it: the title, then up to 15 lines.
using RecordTexts = std::vector<std::string>;

// Writes a vault file under `master` through the file layer, records in the
// order given (they are sorted when the file is written): the enciphered
// file at `path`, or the sealed one beside it.
inline void seed_vault(const std::string& path, const std::string& master, const std::vector<RecordTexts>& records,
                       VaultFormat format = VaultFormat::enciphered) {
    Vault vault;
    vault.sealing = cheap_sealing;
    VaultContext context;
    context.path = path;
    load_vault(vault, context, master);
    vault.format = format;
    ByteBuffer slots, work;
    buffer_create(dialog_values_size, slots);
    int32_t id = 0;
    for (const RecordTexts& record : records) {
        slots.fill(0, dialog_values_size, 0);
        for (size_t i = 0; i < record.size(); ++i) put_dialog_slot_text(slots, static_cast<int>(i), record[i]);
        build_vault_record(work, slots, ++id, vault_lines_kind);
        ASSERT_TRUE(append_vault_record(vault, work));
    }
    sort_vault_records(vault, {}, {});
    std::string error;
    ASSERT_EQ(save_vault(vault, path, master, error), VaultSave::written) << error;
}

// What the file holds, read back with the file layer and a password.
struct VaultFileView {
    bool locked = true;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> lines;  // the 15 stored lines of each record

    explicit VaultFileView(const std::string& path, const std::string& master) {
        Vault vault;
        vault.sealing = cheap_sealing;
        VaultContext context;
        context.path = path;
        load_vault(vault, context, master);
        locked = vault.locked();
        for (int32_t i = 0; i < vault.count(); ++i) {
            const int64_t offset = vault.index.at(i);
            int64_t at = offset + vault_record_header;
            titles.push_back(vault.records.data.zstring_at(at));
            at += static_cast<int64_t>(titles.back().size()) + 1;
            std::vector<std::string> texts;
            for (int n = 0; n < vault_lines; ++n) {
                texts.push_back(vault.records.data.zstring_at(at));
                at += static_cast<int64_t>(texts.back().size()) + 1;
            }
            lines.push_back(texts);
        }
    }
};

// Where show_dialog puts its buttons on the 1024 x 768 window.
struct DialogShape {
    int lines, fields, buttons;
    int height() const { return 23 * lines + 33 * fields + 70; }
    int top() const { return static_cast<int>(std::lround(384 - height() / 2.0)); }
    int row_top(int i) const { return top() + 20 + 23 * lines + 33 * i; }
    int button_y() const { return row_top(fields) + 10; }
    int button_x(int m) const { return 512 - 35 * buttons + 70 * m; }
};

// The dialogs of the vault, by message lines, fields and buttons.
constexpr DialogShape password_prompt{1, 1, 2};
constexpr DialogShape password_prompt_again{2, 1, 2};
constexpr DialogShape add_dialog{4, 16, 2};
constexpr DialogShape edit_dialog{4, 16, 3};
constexpr DialogShape find_dialog{1, 1, 2};

struct VaultRun {
    TestUi t;
    VaultSession session;

    VaultRun(const TempFolder& folder, const std::string& default_master = builtin_default_master_password) {
        session.vault_file = folder.path(vault_file_name);
        session.default_master_password = default_master;
        session.vault.sealing = cheap_sealing;
        // Moving an older file into a sealed one is offered once a run; the
        // tests of that offer ask for it, the others have answered it.
        session.upgrade_offered = true;
        t.ui.current_module = module_vault;
        t.ui.log = ErrorLog(folder.path("error.log"));
    }

    ScriptedPlatform& script() { return t.platform; }
    VaultLayout layout() const { return vault_layout(t.ui); }
    void run() { run_vault_screen(t.ui, session); }

    // Lets the walks that poll between records (loading, sorting) take
    // their turns without eating the next scripted input.
    void settle(uint32_t ms = 200) { t.platform.wait(ms); }

    // Enter, or a button's letter, in a dialog: a button chosen by key shows
    // itself pressed while the dialog pumps for 50 ms, so the next input
    // comes after a pause that covers those 50 ms.
    void enter() {
        t.platform.key(Key::enter);
        settle(100);
    }
    void answer(const std::string& letter) {
        t.platform.type(letter);
        settle(100);
    }

    // Entering a vault that opens with the default and holds records shows
    // the warning; Enter answers it.
    void dismiss_warning() {
        settle();
        enter();
    }

    void click_button(int button, MouseButton mouse = MouseButton::left) {
        const VaultLayout l = layout();
        t.platform.click(l.button_left(button) + l.button_width() / 2, l.button_top() + 12, mouse);
    }
    void click_dialog_button(const DialogShape& d, int m) { t.platform.click(d.button_x(m) + 35, d.button_y() + 12); }

    // The row on screen that shows `position` while `top` is the first row.
    void click_row(int position, int top = 0, MouseButton mouse = MouseButton::left) {
        t.platform.click(100, layout().row_top(position, top) + 10, mouse);
    }

    // Types one text per field, moving on with Tab.
    void fill_fields(const std::vector<std::string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i > 0) t.platform.key(Key::tab);
            t.platform.type(texts[i]);
        }
    }

    // Where the detail panel draws pair i's value, for a record whose parsed
    // pairs (name with its colon, value) are these.
    std::pair<int, int> value_point(const std::vector<std::pair<std::string, std::string>>& pairs, size_t i) {
        int widest_name = 0, widest_value = 0;
        for (const auto& [name, value] : pairs) {
            draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_white, t.ui.fonts.text_bold, name);
            widest_name = std::max(widest_name, t.ui.text_width);
            draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_white, t.ui.fonts.text, value);
            widest_value = std::max(widest_value, t.ui.text_width);
        }
        const VaultLayout l = layout();
        return {vault_value_column(l, widest_name, widest_value) + 4, l.pair_y(static_cast<int>(i)) + 10};
    }

    // True when some drawn text contains `part`.
    bool drew_part(const std::string& part) const {
        for (const auto& text : t.texts)
            if (text.text.find(part) != std::string::npos) return true;
        return false;
    }
    // True when `text` was drawn as the text of field `i` of a dialog.
    bool drew_in_field(const DialogShape& d, int i, const std::string& text) const {
        for (const auto& drawn : t.texts)
            if (drawn.text == text && std::abs(drawn.y - d.row_top(i)) <= 3) return true;
        return false;
    }
    int times_drawn(const std::string& text) const {
        int n = 0;
        for (const auto& drawn : t.texts) n += drawn.text == text ? 1 : 0;
        return n;
    }
    bool dialog_values_clear() const {
        for (uint32_t i = 0; i < t.ui.dialog_values.size(); ++i)
            if (t.ui.dialog_values.data()[i] != 0) return false;
        return true;
    }
};

}  // namespace qf::test
