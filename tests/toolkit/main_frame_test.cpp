/*
 * Tests the main frame: its drawing of the title bar, buttons and three tabs, and frame_poll's
 * handling of clicks, keys and drags on it. FrameUi replaces the frame hooks with counters, so
 * each test can check which actions ran. poll_until_tab calls frame_poll until a tab is reported
 * or quit_request is set; the scripted platform ends the run by asking with 1. Help tests use a
 * temporary folder from FrameHelp, and the last test writes screenshots only when QF_SHOTS is set.
 */
#include "toolkit/main_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/bitmaps.h"
#include "toolkit/dialog.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::TestUi;

// Mean of the three channels, e.g. rgb(128, 128, 128) gives 128.
int brightness(uint32_t c) { return (red_of(c) + green_of(c) + blue_of(c)) / 3; }

// A test Ui whose frame hooks record what they were asked to do.
struct FrameUi : TestUi {
    // Every URL passed to the open_url hook, in order.
    std::vector<std::string> urls;
    int about = 0, updates = 0, finds_cleared = 0;
    // Holds -1 until the update hook runs, then holds the frame_busy value seen inside it.
    int busy_during_update = -1;

    FrameUi() {
        ui.hooks.open_url = [this](const std::string& url) { urls.push_back(url); };
        ui.hooks.show_about = [this] { ++about; };
        ui.hooks.show_update = [this] {
            ++updates;
            busy_during_update = ui.frame_busy;
        };
        ui.hooks.clear_vehicle_find = [this] { ++finds_cleared; };
        // The web help URL checked by the help test is built from this host.
        ui.help_host = "help.example.org";
    }

    // The version is written before the flag is stored with release order, so a reader that
    // acquires the flag sees it. A version without the flag shows no offer.
    void offer_update(const std::string& version) {
        ui.update.newer_version = version;
        ui.update.update_info_ready.store(1, std::memory_order_release);
    }

    // Polls the frame as a module screen does until a tab is clicked or the
    // program is asked to quit (the script's end asks with 1).
    int poll_until_tab() {
        // -1 means no tab was clicked.
        int tab = -1;
        while (tab < 0 && ui.input.quit_request == 0) frame_poll(ui, true, tab);
        return tab;
    }
};

// Window width used for the button positions measured from the right edge.
constexpr int w = 1024;

// Rows 0 to 50 are the bar, rows 51 to 53 fade from bright to page and row 54 is the page itself.
TEST(MainFrame, TitleBarIsNavyWhileActiveAndGreyOtherwise) {
    for (int active : {1, 0}) {
        FrameUi t;
        t.ui.input.active_window = active;
        draw_main_frame(t.ui);
        const uint32_t bar = active ? rgb(0, 0, 128) : rgb(128, 128, 128);
        EXPECT_EQ(t.ui.back.pixel(600, 0), bar);
        EXPECT_EQ(t.ui.back.pixel(600, 50), bar);
        // Three rows of soft light below the bar, fading out.
        const uint32_t page = t.ui.background_image.pixel(600, 51);
        EXPECT_GT(brightness(t.ui.back.pixel(600, 51)), brightness(t.ui.back.pixel(600, 52)));
        EXPECT_GT(brightness(t.ui.back.pixel(600, 53)), brightness(page));
        EXPECT_EQ(t.ui.back.pixel(600, 54), t.ui.background_image.pixel(600, 54));
    }
}

// The title is yellow at (35, 6). No offer is drawn without a published update. The Quit button
// sits near x = w - 20.
TEST(MainFrame, DrawsTitleButtonsAndTabs) {
    FrameUi t;
    draw_main_frame(t.ui);
    const DrawnText* title = nullptr;
    for (const DrawnText& d : t.texts)
        if (d.text == "Quillfield 2.12") title = &d;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, 35);
    EXPECT_EQ(title->y, 6);
    EXPECT_EQ(title->colour, rgb(255, 220, 0));
    for (const char* caption : {"About", "Help", "Minimize", "Quit", "Addresses", "Vehicles", "Passwords"})
        EXPECT_TRUE(t.drew(caption)) << caption;
    EXPECT_FALSE(t.drew("Version 2.13 is now available!"));
    // The Quit button's raised bevel: white top line, darkest bottom line.
    EXPECT_EQ(t.ui.back.pixel(w - 20, 5), rgb(255, 255, 255));
    EXPECT_EQ(t.ui.back.pixel(w - 20, 23), rgb(48, 48, 48));
}

