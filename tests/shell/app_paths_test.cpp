/*
 * Tests how make_app_paths chooses the program, data, help, temporary, runtime and lock locations
 * from the program's folder and the environment, and how an update's installer folder is chosen.
 * AppPathsTest clears every variable that steers these choices and points HOME inside a temporary
 * folder, so each case starts from a known state, and EnvGuard restores the old environment
 * afterwards. Tests set variables one at a time and call make_app_paths again, so each expectation
 * shows one step of a priority order. The installer cases are parameterised: a callback reports
 * whether a folder lets programs start, and the test records which folders were asked.
 */
#include "shell/app_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "shell/files.h"
#include "test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Each test starts from a known environment in its own folder; the old
// environment comes back afterwards.
class AppPathsTest : public testing::Test {
protected:
    // With TMPDIR and XDG_RUNTIME_DIR unset, temporary and runtime folders fall back to /tmp/.
    void SetUp() override {
        make_folders(root_ + "prog/");
        make_folders(root_ + "home/");
        env_.unset("QUILLFIELD_DATA_DIR");
        env_.unset("XDG_DATA_HOME");
        env_.unset("XDG_RUNTIME_DIR");
        env_.unset("TMPDIR");
        env_.set("HOME", root_ + "home");
    }

    test::TempFolder folder_;
    test::EnvGuard env_;
    // Declared after folder_, so the folder exists before the reference to its path is taken.
    const std::string& root_ = folder_.path();
};

TEST_F(AppPathsTest, FileNamesSitInTheirFolders) {
    env_.set("QUILLFIELD_DATA_DIR", root_ + "data");
    const AppPaths paths = make_app_paths(root_ + "prog");
    const std::string data = root_ + "data/";
    EXPECT_EQ(paths.program_folder, root_ + "prog/");
    EXPECT_EQ(paths.data_folder, data);
    EXPECT_EQ(paths.help_file, root_ + "prog/Help.htm");
    EXPECT_EQ(paths.address_file, data + "address10.dat");
    EXPECT_EQ(paths.vault_file, data + "password10.dat");
    EXPECT_EQ(paths.vehicle_file, data + "vehicle11.dat");
    EXPECT_EQ(paths.settings_file, data + "setup10.dat");
    EXPECT_EQ(paths.config_file, data + "quillfield.conf");
    EXPECT_EQ(paths.scratch_file, data + "Temp.dat");
    EXPECT_EQ(paths.error_log, data + "error.log");
    // Names are fixed under the data folder; the one beside the program is the help page.
    EXPECT_FALSE(folder_exists(data));  // working the paths out creates nothing
}

TEST_F(AppPathsTest, HelpPageBesideTheProgramElseUnderShare) {
    // An installed copy: bin/quillfield and share/quillfield/Help.htm.
    make_folders(root_ + "usr/bin/");
    make_folders(root_ + "usr/share/quillfield/");
    folder_.write("usr/share/quillfield/Help.htm", "<html></html>");
    // With no Help.htm beside the program, the installed share folder is used through an
    // unnormalised ".." path.
    EXPECT_EQ(make_app_paths(root_ + "usr/bin").help_file, root_ + "usr/bin/../share/quillfield/Help.htm");
    folder_.write("usr/bin/Help.htm", "<html></html>");
    // A help page beside the program wins over the installed one.
    EXPECT_EQ(make_app_paths(root_ + "usr/bin").help_file, root_ + "usr/bin/Help.htm");
}

// Priority, lowest first: HOME/.local/share, then an absolute XDG_DATA_HOME, then a
// quillfield_data folder beside the program, then QUILLFIELD_DATA_DIR trimmed of blanks and ended
// with a slash.
TEST_F(AppPathsTest, DataFolderChoiceInOrder) {
    const std::string program = root_ + "prog/";
    EXPECT_EQ(make_app_paths(program).data_folder, root_ + "home/.local/share/quillfield/");

    env_.set("XDG_DATA_HOME", "relative/share");  // not absolute: ignored
    EXPECT_EQ(make_app_paths(program).data_folder, root_ + "home/.local/share/quillfield/");

    env_.set("XDG_DATA_HOME", root_ + "share/");
    EXPECT_EQ(make_app_paths(program).data_folder, root_ + "share/quillfield/");

    make_folders(program + "quillfield_data/");
    EXPECT_EQ(make_app_paths(program).data_folder, program + "quillfield_data/");

    env_.set("QUILLFIELD_DATA_DIR", " " + root_ + "chosen ");
    EXPECT_EQ(make_app_paths(program).data_folder, root_ + "chosen/");
}

