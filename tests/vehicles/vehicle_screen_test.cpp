// The vehicle screen driven like a user would: dialogs typed into, buttons
// and rows clicked, keys pressed; then the file, the statistics and the
// drawn texts are checked.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "test_locales.h"
#include "shell/settings.h"
#include "vehicles/vehicle_screen_fixture.h"

namespace qf {
namespace {

using test::Bytes;
using test::fuel_record;
using test::maintenance_record;
using test::vehicle_record;
using test::VehicleScreenTest;

const Bytes civic = vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123");

TEST_F(VehicleScreenTest, WithoutVehiclesEveryActionButAddAsksForOne) {
    run();
    EXPECT_TRUE(shows("* No Vehicles Added *"));
    EXPECT_TRUE(shows("Click the ADD VEHICLE button"));
    EXPECT_TRUE(shows("No Photo"));
    EXPECT_TRUE(shows("0 records"));
    EXPECT_EQ(statistic(0), "") << "no statistics values without a vehicle";
    for (VehicleButton b : {VehicleButton::select_vehicle, VehicleButton::edit_vehicle, VehicleButton::change_photo,
                            VehicleButton::find, VehicleButton::gas, VehicleButton::maintenance,
                            VehicleButton::edit}) {
        click_button(b);
        enter();
        run();
        EXPECT_TRUE(t.drew("Add a Vehicle First")) << vehicle_button_caption(b);
    }
    click_button(VehicleButton::export_);
    enter();
    run();
    EXPECT_TRUE(t.drew("No Records Selected"));
    EXPECT_FALSE(folder.read("vehicle11.dat").size() > 0);
}

TEST_F(VehicleScreenTest, AVehicleWithEntriesThroughItsWholeLife) {
    // Add: a year out of range is refused, then corrected.
    click_button(VehicleButton::add_vehicle);
    fill_fields({"1899", "Honda", "Civic", "VIN1", "ABC 123"});
    enter();
    // The dialog comes back with the message and the year field current.
    keys(Key::backspace, 4);
    t.platform.type("2004");
    click_dialog_button({2, 5, 2}, 0);
    run();
    EXPECT_TRUE(t.drew("** Please Enter A Year Betweeen 1900 and 2500 **"));
    EXPECT_EQ(file(), test::as_text(civic));
    EXPECT_EQ(vehicle_title(), "2004 Honda Civic");
    EXPECT_TRUE(shows("0 records"));
    EXPECT_EQ(statistic(0), "$ .00");
    EXPECT_EQ(statistic(2), ".0 km/l");

    // A maintenance entry: today's date is offered; odometer in km.
    click_button(VehicleButton::maintenance);
    keys(Key::tab, 1);
    fill_fields({"52300 km", "Oil change", "45.50"});
    enter();
    // A fuel entry in miles and gallons.
    click_button(VehicleButton::gas);
    keys(Key::tab, 1);
    fill_fields({"1000 mi", "1300 mi", "10.0 gal", "30.00"});
    enter();
    run();
    const Bytes oil = maintenance_record(1, 1, 2024, 5, 31, 5230000, 45500, "Oil change");
    const Bytes fill_up = fuel_record(1, 2, 2024, 5, 31, 160934, 209215, 37854, 30000, 127545);
    EXPECT_EQ(file(), test::as_text(test::joined({civic, fill_up, oil})));
    EXPECT_TRUE(shows("2 records"));
    EXPECT_EQ(statistic(0), "$ 45.50");
    EXPECT_EQ(statistic(1), "$ 30.00");
    EXPECT_EQ(statistic(2), "12.8 km/l");
    EXPECT_EQ(statistic(3), "12.8 km/l");
    EXPECT_EQ(statistic(4), "12.8 km/l");
    EXPECT_TRUE(shows("$ 75.50"));
    EXPECT_EQ(session.log.current_entry, 1) << "the last entry is current";

    // Edit the fill-up (row 0) by double click: a cost too large is refused.
    const VehicleBox row = entry_row_box(g, 0);
    t.platform.click(g.record_x + 40, row.centre_y());
    t.platform.click(g.record_x + 40, row.centre_y());
    t.platform.wait(100);
    keys(Key::tab, 4);
    keys(Key::backspace, 5);
    t.platform.type("3000000");
    enter();
    keys(Key::tab, 4);
    keys(Key::backspace, 7);
    t.platform.type("33.00");
    enter();
    run();
    EXPECT_TRUE(t.drew("** The cost cannot be more than 2,147,483.64. **"));
    // The odometers and the volume are stored again from their shown values.
    const Bytes fill_up_33 = fuel_record(1, 2, 2024, 5, 31, 160900, 209200, 37900, 33000, 127441);
    EXPECT_EQ(file(), test::as_text(test::joined({civic, fill_up_33, oil})));
    EXPECT_EQ(statistic(1), "$ 33.00");
    EXPECT_EQ(session.log.current_entry, 0) << "the edited entry is current again";

    // Delete the oil change (row 1) with the Delete key; the one above stays current.
    click_row(1);
    t.platform.key(Key::del);
    t.platform.type("y");
    t.platform.wait(100);
    run();
    EXPECT_EQ(file(), test::as_text(test::joined({civic, fill_up_33})));
    EXPECT_EQ(statistic(0), "$ .00");
    EXPECT_TRUE(shows("1 record"));
    EXPECT_EQ(session.log.current_entry, 0);

    // Delete the vehicle: its entries go too.
    click_button(VehicleButton::edit_vehicle);
    click_dialog_button(test::edit_vehicle_dialog, 1);
    enter();
    run();
    EXPECT_TRUE(t.drew("Are you sure you want to delete"));
    EXPECT_TRUE(t.drew("2004 Honda Civic"));
    EXPECT_EQ(file(), "");
    EXPECT_TRUE(shows("* No Vehicles Added *"));
}

TEST_F(VehicleScreenTest, AVehicleNeedsAYearInRangeAndAManufacturerOrModel) {
    struct Case {
        std::vector<std::string> fields;
        const char* message;  // "" when the vehicle is stored
    };
    const std::vector<Case> cases = {
        {{"2501", "Honda", "Civic"}, "** Please Enter A Year Betweeen 1900 and 2500 **"},
        {{"1900", "", ""}, "** Please enter a Manufacturer and/or Model for this vehicle **"},
        {{"model 1998", "", "Beetle"}, ""},
        {{"2500", " ", ""}, ""},
    };
    size_t stored = 0;
    for (const Case& c : cases) {
        t.texts.clear();
        click_button(VehicleButton::add_vehicle);
        fill_fields(c.fields);
        click_dialog_button(test::add_vehicle_dialog, 0);
        if (*c.message != '\0') click_dialog_button({2, 5, 2}, 1);
        run();
        if (*c.message != '\0') {
            EXPECT_TRUE(t.drew(c.message)) << c.message;
        } else {
            ++stored;
        }
        EXPECT_EQ(session.log.vehicle_count(), static_cast<int>(stored)) << c.fields[0];
    }
    EXPECT_EQ(file(), test::as_text(test::joined({vehicle_record(1, 1998, "", "Beetle"),
                                                  vehicle_record(3, 2500, " ", "")})));
}

TEST_F(VehicleScreenTest, QuitOverAChangedEntryAsksToSaveIt) {
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000, "Oil")});
    const test::DialogGeometry quit_question{1, 0, 3};
    // Save: the edit is stored, then the program quits.
    click_button(VehicleButton::edit);
    keys(Key::tab, 2);
    t.platform.type(" change");
    t.platform.click(1024 - 23, 14);  // Quit
    click_dialog_button(quit_question, 0);
    t.platform.wait(1000);
    run();
    EXPECT_TRUE(t.drew("Save your changes before quitting?"));
    EXPECT_EQ(file(), test::as_text(test::joined({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000,
                                                                             "Oil change")})));
    EXPECT_EQ(t.ui.input.quit_request, 2);

    // Discard: nothing is stored.
    t.ui.quit_after_save = 0;
    click_button(VehicleButton::edit);
    keys(Key::tab, 2);
    t.platform.type("s");
    t.platform.click(1024 - 23, 14);
    click_dialog_button(quit_question, 1);
    t.platform.wait(1000);
    run();
    EXPECT_EQ(file(), test::as_text(test::joined({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000,
                                                                             "Oil change")})));
    EXPECT_EQ(t.ui.input.quit_request, 2);
}

