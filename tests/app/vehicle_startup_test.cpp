// Start-up and the module loop with the vehicle log: the older file is
// converted once, and the current vehicle survives a restart through the
// settings file (the id at offset 516).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "platform/scripted_platform.h"
#include "shell/settings.h"
#include "test_env.h"
#include "vehicles/vehicle_fixture.h"
#include "vehicles/vehicle_screen.h"

namespace qf {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t saved_vehicle(const test::TempEnv& env) {
    Settings settings;
    settings.path = env.data() + "setup10.dat";
    load_settings(settings);
    return settings.image.dword_at(settings_saved_vehicle);
}

TEST(VehicleStartupTest, TheCurrentVehicleSurvivesARestart) {
    test::TempEnv env;
    {
        std::ofstream out(env.data() + "vehicle11.dat", std::ios::binary);
        out << test::as_text(test::joined({test::vehicle_record(1, 2004, "Honda", "Civic"),
                                           test::vehicle_record(3, 2010, "Ford", "Focus")}));
    }
    // Choose the second vehicle with "Select Vehicle", then the script ends
    // and the program quits.
    ScriptedPlatform first;
    first.click(290, 217);
    first.wait(100);
    first.key(Key::down);
    first.key(Key::enter);
    first.wait(100);
    EXPECT_EQ(run_quillfield(first, {"vehicle"}, env.program()), 0);
    EXPECT_EQ(saved_vehicle(env), 3);

    // The next run starts with that vehicle and stores it again.
    ScriptedPlatform second;
    second.wait(100);
    EXPECT_EQ(run_quillfield(second, {"vehicle"}, env.program()), 0);
    EXPECT_EQ(saved_vehicle(env), 3);

    // A saved id that no vehicle has falls back to the first vehicle.
    std::remove((env.data() + "vehicle11.dat").c_str());
    {
        std::ofstream out(env.data() + "vehicle11.dat", std::ios::binary);
        out << test::as_text(test::vehicle_record(5, 2012, "Kia", "Rio"));
    }
    ScriptedPlatform third;
    EXPECT_EQ(run_quillfield(third, {"vehicle"}, env.program()), 0);
    EXPECT_EQ(saved_vehicle(env), 5);
}

TEST(VehicleStartupTest, StartUpConvertsTheOlderFileOnce) {
    test::TempEnv env;
    test::Bytes old;
    test::put_u32(old, 0);
    for (char c : {'Q', 'L', 'R', 'K'}) old.push_back(static_cast<uint8_t>(c));
    test::put_u32(old, 1);
    test::put_u32(old, 0);
    test::put_u8(old, 1);
    test::put_u8(old, 0);
    for (const char* text : {"1998", "Honda", "Civic", "", ""}) test::put_text(old, text);
    old = test::finish(old);
    {
        std::ofstream out(env.data() + "vehicle10.dat", std::ios::binary);
        out << test::as_text(old);
    }
    ScriptedPlatform platform;
    EXPECT_EQ(run_quillfield(platform, {"address"}, env.program()), 0);
    EXPECT_EQ(read_all(env.data() + "vehicle11.dat"), test::as_text(test::vehicle_record(1, 1998, "Honda", "Civic")));
    EXPECT_EQ(read_all(env.data() + "vehicle10.dax"), test::as_text(old));
    EXPECT_FALSE(std::ifstream(env.data() + "vehicle10.dat").good());
    EXPECT_EQ(saved_vehicle(env), 1);
}

}  // namespace
}  // namespace qf
