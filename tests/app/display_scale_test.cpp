// The window at a display scale: which scale is chosen, how big the window
// is, and that pointer positions in device pixels reach their targets.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "app/command_line.h"

#include "app/app.h"
#include "platform/scripted_platform.h"
#include "test_env.h"
#include "toolkit/message_box.h"

namespace qf {
namespace {

void write_config(const test::TempEnv& env, const std::string& lines) {
    std::ofstream out(env.data() + "quillfield.conf", std::ios::binary);
    out << "update_host =\n" << lines;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DisplayScaleTest, TheScaleComesFromTheSettingElseTheDesktopAndStepsDownToFit) {
    struct Case {
        const char* name;
        const char* setting;  // ui_scale line, or nullptr
        double desktop;       // what the desktop asks (0: nothing)
        PlatformRect area;    // the work area in device pixels
        double scale;         // chosen
        PlatformRect window;  // in layout pixels
    };
    const Case cases[] = {
        {"nothing asked", nullptr, 0, {0, 0, 1280, 1000}, 1, {128, 116, 1024, 768}},
        {"setting", "ui_scale = 2", 0, {0, 0, 2560, 1600}, 2, {128, 16, 1024, 768}},
        {"setting over desktop", "ui_scale = 1.5", 2, {0, 0, 2560, 1600}, 1.5, {341, 149, 1024, 768}},
        {"desktop", nullptr, 2, {0, 0, 3840, 2160}, 2, {448, 156, 1024, 768}},
        {"unusable setting", "ui_scale = 1.3", 1.75, {0, 0, 3840, 2160}, 1.75, {585, 233, 1024, 768}},
        // 2048 x 1536 and 1792 x 1344 do not fit 1920 x 1080, nor does
        // 1536 x 1152; 1280 x 960 does.
        {"steps down", "ui_scale = 2", 0, {0, 0, 1920, 1080}, 1.25, {256, 48, 1024, 768}},
        {"never below 1", "ui_scale = 2", 0, {0, 0, 1000, 740}, 1, {0, 1, 1000, 739}},
        {"work area offset", "ui_scale = 2", 0, {0, 60, 2560, 1540}, 2, {128, 31, 1024, 768}},
    };
    for (const Case& c : cases) {
        test::TempEnv env;
        write_config(env, c.setting ? std::string(c.setting) + "\n" : "");
        ScriptedPlatform platform;
        platform.desktop_area = c.area;
        platform.desktop_scale_value = c.desktop;
        ASSERT_EQ(run_quillfield(platform, {"address"}, env.program()), 0) << c.name;
        ASSERT_TRUE(platform.window_created) << c.name;
        EXPECT_DOUBLE_EQ(platform.ui_scale(), c.scale) << c.name;
        EXPECT_EQ(platform.window.x, c.window.x) << c.name;
        EXPECT_EQ(platform.window.y, c.window.y) << c.name;
        EXPECT_EQ(platform.window.w, c.window.w) << c.name;
        EXPECT_EQ(platform.window.h, c.window.h) << c.name;
        // The window's picture has the device size.
        EXPECT_EQ(platform.screen.device_width(), static_cast<int>(c.window.w * c.scale + 0.999)) << c.name;
        EXPECT_EQ(platform.screen.device_height(), static_cast<int>(c.window.h * c.scale + 0.999)) << c.name;
    }
}

// The first screen drawn at 1 and at `scale`, with the script given.
struct ScaledRun {
    ScriptedPlatform platform;
    std::string settings;  // setup10.dat afterwards
};

void run_at(ScaledRun& r, double scale, const std::function<void(ScriptedPlatform&)>& script) {
    test::TempEnv env;
    write_config(env, "ui_scale = " + std::to_string(scale) + "\n");
    r.platform.desktop_area = {0, 0, 2600, 2000};
    r.platform.focus(true);
    script(r.platform);
    ASSERT_EQ(run_quillfield(r.platform, {"address"}, env.program()), 0);
    r.settings = read_all(env.data() + "setup10.dat");
}

TEST(DisplayScaleTest, ScreensMatchTheirScaleOneLayout) {
    ScaledRun one, two;
    run_at(one, 1, [](ScriptedPlatform&) {});
    run_at(two, 2, [](ScriptedPlatform&) {});
    ASSERT_EQ(two.platform.screen.device_width(), 2048);
    // Flat places (the title bar, the empty list) have the same colour at
    // the same layout pixel.
    const int places[][2] = {{300, 10}, {700, 10}, {200, 300}, {200, 450}};
    for (const auto& p : places)
        EXPECT_EQ(two.platform.screen.pixel(p[0], p[1]), one.platform.screen.pixel(p[0], p[1]))
            << p[0] << "," << p[1];
}

TEST(DisplayScaleTest, ClicksInDevicePixelsReachTheirTargetsAtScaleTwo) {
    // The Vehicles tab lies at layout x 82 to 161 on the title strip; the
    // desktop reports the pointer in device pixels, twice as many.
    ScaledRun doubled;
    run_at(doubled, 2, [](ScriptedPlatform& p) { p.click(2 * 122, 2 * 40); });
    ASSERT_EQ(doubled.settings.size(), 2048u);
    EXPECT_EQ(static_cast<int>(doubled.settings[513]), 1);

    // The same device position at scale 1 would be far right of the tabs;
    // a layout position taken for a device one falls short of them.
    ScaledRun undoubled;
    run_at(undoubled, 2, [](ScriptedPlatform& p) { p.click(122, 40); });
    ASSERT_EQ(undoubled.settings.size(), 2048u);
    EXPECT_EQ(static_cast<int>(undoubled.settings[513]), 0);
}

TEST(DisplayScaleTest, MessageBoxesAreDrawnAtTheScale) {
    ScriptedPlatform one, two;
    two.set_ui_scale(2);
    const BoxPicture a = draw_message_box(one, "Caption", "Some words in a box.", BoxIcon::error);
    const BoxPicture b = draw_message_box(two, "Caption", "Some words in a box.", BoxIcon::error);
    EXPECT_EQ(b.face.width(), a.face.width());
    EXPECT_EQ(b.face.device_width(), 2 * a.face.width());
    EXPECT_EQ(b.face.device_height(), 2 * a.face.height());
    // The OK button stays where it is in layout pixels.
    EXPECT_EQ(b.ok.x, a.ok.x);
    EXPECT_EQ(b.ok.y, a.ok.y);
    const int strip_x = a.face.width() - 20, strip_y = 15;
    EXPECT_EQ(b.face.pixel(strip_x, strip_y), a.face.pixel(strip_x, strip_y));
}

// ---- pictures to look at (QF_SHOTS) ------------------------------------------

TEST(DisplayScaleTest, PicturesToLookAt) {
    const char* shots = std::getenv("QF_SHOTS");
    if (!shots) GTEST_SKIP() << "QF_SHOTS names no folder";
    for (double scale : {1.5, 2.0}) {
        test::TempEnv env;
        write_config(env, "ui_scale = " + std::to_string(scale) + "\n");
        {
            std::ofstream cards(env.root() + "/c.vcf", std::ios::binary);
            cards << "BEGIN:VCARD\nVERSION:3.0\nN:Dvořák;Antonín;;;\nTEL;TYPE=HOME:+420 221 234 567\n"
                     "EMAIL:antonin@example.cz\nADR;TYPE=HOME:;;Žitná 14;Praha;;120 00;Czech Republic\nEND:VCARD\n"
                     "BEGIN:VCARD\nVERSION:3.0\nN:Anderson;Margaret;;;\nTEL;TYPE=WORK:(555) 201-3344\n"
                     "ADR;TYPE=HOME:;;42 Maple Street;Springfield;IL;62704;USA\nEND:VCARD\n";
        }
        std::ostringstream out, err;
        ASSERT_EQ(run_command_line({"--import", env.root() + "/c.vcf"}, env.program(), out, err), 0) << err.str();
        ScriptedPlatform p;
        p.desktop_area = {0, 0, 2600, 2000};
        p.focus(true);
        const std::string tag = scale == 2 ? "2" : "1.5";
        const auto shot = [&](const std::string& name) {
            p.run([&p, shots, name, tag] { p.screen.write_png(std::string(shots) + "/scale" + tag + "_" + name + ".png"); });
        };
        p.wait(300);
        shot("addresses");
        p.type("c");  // the sync's Account button
        p.wait(300);
        shot("sync_account");
        p.key(Key::escape);
        p.wait(300);
        p.type("e");
        p.wait(300);
        shot("edit_dialog");
        p.click(static_cast<int>(580 * scale), static_cast<int>(682 * scale));  // Cancel
        p.wait(300);
        p.type("p");
        p.wait(300);
        shot("print_menu");
        p.click(static_cast<int>(511 * scale), static_cast<int>(477 * scale));  // Cancel
        p.wait(300);
        p.click(static_cast<int>(122 * scale), static_cast<int>(40 * scale));
        p.wait(300);
        shot("vehicles");
        p.click(static_cast<int>(202 * scale), static_cast<int>(40 * scale));
        p.wait(300);
        shot("passwords");
        ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);
    }
}

}  // namespace
}  // namespace qf
