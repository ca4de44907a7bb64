/*
 * Checks that make_icon writes a launcher into the desktop folder named in user-dirs.dirs, or into
 * the current folder when that folder is missing. Each test gets a temporary home whose desktop is
 * "Schreibtisch", so a launcher found there proves the config file was read. The checks cover the
 * Name, Exec and Path keys, escaping, the owner execute bit, refused line breaks, name cleaning
 * and cutting, and replacement by a second call. validate runs desktop-file-validate only where it
 * is installed.
 */
#include "shell/desktop_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.h"

namespace qf {
namespace {

// A home folder with a desktop, as xdg-user-dirs would set it up.
class DesktopLinkTest : public testing::Test {
protected:
    void SetUp() override {
        // Drops the last character of home.path(), which is the trailing slash that the next line
        // relies on when it appends ".config". That way "$HOME/Schreibtisch" expands with a single
        // slash.
        env.set("HOME", home.path().substr(0, home.path().size() - 1));
        // Points the config lookup at the temporary home, so the user-dirs.dirs written below is
        // the one make_icon reads.
        env.set("XDG_CONFIG_HOME", home.path() + ".config");
        std::filesystem::create_directories(home.path(".config"));
        std::filesystem::create_directories(home.path("Schreibtisch"));
        home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }

    // A missing or empty launcher reads as "", which the line-break case uses to show that nothing
    // was written.
    std::string desktop(const std::string& name) const { return home.read("Schreibtisch/" + name); }

    // desktop-file-validate's verdict: "" when it accepts the file.
    static std::string validate(const std::string& path) {
        // Without the tool installed, validate returns "", so the validation checks pass without
        // running anything.
        if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) return "";
        const std::string command = "desktop-file-validate '" + path + "' 2>&1";
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            // A non-zero exit with no output still counts as a rejection. Any printed warning also
            // fails the comparison with "".
            if (::pclose(p) != 0 && out.empty()) out = "rejected";
        }
        return out;
    }

    test::TempFolder home;
    test::EnvGuard env;
};

// An empty name, an empty path and a null path each return 0 and leave the desktop folder empty.
TEST_F(DesktopLinkTest, EmptyTextsWriteNothing) {
    EXPECT_EQ(make_icon("/opt/quillfield/quillfield", ""), 0);
    EXPECT_EQ(make_icon("", "Quillfield"), 0);
    EXPECT_EQ(make_icon(nullptr, "Quillfield"), 0);
    EXPECT_TRUE(std::filesystem::is_empty(home.path("Schreibtisch")));
}

TEST_F(DesktopLinkTest, LauncherOnTheDesktopThatValidates) {
    // Blanks around the file name are dropped: "/opt/quill field/ quillfield " becomes "/opt/quill
    // field/quillfield". The blank inside the folder name is kept, so Exec quotes the whole path,
    // while Path holds the bare folder with its trailing slash.
    EXPECT_EQ(make_icon("/opt/quill field/ quillfield ", "Quillfield"), 1);
    const std::string text = desktop("Quillfield.desktop");
    EXPECT_NE(text.find("\nName=Quillfield\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/quill field/quillfield\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPath=/opt/quill field/\n"), std::string::npos) << text;
    EXPECT_EQ(validate(home.path("Schreibtisch/Quillfield.desktop")), "");
    struct stat info {};
    ASSERT_EQ(::stat(home.path("Schreibtisch/Quillfield.desktop").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);  // desktops start only launchers that may be executed
}

TEST_F(DesktopLinkTest, CharactersWithAMeaningInLaunchersAreEscaped) {
    EXPECT_EQ(make_icon("/opt/100% \"$quill\"\\bin/quillfield", "Quill"), 1);
    const std::string text = desktop("Quill.desktop");
    // Worked example: '%' becomes "%%". Inside the quotes, '"', '$' and '\' each first get one
    // backslash, and then every backslash is doubled for the key file. So '"' ends up as \\", '$'
    // as \\$ and '\' as four backslashes.
    EXPECT_NE(text.find("\nExec=\"/opt/100%% \\\\\"\\\\$quill\\\\\"\\\\\\\\bin/quillfield\"\n"), std::string::npos)
        << text;
    EXPECT_EQ(validate(home.path("Schreibtisch/Quill.desktop")), "");
    // A line break would start a key of its own: nothing is written.
    EXPECT_EQ(make_icon("/opt/q\nExec=/bin/evil", "Evil"), 1);
    EXPECT_EQ(desktop("Evil.desktop"), "");
}

TEST_F(DesktopLinkTest, PathWithoutFolderAndSecondCallReplaces) {
    // A path without a slash gives a bare Exec and no Path key. The second call with the same name
    // replaces the first launcher's contents.
    EXPECT_EQ(make_icon(" quillfield ", "Quillfield"), 1);
    std::string text = desktop("Quillfield.desktop");
    EXPECT_NE(text.find("\nExec=quillfield\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Path="), std::string::npos);
    EXPECT_EQ(make_icon("/usr/bin/quillfield", "Quillfield"), 1);
    text = desktop("Quillfield.desktop");
    EXPECT_NE(text.find("\nExec=/usr/bin/quillfield\n"), std::string::npos) << text;
}

TEST_F(DesktopLinkTest, NameIsAFileNameOnTheDesktopCutTo31Characters) {
    // Each '/' becomes '_', so the file stays in the desktop folder. The long name keeps its first
    // 31 characters, "A name far longer than thirty-o".
    EXPECT_EQ(make_icon("/usr/bin/quillfield", "../../outside"), 1);
    EXPECT_FALSE(desktop(".._.._outside.desktop").empty());
    EXPECT_EQ(make_icon("/usr/bin/quillfield", "A name far longer than thirty-one characters"), 1);
    EXPECT_FALSE(desktop("A name far longer than thirty-o.desktop").empty());
}

TEST_F(DesktopLinkTest, WithoutADesktopFolderTheCurrentFolderTakesIt) {
    std::filesystem::remove_all(home.path("Schreibtisch"));
    test::TempFolder elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder is restored right after the call, so a failing check cannot leave later
    // tests in the wrong folder.
    std::filesystem::current_path(elsewhere.path());
    EXPECT_EQ(make_icon("/usr/bin/quillfield", "Quillfield"), 1);
    std::filesystem::current_path(before);
    EXPECT_NE(elsewhere.read("Quillfield.desktop").find("Exec=/usr/bin/quillfield"), std::string::npos);
}

}  // namespace
}  // namespace qf
