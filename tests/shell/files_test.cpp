/*
 * Exercises the file layer on a fresh temporary folder per test; FilesTest inherits TempFolder, so
 * path(), write(), read() and names() work on that folder. The tests cover open modes ("o"
 * replaces, "a" appends, "i" reads and creates, "u" updates in place) and the refusal of a second
 * writer. They also cover byte ranges moved between ByteBuffer and files, read_line's splitting
 * and wrapping, existence and writability checks, folder creation and special folders. The rest
 * checks atomic and piecewise saves that keep the old file on failure, load_file, and the CRLF
 * error log.
 */
#include "shell/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder of its own.
class FilesTest : public testing::Test, protected test::TempFolder {};

// ---- open modes and locks ----------------------------------------------------

TEST_F(FilesTest, UnknownModeGivesNoHandle) {
    // Modes other than the four used below, here "r" and "", give an invalid handle and create no
    // file.
    EXPECT_FALSE(open_file("r", path("a")).valid());
    EXPECT_FALSE(open_file("", path("a")).valid());
    EXPECT_FALSE(file_exists(path("a")));
}

TEST_F(FilesTest, ModesReplaceAppendAndCreate) {
    write("f", "old contents");
    {
        FileHandle file = open_file("o", path("f"));
        ASSERT_TRUE(file.valid());
        // With true, write_text adds CR LF after the text; with false it writes the text bare,
        // giving "one\r\ntwo".
        EXPECT_TRUE(write_text(file, "one", true));
    }
    {
        FileHandle file = open_file("a", path("f"));
        EXPECT_TRUE(write_text(file, "two", false));
    }
    EXPECT_EQ(read("f"), "one\r\ntwo");

    // Input mode on a missing file creates it empty.
    FileHandle created = open_file("i", path("new"));
    EXPECT_TRUE(created.valid());
    EXPECT_EQ(file_size(created), 0);
    EXPECT_TRUE(file_exists(path("new")));
}

TEST_F(FilesTest, UpdateModeKeepsContentsAndWritesInPlace) {
    write("f", "abcdef");
    FileHandle file = open_file("u", path("f"));
    // Writing "XY" at position 2 overwrites bytes 2 and 3 without truncating the file, and the
    // position moves to 4. close_file leaves the handle invalid.
    seek_file(file, 2);
    write_text(file, "XY", false);
    EXPECT_EQ(file_position(file), 4);
    close_file(file);
    EXPECT_FALSE(file.valid());
    EXPECT_EQ(read("f"), "abXYef");
}

TEST_F(FilesTest, SecondWriterIsRefusedAndDoesNotTruncate) {
    write("f", "precious");
    FileHandle first = open_file("u", path("f"));
    ASSERT_TRUE(first.valid());
    // While an update handle is open, replace and append are refused, and the refused replace does
    // not truncate the file. Reading is still allowed. Once the first handle is closed, replace
    // succeeds.
    EXPECT_FALSE(open_file("o", path("f")).valid());
    EXPECT_FALSE(open_file("a", path("f")).valid());
    EXPECT_TRUE(open_file("i", path("f")).valid());
    EXPECT_EQ(read("f"), "precious");
    first.close();
    EXPECT_TRUE(open_file("o", path("f")).valid());
}

