/*
 * Drives the update dialog end to end through a scripted test window. Each test publishes a
 * versions file from a loopback server, then queues keys, clicks and waits on the fake platform.
 * It then runs run_update_dialog and checks the texts drawn, the kept installer image, the quit
 * request and the exact requests the server saw. publish must come before any step that expects a
 * dialog, because until then the window's update state holds no findings. Parameterized suites
 * cover spoiled downloads, the download's Cancel, overlong versions-file values and the choice of
 * folder the installer starts from.
 */
#include "web/update_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/unicode_text.h"
#include "test_support.h"
#include "toolkit/progress.h"
#include "toolkit/text.h"
#include "web/update_text.h"
#include "toolkit/main_frame.h"
#include "toolkit/test_ui.h"
#include "web/update_check.h"
#include "web/update_fixture.h"

namespace qf {
namespace {

using test::Reply;

// Path of the installer on the server; every request line the tests arrange or check is built from
// it, and publish writes it into the versions file as the Installer value.
const std::string target = "/demos/quillfield_setup.run";
// A short script header plus 3000 filler bytes, so the DrippingDownload case, at one byte per 10
// ms, cannot finish within its 300 ms span.
const std::string installer = std::string("#!/bin/sh\necho installing\n") + std::string(3000, 'x');

// A window with the update check's findings published, a maker's server on
// the loopback address and the maker's signing key.
class UpdateDialogTest : public testing::Test {
protected:
    void SetUp() override {
        // BROWSER names a program that does nothing, so choosing Details cannot start a real
        // browser while the launch is still recorded.
        env.set("BROWSER", "/bin/true");
        // Errors are logged inside the test's temporary folder.
        ui.ui.log = ErrorLog(folder.path("error.log"));
        // The settings aim every request at this loopback server and trust only this test's
        // freshly made key; they also claim version 2.12 released 2010/12/16, which
        // SameReleaseOffersReinstall depends on.
        web = test::test_web_settings(server.host(), key.public_hex());
    }

    // Serves a versions file naming version, released and target, runs the update check against it
    // and publishes its findings into the window's update state for the dialog to show.
    void publish(const std::string& version, const std::string& released) {
        server.serve_versions(test::versions_file(version, released, target));
        publish_update(ui.ui.update, check_for_update(web));
    }

    // Clicks Install (Enter), lets the transfer run, then answers the
    // closing question with Enter (OK).
    void install_and_confirm() {
        ui.platform.key(Key::enter);
        // The long wait lets the download and the signature fetch finish before the second Enter
        // reaches the closing question.
        ui.platform.wait(100000);
        ui.platform.key(Key::enter);
        run_update_dialog(ui.ui, web);
    }

    std::string image() const {
        // The kept installer bytes, turned into a string so they compare directly with installer.
        const auto& bytes = ui.ui.update.installer_image;
        return {bytes.begin(), bytes.end()};
    }

    // Each recorded request ends with the blank line that closes its header, so the expected line
    // gets CR LF CR LF appended; an extra space or an extra header line makes the match fail.
    bool asked_for(const std::string& request_line) const {
        for (const std::string& r : server.requests())
            if (r == request_line + "\r\n\r\n") return true;
        return false;
    }