TEST_F(VehicleScreenTest, FuelChecksComeInTheirOrder) {
    write_log({civic});
    struct Case {
        std::vector<std::string> fields;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"2024/2/30", "1000", "1300", "10", "1"}, "** Please enter the date in the format YYYY/MM/DD **"},
        {{"2024/02/30", "", "1300", "10", "1"}, "** Please enter a valid odometer start **"},
        {{"2024/02/30", "1000", "", "10", "1"}, "** Please enter a valid odometer end **"},
        {{"2024/02/30", "99999999999", "1", "10", "1"}, "** Please enter a smaller odometer start **"},
        {{"2024/02/30", "1", "99999999999", "10", "1"}, "** Please enter a smaller odometer end **"},
        {{"2024/02/30", "1000", "1000", "10", "1"}, "** The odometer start must be less than the odometer end **"},
        {{"2024/02/30", "1000", "1300", "0", "1"}, "** Please enter the number of liters used **"},
    };
    for (const Case& c : cases) {
        t.texts.clear();
        click_button(VehicleButton::gas);
        keys(Key::backspace, 10);
        fill_fields(c.fields);
        enter();
        click_dialog_button({2, 5, 3}, 2);
        run();
        EXPECT_TRUE(t.drew(c.message)) << c.message;
        EXPECT_EQ(file(), test::as_text(civic)) << "nothing stored";
    }
    // The 30th of February passes the date check and is stored as typed.
    click_button(VehicleButton::gas);
    keys(Key::backspace, 10);
    fill_fields({"2024/02/30", "1000", "1300", "10", ""});
    enter();
    run();
    EXPECT_EQ(file(), test::as_text(test::joined({civic, fuel_record(1, 1, 2024, 2, 30, 100000, 130000, 10000, 0,
                                                                     300000)})));
    EXPECT_EQ(row_texts(0).front(), "1,300 km") << "a date the calendar lacks shows no date";
}

