/*
 * Checks the data-file layer in a temporary folder, using a second folder as an outside place for
 * link targets. save_data_file writes through symlinks into their targets and leaves the links in
 * place, while save_file_atomic replaces a link with a regular file. read_data_file sorts a path
 * into sound, missing or unreadable, giving a reason only when unreadable. keep_damaged_copy
 * writes private, date-named copies that never overwrite one another. remove_leftover_temporaries
 * deletes numbered temporaries, and SaveFailures keeps failure messages per path until a later
 * save succeeds.
 */
#include "shell/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

using test::mode_of;
using test::today;

// The bytes of text in a buffer of exactly its size; an empty string gives the empty buffer.
ByteBuffer bytes_of(const std::string& text) {
    ByteBuffer buffer;
    buffer_create(static_cast<int64_t>(text.size()), buffer);
    buffer.put_bytes(0, text.data(), static_cast<int64_t>(text.size()));
    return buffer;
}

class DataFilesTest : public ::testing::Test {
protected:
    // data stands for the program's data folder; elsewhere is outside it and holds link targets.
    test::TempFolder data, elsewhere;
};

// ---- saving through links ------------------------------------------------------

TEST_F(DataFilesTest, SaveWritesThroughLinksAndKeepsThem) {
    struct LinkCase {
        const char* name;
        std::string target;  // what the link holds
        std::string real;    // the file it leads to
    };
    fs::create_directories(data.path("sub"));
    // The relative target resolves against the link's own folder. For the dangling link, the save
    // itself creates the target file.
    const std::vector<LinkCase> cases = {
        {"absolute", elsewhere.path("addr.dat"), elsewhere.path("addr.dat")},
        {"relative", "sub/book.dat", data.path("sub/book.dat")},
        {"dangling (target made)", elsewhere.path("new.dat"), elsewhere.path("new.dat")},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = data.path("address10.dat");
        // create_symlink fails if the name exists, so the previous case's link is removed first.
        fs::remove(link);
        if (std::string(c.name) != "dangling (target made)") {
            // Existing targets get "old" so the save must overwrite them; the dangling case's
            // target is left absent.
            std::ofstream(c.real) << "old";
        }
        fs::create_symlink(c.target, link);
        EXPECT_EQ(data_file_target(link), c.real);
        std::string error;
        // 9 is the length of "new bytes".
        ASSERT_TRUE(save_data_file(link, "new bytes", 9, error)) << error;
        EXPECT_TRUE(fs::is_symlink(link));
        std::ifstream in(c.real);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, "new bytes");
    }
}

TEST_F(DataFilesTest, SaveThroughALinkNamesTheDataFileWhenItFails) {
    fs::create_symlink(elsewhere.path("no-such-folder/addr.dat"), data.path("address10.dat"));
    std::string error;
    EXPECT_FALSE(save_data_file(data.path("address10.dat"), "x", 1, error));
    // The message names the link's file name, not the path of the missing target.
    EXPECT_EQ(error, "Could not save address10.dat: No such file or directory.");
}

TEST_F(DataFilesTest, PlainSaveReplacesALinkWithoutFollowingIt) {
    // Files in shared folders (the installer) never write through a link.
    data.write("target", "untouched");
    fs::create_symlink(data.path("target"), data.path("setup.exe"));
    std::string error;
    // The 0700 mode is applied, the link is replaced by a regular file, and its target is left
    // alone.
    ASSERT_TRUE(save_file_atomic(data.path("setup.exe"), "image", 5, error, 0700));
    EXPECT_FALSE(fs::is_symlink(data.path("setup.exe")));
    EXPECT_EQ(data.read("target"), "untouched");
    EXPECT_EQ(mode_of(data.path("setup.exe")), 0700);
}