TEST_F(AppPathsTest, PortableFolderMustBeWritable) {
    const std::string portable = root_ + "prog/quillfield_data/";
    make_folders(portable);
    fs::permissions(portable, fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = ::access(portable.c_str(), W_OK) == 0;
    const std::string chosen = make_app_paths(root_ + "prog/").data_folder;
    // Permissions are restored before the skip so the temporary folder can be removed.
    fs::permissions(portable, fs::perms::owner_all);
    if (writable) GTEST_SKIP() << "permissions do not bind this user (root)";
    EXPECT_EQ(chosen, root_ + "home/.local/share/quillfield/");
}

TEST_F(AppPathsTest, TempAndRuntimeFolders) {
    AppPaths paths = make_app_paths(root_ + "prog/");
    EXPECT_EQ(paths.temp_folder, "/tmp/");
    EXPECT_EQ(paths.runtime_folder, "/tmp/");
    // The shared temporary folder: a name of this user's own.
    EXPECT_EQ(paths.lock_file, "/tmp/Quillfield In Use-" + std::to_string(::geteuid()) + ".dat");
    // The fallback lock sits in the data folder under a dot name.
    EXPECT_EQ(paths.fallback_lock_file, paths.data_folder + ".Quillfield In Use.dat");

    make_folders(root_ + "tmp/");
    // TMPDIR is trimmed of surrounding blanks; a runtime folder that does not exist is ignored, so
    // runtime follows temp.
    env_.set("TMPDIR", "  " + root_ + "tmp ");
    env_.set("XDG_RUNTIME_DIR", root_ + "no-such-run");
    paths = make_app_paths(root_ + "prog/");
    EXPECT_EQ(paths.temp_folder, root_ + "tmp/");
    EXPECT_EQ(paths.runtime_folder, root_ + "tmp/");

    make_folders(root_ + "run/");
    env_.set("XDG_RUNTIME_DIR", root_ + "run");
    paths = make_app_paths(root_ + "prog/");
    // Inside an existing runtime folder the lock name carries no user id.
    EXPECT_EQ(paths.lock_file, root_ + "run/Quillfield In Use.dat");

    env_.set("TMPDIR", root_ + "no-such-tmp");
    // A TMPDIR that does not exist falls back to /tmp/.
    EXPECT_EQ(make_app_paths(root_ + "prog/").temp_folder, "/tmp/");
}

// The folder ends with a slash and, joined with the program's file name, gives the target of
// /proc/self/exe.
TEST(ExecutableFolder, IsTheFolderHoldingThisProgram) {
    const std::string folder = executable_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + fs::read_symlink("/proc/self/exe").filename().string(),
              fs::read_symlink("/proc/self/exe").string());
}

// ---- where an update's installer starts ----------------------------------------------

struct InstallerCase {
    const char* name;
    bool cache_home;      // XDG_CACHE_HOME set, else HOME/.cache
    // What the callback answers for the temporary folder and for the cache folder.
    bool temp_runs, cache_runs;
    const char* chosen;   // "temp", "cache" or "" (none)
};

// Lets gtest show a case by its name in failure messages.
void PrintTo(const InstallerCase& c, std::ostream* os) { *os << c.name; }

class InstallerFolderTest : public AppPathsTest, public testing::WithParamInterface<InstallerCase> {};

TEST_P(InstallerFolderTest, IsTheFirstThatLetsProgramsStart) {
    const InstallerCase& c = GetParam();
    const std::string temp = folder_.path("tmp/");
    std::filesystem::create_directories(temp);
    env_.set("TMPDIR", temp);
    env_.set("HOME", folder_.path("home"));
    if (c.cache_home) env_.set("XDG_CACHE_HOME", folder_.path("cache"));
    else env_.unset("XDG_CACHE_HOME");
    const std::string cache = c.cache_home ? folder_.path("cache/quillfield/") : folder_.path("home/.cache/quillfield/");
    EXPECT_EQ(installer_cache_folder(), cache);
    std::vector<std::string> asked;
    std::string tried;
    const std::string chosen = installer_folder(tried, [&](const std::string& f) {
        asked.push_back(f);
        // Only the temporary and cache folders can answer true; any other folder asked gets false.
        return f == temp ? c.temp_runs : f == cache && c.cache_runs;
    });
    const std::string expected = std::string(c.chosen) == "temp" ? temp : std::string(c.chosen) == "cache" ? cache : "";
    EXPECT_EQ(chosen, expected);
    // The temporary folder is always tried first.
    EXPECT_EQ(asked.front(), temp);
    if (!c.temp_runs) {
        // When it fails, the message lists both folders tried, and the cache folder exists
        // afterwards even if it also fails.
        EXPECT_EQ(tried, temp + " and " + cache);
        // Made private to the user when it was missing.
        struct stat info {};
        ASSERT_EQ(::stat(cache.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    } else {
        // A working temporary folder means the cache folder is never created.
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
}

// Four cases: temp works; temp fails and the cache works, under XDG_CACHE_HOME or under HOME;
// neither works, giving an empty choice.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstallerFolderTest,
    testing::Values(InstallerCase{"Temporary", true, true, true, "temp"},
                    InstallerCase{"CacheHome", true, false, true, "cache"},
                    InstallerCase{"HomeCache", false, false, true, "cache"},
                    InstallerCase{"Neither", true, false, false, ""}),
    [](const testing::TestParamInfo<InstallerCase>& info) { return std::string(info.param.name); });

// The real test of the file system: the test's own folder lets programs
// start (they are built and run from such folders), a missing one does not.
TEST_F(AppPathsTest, FolderRunsProgramsAsTheFileSystemSays) {
    // Uses the real file system: the test's existing folder runs programs, a missing one does not.
    EXPECT_TRUE(folder_runs_programs(folder_.path()));
    EXPECT_FALSE(folder_runs_programs(folder_.path("missing/")));
}

}  // namespace
}  // namespace qf