    // Declared first, so it is destroyed last and outlives the log and the environment values that
    // point into it.
    test::TempFolder folder;
    test::EnvGuard env;
    test::TestUi ui;
    test::UpdateServer server;
    test::SigningKey key;
    WebSettings web;
};

// Without publish the dialog draws nothing and opens no connection at all.
TEST_F(UpdateDialogTest, NothingHappensBeforeTheCheckHasPublished) {
    run_update_dialog(ui.ui, web);
    EXPECT_TRUE(ui.texts.empty());
    EXPECT_EQ(server.connections(), 0);
}

// The published version and date equal the settings' own, so the dialog says this is the latest
// and offers Reinstall; typing c cancels before anything is downloaded.
TEST_F(UpdateDialogTest, SameReleaseOffersReinstall) {
    publish("2.12", "2010/12/16");
    ui.platform.type("c");  // Cancel
    run_update_dialog(ui.ui, web);
    EXPECT_TRUE(ui.drew("You are using the latest version of Quillfield"));
    EXPECT_TRUE(ui.drew("Version: 2.12"));
    EXPECT_TRUE(ui.drew("Released: Dec 16, 2010"));
    EXPECT_TRUE(ui.drew("Reinstall"));
    EXPECT_TRUE(ui.ui.update.installer_image.empty());
}

// The title-bar offer shows only the leading number, as version_number gives it, while the dialog
// shows the whole version text.
TEST_F(UpdateDialogTest, VersionWithExtraWordsShowsTheNumberInTheOfferAndAllInTheDialog) {
    publish("2.13 beta", "2011/05/03");
    draw_main_frame(ui.ui);
    EXPECT_TRUE(ui.drew("Version 2.13 is now available!"));
    ui.ui.hooks.draw_main_frame = [this] { ui.shot("update_dialog"); };  // a focus change while open
    // The focus change redraws the main frame through the hook while the dialog is open, so the
    // screenshot captures the dialog.
    ui.platform.focus(true);
    ui.platform.type("c");  // Cancel
    run_update_dialog(ui.ui, web);
    EXPECT_TRUE(ui.drew("A new version of Quillfield is available!"));
    EXPECT_TRUE(ui.drew("Version: 2.13 beta"));
    EXPECT_TRUE(ui.drew("Released: May 3, 2011"));
    EXPECT_TRUE(ui.drew("Install"));
}

// Typing d picks Details, which launches one program whose first argument is the Upgrades address
// from the versions file.
TEST_F(UpdateDialogTest, DetailsOpensTheReleaseNotes) {
    publish("2.13", "2011/05/03");
    ui.platform.type("d");
    run_update_dialog(ui.ui, web);
    ASSERT_EQ(ui.platform.launches.size(), 1u);
    EXPECT_EQ(ui.platform.launches[0].args[0], "http://example.invalid/upgrades.htm");
}

// The signature is made by the trusted key over exactly the served body, so the image is kept and
// confirming the question sets quit_request to 1.
TEST_F(UpdateDialogTest, ExactBodyWithGoodSignatureIsKeptAndTheProgramCloses) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    install_and_confirm();
    EXPECT_EQ(image(), installer);
    EXPECT_TRUE(ui.drew("Quillfield will now close to install the update."));
    EXPECT_TRUE(ui.drew("Downloading Update..."));
    EXPECT_EQ(ui.ui.input.quit_request, 1);
    // The three requests, byte for byte.
    EXPECT_TRUE(asked_for("HEAD  " + target + "  HTTP/1.0"));
    EXPECT_TRUE(asked_for("GET " + target + " HTTP/1.0"));
    EXPECT_TRUE(asked_for("GET " + target + ".sig HTTP/1.0"));
}

// Enter starts Install; c at the closing question cancels, which empties the kept image and leaves
// quit_request at 0.
TEST_F(UpdateDialogTest, CancelAtTheClosingQuestionDropsTheInstaller) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    ui.platform.key(Key::enter);
    ui.platform.wait(100000);
    ui.platform.type("c");  // Cancel
    ui.platform.wait(1000);
    run_update_dialog(ui.ui, web);
    EXPECT_TRUE(ui.drew("Quillfield will now close to install the update."));
    EXPECT_TRUE(ui.ui.update.installer_image.empty());
    EXPECT_EQ(ui.ui.input.quit_request, 0);
    // Steps still queued show that the dialog returned on Cancel instead of running the script to
    // its end.
    EXPECT_GT(ui.platform.steps_left(), 0u);
}

// One way of spoiling a good install: arrange changes the server's replies or the settings, and
// message is the text the dialog must then draw.
struct RefusalCase {
    const char* name;
    std::function<void(test::UpdateServer&, const test::SigningKey&, WebSettings&)> arrange;
    const char* message;
};

class UpdateRefusalTest : public UpdateDialogTest, public testing::WithParamInterface<RefusalCase> {};

