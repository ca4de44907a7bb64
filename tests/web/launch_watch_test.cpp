// A launcher (xdg-open, xdg-email) that finds nothing to hand the page or
// message to gives up at once with a failing status: the user hears of it
// and the log says what happened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "test_support.h"
#include "toolkit/launch.h"
#include "toolkit/main_frame.h"
#include "toolkit/test_ui.h"
#include "web/browser.h"

namespace qf {
namespace {

// Polls the frame as the screens do until the text was drawn or a few
// seconds passed.
bool frame_shows(test::TestUi& t, const std::string& text) {
    for (int i = 0; i < 500 && !t.drew(text); ++i) {
        int tab = -1;
        frame_poll(t.ui, false, tab);
        if (!t.drew(text)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return t.drew(text);
}

TEST(LaunchWatchTest, BrowserLauncherThatFailsAtOnceIsReportedAndLogged) {
    test::TempFolder folder;
    test::EnvGuard env;
    const std::string launcher = folder.path("xdg-open");
    folder.write("xdg-open", "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(::chmod(launcher.c_str(), 0755), 0);
    env.unset("BROWSER");
    env.set("PATH", folder.path().substr(0, folder.path().size() - 1) + ":/usr/bin:/bin");
    test::TestUi t;
    t.ui.log = ErrorLog(folder.path("error.log"));
    t.platform.start_for_real = true;
    t.platform.wait(1000000);  // the window waits meanwhile, polling
    open_url(t.ui, "http://example.invalid/page");
    ASSERT_TRUE(frame_shows(t, "Could not locate your web browser?"));
    EXPECT_EQ(folder.read("error.log"), "Browser: " + launcher + "\r\nPage: http://example.invalid/page\r\n"
                                        "Open Program: Successful\r\n"
                                        "Open Program:  3 - " + launcher + " ended with exit status 3\r\n");
    EXPECT_TRUE(t.ui.watched_launches.empty());
}

struct WatchCase {
    const char* name;
    int exit_status;  // -1: still running
    uint32_t after_ms;
    bool reported;
};

class LaunchWatchCaseTest : public testing::TestWithParam<WatchCase> {};

TEST_P(LaunchWatchCaseTest, MailLauncher) {
    const WatchCase& c = GetParam();
    test::TempFolder folder;
    test::TestUi t;
    t.ui.log = ErrorLog(folder.path("error.log"));
    if (find_program("xdg-email").empty()) GTEST_SKIP() << "xdg-email is not installed";
    t.platform.launch_exit = c.exit_status;
    t.platform.launch_exit_after_ms = c.after_ms;
    EXPECT_EQ(send_email(t.ui, "ann@example.invalid", "Hello", ""), 0);
    int tab = -1;
    frame_poll(t.ui, false, tab);
    EXPECT_EQ(t.drew("Unable to open email program?"), c.reported);
    const std::string log = folder.read("error.log");
    EXPECT_EQ(log.find("ended with exit status") != std::string::npos, c.reported) << log;
    // A launcher still running after the watch is forgotten; one still
    // within it stays watched.
    EXPECT_EQ(t.ui.watched_launches.empty(), c.exit_status >= 0 || c.after_ms > launch_watch_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchWatchCaseTest,
                         testing::Values(WatchCase{"FailsAtOnce", 1, 20, true},
                                         WatchCase{"Succeeds", 0, 20, false},
                                         WatchCase{"FailsAfterTheWatch", 4, 6000, false},
                                         WatchCase{"StillRunningWithinTheWatch", -1, 1000, false},
                                         WatchCase{"StillRunningAfterTheWatch", -1, 6000, false}),
                         [](const testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qf