TEST_F(FilesTest, BufferRangesGoOutAndComeBack) {
    ByteBuffer out;
    buffer_create(6, out);
    // The buffer holds 01 00 FF 'x' 'y' 'z'.
    out.put_bytes(0, "\x01\x00\xFFxyz", 6);
    {
        FileHandle file = open_file("o", path("f"));
        // Bytes 1 to 4 (00 FF x y) are written and the count is returned. Offset 4 plus 4 runs
        // past the 6-byte buffer, so the call gives -1 and writes nothing, as the file size of 4
        // below confirms. A count of 0 gives 0.
        EXPECT_EQ(write_bytes(file, out, 1, 4), 4);
        EXPECT_EQ(write_bytes(file, out, 4, 4), -1);  // past the buffer
        EXPECT_EQ(write_bytes(file, out, 0, 0), 0);
    }
    ByteBuffer in;
    buffer_create(8, in);
    // 0x55 is 'U', so untouched bytes show up in the tail compared below.
    in.fill(0, 8, 0x55);
    FileHandle file = open_file("i", path("f"));
    EXPECT_EQ(file_size(file), 4);
    // Asking for 6 bytes at buffer offset 2 returns only the 4 the file holds. Bytes 2 to 5 become
    // 00 FF x y, while bytes 1, 6 and 7 keep 0x55, hence "xyUU".
    EXPECT_EQ(read_bytes(file, in, 2, 6), 4);  // the file ends first
    EXPECT_EQ(in.byte_at(1), 0x55);
    EXPECT_EQ(in.byte_at(2), 0x00);
    EXPECT_EQ(in.byte_at(3), 0xFF);
    std::string tail;
    in.get_bytes(4, 4, tail);
    EXPECT_EQ(tail, "xyUU");
}

TEST_F(FilesTest, InvalidHandleDoesNothing) {
    FileHandle none;
    ByteBuffer buffer;
    buffer_create(4, buffer);
    // On an invalid handle, read_bytes gives -1, write_text gives false, and read_line leaves its
    // text unchanged.
    EXPECT_EQ(read_bytes(none, buffer, 0, 4), -1);
    EXPECT_FALSE(write_text(none, "x", true));
    std::string text = "kept";
    read_line(none, text, true);
    EXPECT_EQ(text, "kept");
}

// ---- read_line ---------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string contents;
    // True gives lines without their line end. False ends every line with a single CR, even when
    // the file used LF alone.
    bool keep;
    std::vector<std::string> lines;
};

class ReadLine : public FilesTest, public testing::WithParamInterface<LineCase> {};