// The good installer is served first and arrange replaces one reply or setting, so any refusal
// comes from that single change; the closing question must not appear and no image may be kept.
TEST_P(UpdateRefusalTest, NothingIsKept) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    GetParam().arrange(server, key, web);
    install_and_confirm();
    EXPECT_TRUE(ui.drew(GetParam().message));
    EXPECT_FALSE(ui.drew("Quillfield will now close to install the update."));
    EXPECT_TRUE(ui.ui.update.installer_image.empty());
}

const RefusalCase refusal_cases[] = {
    {"OneByteShort",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // The body is one byte short of the Content-Length this reply itself announces.
         s.on("GET " + target + " HTTP/1.0", {test::http_ok(installer).substr(0, test::http_ok(installer).size() - 1)});
     },
     "Download Failed!"},
    {"OneByteTooMany",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // One byte beyond the announced length is a failure too, not a body to trim.
         s.on("GET " + target + " HTTP/1.0", {test::http_ok(installer) + "x"});
     },
     "Download Failed!"},
    {"LowerCaseLengthHeader",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // Only the header name's case differs; content_length matches Content-Length exactly, so
         // the size reads as 0 and the installer counts as not found.
         s.on("HEAD  " + target + "  HTTP/1.0", {"HTTP/1.0 200 OK\r\ncontent-length: 3027\r\n\r\n"});
     },
     "Update File Not Found"},
    {"BadSignature",
     [](test::UpdateServer& s, const test::SigningKey& k, WebSettings&) {
         // A genuine signature by the trusted key, but over different bytes.
         s.on("GET " + target + ".sig HTTP/1.0", {test::http_ok(k.sign(installer + "tampered"))});
     },
     "Download Failed!"},
    {"SignatureFromAnotherKey",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // A second key made here, which the settings do not trust.
         test::SigningKey other;
         s.on("GET " + target + ".sig HTTP/1.0", {test::http_ok(other.sign(installer))});
     },
     "Download Failed!"},
    {"MissingSignature",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // With no .sig file the download is refused, never kept unsigned.
         s.on("GET " + target + ".sig HTTP/1.0", {"HTTP/1.0 404 Not Found\r\n\r\n"});
     },
     "Download Failed!"},
    {"NoKeyConfigured", [](test::UpdateServer&, const test::SigningKey&, WebSettings& w) { w.signing_key = ""; },
     "Download Failed!"},
    {"InstallerLargerThan512MiB",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings&) {
         // 536870913 is one byte more than 512 MiB (536870912).
         s.on("HEAD  " + target + "  HTTP/1.0", {"HTTP/1.0 200 OK\r\nContent-Length: 536870913\r\n\r\n"});
     },
     "Download Failed!"},
    {"StalledDownload",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings& w) {
         // The body stops after four bytes and the server stays silent without closing, so only
         // the 300 ms time-out can end the transfer.
         w.transfer_timeout_ms = 300;
         s.on("GET " + target + " HTTP/1.0", {"HTTP/1.0 200 OK\r\n\r\npart", true});
     },
     "Download Failed!"},
    // A byte every 10 ms: no wait ever times out, but a span of 300 ms
    // brings some 30 bytes where thousands are due.
    {"DrippingDownload",
     [](test::UpdateServer& s, const test::SigningKey&, WebSettings& w) {
         w.transfer_timeout_ms = 300;
         test::Reply drip{test::http_ok(installer)};
         drip.pace_ms = 10;
         s.on("GET " + target + " HTTP/1.0", drip);
     },
     "Download Failed!"},
};

// Names each instance after its case's name field.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateRefusalTest, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- the download's Cancel button -------------------------------------------------------

struct CancelCase {
    const char* name;
    bool click;  // the button, else Escape
};

// Prints only the name, so a failing case is reported by its name.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class UpdateCancelTest : public UpdateDialogTest, public testing::WithParamInterface<CancelCase> {};