TEST_F(VehicleScreenTest, AUsLocaleTypesAndShowsMilesAndGallons) {
    env.set("LOCPATH", test::CompiledLocales::get().path());
    if (!test::CompiledLocales::get().make("en_US.UTF-8")) GTEST_SKIP() << "localedef cannot build en_US.UTF-8";
    env.set("LC_MEASUREMENT", "en_US.UTF-8");
    write_log({civic});
    // Bare numbers are miles and gallons; a volume of 0 asks for gallons.
    click_button(VehicleButton::gas);
    keys(Key::tab, 1);
    fill_fields({"1000", "1300", "0", "30"});
    enter();
    keys(Key::tab, 3);
    keys(Key::backspace, 1);
    t.platform.type("10");
    click_dialog_button({2, 5, 3}, 0);
    run();
    EXPECT_TRUE(t.drew("Odometer Start (miles)"));
    EXPECT_TRUE(t.drew("Gallons Used"));
    EXPECT_TRUE(t.drew("** Please enter the number of gallons used **"));
    EXPECT_EQ(file(), test::as_text(test::joined(
                          {civic, fuel_record(1, 1, 2024, 5, 31, 160934, 209215, 37854, 30000, 127545)})));
    EXPECT_EQ(statistic(2), "30.0 mpg");
    EXPECT_EQ(row_texts(0)[2], "1,300 mi");
}