TEST_P(ReadLine, SplitsTheFileIntoTheseLines) {
    const LineCase& c = GetParam();
    write("t.txt", c.contents);
    FileHandle file = open_file("i", path("t.txt"));
    std::vector<std::string> lines;
    std::string text;
    // The cap of 50 lines keeps a read_line that fails to advance from looping forever.
    while (file_position(file) < file_size(file) && lines.size() < 50) {
        read_line(file, text, c.keep);
        lines.push_back(text);
    }
    EXPECT_EQ(lines, c.lines);

    // At the end of the file, read_line leaves the text as it was and the position stays at the
    // file size.
    text = "unchanged";
    read_line(file, text, c.keep);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(file_position(file), file_size(file));
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

const std::string words = repeated("abcdefghi ", 20);  // 200 characters, a blank every 10

// Worked numbers: in words, the last blank within the first 80 characters is at index 79, so each
// line takes 80 characters and keeps that blank. With no blank within 80, the cut falls at 84
// characters. A blank at index 81 is ignored, so the line runs to 84. A line end before 84 wins
// over an earlier blank. A CR as the 84th character ends the line, and the LF that follows then
// yields an empty line. LF followed by CR LF also gives an empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLine,
    testing::Values(
        LineCase{"CrLfCut", "abc\r\ndef", true, {"abc", "def"}},
        LineCase{"CrLfKept", "abc\r\ndef\r\n", false, {"abc\r", "def\r"}},
        LineCase{"LfOnlyCut", "abc\ndef\n", true, {"abc", "def"}},
        LineCase{"LfOnlyGetsCr", "abc\ndef\n", false, {"abc\r", "def\r"}},
        LineCase{"CrOnly", "abc\rdef", true, {"abc", "def"}},
        LineCase{"LfBeforeCr", "a\n\r\nb", true, {"a", "", "b"}},
        LineCase{"EmptyLines", "\r\n\n", true, {"", ""}},
        LineCase{"LongLineWrapsAtLastBlank", words, true,
                 {words.substr(0, 80), words.substr(80, 80), words.substr(160)}},
        LineCase{"NoBlankCutAt84", std::string(90, 'x'), true,
                 {std::string(84, 'x'), std::string(6, 'x')}},
        LineCase{"BlankPast80DoesNotWrap", std::string(81, 'a') + " " + std::string(10, 'b'), true,
                 {std::string(81, 'a') + " bb", std::string(8, 'b')}},
        LineCase{"LineEndPast80WinsOverBlank", "a " + std::string(80, 'x') + "\nz", true,
                 {"a " + std::string(80, 'x'), "z"}},
        LineCase{"CrLastInChunkLfInNext", std::string(83, 'x') + "\r\ny", true,
                 {std::string(83, 'x'), "", "y"}},
        LineCase{"Windows1252BytesKept", "Stra\xDF" "e\r\n\xE9t\xE9", true,
                 {"Stra\xDF" "e", "\xE9t\xE9"}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- folders -----------------------------------------------------------------

TEST_F(FilesTest, ExistenceOfFilesAndFolders) {
    // A folder counts for file_exists too, as does "/". A trailing slash after a plain file makes
    // both checks false, and "" gives false for both.
    write("file", "x");
    fs::create_directory(path("dir"));
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    const std::vector<Case> cases = {
        {path("dir/"), true, true},    {path("dir"), true, true},  {path("file"), true, false},
        {path("file/"), false, false}, {path("none"), false, false}, {"", false, false},
        {"/", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_exists(c.path), c.file) << c.path;
        EXPECT_EQ(folder_exists(c.path), c.folder) << c.path;
    }
}

// The probe leaves nothing behind, and a refusal carries the system's reason
// (the kernel's own folder refuses new files even to root).
TEST_F(FilesTest, FolderWritableTriesAFileAndGivesTheReason) {
    write("file", "x");
    fs::create_directory(path("dir"));
    struct Case {
        std::string folder;
        bool writable;
        std::string reason;  // empty: any reason, as long as there is one
    };
    const std::vector<Case> cases = {
        {path("dir/"), true, ""},
        {path("dir"), true, ""},
        {path("none/"), false, "No such file or directory"},
        {path("file/"), false, "Not a directory"},
        {"", false, "No such file or directory"},
        {"/sys/", false, ""},
    };
    // "stale" shows that folder_writable always overwrites the reason: with "" on success, or with
    // the system's error text on failure. "" as a folder gives "No such file or directory", and a
    // file with a trailing slash gives "Not a directory".
    for (const Case& c : cases) {
        std::string reason = "stale";
        EXPECT_EQ(folder_writable(c.folder, reason), c.writable) << c.folder;
        if (c.writable) {
            EXPECT_EQ(reason, "") << c.folder;
        } else if (!c.reason.empty()) {
            EXPECT_EQ(reason, c.reason) << c.folder;
        } else {
            EXPECT_FALSE(reason.empty() || reason == "stale") << c.folder;
        }
    }
    // The probe file created inside "dir" has been removed again.
    EXPECT_TRUE(fs::is_empty(path("dir")));
}

TEST_F(FilesTest, MakeFoldersCreatesEveryMissingLevel) {
    // Folders are made only up to the last slash, so in "one/two/last" the final part is taken as
    // a file name and is not created.
    make_folders(path("one/two/three/"));
    EXPECT_TRUE(folder_exists(path("one/two/three")));

    make_folders(path("one/two/last"));  // no trailing "/": "last" is a file name
    EXPECT_FALSE(file_exists(path("one/two/last")));
}

TEST_F(FilesTest, MakeFoldersWorksOnARelativePath) {
    const fs::path before = fs::current_path();
    // The relative path is resolved against the working folder, which is restored before the
    // check.
    fs::current_path(path());
    make_folders("a/b/");
    fs::current_path(before);
    EXPECT_TRUE(folder_exists(path("a/b/")));
}

TEST_F(FilesTest, ClearReadOnlyAddsOwnerWriteOnly) {
    write("f", "x");
    ::chmod(path("f").c_str(), 0444);
    // 0444 becomes 0644: only the owner write bit is added. A missing file is left missing.
    clear_read_only(path("f"));
    struct stat info {};
    ASSERT_EQ(::stat(path("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    clear_read_only(path("missing"));
    EXPECT_FALSE(file_exists(path("missing")));
}

TEST_F(FilesTest, SpecialFoldersFollowUserDirsThenDefaults) {
    // The guard restores HOME and XDG_CONFIG_HOME after the test.
    test::EnvGuard environment;
    environment.set("HOME", path("home"));
    environment.set("XDG_CONFIG_HOME", path("home/.config"));
    make_folders(path("home/.config/"));
    make_folders(path("home/Schreibtisch/"));
    make_folders(path("home/Documents/"));
    // The desktop entry uses $HOME, which is expanded. The pictures entry is an absolute path to a
    // folder that is never created.
    std::ofstream(path("home/.config/user-dirs.dirs"))
        << "# written by xdg-user-dirs-update\n"
        << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        << "XDG_PICTURES_DIR=\"" << path("elsewhere") << "\"\n";

    // Worked cases: the desktop follows user-dirs.dirs. Documents is not listed, so it falls back
    // to home/Documents/, which exists. Pictures is listed but missing, so the result is "" rather
    // than a default. Every result found ends with "/".
    EXPECT_EQ(special_folder(SpecialFolder::desktop), path("home/Schreibtisch/"));
    EXPECT_EQ(special_folder(SpecialFolder::documents), path("home/Documents/"));
    EXPECT_EQ(special_folder(SpecialFolder::pictures), "");  // named but missing
    EXPECT_EQ(special_folder(SpecialFolder::home), path("home/"));
    EXPECT_EQ(special_folder(SpecialFolder::none), "");
}

// ---- whole files -------------------------------------------------------------

TEST_F(FilesTest, AtomicSaveReplacesContentsAndKeepsPermissions) {
    write("data.dat", "old old old");
    ::chmod(path("data.dat").c_str(), 0600);
    std::string error;
    // The replaced file keeps its 0600 mode, and no temporary file is left in the folder.
    ASSERT_TRUE(save_file_atomic(path("data.dat"), "new", 3, error)) << error;
    EXPECT_EQ(read("data.dat"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"data.dat"});  // no temporary left
    struct stat info {};
    ASSERT_EQ(::stat(path("data.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(FilesTest, AtomicSaveOfABufferRange) {
    ByteBuffer buffer;
    buffer_create(4, buffer);
    // The saved range holds a zero byte, so the length comes from the count and not from a
    // terminator.
    buffer.put_bytes(0, "a\0bc", 4);
    std::string error;
    ASSERT_TRUE(save_file_atomic(path("b.dat"), buffer, 3, error));
    EXPECT_EQ(read("b.dat"), std::string("a\0b", 3));
    // A length of 5 is past the 4-byte buffer, so the save fails and the earlier contents stay.
    EXPECT_FALSE(save_file_atomic(path("b.dat"), buffer, 5, error));
    EXPECT_EQ(read("b.dat"), std::string("a\0b", 3));
    ASSERT_TRUE(save_file_atomic(path("empty.dat"), ByteBuffer(), 0, error));
    EXPECT_EQ(read("empty.dat"), "");
}

TEST_F(FilesTest, AtomicSaveIntoAMissingFolderFails) {
    std::string error;
    // The message names only the last path part, in the form "Could not save <name>: <system
    // reason>.".
    EXPECT_FALSE(save_file_atomic(path("gone/address10.dat"), "x", 1, error));
    EXPECT_EQ(error, "Could not save address10.dat: No such file or directory.");
}

// A write cut short by the file-size limit stands in for a full disk.
TEST_F(FilesTest, FailedWriteLeavesTheOldFileWhole) {
    write("vehicle11.dat", "the old data");
    const std::string big(64 * 1024, 'n');

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ is ignored so that passing the 1024-byte limit makes the write fail with "File too
    // large" instead of ending the process. Both the limit and the handler are restored before the
    // checks.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool saved = save_file_atomic(path("vehicle11.dat"), big.data(), 65536, error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Could not save vehicle11.dat: File too large.");
    EXPECT_EQ(read("vehicle11.dat"), "the old data");
    // The failed save also removes its temporary file.
    EXPECT_EQ(names(), std::vector<std::string>{"vehicle11.dat"});
}

// A save in pieces is the file only once committed; one dropped before that
// leaves the old file and no temporary file behind.
TEST_F(FilesTest, SaveInPiecesReplacesTheFileOnlyWhenCommitted) {
    write("out.vcf", "old");
    std::string error;
    {
        // Leaving this block drops the SafeSave without commit, which removes its temporary file
        // and keeps the old contents.
        SafeSave save;
        ASSERT_TRUE(save.begin(path("out.vcf"), error)) << error;
        ASSERT_TRUE(save.write("new ", 4, error));
        EXPECT_EQ(names().size(), 2u);  // the temporary file beside the old one
        EXPECT_EQ(read("out.vcf"), "old");
    }
    EXPECT_EQ(read("out.vcf"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"out.vcf"});

    SafeSave save;
    ASSERT_TRUE(save.begin(path("out.vcf"), error));
    ASSERT_TRUE(save.write("new ", 4, error));
    ASSERT_TRUE(save.write("text", 4, error));
    // commit replaces out.vcf with the temporary file, so only one file remains.
    ASSERT_TRUE(save.commit(error)) << error;
    EXPECT_EQ(read("out.vcf"), "new text");
    EXPECT_EQ(names(), std::vector<std::string>{"out.vcf"});
    EXPECT_FALSE(save.write("more", 4, error));  // a committed save takes nothing more
    // After commit, write fails, and the message uses the same "Could not save" form with the
    // system's "Invalid argument".
    EXPECT_EQ(error, "Could not save out.vcf: Invalid argument.");
}

TEST_F(FilesTest, ReadOnlyFolderRefusesTheSave) {
    write("setup10.dat", "old");
    ::chmod(path().c_str(), 0555);
    // Where the folder stays writable despite mode 0555, the mode is restored and the test is
    // skipped.
    if (::access(path().c_str(), W_OK) == 0) {
        ::chmod(path().c_str(), 0700);
        GTEST_SKIP() << "permissions do not bind this user (root)";
    }
    std::string error;
    const bool saved = save_file_atomic(path("setup10.dat"), "new", 3, error);
    ::chmod(path().c_str(), 0700);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Could not save setup10.dat: Permission denied.");
    EXPECT_EQ(read("setup10.dat"), "old");
}

TEST_F(FilesTest, LoadFileReadsWholeOrCapped) {
    write("f", std::string("ab\0cd", 5));
    ByteBuffer buffer;
    ASSERT_TRUE(load_file(path("f"), buffer));
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(buffer.byte_at(3), 'c');

    // The third argument caps the read, here at 2 of the 5 bytes.
    ASSERT_TRUE(load_file(path("f"), buffer, 2));
    EXPECT_EQ(buffer.size(), 2u);

    // A failed load empties the buffer, which held 2 bytes before, and creates no file.
    EXPECT_FALSE(load_file(path("missing"), buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(file_exists(path("missing")));

    write("empty", "");
    // An empty file loads successfully into an empty buffer.
    EXPECT_TRUE(load_file(path("empty"), buffer));
    EXPECT_TRUE(buffer.empty());
}

// ---- error log ---------------------------------------------------------------

TEST_F(FilesTest, LogLinesAreCreatedThenAppendedWithCrLf) {
    const ErrorLog log(path("error.log"));
    // signed_form(0) is " 0", so two blanks follow the colon. Each line is written with CR LF, the
    // first call creating the file and the next appending.
    log_line(log, "Install File Size (A): " + signed_form(0));
    log_line(log, "second");
    EXPECT_EQ(read("error.log"), "Install File Size (A):  0\r\nsecond\r\n");
    // reset works on the const log and deletes the file. The next line then creates it anew.
    log.reset();
    EXPECT_FALSE(file_exists(path("error.log")));
    log_line(log, "fresh");
    EXPECT_EQ(read("error.log"), "fresh\r\n");
}

TEST(SignedForm, BlankBeforeNonNegativeNumbers) {
    // The last case is past the 32-bit range, so values are not cut to int.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {5, " 5"}, {-5, "-5"}, {0, " 0"}, {2147483648LL, " 2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(signed_form(value), text);
}

}  // namespace
}  // namespace qf