TEST_F(DataFilesTest, ModesPrivateOrKeptWhateverTheFolder) {
    ::chmod(data.path().c_str(), 0755);
    data.write("password10.dat", "old");
    ::chmod(data.path("password10.dat").c_str(), 0644);
    data.write("address10.dat", "old");
    ::chmod(data.path("address10.dat").c_str(), 0640);
    std::string error;
    // private_file_mode gives 0600 both to an existing 0644 file and to a new one. Without it, the
    // existing 0640 mode is kept.
    ASSERT_TRUE(save_data_file(data.path("password10.dat"), "new", 3, error, private_file_mode));
    ASSERT_TRUE(save_data_file(data.path("address10.dat"), "new", 3, error));
    ASSERT_TRUE(save_data_file(data.path("fresh.dat"), "new", 3, error, private_file_mode));
    EXPECT_EQ(mode_of(data.path("password10.dat")), 0600);
    EXPECT_EQ(mode_of(data.path("fresh.dat")), 0600);
    EXPECT_EQ(mode_of(data.path("address10.dat")), 0640);
}

// ---- reading ------------------------------------------------------------------------

TEST_F(DataFilesTest, ReadTellsMissingSoundAndUnreadable) {
    data.write("sound.dat", "abc");
    data.write("empty.dat", "");
    fs::create_directory(data.path("folder.dat"));
    fs::create_symlink("loop.dat", data.path("loop.dat"));
    fs::create_symlink(elsewhere.path("gone"), data.path("dangling.dat"));
    ::mkfifo(data.path("pipe.dat").c_str(), 0600);
    struct ReadCase {
        const char* name;
        DataFileState state;
        size_t size;
    };
    // An empty file is still sound. A dangling link and a path under a missing folder count as
    // missing, while a folder, a self-referencing link and a FIFO are unreadable.
    const std::vector<ReadCase> cases = {
        {"sound.dat", DataFileState::sound, 3},         {"empty.dat", DataFileState::sound, 0},
        {"none.dat", DataFileState::missing, 0},        {"dangling.dat", DataFileState::missing, 0},
        {"folder.dat", DataFileState::unreadable, 0},   {"loop.dat", DataFileState::unreadable, 0},
        {"pipe.dat", DataFileState::unreadable, 0},     {"none/x.dat", DataFileState::missing, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer bytes;
        std::string reason;
        EXPECT_EQ(read_data_file(data.path(c.name), bytes, reason), c.state);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(reason.empty(), c.state != DataFileState::unreadable);
    }
    ByteBuffer bytes;
    std::string reason;
    // With a limit of 2, the three-byte file is refused as too large.
    EXPECT_EQ(read_data_file(data.path("sound.dat"), bytes, reason, 2), DataFileState::unreadable);
    EXPECT_EQ(reason, "it is too large");
}

// ---- damaged copies --------------------------------------------------------------------

TEST_F(DataFilesTest, DamagedCopiesAreNewPrivateAndNeverOverwritten) {
    const std::string file = data.path("address10.dat");
    // A copy is named after the file with ".damaged-" and the date from today().
    const std::string first_name = "address10.dat.damaged-" + today();
    std::string copy, error;
    ASSERT_TRUE(keep_damaged_copy(file, bytes_of("first damage"), 12, copy, error)) << error;
    EXPECT_EQ(copy, first_name);
    EXPECT_EQ(data.read(first_name), "first damage");
    EXPECT_EQ(mode_of(data.path(first_name)), 0600);

    // The same bytes again: the copy there is named, nothing new is written.
    ASSERT_TRUE(keep_damaged_copy(file, bytes_of("first damage"), 12, copy, error));
    EXPECT_EQ(copy, first_name);

    // Other bytes on the same day get a counter; the first copy stays.
    ASSERT_TRUE(keep_damaged_copy(file, bytes_of("second damage"), 13, copy, error));
    EXPECT_EQ(copy, first_name + "-2");
    EXPECT_EQ(data.read(first_name), "first damage");
    EXPECT_EQ(data.read(first_name + "-2"), "second damage");

    // A link planted under the next name is not written through.
    fs::create_symlink(elsewhere.path("victim"), data.path(first_name + "-3"));
    // The -3 name is taken by a link, so it is skipped and the bytes go to the next free name, -4.
    ASSERT_TRUE(keep_damaged_copy(file, bytes_of("third"), 5, copy, error));
    EXPECT_EQ(copy, first_name + "-4");
    EXPECT_FALSE(fs::exists(elsewhere.path("victim")));

    // An empty damaged file is kept as an empty copy.
    ASSERT_TRUE(keep_damaged_copy(data.path("password10.dat"), ByteBuffer(), 0, copy, error));
    EXPECT_EQ(copy, "password10.dat.damaged-" + today());
}

TEST_F(DataFilesTest, DamagedCopyFailureSaysWhy) {
    std::string copy, error;
    // When the folder is missing, the call fails, copy stays empty, and the error names the file.
    EXPECT_FALSE(keep_damaged_copy(data.path("none/address10.dat"), bytes_of("x"), 1, copy, error));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(error, "A copy of address10.dat could not be kept: No such file or directory.");
}

// ---- leftovers -------------------------------------------------------------------------

TEST_F(DataFilesTest, LeftoverTemporariesGoOthersStay) {
    // Names of the form "." + a .dat name + three dot-separated numbers are temporaries. Hidden
    // names that lack the numbers, or that do not end in .dat before them, stay.
    data.write(".password10.dat.4242.123456.0", "a whole vault");
    data.write(".address10.dat.1.2.3", "half");
    data.write(".VP7001000.dat.77.8.9", "profile");
    data.write("address10.dat", "keep");
    data.write(".address10.dat.notes", "keep");
    data.write(".hidden.1.2.3", "keep: not a data file's");
    data.write("address10.dat.damaged-2026-12-15", "keep");
    // The vault is a link: its temporaries lie beside the target.
    elsewhere.write("vault.dat", "target");
    elsewhere.write(".vault.dat.5.6.7", "leftover");
    elsewhere.write(".other.dat.5.6.7", "someone else's file");
    fs::create_symlink(elsewhere.path("vault.dat"), data.path("password10.dat"));

    // Four go: three in data, and .vault.dat.5.6.7 beside the link's target, while another file's
    // temporary there stays.
    EXPECT_EQ(remove_leftover_temporaries(data.path(), {data.path("address10.dat"), data.path("password10.dat")}), 4);
    EXPECT_EQ(data.names(), (std::vector<std::string>{".address10.dat.notes", ".hidden.1.2.3", "address10.dat",
                                                      "address10.dat.damaged-2026-12-15", "password10.dat"}));
    EXPECT_EQ(elsewhere.names(), (std::vector<std::string>{".other.dat.5.6.7", "vault.dat"}));
}

// ---- failed saves ----------------------------------------------------------------------

TEST(SaveFailures, RememberedUntilASaveSucceedsAndOnceOnlyWhenAsked) {
    SaveFailures failures;
    // The third argument true marks a failure that is to be told only once.
    failures.failed("/d/address10.dat", "Could not save address10.dat: No space left on device.");
    failures.failed("/d/setup10.dat", "Could not save setup10.dat: No space left on device.", true);
    ASSERT_NE(failures.find("/d/address10.dat"), nullptr);
    EXPECT_EQ(failures.to_report_at_quit().size(), 2u);

    // The settings failure was shown: not again at Quit, even when it fails again.
    failures.mark_shown("/d/setup10.dat");
    failures.saved("/d/setup10.dat");
    // Once shown, the once-only failure stays marked shown through a success and a new failure, so
    // Quit skips it.
    failures.failed("/d/setup10.dat", "again", true);
    EXPECT_TRUE(failures.find("/d/setup10.dat")->shown);
    // A data file's failure is told at Quit even when it was shown before.
    failures.mark_shown("/d/address10.dat");
    std::vector<FailedSave> report = failures.to_report_at_quit();
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].path, "/d/address10.dat");

    // A success removes a data file's entry, leaving nothing to report at Quit.
    failures.saved("/d/address10.dat");
    EXPECT_EQ(failures.find("/d/address10.dat"), nullptr);
    EXPECT_TRUE(failures.to_report_at_quit().empty());
}

}  // namespace
}  // namespace qf
