/*
 * Drives the About screen through a scripted test UI. Clicks, keys and waits are queued on the
 * fake platform first; show_about then runs until its own controls consume them. The test checks
 * the drawn text, the screen afterwards, and which hooks or saves ran. The fixture sends the log
 * to a temporary folder, sets BROWSER to /bin/true and draws the main frame, so the screen has a
 * background to dim and restore. Button positions are derived from the panel geometry.
 */
#include "web/about_screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_support.h"
#include "toolkit/main_frame.h"
#include "toolkit/test_ui.h"
#include "web/update_check.h"
#include "web/update_fixture.h"

namespace qf {
namespace {

// The panel on the 1024 x 768 window: left 282, top 164, 460 x 440.
constexpr int panel_top = 164, panel_right = 741, panel_bottom = 603;
// OK is centred on the 1024-wide window, 30 pixels above the panel's bottom edge (164 + 440 − 1 =
// 603).
constexpr int ok_x = 512, ok_y = panel_bottom - 30;
constexpr int updates_x = 512, updates_y = panel_top + 355 + 8;
constexpr int support_x = panel_right - 25 - 10, support_y = panel_top + 295 + 8;

class AboutScreenTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("BROWSER", "/bin/true");
        ui.ui.log = ErrorLog(folder.path("error.log"));
        // The update host sits under the reserved .invalid domain; tests that need findings
        // publish them directly rather than fetching them.
        web = test::test_web_settings("updates.example.invalid", "");
        draw_main_frame(ui.ui);
    }

    test::TempFolder folder;
    test::EnvGuard env;
    test::TestUi ui;
    WebSettings web;
};

TEST_F(AboutScreenTest, ShowsVersionDateAndLinksAndPutsTheScreenBack) {
    Canvas before;
    save_screen(ui.ui, before);
    Canvas shown;
    // The hook runs when the main frame is redrawn under the open About screen, so shown captures
    // the dimmed window with the panel. The ASSERT below fails if it never ran.
    ui.ui.hooks.draw_main_frame = [&] {
        save_screen(ui.ui, shown);
        ui.shot("about_screen");
    };
    ui.platform.focus(true);
    // The click is only queued here; it reaches the About screen once show_about starts reading
    // input.
    ui.platform.click(ok_x, ok_y);
    show_about(ui.ui, web);
    EXPECT_TRUE(ui.drew("Version 2.12 - Released Dec 16, 2010"));
    EXPECT_TRUE(ui.drew("Customer Support:"));
    EXPECT_TRUE(ui.drew("support@example.invalid"));
    EXPECT_TRUE(ui.drew("Visit Our Web Site:"));
    EXPECT_TRUE(ui.drew("http://www.example.invalid/"));
    EXPECT_TRUE(ui.drew("Check For Updates"));
    ASSERT_TRUE(shown.valid());
    // The window around the panel is dimmed; afterwards all is as before.
    EXPECT_LT(green_of(shown.pixel(100, 700)), green_of(before.pixel(100, 700)));
    int differing = 0;
    // Every third pixel in each direction is compared with the saved screen, so the restore must
    // be exact.
    for (int y = 0; y < 768; y += 3)
        for (int x = 0; x < 1024; x += 3) differing += ui.ui.back.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(ui.ui.frame_busy, 0);
    EXPECT_EQ(ui.ui.input.quit_request, 0);  // OK closed it, not the script's end
}

TEST_F(AboutScreenTest, CheckForUpdatesBeforeTheCheckHasAnswered) {
    // Nothing has been published to ui.ui.update, so the check has no answer to show.
    ui.platform.click(updates_x, updates_y);
    show_about(ui.ui, web);
    EXPECT_TRUE(ui.drew("Unable to access version information."));
    EXPECT_TRUE(ui.drew("Please try again later..."));
    EXPECT_EQ(ui.ui.frame_busy, 0);
}

TEST_F(AboutScreenTest, CheckForUpdatesWithoutAnUpdateServer) {
    // With no host, the message names the missing server rather than an unreachable one.
    web.update_host = "";
    ui.platform.click(updates_x, updates_y);
    show_about(ui.ui, web);
    EXPECT_TRUE(ui.drew("No update server is configured for this copy of Quillfield."));
}

