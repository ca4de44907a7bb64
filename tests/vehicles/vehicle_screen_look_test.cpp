// How the vehicle screen and its dialogs look, with a sample log and a
// photo. With QF_SHOTS naming a folder the pictures are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "toolkit/bitmaps.h"
#include "vehicles/vehicle_photo.h"
#include "vehicles/vehicle_screen_fixture.h"

namespace qf {
namespace {

using test::Bytes;

// Builds two vehicles, the first holding the given photo, and 24 entries for vehicle 1 only: every
// fourth (i = 3, 7, ...) is a maintenance record, the other 18 are fuel records.
std::vector<Bytes> sample_log(const Bytes& photo) {
    std::vector<Bytes> records = {test::vehicle_record(1, 2004, "Honda", "Civic EX", "1HGEM21504L123456", "QLF 204",
                                                       photo),
                                  test::vehicle_record(3, 2012, "Ford", "Focus", "1FADP3F2XCL100001", "FRD 512")};
    const char* const jobs[] = {"Oil change, filter", "Tyre rotation", "Brake pads front", "Wiper blades"};
    int32_t odometer = 5000000;
    int day = 0;
    for (int i = 0; i < 24; ++i) {
        // Each step moves 11 days on a 28-day month, so every date is valid: day 11 gives Jan 12,
        // day 33 gives Feb 6.
        day += 11;
        const int month = 1 + (day / 28) % 12, date = 1 + day % 28;
        // The maintenance jobs cycle through the list: i = 3 takes index 0, i = 7 takes index 1.
        if (i % 4 == 3) {
            records.push_back(test::maintenance_record(1, static_cast<uint32_t>(i + 1), 2024, month, date, odometer,
                                                       45500 + 1000 * i, jobs[i / 4 % 4]));
        } else {
            // Distance stays within 40000 to 54999 and volume within 30000 to 38999; for i = 0
            // they are 40000 and 30000.
            const int32_t distance = 40000 + (i * 3731) % 15000, volume = 30000 + (i * 977) % 9000;
            // The economy is 100000 × distance / volume, rounded. For i = 0 that is 133333. On the
            // print test's scale this matches 50000 / 40000 giving 125000, shown there as 12.5
            // km/l.
            const int32_t economy = static_cast<int32_t>(1000 * std::nearbyint(1000.0 * 100 * distance / volume) / 1000);
            records.push_back(test::fuel_record(1, static_cast<uint32_t>(i + 1), 2024, month, date, odometer,
                                                odometer + distance, volume, volume * 7 / 4, economy));
            // The odometer advances only after a fill-up, so a maintenance record carries the end
            // reading of the fill-up before it.
            odometer += distance;
        }
    }
    return records;
}

class VehicleScreenLook : public test::VehicleScreenTest {
protected:
    void SetUp() override {
        VehicleScreenTest::SetUp();
        load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
        load_background(t.ui, "", "POPUP", t.ui.popup_image);
        // Today is pinned after every sample date; the latest, day 264, is Oct 13.
        session.log.today_override = {2024, 12, 20};
    }
    // The screen drawn, then `open` run with a picture taken at its first poll.
    void picture(const std::string& name, const std::function<void(VehicleScreen&)>& open) {
        const char* shots = std::getenv("QF_SHOTS");
        // The screen is built and fully drawn first, so each dialog opens over it. The input state
        // is then reset and the screenshot path set before `open` runs.
        VehicleScreen s(t.ui, session);
        s.g = g;
        draw_vehicle_screen(s, true);
        t.ui.input = InputState{};
        t.ui.input.active_window = 1;
        t.ui.screenshot_path = std::string(shots) + "/" + name + ".png";
        open(s);
    }
};

TEST_F(VehicleScreenLook, ScreenWithPhotoAndEntries) {
    write_log(sample_log(test::car_photo(folder)));
    // Three Up presses are queued and played during the visit, moving the current entry before the
    // picture.
    keys(Key::up, 3);
    run();
    t.shot("vehicle_screen");
    EXPECT_TRUE(shows("2004 Honda Civic EX"));
    EXPECT_TRUE(shows("24 records"));
    // The current row is teal, the others black; the photo fills its box.
    const VehicleBox current = entry_row_box(g, session.log.current_entry - session.log.top);
    EXPECT_EQ(t.ui.back.pixel(g.record_x + 2, current.y1 + 2), rgb(0, 120, 120));
    EXPECT_NE(t.ui.back.pixel(120, 100), rgb(0, 0, 0));
}

TEST_F(VehicleScreenLook, EmptyLog) {
    run();
    t.shot("vehicle_empty");
    EXPECT_TRUE(shows("* No Vehicles Added *"));
}

TEST_F(VehicleScreenLook, Dialogs) {
    if (std::getenv("QF_SHOTS") == nullptr) GTEST_SKIP() << "QF_SHOTS names no folder";
    write_log(sample_log(test::car_photo(folder)));
    // Loading with saved vehicle 1 and selecting it gives each dialog the Civic's data.
    start(1);
    select_vehicle(session.log, 1);
    const std::vector<std::pair<std::string, std::function<void(VehicleScreen&)>>> dialogs = {
        {"vehicle_add_dialog", [](VehicleScreen& s) { add_vehicle(s); }},
        {"vehicle_edit_dialog", [](VehicleScreen& s) { edit_vehicle(s); }},
        {"vehicle_maintenance_dialog", [](VehicleScreen& s) { maintenance_dialog(s, 3, 1); }},
        {"vehicle_fuel_dialog", [](VehicleScreen& s) { fuel_dialog(s, -1, 1); }},
        {"vehicle_find_dialog", [](VehicleScreen& s) { find_entries(s); }},
        {"vehicle_delete_question", [](VehicleScreen& s) { delete_current_entry(s); }},
        {"vehicle_photo_selector", [](VehicleScreen& s) { load_photo(s); }},
        {"vehicle_export_selector", [](VehicleScreen& s) { export_vehicle_csv(s); }},
    };
    for (const auto& [name, open] : dialogs) {
        // Every dialog starts from entry 5, whatever the previous dialog changed.
        session.log.current_entry = 5;
        picture(name, open);
    }
    // The drawn texts gathered over all the dialogs are checked for three of the titles.
    EXPECT_TRUE(t.drew("Add Vehicle"));
    EXPECT_TRUE(t.drew("Edit Maintenance Record"));
    EXPECT_TRUE(t.drew("Add Fuel Record"));
}

}  // namespace
}  // namespace qf
