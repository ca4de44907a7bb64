/*
 * Tests URL escaping and the launching of browser and mail programs through the fake platform. The
 * platform records each launch's path and arguments instead of starting it, and can be told to
 * report a failure. The OpenUrl fixture sets BROWSER to /bin/true and sends the error log to a
 * temporary folder, so the log text can be compared byte for byte.
 */
#include "web/browser.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

TEST(EscapeUrlTest, EscapesInTheDefinedOrder) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A literal % becomes %25 while a space becomes only %20, so percent signs produced by
    // escaping are not escaped again. The characters ? & = : and / pass through unchanged.
    const Case cases[] = {
        {"http://maps.example/?q=1 Main St", "http://maps.example/?q=1%20Main%20St"},
        {"http://a/b%20c", "http://a/b%2520c"},  // an existing escape is escaped again
        {"http://a/page#part", "http://a/page%23part"},
        {"http://a/<{|}>^~[]`\\", "http://a/%3C%7B%7C%7D%3E%5E%7E%5B%5D%60%5C"},
        {"http://a/x?y=1&z=2", "http://a/x?y=1&z=2"},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_url(c.in), c.out) << c.in;
}

class OpenUrlTest : public testing::Test {
protected:
    void SetUp() override {
        env.set("BROWSER", "/bin/true");
        ui.ui.log = ErrorLog(folder.path("error.log"));
    }
    test::TempFolder folder;
    test::EnvGuard env;
    test::TestUi ui;
};

TEST_F(OpenUrlTest, WebAddressIsEscapedAndLogged) {
    open_url(ui.ui, "http://example.com/a b");
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    EXPECT_EQ(ui.platform.launches[0].path, "/bin/true");
    ASSERT_EQ(ui.platform.launches[0].args.size(), 1u);
    EXPECT_EQ(ui.platform.launches[0].args[0], "http://example.com/a%20b");
    // Each log line ends in CRLF: first the browser chosen, then the escaped page, then the start
    // result.
    EXPECT_EQ(folder.read("error.log"),
              "Browser: /bin/true\r\nPage: http://example.com/a%20b\r\nOpen Program: Successful\r\n");
}

TEST_F(OpenUrlTest, LocalFileGoesAsItIs) {
    // A path without a scheme is not escaped, so its space stays.
    open_url(ui.ui, "/opt/my programs/Help.htm");
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    EXPECT_EQ(ui.platform.launches[0].args[0], "/opt/my programs/Help.htm");
}

TEST_F(OpenUrlTest, TextsReachTheBrowserAsUtf8) {
    open_url(ui.ui, "http://example.com/Straße");
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    // ß arrives as its two UTF-8 bytes, unescaped. The literal is split so the e is not read as
    // part of the hex escape.
    EXPECT_EQ(ui.platform.launches[0].args[0], "http://example.com/Stra\xC3\x9F" "e");
}

TEST_F(OpenUrlTest, PageThatLooksLikeAnOptionIsNotStarted) {
    // An address beginning with a dash would reach the browser as an option, so nothing is
    // launched.
    open_url(ui.ui, "--new-instance");
    EXPECT_TRUE(ui.platform.launches.empty());
}

TEST_F(OpenUrlTest, FailedStartIsLoggedWithTheReason) {
    ui.platform.launch_result = {2, "No such file or directory"};
    open_url(ui.ui, "http://example.com/");
    // On failure the result line carries a number and the platform's reason instead of Successful.
    EXPECT_EQ(folder.read("error.log"),
              "Browser: /bin/true\r\nPage: http://example.com/\r\nOpen Program:  0 - No such file or directory\r\n");
}

TEST(FindBrowserTest, SkipsCommandLinesAndMissingPrograms) {
    test::EnvGuard env;
    // BROWSER is a colon-separated list. An entry holding %s and one not found on the system are
    // skipped, and the first runnable program wins.
    env.set("BROWSER", "no-such-browser-here:firefox %s:/bin/true");
    EXPECT_EQ(find_browser(), "/bin/true");
}

TEST(SendEmailTest, AddressTravelsAsMailtoAndEmptyAddressGivesNoRecipient) {
    test::TestUi ui;
    if (find_program("xdg-email").empty()) GTEST_SKIP() << "xdg-email is not installed";
    // Address and subject are trimmed; the subject goes first as --subject and the address goes
    // last as a mailto: URL.
    EXPECT_EQ(send_email(ui.ui, " ann@example.com ", " Hello ", ""), 0);
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    std::vector<std::string> expected{"--subject", "Hello", "mailto:ann@example.com"};
    EXPECT_EQ(ui.platform.launches[0].args, expected);
    EXPECT_EQ(send_email(ui.ui, "", "", ""), 0);
    // Empty address and subject pass no arguments at all.
    EXPECT_TRUE(ui.platform.launches[1].args.empty());
    ui.platform.launch_result = {2, "No such file or directory"};
    EXPECT_EQ(send_email(ui.ui, "--attach", "", ""), 1);
    // A failed launch returns 1, and the mailto: prefix keeps an address like --attach from being
    // read as an option.
    EXPECT_EQ(ui.platform.launches[2].args.back(), "mailto:--attach");
}

}  // namespace
}  // namespace qf

namespace qf {
namespace {

TEST(OpenUrlLogTest, WithheldPageLeavesNoAddressInTheLog) {
    test::TempFolder folder;
    test::EnvGuard env;
    env.set("BROWSER", "/bin/true");
    test::TestUi ui;
    ui.ui.log = ErrorLog(folder.path("error.log"));
    // PageLog::withheld still launches the real address but keeps it out of the log.
    open_url(ui.ui, "http://secret.example/", PageLog::withheld);
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    EXPECT_EQ(ui.platform.launches[0].args[0], "http://secret.example/");
    EXPECT_EQ(folder.read("error.log").find("secret"), std::string::npos);
}

}  // namespace
}  // namespace qf
