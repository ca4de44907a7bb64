// The address screen over a scripted desktop: a session on a private
// folder, script helpers that click where the screen's layout puts things,
// and readers for what the screen drew and wrote.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_fixture.h"
#include "addresses/address_screen.h"
#include "test_support.h"
#include "toolkit/main_frame.h"
#include "toolkit/test_ui.h"

namespace qf::test {

// The add and edit dialogs: one message line, the 17 address fields.
inline const DialogGeometry add_dialog{1, 17, 2};
inline const DialogGeometry edit_dialog{1, 17, 3};
inline const DialogGeometry search_dialog{1, 1, 5};

inline std::string as_string(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class AddressScreenTest : public ::testing::Test {
protected:
    TempFolder folder;
    EnvGuard env;
    TestUi t;
    AddressSession session;
    AddressLayout g;

    void SetUp() override {
        env.set("BROWSER", "/bin/true");
        session.address_file = folder.path("address10.dat");
        g = address_layout(t.ui);
    }

    void write_book(const std::vector<Bytes>& records) { folder.write("address10.dat", as_string(joined(records))); }
    std::string file() const { return folder.read("address10.dat"); }

    // One visit of the screen with the script pushed so far; it ends when
    // the script runs out.
    void run() {
        t.texts.clear();
        t.ui.input = InputState{};
        t.ui.input.active_window = 1;
        t.ui.next_module = -1;
        run_address_screen(t.ui, session);
    }

    // ---- script ---------------------------------------------------------------
    void click(const ScreenBox& box, MouseButton button = MouseButton::left) {
        t.platform.click(box.centre_x(), box.centre_y(), button);
    }
    void click_button(AddressButton b) { click(address_button_box(g, b)); }
    // A row of the list at x (the first-name column unless told).
    void click_row(int screen_row, int x = -1, MouseButton button = MouseButton::left) {
        const ScreenBox row = address_row_box(g, screen_row);
        t.platform.click(x < 0 ? g.column2 + 10 : x, row.centre_y(), button);
    }
    void click_dialog_button(const DialogGeometry& d, int m) {
        t.platform.click(d.button_x(m) + 35, d.button_y() + 12);
    }
    // A dialog answered from the keyboard shows its button pressed for a
    // moment; a person takes longer than that before the next input.
    void answer(const std::string& letter) {
        t.platform.type(letter);
        t.platform.wait(100);
    }
    void enter() {
        t.platform.key(Key::enter);
        t.platform.wait(100);
    }
    void keys(Key key, int times) {
        for (int i = 0; i < times; ++i) t.platform.key(key);
    }
    // Types the texts into the fields from the first on, moving on with Tab.
    void fill_fields(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            t.platform.type(text);
            t.platform.key(Key::tab);
        }
    }

    // ---- what the screen shows after its last full redraw ---------------------
    std::vector<DrawnText> final_texts() const {
        size_t start = 0;
        for (size_t i = 0; i < t.texts.size(); ++i)
            if (t.texts[i].text == frame_title && t.texts[i].x == 35 && t.texts[i].y == 6) start = i;
        return {t.texts.begin() + static_cast<long>(start), t.texts.end()};
    }
    // The text drawn last at exactly (x, y) since the last full redraw.
    std::string shown_at(int x, int y) const {
        std::string found;
        for (const DrawnText& d : final_texts())
            if (d.x == x && d.y == y) found = d.text;
        return found;
    }
    std::string row_text(int screen_row, int x) const { return shown_at(x, address_row_box(g, screen_row).y1 + 1); }
    std::string last_name_in_row(int screen_row) const { return row_text(screen_row, g.column1); }
    std::string count_line() const { return shown_at(g.list_left, g.list_bottom + 5); }
    // Line i of the detail panel (17 pixels apart from y 258).
    std::string detail_line(int i) const { return shown_at(g.panel_left, 258 + 17 * i); }

    // ---- what was written -------------------------------------------------------
    // The file read back with the data layer: one field of every listed address.
    std::vector<std::string> saved(AddressField field = address_last) const {
        AddressBook book;
        book.file = session.address_file;
        std::string error;
        EXPECT_TRUE(load_addresses(book, error)) << error;
        std::vector<std::string> texts;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i)
            if (read_address(book, i, entry)) texts.push_back(entry.fields[static_cast<size_t>(field)]);
        return texts;
    }
    std::vector<int> selections() const {
        std::vector<int> marks;
        for (int32_t i = 0; i < session.book.count(); ++i) marks.push_back(address_selected(session.book, i));
        return marks;
    }
};

// The address screen with the places an import or export goes to: a home
// folder inside the test's folder, and the settings and scratch files there.
class AddressTransferScreenTest : public AddressScreenTest {
protected:
    std::string home;

    void SetUp() override {
        AddressScreenTest::SetUp();
        home = folder.path("home/");
        std::filesystem::create_directories(home);
        session.settings_file = folder.path("setup10.dat");
        session.scratch_file = folder.path("Temp.dat");
        session.places.home = home;
        session.places.root = folder.path();
        session.places.volume_patterns.clear();
    }
};

}  // namespace qf::test
