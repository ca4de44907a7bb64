#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app.h"
#include "app/instance_lock.h"
#include "platform/scripted_platform.h"
#include "test_env.h"
#include "vault/vault_screen_fixture.h"

namespace qf {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

int run(ScriptedPlatform& platform, const test::TempEnv& env, std::vector<std::string> args = {}) {
    return run_quillfield(platform, args, env.program());
}

struct AreaCase {
    PlatformRect area;
    bool accepted;
    PlatformRect window;  // expected when accepted
    std::string caption;  // expected when refused
};

class WorkAreaTest : public testing::TestWithParam<AreaCase> {};

TEST_P(WorkAreaTest, SizesOrRefusesTheWindow) {
    const AreaCase& c = GetParam();
    test::TempEnv env;
    ScriptedPlatform platform;
    platform.desktop_area = c.area;
    int status = run(platform, env);
    if (c.accepted) {
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(platform.window_created);
        EXPECT_EQ(platform.window.w, c.window.w);
        EXPECT_EQ(platform.window.h, c.window.h);
        EXPECT_EQ(platform.window.x, c.window.x);
        EXPECT_EQ(platform.window.y, c.window.y);
        EXPECT_TRUE(platform.boxes.empty());
    } else {
        EXPECT_NE(status, 0);
        EXPECT_FALSE(platform.window_created);
        ASSERT_EQ(platform.boxes.size(), 1u);
        EXPECT_EQ(platform.boxes[0].caption, c.caption);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Areas, WorkAreaTest,
    testing::Values(AreaCase{{0, 0, 950, 701}, true, {0, 1, 950, 700}, ""},
                    AreaCase{{0, 0, 949, 900}, false, {}, "Insufficient Screen Width (949 pixels)"},
                    AreaCase{{0, 0, 1000, 700}, false, {}, "Insufficient Screen Height (699 pixels)"},
                    AreaCase{{0, 0, 1280, 1000}, true, {128, 116, 1024, 768}, ""},
                    AreaCase{{0, 0, 1366, 728}, true, {0, 1, 1366, 727}, ""},
                    AreaCase{{100, 30, 1280, 1000}, true, {228, 146, 1024, 768}, ""}));

TEST(StartupTest, RefusalMessagesUseTheirExactTexts) {
    test::TempEnv env;
    ScriptedPlatform narrow;
    narrow.desktop_area = {0, 0, 949, 900};
    run(narrow, env);
    ASSERT_EQ(narrow.boxes.size(), 1u);
    EXPECT_EQ(narrow.boxes[0].text,
              "Quillfield needs a screen area at least 950 pixels wide.\n"
              "Increase your screen resolution or set your taskbar to auto-hide.");

    ScriptedPlatform grey;
    grey.depth = 8;
    run(grey, env);
    ASSERT_EQ(grey.boxes.size(), 1u);
    EXPECT_EQ(grey.boxes[0].caption, "Insufficient Colors!");
    EXPECT_EQ(grey.boxes[0].text, "Please change to a High Color or True Color screen setting");

    ScriptedPlatform no_window;
    no_window.refuse_window = true;
    run(no_window, env);
    ASSERT_EQ(no_window.boxes.size(), 1u);
    EXPECT_EQ(no_window.boxes[0].text, "Unable to create window");
    EXPECT_EQ(no_window.boxes[0].caption, "");
}

TEST(StartupTest, SecondCopyIsRefusedAndLeavesTheLockAlone) {
    test::TempEnv env;
    InstanceLock first;
    ASSERT_TRUE(first.acquire(env.lock_file()));
    ScriptedPlatform platform;
    EXPECT_NE(run(platform, env), 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Quillfield is already running.");
    EXPECT_EQ(platform.boxes[0].text, "Please close Quillfield and try again.");
    EXPECT_EQ(platform.boxes[0].icon, BoxIcon::error);
    // The box is a picture of the program's own, shown with no window of its own yet.
    EXPECT_GT(platform.box_picture.width(), 300);
    EXPECT_GT(platform.box_picture.height(), platform.box_ok.y + platform.box_ok.h);
    EXPECT_FALSE(platform.window_created);
    EXPECT_TRUE(std::filesystem::exists(env.lock_file()));
    EXPECT_TRUE(first.held());
}

TEST(StartupTest, StaleLockFileDoesNotStopTheStart) {
    test::TempEnv env;
    write_all(env.lock_file(), "12345\n");  // left by a copy that was killed
    ScriptedPlatform platform;
    EXPECT_EQ(run(platform, env), 0);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(env.lock_file()));  // removed at exit
}

struct ModuleCase {
    int saved_byte;      // settings offset 513 before the run; -1: no settings file
    std::vector<std::string> args;
    int expected_module;
};

class ModuleChoiceTest : public testing::TestWithParam<ModuleCase> {};

// The module that ran is what the loop stores at offset 513 when it quits.
TEST_P(ModuleChoiceTest, PicksTheModule) {
    const ModuleCase& c = GetParam();
    test::TempEnv env;
    if (c.saved_byte >= 0) {
        std::string image(2048, '\0');
        image[513] = static_cast<char>(c.saved_byte);
        write_all(env.data() + "setup10.dat", image);
    }
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env, c.args), 0);
    std::string saved = read_all(env.data() + "setup10.dat");
    ASSERT_EQ(saved.size(), 2048u);
    EXPECT_EQ(static_cast<int>(saved[513]), c.expected_module);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ModuleChoiceTest,
    testing::Values(ModuleCase{-1, {}, 0},                       // no settings: address book
                    ModuleCase{1, {}, 1},                        // last module left
                    ModuleCase{7, {}, 2},                        // clamped to the vault
                    ModuleCase{2, {}, 2},                        // quitting the vault keeps 2
                    ModuleCase{0, {" VEHICLE "}, 1},             // command line wins
                    ModuleCase{2, {"address", "vehicle"}, 0},    // first word in order wins
                    ModuleCase{0, {"Password"}, 2},
                    ModuleCase{1, {"--screenshot", "/dev/null/x.png", "address"}, 0},
                    ModuleCase{0, {"--screenshot", "/nonexistent/vehicle"}, 0}));  // an option's value is no module word