TEST(MainFrame, OfferButtonShowsOnceTheUpdateCheckHasPublished) {
    FrameUi t;
    t.ui.update.newer_version = "2.13";  // not yet published
    draw_main_frame(t.ui);
    EXPECT_FALSE(t.drew("Version 2.13 is now available!"));
    t.offer_update("2.13");
    draw_main_frame(t.ui);
    EXPECT_TRUE(t.drew("Version 2.13 is now available!"));
    EXPECT_EQ(t.ui.back.pixel(w - 100, 27), rgb(255, 255, 255));
}

// Tabs are 80 px wide and start at x = 2; for tab 1 the probe is at x = 102. The current tab shows
// the page, while the others are darker, edged black at row 50 and start below row 30.
TEST(MainFrame, CurrentTabShowsThePageAndOthersAreDarkened) {
    for (int current = 0; current < 3; ++current) {
        SCOPED_TRACE(current);
        FrameUi t;
        t.ui.current_module = current;
        draw_main_frame(t.ui);
        for (int i = 0; i < 3; ++i) {
            const int x = 2 + 80 * i + 20;  // inside the body, clear of edges and caption
            const uint32_t page = t.ui.background_image.pixel(x, 48);
            if (i == current) {
                EXPECT_EQ(t.ui.back.pixel(x, 48), page);
                EXPECT_EQ(t.ui.back.pixel(x, 52), t.ui.background_image.pixel(x, 52));
            } else {
                EXPECT_LT(brightness(t.ui.back.pixel(x, 48)), brightness(page));
                EXPECT_EQ(t.ui.back.pixel(x, 50), colour_black);
                EXPECT_EQ(t.ui.back.pixel(x, 30), rgb(0, 0, 128));  // the bar shows above it
            }
        }
    }
}

// The click hits the middle of tab i. It reports i and clears the vehicle search once, even for
// the tab that is already current.
TEST(MainFrame, ClickingATabReportsItsIndexAndClearsTheVehicleSearch) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        FrameUi t;
        t.ui.current_module = 1;
        t.platform.click(2 + 80 * i + 40, 30);
        EXPECT_EQ(t.poll_until_tab(), i);
        EXPECT_EQ(t.finds_cleared, 1);
    }
}

// Minimize is near w - 60 and Quit near w - 20. Quit sets 2, which ends the poll with no tab.
TEST(MainFrame, QuitAndMinimize) {
    FrameUi t;
    t.platform.click(w - 60, 15);
    t.platform.click(w - 20, 15);
    EXPECT_EQ(t.poll_until_tab(), -1);
    EXPECT_TRUE(t.platform.minimised);
    EXPECT_EQ(t.ui.input.quit_request, 2);
}

// About is near w - 160 and opens only while frame_busy is 0.
TEST(MainFrame, AboutOpensOnlyWhenTheFrameIsNotBusy) {
    for (int busy : {0, 1}) {
        FrameUi t;
        t.ui.frame_busy = busy;
        t.platform.click(w - 160, 15);
        t.poll_until_tab();
        EXPECT_EQ(t.about, busy ? 0 : 1);
    }
}

// With no About hook, a panel with the title is shown until a click. Afterwards frame_busy is 0
// again and the screen is restored.
TEST(MainFrame, AboutWithoutItsScreenShowsAPanelUntilClicked) {
    FrameUi t;
    t.ui.hooks.show_about = nullptr;
    Canvas before;
    save_screen(t.ui, before);
    t.platform.click(w - 160, 15);
    t.platform.click(500, 500);
    t.poll_until_tab();
    EXPECT_TRUE(t.drew("Quillfield 2.12"));
    EXPECT_EQ(t.ui.frame_busy, 0);
    EXPECT_EQ(t.ui.back.pixel(512, 384), before.pixel(512, 384));  // the panel is gone again
}