TEST_F(VehicleScreenTest, FiltersSearchAndMarks) {
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000, "Oil change"),
               fuel_record(1, 2, 2024, 2, 1, 100, 200, 1000, 2000, 100000),
               maintenance_record(1, 3, 2024, 3, 1, 300, 3000, "Tyres")});
    // The filter by Tab: "Maintenance Records" is the third item.
    t.platform.key(Key::tab);
    t.platform.key(Key::down);
    t.platform.key(Key::down);
    enter();
    run();
    EXPECT_EQ(session.log.filter, filter_maintenance);
    EXPECT_EQ(session.log.entry_count(), 2);
    EXPECT_TRUE(shows("Maintenance Records"));
    EXPECT_EQ(statistic(1), "$ .00");
    EXPECT_EQ(statistic(2), ".0 km/l");
    EXPECT_TRUE(shows("$ 4.00")) << "total cost: maintenance only";

    // Find: "OIL" in any case lists only the hits.
    click_button(VehicleButton::find);
    t.platform.type("  OIL ");
    enter();
    run();
    EXPECT_EQ(session.log.filter, filter_search);
    EXPECT_EQ(session.log.search_text, "oil");
    EXPECT_EQ(session.log.entry_count(), 1);
    EXPECT_TRUE(shows("Search Results"));

    // Cancel in Find changes nothing: the hits in the file stay.
    const std::string with_hits = file();
    click_button(VehicleButton::find);
    t.platform.type("tyres");
    click_dialog_button({1, 1, 2}, 1);
    run();
    EXPECT_EQ(session.log.search_text, "oil");
    EXPECT_EQ(file(), with_hits);
    session.log.filter = filter_search;
    select_vehicle(session.log, 1);
    EXPECT_EQ(session.log.entry_count(), 1);

    // Every visit starts with all records and only the last entry ticked.
    // Marks: a click ticks one, Shift+click a range from the current entry.
    run();
    EXPECT_EQ(session.log.filter, filter_all);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 1}));
    click_row(0);
    t.platform.hold_shift(true);
    click_row(1);
    t.platform.hold_shift(false);
    run();
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0}));
    // Ctrl+A ticks all unless all are ticked; then it clears them.
    t.platform.ctrl_letter('a');
    run();
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1}));
    t.platform.ctrl_letter('a');
    t.platform.ctrl_letter('a');
    run();
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
    // Space flips the current entry; a press in the tick box column paints
    // the opposite of the pressed row's mark over the rows passed.
    t.platform.type(" ");
    const int x = (g.cost_end + g.record_x) / 2;
    t.platform.press(x, entry_row_box(g, 0).centre_y());
    t.platform.move(x, entry_row_box(g, 1).centre_y(), 30);
    t.platform.release(x, entry_row_box(g, 1).centre_y(), MouseButton::left, 30);
    run();
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(session.log.current_entry, 1);
}

TEST_F(VehicleScreenTest, PageDownOnTheLastPageKeepsTheLastRowsShown) {
    std::vector<Bytes> records = {civic};
    for (int i = 0; i < 40; ++i)
        records.push_back(maintenance_record(1, static_cast<uint32_t>(i + 1), 2024, 1, 1 + i % 28, 100 * i, 0,
                                             "Entry " + std::to_string(100 + i)));
    write_log(records);
    run();
    EXPECT_EQ(session.log.top, 40 - g.rows);
    EXPECT_EQ(session.log.current_entry, 39);
    t.platform.key(Key::home);
    t.platform.key(Key::page_down);
    run();
    EXPECT_EQ(session.log.top, g.rows);
    EXPECT_EQ(session.log.current_entry, 2 * g.rows - 1);
    t.platform.key(Key::page_down);
    t.platform.key(Key::page_down);
    run();
    EXPECT_EQ(session.log.top, 40 - g.rows);
    EXPECT_EQ(session.log.current_entry, 39);
}