TEST(StartupTest, PlainRunLogsExactlyTheExitLines) {
    test::TempEnv env;
    write_all(env.data() + "error.log", "old line\r\n");
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env), 0);
    EXPECT_EQ(read_all(env.data() + "error.log"),
              "Install File Size (A):  0\r\nInstall File Size (B):  0\r\n");
    EXPECT_TRUE(platform.launches.empty());
}

TEST(StartupTest, SettingsFileKeepsBytesItDoesNotOwn) {
    test::TempEnv env;
    write_all(env.data() + "setup10.dat", std::string("\x03" "abc", 4));
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env), 0);
    std::string saved = read_all(env.data() + "setup10.dat");
    ASSERT_EQ(saved.size(), 2048u);
    EXPECT_EQ(saved.substr(0, 4), std::string("\x03" "abc", 4));
    EXPECT_EQ(saved[513], 0);
}

TEST(StartupTest, CreatesMissingDataFolders) {
    test::TempEnv env;
    std::string nested = env.root() + "/a/b/c/";
    env.set("QUILLFIELD_DATA_DIR", nested);
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(nested + "setup10.dat"));
}

TEST(StartupTest, ScreenshotOptionWritesThePictureAndQuits) {
    test::TempEnv env;
    ScriptedPlatform platform;
    platform.wait(1000);
    platform.key(Key::f5);  // never reached: the program quits after the picture
    std::string png = env.root() + "/shot.png";
    ASSERT_EQ(run(platform, env, {"--screenshot", png}), 0);
    std::string bytes = read_all(png);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_GT(platform.steps_left(), 0u);
}