// The offer button runs the update screen only when it is published and the frame is idle.
// frame_busy is 1 during the run and returns to its old value afterwards.
TEST(MainFrame, OfferButtonRunsTheUpdateScreenOnceAtATime) {
    struct Case {
        bool published;
        int busy, expected;
    };
    for (const Case& c : {Case{true, 0, 1}, Case{true, 1, 0}, Case{false, 0, 0}}) {
        FrameUi t;
        if (c.published) t.offer_update("2.13");
        t.ui.frame_busy = c.busy;
        t.platform.click(w - 100, 35);
        t.poll_until_tab();
        EXPECT_EQ(t.updates, c.expected);
        if (c.expected) {
            EXPECT_EQ(t.busy_during_update, 1);
        }
        EXPECT_EQ(t.ui.frame_busy, c.busy);
    }
}

// Each test gets its own temporary folder, removed afterwards. mkdtemp fills in the XXXXXX of the
// pattern in place.
class FrameHelp : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf_frame_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string folder_;
};

// F1, even held so that it repeats, or the Help button opens exactly one URL: the local file when
// it exists, else the web page on help_host.
TEST_F(FrameHelp, F1AndHelpOpenTheLocalFileWhenItExistsElseTheWebPage) {
    const std::string web = "http://help.example.org/quillfield_help.htm?source=program";
    for (bool local : {true, false}) {
        for (bool by_key : {true, false}) {
            SCOPED_TRACE(std::string(local ? "local" : "web") + (by_key ? " F1" : " button"));
            FrameUi t;
            t.ui.help_file = folder_ + "Help.htm";
            if (local) std::ofstream(t.ui.help_file) << "<html></html>";
            else fs::remove(t.ui.help_file);
            if (by_key) {
                t.platform.key_down(Key::f1);
                t.platform.key_down(Key::f1, 30);  // the key repeats while held
                t.platform.key_up(Key::f1, 30);
            } else {
                t.platform.click(w - 115, 15);
            }
            t.poll_until_tab();
            ASSERT_EQ(t.urls.size(), 1u);
            EXPECT_EQ(t.urls[0], local ? t.ui.help_file : web);
        }
    }
}

// Over a message box F1 opens nothing: the browser's failure would only
// stack a second box on it. A dialog with fields still opens the help.
TEST(MainFrame, F1OverAMessageBoxDoesNothing) {
    // F1 then two Enters. Both runs end with answer 1 and no box left open, but only the dialog
    // with a field opens help.
    for (const bool with_field : {false, true}) {
        FrameUi t;
        t.platform.key(Key::f1, 10);
        t.platform.key(Key::enter, 10);
        t.platform.key(Key::enter, 10);
        int result = 0;
        show_dialog(t.ui, "Delete this address?", with_field ? "Name" : "", 1, "OK|Cancel", with_field ? 10 : 0,
                    result);
        EXPECT_EQ(result, 1) << with_field;
        EXPECT_EQ(t.urls.size(), with_field ? 1u : 0u) << with_field;
        EXPECT_EQ(t.ui.open_boxes, 0);
    }
}

TEST(MainFrame, HelpWithoutABrowserHookDoesNothing) {
    FrameUi t;
    t.ui.hooks.open_url = nullptr;
    t.platform.key(Key::f1, 10);
    t.poll_until_tab();
    EXPECT_TRUE(t.urls.empty());
}

// The window starts at (100, 80) and is grabbed at (400, 20). The move of +12,+7 puts it at (112,
// 87), and the pointer at 395 is then 5 left of the grab, so the window ends at (107, 87).
TEST(MainFrame, DraggingTheTitleStripMovesTheWindowWithThePointer) {
    FrameUi t;
    t.ui.geometry.window_x = 100;
    t.ui.geometry.window_y = 80;
    t.platform.move(400, 20);
    t.platform.press(400, 20);
    // After each move the window has followed, so the pointer is back on
    // the grabbed point in window coordinates.
    t.platform.move(412, 27, 10);
    t.platform.move(395, 20, 10);
    t.platform.release(395, 20, MouseButton::left, 10);
    t.poll_until_tab();
    EXPECT_EQ(t.ui.geometry.window_x, 107);
    EXPECT_EQ(t.ui.geometry.window_y, 87);
    EXPECT_EQ(t.platform.window.x, 107);
    EXPECT_EQ(t.platform.window.y, 87);
}