// The server falls silent in the middle of the installer; the user gives up
// long before the time-out. Nothing is kept, nothing is said, and the
// program goes on.
TEST_P(UpdateCancelTest, EndsTheDownloadAtOnce) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    server.on("GET " + target + " HTTP/1.0", {"HTTP/1.0 200 OK\r\n\r\npart", true});
    // The time-out is far longer than the wait before Cancel, so only the Cancel can end the
    // stalled transfer.
    web.transfer_timeout_ms = 20000;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Asks where the progress window's Cancel button lies, so the click lands at its centre.
    progress_cancel_box(ui.ui, x1, y1, x2, y2);
    ui.platform.key(Key::enter);  // Install
    ui.platform.wait(50);
    if (GetParam().click) ui.platform.click((x1 + x2) / 2, (y1 + y2) / 2);
    else ui.platform.key(Key::escape);
    run_update_dialog(ui.ui, web);
    EXPECT_TRUE(ui.drew("Downloading Update..."));
    EXPECT_TRUE(ui.drew("Cancel"));
    EXPECT_FALSE(ui.drew("Download Failed!"));
    EXPECT_FALSE(ui.drew("Quillfield will now close to install the update."));
    EXPECT_TRUE(ui.ui.update.installer_image.empty());
    EXPECT_EQ(ui.ui.input.quit_request, 0);
    // No signature request shows that the download ended before its second fetch.
    EXPECT_FALSE(asked_for("GET " + target + ".sig HTTP/1.0"));
}

INSTANTIATE_TEST_SUITE_P(Ways, UpdateCancelTest,
                         testing::Values(CancelCase{"Button", true}, CancelCase{"Escape", false}),
                         [](const testing::TestParamInfo<CancelCase>& info) { return std::string(info.param.name); });

// ---- long values of the versions file ---------------------------------------------------

struct LongValueCase {
    const char* name;
    std::string version, released;
};

void PrintTo(const LongValueCase& c, std::ostream* os) { *os << c.name; }

class UpdateLongValueTest : public UpdateDialogTest, public testing::WithParamInterface<LongValueCase> {};

// Whatever the server writes, the title bar's offer and the dialog's lines
// stay short, and the dialog stays inside the window.
TEST_P(UpdateLongValueTest, IsCutToFitTheWindow) {
    const LongValueCase& c = GetParam();
    publish(c.version, c.released);
    draw_main_frame(ui.ui);
    ui.ui.hooks.draw_main_frame = [&] {
        // Only the WideCharacters case keeps a screenshot.
        if (std::string(c.name) == "WideCharacters") ui.shot("update_dialog_long_version");
    };
    ui.platform.focus(true);
    ui.platform.type("c");  // Cancel
    run_update_dialog(ui.ui, web);
    bool offer = false, version_line = false;
    for (const DrawnText& d : ui.texts) {
        if (d.text.starts_with("Version ") && d.text.ends_with(" is now available!")) {
            offer = true;
            // 8 counts "Version " and 18 counts " is now available!", leaving at most
            // max_shown_value_chars characters for the value between them.
            EXPECT_LE(char_count(d.text), 8 + max_shown_value_chars + 18) << d.text;
        }
        if (d.text.starts_with("Version: ") || d.text.starts_with("Released: ")) {
            version_line = version_line || d.text.starts_with("Version: ");
            // 10 covers "Released: ", the longer of the two prefixes ("Version: " is 9).
            EXPECT_LE(char_count(d.text), 10 + max_shown_value_chars) << d.text;
            // Drawn with align_measure only to read the line's width back from text_width.
            draw_text(ui.ui, ui.ui.back, 0, 0, align_measure, colour_heading, ui.ui.fonts.heading, d.text);
            // The measured width must stay within 1024 less 60.
            EXPECT_LE(ui.ui.text_width, 1024 - 60) << d.text;
        }
    }
    EXPECT_TRUE(offer);
    EXPECT_TRUE(version_line);
}

INSTANTIATE_TEST_SUITE_P(
    Values, UpdateLongValueTest,
    testing::Values(LongValueCase{"LongVersion", std::string(5000, '9'), "2011/05/03"},
                    LongValueCase{"LongVersionWithWords", "2.13 " + std::string(3000, 'W'), "2011/05/03"},
                    LongValueCase{"WideCharacters", "2.13 " + [] {
                        std::string s;
                        // Each character is three bytes but counts as one, so the limits are
                        // checked in characters and in width, not in bytes.
                        for (int i = 0; i < 300; ++i) s += "\xE7\x8E\x8B";  // 王
                        return s;
                    }(), "2011/05/03"},
                    LongValueCase{"LongDate", "2.13", "2011/05/03" + std::string(2000, '7')}),
    [](const testing::TestParamInfo<LongValueCase>& info) { return std::string(info.param.name); });