TEST(CommandLineTest, OptionsAreTakenOutBeforeModuleWords) {
    std::string shot;
    EXPECT_EQ(module_words({"--screenshot", "a.png", " VEHICLE "}, shot), "vehicle");
    EXPECT_EQ(shot, "a.png");
    EXPECT_EQ(module_words({"--verbose", "Address"}, shot), "address");
    EXPECT_EQ(module_from_command_line("", 2), 2);
    EXPECT_EQ(module_from_command_line("my vehicles", 0), 1);
}

}  // namespace
}  // namespace qf

namespace qf {
namespace {

// A module tab: drawn from x 2 + 80 i, clicked inside it on the title strip.
void click_tab(ScriptedPlatform& platform, int i) { platform.click(2 + 80 * i + 40, 40); }

TEST(ModuleLoopTest, TabClickSwitchesModulesAndTheCurrentTabDoesNothing) {
    struct Case {
        std::vector<int> tabs;  // clicked in this order, starting in the address book
        int expected_module;    // stored at offset 513 when the program quits
    };
    const Case cases[] = {{{}, 0}, {{0}, 0}, {{1}, 1}, {{2, 2}, 2}, {{1, 0}, 0}, {{2, 1}, 1}};
    for (const Case& c : cases) {
        test::TempEnv env;
        // A vault of its own already (a first visit would ask for a master
        // password); entering it offers the newer file once, and "n" declines.
        test::seed_vault(env.data() + vault_file_name, "Plume", {});
        ScriptedPlatform platform;
        platform.focus(true);
        bool offered = false;
        for (int tab : c.tabs) {
            click_tab(platform, tab);
            if (tab == module_vault && !offered) {
                platform.wait(200);
                platform.type("n");
                platform.wait(200);
            }
            offered = offered || tab == module_vault;
        }
        ASSERT_EQ(run(platform, env, {"address"}), 0);
        std::string saved = read_all(env.data() + "setup10.dat");
        ASSERT_EQ(saved.size(), 2048u);
        EXPECT_EQ(static_cast<int>(saved[513]), c.expected_module) << "after " << c.tabs.size() << " clicks";
    }
}

}  // namespace
}  // namespace qf

namespace qf {
namespace {

// Before the window program opens anything: an option it does not know ends
// it with the usage, and so does a start without a desktop, unless nothing
// needs one (a screenshot, a launcher) or a video driver was asked for.
TEST(StartupTest, WindowStartProblems) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char *display, *wayland, *driver;  // nullptr: not set
        int status;
        const char* text;  // the start of what goes to standard error
    };
    const Case cases[] = {
        {"desktop", {"vehicle"}, ":0", nullptr, nullptr, 0, ""},
        {"wayland desktop", {}, nullptr, "wayland-0", nullptr, 0, ""},
        {"driver asked for", {}, nullptr, nullptr, "dummy", 0, ""},
        {"no desktop", {"address"}, nullptr, nullptr, nullptr, 1,
         "Quillfield needs a desktop: no display was found (DISPLAY and WAYLAND_DISPLAY are not set).\n"},
        {"empty display", {}, "", "", nullptr, 1, "Quillfield needs a desktop"},
        {"screenshot without desktop", {"--screenshot", "a.png", "vehicle"}, nullptr, nullptr, nullptr, 0, ""},
        {"launcher without desktop", {"--make-icon", "Quillfield"}, nullptr, nullptr, nullptr, 0, ""},
        {"unknown option", {"--frobnicate"}, ":0", nullptr, nullptr, 2, "Unknown option \"--frobnicate\".\n\nUsage:"},
        {"unknown option after a value", {"--screenshot", "--x", "--y"}, ":0", nullptr, nullptr, 2,
         "Unknown option \"--y\"."},
    };
    for (const Case& c : cases) {
        test::EnvGuard env;
        const auto put = [&](const char* name, const char* value) {
            if (value) env.set(name, value);
            else env.unset(name);
        };
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        put("SDL_VIDEODRIVER", c.driver);
        const StartProblem problem = window_start_problem(c.args);
        EXPECT_EQ(problem.status, c.status) << c.name;
        EXPECT_EQ(problem.text.rfind(c.text, 0), 0u) << c.name << ": " << problem.text;
    }
}

}  // namespace
}  // namespace qf
