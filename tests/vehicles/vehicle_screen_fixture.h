// The vehicle screen over a scripted desktop: a session on a private folder,
// script helpers that click where the screen's layout puts things, and
// readers for what the screen drew and wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "shell/files.h"
#include "test_support.h"
#include "toolkit/main_frame.h"
#include "toolkit/test_ui.h"
#include "vehicles/vehicle_fixture.h"
#include "vehicles/vehicle_photo.h"
#include "vehicles/vehicle_screen.h"
#include "vehicles/vehicle_screen_parts.h"

namespace qf::test {

// The dialogs of the vehicle screen: one message line (two with a check's
// message), their fields and buttons.
inline const DialogGeometry add_vehicle_dialog{1, 5, 2};
inline const DialogGeometry edit_vehicle_dialog{1, 5, 3};
inline const DialogGeometry maintenance_dialog_box{1, 4, 3};
inline const DialogGeometry fuel_dialog_box{1, 5, 3};
inline const DialogGeometry message_box{1, 0, 1};

// A small picture of a car, drawn in code, stored as a vehicle photo.
inline Bytes car_photo(const TempFolder& folder) {
    Canvas c(640, 480);
    c.gradient_rect(rgb(150, 200, 240), rgb(240, 248, 255), true, 0, 0, 640, 330);
    c.fill_rect(rgb(90, 140, 70), 0, 330, 640, 150);
    c.fill_rounded_rect(80, 210, 480, 110, 30, rgb(180, 30, 40));
    c.fill_rounded_rect(190, 140, 250, 100, 40, rgb(160, 25, 35));
    c.fill_rounded_rect(215, 158, 95, 62, 12, rgb(200, 230, 250));
    c.fill_rounded_rect(320, 158, 95, 62, 12, rgb(200, 230, 250));
    for (double x : {190.0, 450.0}) {
        c.fill_ellipse(x, 320, 48, 48, rgb(30, 30, 30));
        c.fill_ellipse(x, 320, 22, 22, rgb(190, 190, 190));
    }
    c.write_png(folder.path("car.png"));
    std::string message;
    const ByteBuffer image = load_photo_image(folder.path("car.png"), 200, 150, ErrorLog(), message);
    return Bytes(image.data(), image.data() + image.size());
}

class VehicleScreenTest : public ::testing::Test {
protected:
    TempFolder folder;
    EnvGuard env;
    TestUi t;
    VehicleSession session;
    VehicleLayout g;

    void SetUp() override {
        env.unset("LC_ALL");
        env.unset("LANG");
        env.unset("LC_MEASUREMENT");
        env.unset("LC_TIME");
        session.data_folder = folder.path();
        session.places_home = folder.path();
        session.log.today_override = {2024, 5, 31};
        g = vehicle_layout(t.ui);
    }

    void write_log(const std::vector<Bytes>& records) { folder.write("vehicle11.dat", as_text(joined(records))); }
    std::string file() const { return folder.read("vehicle11.dat"); }
    void start(int32_t saved_vehicle = 0) { load_vehicle_session(session, saved_vehicle); }

    // One visit of the screen with the script pushed so far; it ends when
    // the script runs out.
    void run() {
        if (!session.loaded) start();
        t.texts.clear();
        t.ui.input = InputState{};
        t.ui.input.active_window = 1;
        t.ui.next_module = -1;
        run_vehicle_screen(t.ui, session);
    }

    // ---- script ---------------------------------------------------------------
    void click(const VehicleBox& box) { t.platform.click(box.centre_x(), box.centre_y()); }
    void click_button(VehicleButton b) {
        click(vehicle_button_box(g, b));
        t.platform.wait(100);
    }
    void click_row(int screen_row, int x = -1) {
        const VehicleBox row = entry_row_box(g, screen_row);
        t.platform.click(x < 0 ? g.record_x + 40 : x, row.centre_y());
        t.platform.wait(600);  // no double click with the next press
    }
    void enter() {
        t.platform.key(Key::enter);
        t.platform.wait(100);
    }
    void keys(Key key, int times) {
        for (int i = 0; i < times; ++i) t.platform.key(key);
    }
    // Types the texts into the fields from the current one on, moving on with Tab.
    void fill_fields(const std::vector<std::string>& texts) {
        for (size_t i = 0; i < texts.size(); ++i) {
            t.platform.type(texts[i]);
            if (i + 1 < texts.size()) t.platform.key(Key::tab);
        }
    }
    void click_dialog_button(const DialogGeometry& d, int m) {
        t.platform.click(d.button_x(m) + 35, d.button_y() + 12);
        t.platform.wait(100);
    }

    // ---- what the screen shows after its last full redraw ---------------------
    std::vector<DrawnText> final_texts() const {
        size_t start = 0;
        for (size_t i = 0; i < t.texts.size(); ++i)
            if (t.texts[i].text == frame_title && t.texts[i].x == 35 && t.texts[i].y == 6) start = i;
        return {t.texts.begin() + static_cast<long>(start), t.texts.end()};
    }
    bool shows(const std::string& text) const {
        for (const DrawnText& d : final_texts())
            if (d.text == text) return true;
        return false;
    }
    // The statistics value of line i (0 maintenance ... 4 last three months).
    std::string statistic(int i) const {
        std::string found;
        for (const DrawnText& d : final_texts())
            if (d.y == 80 + 32 * i && d.x > g.stats_x && d.colour == colour_vehicle_value) found = d.text;
        return found;
    }
    std::string vehicle_title() const {
        std::string found;
        for (const DrawnText& d : final_texts())
            if (d.x == 240 && d.y == 80) found = d.text;
        return found;
    }
    // The texts drawn in list row `screen_row` since the last full redraw.
    std::vector<std::string> row_texts(int screen_row) const {
        const VehicleBox row = entry_row_box(g, screen_row);
        std::vector<std::string> found;
        for (const DrawnText& d : final_texts())
            if (d.y > row.y1 - 2 && d.y < row.y2 && d.x >= g.list_left && d.x < g.list_right) found.push_back(d.text);
        return found;
    }
    std::vector<int> marks() const {
        std::vector<int> m;
        for (int i = 0; i < session.log.entry_count(); ++i) m.push_back(session.log.marks.byte_at(i));
        return m;
    }
};

}  // namespace qf::test