class VehiclePhotoScreenTest : public VehicleScreenTest {
protected:
    void SetUp() override {
        VehicleScreenTest::SetUp();
        std::filesystem::create_directories(folder.path("pictures"));
        Settings settings;
        settings.path = folder.path("setup10.dat");
        load_settings(settings);
        settings.image.put_pstring(settings_import_folder, folder.path("pictures/"));
        std::string error;
        ASSERT_TRUE(save_settings(settings, error)) << error;
    }
    void choose_photo(const std::string& name) {
        click_button(VehicleButton::change_photo);
        enter();  // "Load Photo" is the first item
        t.platform.type(name);
        enter();
    }
    int32_t photo_size() const { return static_cast<int32_t>(static_cast<uint8_t>(file()[44])) |
                                        static_cast<uint8_t>(file()[45]) << 8 | static_cast<uint8_t>(file()[46]) << 16; }
};

TEST_F(VehiclePhotoScreenTest, APhotoIsLoadedShownAndRemoved) {
    const Bytes civic = vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123");
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000, "Oil change")});
    Canvas picture(1600, 1200);
    picture.fill_rect(rgb(200, 40, 40), 0, 0, 1600, 1200);
    ASSERT_TRUE(picture.write_png(folder.path("pictures/car.png")));
    folder.write("pictures/notes.jpg", "a text file with a picture's name\n");

    choose_photo("car.png");
    run();
    t.shot("vehicle_screen_photo");
    ASSERT_EQ(file().size(), civic.size() + 54 + 400 * 150 + 63);
    EXPECT_EQ(photo_size(), 54 + 400 * 150);
    EXPECT_EQ(file().substr(civic.size(), 2), "BM");
    EXPECT_EQ(t.ui.back.pixel(120, 155), rgb(206, 41, 41)) << "5-bit colour drawn in the box";
    EXPECT_FALSE(shows("No Photo"));
    EXPECT_EQ(session.log.entry_count(), 1) << "the vehicle keeps its entries";

    // A file that is no picture is refused and the photo stays.
    const std::string with_photo = file();
    choose_photo("notes.jpg");
    run();
    EXPECT_TRUE(t.drew("Unsupported Image Type"));
    EXPECT_EQ(file(), with_photo);

    // The folder chosen last is offered again: it is in the settings.
    Settings settings;
    settings.path = folder.path("setup10.dat");
    load_settings(settings);
    EXPECT_EQ(settings.image.pstring_at(settings_import_folder), folder.path("pictures/"));

    // Removing keeps the vehicle's id, year and texts.
    click_button(VehicleButton::change_photo);
    t.platform.key(Key::down);
    enter();
    enter();  // OK
    run();
    EXPECT_TRUE(t.drew("remove the photo from this vehicle?"));
    EXPECT_EQ(file(), test::as_text(test::joined({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000,
                                                                             "Oil change")})));
    EXPECT_TRUE(shows("No Photo"));

    click_button(VehicleButton::change_photo);
    t.platform.key(Key::down);
    enter();
    enter();
    run();
    EXPECT_TRUE(t.drew("No photo is attached to this vehicle"));
}

