// The vehicle screen's export and the folder it goes to: a name is asked
// for in any folder, and a folder that cannot be written sends the user back
// to the selector with the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/settings.h"
#include "vehicles/vehicle_screen_fixture.h"

namespace qf {
namespace {

using test::maintenance_record;
using test::vehicle_record;

class VehicleExportFolderTest : public test::VehicleScreenTest {
protected:
    // The export remembers `out` as its folder, which holds nothing.
    void SetUp() override {
        VehicleScreenTest::SetUp();
        out = folder.path("out/");
        std::filesystem::create_directories(out);
        Settings settings;
        settings.path = folder.path("setup10.dat");
        load_settings(settings);
        settings.image.put_pstring(settings_export_folder, out);
        std::string error;
        ASSERT_TRUE(save_settings(settings, error)) << error;
        write_log({vehicle_record(1, 2004, "Honda", "Civic"),
                   maintenance_record(1, 1, 2024, 3, 1, 0, 0, "Wipers")});
    }

    void click_ok() { t.platform.click(482, 620); }

    std::string out;
};

TEST_F(VehicleExportFolderTest, OkWithNoNameInAnEmptyFolderAsksForOne) {
    click_button(VehicleButton::export_);
    click_ok();
    enter();  // the message
    t.platform.type("wipers");
    click_ok();
    run();
    EXPECT_TRUE(t.drew("You must enter a filename"));
    EXPECT_EQ(folder.read("out/wipers.csv"), "Date,Odometer,Cost,Record\r\n\"Mar 1, 2024\",,,Wipers\r\n");
}

// The test removes the folder at a focus change while the selector shows
// it, and brings it back at the next.
TEST_F(VehicleExportFolderTest, FolderThatCannotBeWrittenSendsBackToTheSelector) {
    int focus_changes = 0;
    t.ui.hooks.draw_main_frame = [&] {
        if (++focus_changes == 1) std::filesystem::remove_all(out);
        else std::filesystem::create_directories(out);
    };
    click_button(VehicleButton::export_);
    t.platform.focus(true);
    t.platform.type("wipers");
    click_ok();
    enter();  // the message
    t.platform.focus(true);
    click_ok();  // the name is still there
    run();
    EXPECT_TRUE(t.drew("Cannot save in " + out));
    EXPECT_TRUE(t.drew("No such file or directory"));
    EXPECT_EQ(folder.read("out/wipers.csv"), "Date,Odometer,Cost,Record\r\n\"Mar 1, 2024\",,,Wipers\r\n");
}

}  // namespace
}  // namespace qf