// ---- where the installer can start -----------------------------------------------------

struct StartFolderCase {
    const char* name;
    bool temp_runs, cache_runs;
    bool offered;  // the closing question comes
};

void PrintTo(const StartFolderCase& c, std::ostream* os) { *os << c.name; }

class UpdateStartFolderTest : public UpdateDialogTest, public testing::WithParamInterface<StartFolderCase> {};

// A temporary folder that lets no program start sends the installer to the
// cache folder; when that will not do either, the user hears it while the
// program still runs, instead of the question that closes it, and nothing
// is kept to start.
TEST_P(UpdateStartFolderTest, IsFoundBeforeTheProgramCloses) {
    const StartFolderCase& c = GetParam();
    // runs_programs compares folder strings exactly, so these paths, each ending in a slash, are
    // the only folders it accepts.
    const std::string temp = folder.path("tmp/"), cache = folder.path("cache/quillfield/");
    std::filesystem::create_directories(temp);
    env.set("TMPDIR", temp);
    // The cache folder is quillfield/ under XDG_CACHE_HOME, matching cache above.
    env.set("XDG_CACHE_HOME", folder.path("cache"));
    // Answers for the two expected folders only; any other folder is refused.
    web.runs_programs = [&](const std::string& f) { return f == temp ? c.temp_runs : f == cache && c.cache_runs; };
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    install_and_confirm();
    EXPECT_EQ(ui.drew("Quillfield will now close to install the update."), c.offered);
    bool told = false;
    // Any drawn text containing "cannot be installed" counts as the user being told.
    for (const DrawnText& d : ui.texts) told = told || d.text.find("cannot be installed") != std::string::npos;
    EXPECT_EQ(told, !c.offered);
    EXPECT_EQ(ui.ui.update.installer_image.empty(), !c.offered);
    if (c.offered) {
        // The temporary folder is used when it runs programs, and the cache folder only when it
        // does not.
        EXPECT_EQ(ui.ui.update.installer_folder, c.temp_runs ? temp : cache);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UpdateStartFolderTest,
    testing::Values(StartFolderCase{"Temporary", true, true, true}, StartFolderCase{"Cache", false, true, true},
                    StartFolderCase{"Neither", false, false, false}),
    [](const testing::TestParamInfo<StartFolderCase>& info) { return std::string(info.param.name); });

// With no trusted key, Install stops before any installer request, so the only connection is
// publish's fetch of the versions file.
TEST_F(UpdateDialogTest, MissingKeyFetchesNothing) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    web.signing_key = "";
    install_and_confirm();
    EXPECT_EQ(server.connections(), 1);  // the versions file only
}

// The server stops answering in the middle of the installer; the user
// closes the window meanwhile. The window took the close request at once:
// with the minute-long time-out still running, nothing else could end the
// transfer without a "Download Failed!".
TEST_F(UpdateDialogTest, WindowStaysAliveWhileTheServerIsSilent) {
    publish("2.13", "2011/05/03");
    server.serve_installer(target, installer, key.sign(installer));
    server.on("GET " + target + " HTTP/1.0", {"HTTP/1.0 200 OK\r\n\r\npart", true});
    web.transfer_timeout_ms = 60000;
    ui.platform.key(Key::enter);
    ui.platform.wait(20);
    // The close request arrives during the stalled transfer, long before the time-out.
    ui.platform.close_box();
    run_update_dialog(ui.ui, web);
    EXPECT_EQ(ui.ui.input.quit_request, 2);  // the close box
    EXPECT_FALSE(ui.drew("Download Failed!"));
    EXPECT_TRUE(ui.ui.update.installer_image.empty());
}

}  // namespace
}  // namespace qf