// A JPEG cut short leaves the photo as it was; a large picture is decoded
// while the window goes on with the progress panel, and a key pressed
// meanwhile acts afterwards; a picture of other proportions than the box
// keeps them on the screen.
TEST_F(VehiclePhotoScreenTest, DamagedAndLargePicturesAndTheirProportions) {
    const Bytes civic = vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123");
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 100, 1000, "Oil change"),
               maintenance_record(1, 2, 2024, 1, 6, 100, 1000, "Wipers")});
    Canvas wide(400, 100);
    wide.fill_rect(rgb(200, 40, 40), 0, 0, 400, 100);
    ASSERT_TRUE(wide.write_png(folder.path("pictures/wide.png")));
    choose_photo("wide.png");
    run();
    const std::string with_photo = file();
    ASSERT_EQ(photo_size(), 54 + 400 * 50);
    // 200 x 50 in the 200 x 150 box: the middle row is photo, the box's
    // top and bottom are not.
    EXPECT_EQ(t.ui.back.pixel(120, 155), rgb(206, 41, 41));
    EXPECT_NE(t.ui.back.pixel(120, 90), rgb(206, 41, 41));
    EXPECT_NE(t.ui.back.pixel(120, 220), rgb(206, 41, 41));
    t.shot("vehicle_screen_wide_photo");

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 240, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface, nullptr);
    SDL_FillRect(surface, nullptr, 0xFF3060C0u);
    ASSERT_EQ(IMG_SaveJPG(surface, folder.path("pictures/whole.jpg").c_str(), 90), 0);
    SDL_FreeSurface(surface);
    const std::string jpeg = folder.read("pictures/whole.jpg");
    folder.write("pictures/cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
    choose_photo("cut.jpg");
    run();
    EXPECT_TRUE(t.drew("Unsupported Image Type"));
    EXPECT_EQ(file(), with_photo);

    // A PNG header claiming 60000 x 60000 pixels (its checksum is never
    // looked at: the size alone refuses it).
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xEA\x60\0\0\xEA\x60\x08\x02\0\0\0", 29);
    huge += std::string(4 + 760, '\0');
    folder.write("pictures/huge.png", huge);
    choose_photo("huge.png");
    t.platform.run([&] { t.shot("vehicle_photo_too_large"); });
    enter();
    run();
    EXPECT_TRUE(t.drew("This picture is too large: 60000 x 60000 pixels."));
    EXPECT_EQ(file(), with_photo);

    // Each read of the clock takes 100 ms, so the panel shows while the
    // picture decodes; the long wait keeps the script going however long
    // the decoding takes (each look at the queue uses a millisecond of it).
    Canvas large(4000, 3000);
    large.fill_rect(rgb(40, 160, 40), 0, 0, 4000, 3000);
    ASSERT_TRUE(large.write_png(folder.path("pictures/large.png")));
    t.platform.ms_per_clock_read = 100;
    choose_photo("large.png");
    t.platform.type(" ");  // typed while the picture decodes: unticks the current entry
    t.platform.wait(600000);
    run();
    t.platform.ms_per_clock_read = 0;
    EXPECT_TRUE(t.drew("Loading Photo"));
    EXPECT_EQ(photo_size(), 54 + 400 * 150);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0})) << "the space acted after the photo";
}

TEST_F(VehicleScreenTest, ExportWritesTheTickedEntriesAsCsv) {
    write_log({vehicle_record(1, 2004, "Honda", "Civic"),
               maintenance_record(1, 1, 2024, 1, 5, 5230000, 45500, "Oil, filter"),
               fuel_record(1, 2, 2024, 2, 1, 100000, 150000, 40000, 50000, 125000),
               maintenance_record(1, 3, 2024, 3, 1, 0, 0, "Wipers")});
    t.platform.ctrl_letter('a');
    click_button(VehicleButton::export_);
    t.platform.type("Costs ");
    enter();
    run();
    EXPECT_EQ(folder.read("costs.csv"),
              "Date,Odometer,Cost,Record\r\n"
              "\"Jan 5, 2024\",\"52,300 km\",$45.50,\"Oil, filter\"\r\n"
              "\"Feb 1, 2024\",\"1,500 km\",$50.00,GAS: 12.5 km/l   (500 km using 40.0 liter at $1.25)\r\n"
              "\"Mar 1, 2024\",,,Wipers\r\n");

    // Only the ticked entries; an existing file is overwritten after OK. The
    // name typed last is offered again (Escape clears it).
    click_button(VehicleButton::export_);
    t.platform.key(Key::escape);
    t.platform.type("costs.csv");
    enter();
    enter();  // OK: overwrite
    run();
    EXPECT_TRUE(t.drew("costs.csv"));
    EXPECT_TRUE(t.drew("Already Exists!"));
    EXPECT_EQ(folder.read("costs.csv"), "Date,Odometer,Cost,Record\r\n\"Mar 1, 2024\",,,Wipers\r\n");
    Settings settings;
    settings.path = folder.path("setup10.dat");
    load_settings(settings);
    EXPECT_EQ(settings.image.pstring_at(settings_export_folder), folder.path());
}