// A press at y = 60 is below the strip, and (0, 0) is the corner; neither drag moves the window.
TEST(MainFrame, PressesBelowTheStripOrOnTheCornerDoNotMoveTheWindow) {
    for (auto [x, y] : {std::pair{400, 60}, {0, 0}}) {
        FrameUi t;
        t.platform.move(x, y);
        t.platform.press(x, y);
        t.platform.move(x + 30, y + 30, 10);
        t.platform.release(x + 30, y + 30, MouseButton::left, 10);
        t.poll_until_tab();
        EXPECT_EQ(t.ui.geometry.window_x, 0);
        EXPECT_EQ(t.platform.window.x, 0);
    }
}

// Centring on 1280x1024 for a 1024x768 window gives (1280-1024)/2 = 128 and (1024-768)/2 = 128.
TEST(MainFrame, RightClickOnTheStripCentresTheWindow) {
    FrameUi t;
    t.ui.geometry.full_screen_width = 1280;
    t.ui.geometry.full_screen_height = 1024;
    t.ui.geometry.window_x = -700;
    t.ui.geometry.window_y = 900;
    t.platform.click(500, 20, MouseButton::right);
    t.poll_until_tab();
    EXPECT_EQ(t.ui.geometry.window_x, 128);
    EXPECT_EQ(t.ui.geometry.window_y, 128);
    EXPECT_EQ(t.platform.window.x, 128);
    EXPECT_EQ(t.platform.window.y, 128);
}

// With screenshot_path set, frame_poll saves a PNG, clears the path, sets quit_request to 2 and
// reports no tab. The three queued click steps stay unread.
TEST_F(FrameHelp, ScreenshotModeSavesTheScreenAndQuits) {
    FrameUi t;
    draw_main_frame(t.ui);
    t.ui.screenshot_path = folder_ + "first.png";
    t.platform.click(2 + 40, 30);  // would be a tab click; never read
    int tab = 7;
    frame_poll(t.ui, true, tab);
    EXPECT_EQ(tab, -1);
    EXPECT_EQ(t.ui.input.quit_request, 2);
    EXPECT_TRUE(t.ui.screenshot_path.empty());
    std::ifstream png(folder_ + "first.png", std::ios::binary);
    std::string magic(8, '\0');
    png.read(magic.data(), 8);
    // The standard eight-byte PNG signature.
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(t.platform.steps_left(), 3u);
}

// The page background covers the whole window, corner to corner.
TEST(MainFrame, PageBackgroundFillsTheWindow) {
    FrameUi t;
    t.ui.back.fill_rect(rgb(1, 2, 3), 0, 0, w, 768);
    draw_page_background(t.ui);
    for (auto [x, y] : {std::pair{0, 0}, {512, 384}, {1023, 767}})
        EXPECT_EQ(t.ui.back.pixel(x, y), t.ui.background_image.pixel(x, y));
}

// Only runs when QF_SHOTS is set. Tab 1 is drawn with an update offer and tab 2 with an inactive
// window.
TEST(MainFrame, Shots) {
    if (!std::getenv("QF_SHOTS")) GTEST_SKIP() << "QF_SHOTS names no folder";
    for (int current = 0; current < 3; ++current) {
        FrameUi t;
        load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
        load_background(t.ui, "", "POPUP", t.ui.popup_image);
        t.ui.current_module = current;
        if (current == 1) t.offer_update("2.13");
        if (current == 2) t.ui.input.active_window = 0;
        draw_page_background(t.ui);
        draw_main_frame(t.ui);
        t.shot("main_frame_tab" + std::to_string(current));
    }
}

}  // namespace
}  // namespace qf