TEST_F(AboutScreenTest, CheckForUpdatesOpensTheUpdateDialogAndClosesTheAboutScreen) {
    UpdateFindings found;
    found.update_text = test::versions_file("2.13", "2011/05/03");
    found.newer_version = "2.13";
    // Publishing findings with a newer version is what makes Check For Updates open the update
    // dialog. The later steps answer that dialog and probe whether About is still open.
    publish_update(ui.ui.update, found);
    ui.platform.click(updates_x, updates_y);
    ui.platform.type("c");  // Cancel in the update dialog
    ui.platform.wait(100);
    ui.platform.click(ok_x, ok_y);  // would close an About screen still open
    show_about(ui.ui, web);
    EXPECT_TRUE(ui.drew("A new version of Quillfield is available!"));
    EXPECT_GT(ui.platform.steps_left(), 0u);  // the About screen was gone before the last click
}

// One row of the save check: whether findings were published before the screen opened, which
// button is clicked, and how many times the save callback must run.
struct SaveCase {
    const char* name;
    bool answered;  // the update check has published its findings
    bool ok;        // OK instead of Check For Updates
    int saves;
};

// Gives each parameter its name in gtest's output instead of raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class AboutSettingsTest : public AboutScreenTest, public testing::WithParamInterface<SaveCase> {};

// The settings are saved once the update dialog that Check For Updates
// opened has closed, and only then.
TEST_P(AboutSettingsTest, AreSavedAfterTheUpdateDialog) {
    const SaveCase& c = GetParam();
    if (c.answered) {
        UpdateFindings found;
        found.update_text = test::versions_file("2.13", "2011/05/03");
        found.newer_version = "2.13";
        publish_update(ui.ui.update, found);
    }
    int saves = 0;
    bool dialog_open_at_save = false;
    // The same script serves every row; only the first click differs, and the typed c answers
    // whatever that click opened.
    ui.platform.click(c.ok ? ok_x : updates_x, c.ok ? ok_y : updates_y);
    ui.platform.type("c");  // Cancel in the update dialog, or in the message
    ui.platform.wait(100);
    show_about(ui.ui, web, [&] {
        ++saves;
        // Records whether a dialog was still counted open when the save ran, so a save made before
        // the update dialog closed fails the test.
        dialog_open_at_save = ui.ui.open_dialogs != 0;
    });
    EXPECT_EQ(saves, c.saves);
    EXPECT_FALSE(dialog_open_at_save);
}

// Only the row that opens the update dialog saves. An unanswered check shows a message, and OK
// closes the screen without any dialog, so both save nothing.
INSTANTIATE_TEST_SUITE_P(About, AboutSettingsTest,
                         testing::Values(SaveCase{"UpdateDialog", true, false, 1},
                                         SaveCase{"NoAnswerYet", false, false, 0}, SaveCase{"Ok", true, true, 0}),
                         [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(AboutScreenTest, OfferButtonAndAboutDoNothingWhileOpen) {
    int updates = 0, abouts = 0;
    ui.ui.hooks.show_update = [&] { ++updates; };
    ui.ui.hooks.show_about = [&] { ++abouts; };
    // Ready findings with a newer version arm the offer button that the first click targets.
    ui.ui.update.newer_version = "2.13";
    ui.ui.update.update_info_ready.store(1);
    ui.platform.click(1024 - 100, 36);  // the offer button
    ui.platform.click(1024 - 165, 14);  // About
    ui.platform.click(ok_x, ok_y);
    show_about(ui.ui, web);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(abouts, 0);
    // All three clicks were consumed, so both frame buttons were hit while About was open, yet
    // neither hook ran.
    EXPECT_EQ(ui.platform.steps_left(), 0u);
}

TEST_F(AboutScreenTest, SupportLinkThatCannotStartMailSaysSo) {
    // Any launch now fails with code 2, so starting mail from the support link fails and shows a
    // message, which Enter dismisses.
    ui.platform.launch_result = {2, "No such file or directory"};
    ui.platform.click(support_x, support_y);
    ui.platform.key(Key::enter);
    ui.platform.wait(100);  // the OK button shows itself pressed a moment
    ui.platform.click(ok_x, ok_y);
    show_about(ui.ui, web);
    EXPECT_TRUE(ui.drew("Unable to open email program?"));
    EXPECT_EQ(ui.ui.input.quit_request, 0);
}

}  // namespace
}  // namespace qf