// The marks are positions in the list. A change that lists the entries
// afresh (a vehicle deleted, an entry whose new date moves it) starts them
// again with only the current entry ticked, so Export and Print never take
// an entry of another vehicle or one that moved; a cancelled dialog keeps
// the user's ticks.
TEST_F(VehicleScreenTest, MarksRestartWhenAChangeListsTheEntriesAfresh) {
    write_log({vehicle_record(1, 2004, "Honda", "Civic"), maintenance_record(1, 1, 2024, 1, 1, 0, 0, "First"),
               maintenance_record(1, 2, 2024, 1, 2, 0, 0, "Second"),
               maintenance_record(1, 3, 2024, 1, 3, 0, 0, "Third"),
               vehicle_record(3, 2012, "Ford", "Focus"), maintenance_record(3, 1, 2024, 2, 1, 0, 0, "Wash"),
               maintenance_record(3, 2, 2024, 2, 2, 0, 0, "Wax")});
    start();
    ASSERT_EQ(current_vehicle_id(session.log), 1);

    // Rows 0 and 1 ticked, row 1 current; its date moves it to the end.
    click_row(0);
    t.platform.hold_shift(true);
    click_row(1);
    t.platform.hold_shift(false);
    click_button(VehicleButton::edit);
    keys(Key::backspace, 10);
    t.platform.type("2024/01/09");
    click_dialog_button(test::maintenance_dialog_box, 0);  // Save
    run();
    LogRecord r;
    ASSERT_TRUE(read_entry(session.log, session.log.current_entry, r));
    EXPECT_EQ(r.description(), "Second");
    EXPECT_EQ(session.log.current_entry, 2);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(session.log.marked_count, 1);

    // A dialog cancelled changes nothing: the ticks stay.
    click_row(0);
    t.platform.hold_shift(true);
    click_row(1);
    t.platform.hold_shift(false);
    click_button(VehicleButton::edit);
    click_dialog_button(test::maintenance_dialog_box, 2);
    click_button(VehicleButton::edit_vehicle);
    click_dialog_button(test::edit_vehicle_dialog, 2);
    run();
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 0}));

    // Every entry of the Civic ticked, then the Civic deleted: the Focus is
    // listed with only its last entry ticked.
    t.platform.ctrl_letter('a');
    click_button(VehicleButton::edit_vehicle);
    click_dialog_button(test::edit_vehicle_dialog, 1);
    enter();  // OK: delete
    run();
    ASSERT_EQ(current_vehicle_id(session.log), 3);
    ASSERT_EQ(session.log.entry_count(), 2);
    EXPECT_EQ(marks(), (std::vector<int>{0, 1}));
    EXPECT_EQ(session.log.marked_count, 1);
}

TEST_F(VehicleScreenTest, DeletingAnEntryMakesTheOneAboveCurrent) {
    write_log({vehicle_record(1, 2004, "Honda", "Civic"), maintenance_record(1, 1, 2024, 1, 1, 0, 0, "First"),
               maintenance_record(1, 2, 2024, 1, 2, 0, 0, "Second"),
               maintenance_record(1, 3, 2024, 1, 3, 0, 0, "Third")});
    click_row(1);
    t.platform.key(Key::del);
    t.platform.type("y");
    t.platform.wait(100);
    run();
    EXPECT_EQ(session.log.entry_count(), 2);
    LogRecord r;
    ASSERT_TRUE(read_entry(session.log, session.log.current_entry, r));
    EXPECT_EQ(r.description(), "First");
    // Deleting the first entry makes the new first one current; Enter in
    // the question means "No".
    click_row(0);
    t.platform.key(Key::del);
    enter();
    click_row(0);
    t.platform.key(Key::del);
    t.platform.type("y");
    t.platform.wait(100);
    run();
    ASSERT_EQ(session.log.entry_count(), 1);
    EXPECT_EQ(session.log.current_entry, 0);
    ASSERT_TRUE(read_entry(session.log, 0, r));
    EXPECT_EQ(r.description(), "Third");
}

}  // namespace
}  // namespace qf
