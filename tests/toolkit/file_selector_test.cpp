#include "toolkit/file_selector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_ui.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// ---- names and paths ---------------------------------------------------------

struct NameCase {
    std::string name, shown;
};

class FileSelectorShownName : public testing::TestWithParam<NameCase> {};

TEST_P(FileSelectorShownName, IsShownAsComposedUtf8) { EXPECT_EQ(shown_name(GetParam().name), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Names, FileSelectorShownName,
    testing::Values(NameCase{"README.TXT", "Readme.txt"}, NameCase{"PROGRA~1", "Progra~1"},
                    NameCase{"DOCS", "Docs"}, NameCase{"Mixed.TXT", "Mixed.TXT"}, NameCase{"2024", "2024"},
                    NameCase{"X", "X"}, NameCase{"ÉCOLE", "École"}, NameCase{"ŁÓDŹ.TXT", "Łódź.txt"},
                    NameCase{"ΟΔΟΣ", "Οδος"},                     // the final sigma
                    NameCase{"ÉCOLE ß.TXT", "ÉCOLE ß.TXT"},        // a small letter: as it is
                    NameCase{"café.txt", "café.txt"}, NameCase{"€.txt", "€.txt"},
                    NameCase{"文.txt", "文.txt"},                  // any script
                    NameCase{"e\xCC\x81te\xCC\x81.txt", "été.txt"},  // decomposed: shown composed
                    NameCase{"\xFF\xFE" "ab", "??ab"},             // not UTF-8: a "?" for each byte
                    NameCase{"\xC0\xAF" "x", "??x"},               // overlong "/"
                    NameCase{"caf\xE9.txt", "caf?.txt"},            // Latin-1 bytes
                    NameCase{"a\nb", "a?b"}, NameCase{"a\xC2\x85" "b", "a?b"},  // control characters
                    NameCase{"a\xE2\x80\xA8" "b", "a?b"}));       // a line separator

struct FolderCase {
    std::string path, folder;
};

class FileSelectorCleanFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(FileSelectorCleanFolder, ResolvesDotsAndEndsWithSlash) {
    EXPECT_EQ(clean_folder(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileSelectorCleanFolder,
                         testing::Values(FolderCase{"/a/b/../c", "/a/c/"}, FolderCase{"/../x", "/x/"},
                                         FolderCase{"/a//b/./", "/a/b/"}, FolderCase{"/", "/"},
                                         FolderCase{"relative/x", ""}, FolderCase{"", ""}));

TEST(FileSelectorSafeName, OnlyPlainNamesStayInTheirFolder) {
    for (const char* good : {"a.txt", "...", ".profile", "a b"}) EXPECT_TRUE(safe_entry_name(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "/etc/passwd", "../x"}) EXPECT_FALSE(safe_entry_name(bad)) << bad;
}

// ---- a folder tree of places ------------------------------------------------

// R/home is the home folder, R the file system root, R/media/* the volumes:
//   home: Alpha/ beta/ DOCS/ notes.txt README.TXT zeta.csv
//   media/usb1: Photos/ a.jpg      media/BACKUP: (empty)
class FileSelectorTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf_fsel_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern + "/";
        for (const char* d : {"home/Alpha", "home/beta", "home/DOCS", "media/usb1/Photos", "media/BACKUP"})
            fs::create_directories(root_ + d);
        write("home/notes.txt", "hello");
        write("home/README.TXT", "read me");
        write("home/zeta.csv", "z");
        write("media/usb1/a.jpg", "jpg");
        sources_.home = root_ + "home/";
        sources_.root = root_;
        sources_.volume_patterns = {root_ + "media/*"};
        t.ui.log = ErrorLog(root_ + "error.log");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root_ + name, std::ios::binary) << bytes;
    }
    std::string log() const {
        std::ifstream file(root_ + "error.log", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    std::vector<std::string> shown(const std::string& folder) {
        FileList list;
        list_folder(t.ui, list, folder, sources_);
        std::vector<std::string> rows;
        for (const auto& e : list.entries) rows.push_back(e.shown);
        return rows;
    }
    std::string place_row(const std::string& label, const std::string& path) const {
        return label + "    (" + path + ")";
    }
    // Row of the entry shown as `text` in the listing of `folder`.
    int index_of(const std::string& folder, const std::string& text) {
        const auto rows = shown(folder);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == text) return static_cast<int>(i);
        ADD_FAILURE() << text << " is not listed";
        return 0;
    }

    // Panel geometry at 1024 x 768: list rows from y 189, 23 high; buttons at y 609-634.
    static int row_y(int index) { return 189 + 23 * index + 11; }
    void click_row(int index, MouseButton button = MouseButton::left) { t.platform.click(300, row_y(index), button); }
    void click_ok() { t.platform.click(482, 620); }
    void click_cancel() { t.platform.click(542, 620); }
    void click_new_folder() { t.platform.click(267, 620); }
    void enter() { t.platform.key(Key::enter); }
    // Ends a dialog over the selector; its OK button takes 50 ms to spring
    // back, and a user's next key comes later than that.
    void enter_dialog() {
        enter();
        t.platform.wait(100);
    }

    int run(std::string& folder, std::string& name) {
        int result = -1;
        select_file(t.ui, "Choose A File", folder, name, result, sources_);
        return result;
    }

    test::TestUi t;
    std::string root_;
    PlaceSources sources_;
};

// ---- the listing ---------------------------------------------------------------

struct OrderCase {
    std::string folder;  // below the tree's root
    std::vector<std::string> rows;  // "@home", "@root", "@backup", "@usb1" stand for place rows
};

class FileSelectorListOrder : public FileSelectorTest, public testing::WithParamInterface<OrderCase> {};

// Places before the current one come first, then the current place, "..",
// its folders and files, then the places after it.
TEST_P(FileSelectorListOrder, PlacesSurroundTheCurrentFolder) {
    std::vector<std::string> expected;
    for (const auto& r : GetParam().rows) {
        if (r == "@home") expected.push_back(place_row("Home Folder", root_ + "home"));
        else if (r == "@root") expected.push_back(place_row("File System", root_.substr(0, root_.size() - 1)));
        else if (r == "@usb1") expected.push_back(place_row("usb1", root_ + "media/usb1"));
        else if (r == "@backup") expected.push_back(place_row("BACKUP", root_ + "media/BACKUP"));
        else expected.push_back(r);
    }
    EXPECT_EQ(shown(root_ + GetParam().folder), expected);
}

// Volume labels keep their capitals; folder and file names follow the rule.
INSTANTIATE_TEST_SUITE_P(
    Folders, FileSelectorListOrder,
    testing::Values(
        OrderCase{"home/", {"@home", "..", "Alpha", "beta", "Docs", "notes.txt", "Readme.txt", "zeta.csv", "@root",
                            "@backup", "@usb1"}},
        OrderCase{"media/BACKUP/", {"@home", "@root", "@backup", "..", "@usb1"}},
        OrderCase{"media/usb1/", {"@home", "@root", "@backup", "@usb1", "..", "Photos", "a.jpg"}},
        OrderCase{"media/usb1/Photos/", {"@home", "@root", "@backup", "@usb1", ".."}},
        OrderCase{"media/", {"@home", "@root", "..", "Backup", "usb1", "@backup", "@usb1"}},
        // What follows the last "/" is not part of the folder.
        OrderCase{"home/notes.txt", {"@home", "..", "Alpha", "beta", "Docs", "notes.txt", "Readme.txt",
                                     "zeta.csv", "@root", "@backup", "@usb1"}},
        // A folder that cannot be searched lists the places and its parent only.
        OrderCase{"home/missing/", {"@home", "..", "@root", "@backup", "@usb1"}}));

// Letters beyond ASCII sort with the ASCII letters they fold to; other
// scripts come after Z.
TEST_F(FileSelectorTest, LatinLettersSortWithTheirAsciiForms) {
    fs::create_directories(root_ + "home/Ångström/Ærø");
    for (const char* f : {"zeta.txt", "Øberg.txt", "apple.txt", "Ελένη.txt", "olive.txt", "Ångström.txt"})
        write(std::string("home/Ångström/") + f, "x");
    const auto rows = shown(root_ + "home/Ångström/");
    EXPECT_EQ(std::vector<std::string>(rows.begin() + 1, rows.end() - 3),
              (std::vector<std::string>{"..", "Ærø", "Ångström.txt", "apple.txt", "Øberg.txt", "olive.txt",
                                        "zeta.txt", "Ελένη.txt"}));
}

TEST_F(FileSelectorTest, FolderThatIsNotAPathStartsAtHome) {
    FileList list;
    for (const std::string& folder : {std::string("relative/folder/"), std::string()}) {
        list_folder(t.ui, list, folder, sources_);
        EXPECT_EQ(list.folder, root_ + "home/") << folder;
    }
}

TEST_F(FileSelectorTest, DefaultFolderIsHomeElseRoot) {
    std::string folder;
    default_folder(folder, sources_);
    EXPECT_EQ(folder, root_ + "home/");
    sources_.home = root_ + "nobody/";
    default_folder(folder, sources_);
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(drive_ready(root_ + "home/notes.txt"), 0);
    EXPECT_EQ(drive_ready(root_ + "media/BACKUP/"), 1);
}

// ---- choosing ------------------------------------------------------------------

struct TypedCase {
    std::string typed;  // UTF-8 as the keyboard sends it
    std::string name;   // bytes returned
};

class FileSelectorTypedName : public FileSelectorTest, public testing::WithParamInterface<TypedCase> {};

// The typed name comes back (trimmed, as file-system bytes) even when no
// such file exists.
TEST_P(FileSelectorTypedName, EnterReturnsIt) {
    std::string folder = root_ + "home/", name;
    t.platform.type(GetParam().typed);
    enter();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(folder, root_ + "home/");
    EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Names, FileSelectorTypedName,
                         testing::Values(TypedCase{"report.csv", "report.csv"},
                                         TypedCase{"  spaced.txt ", "spaced.txt"},
                                         TypedCase{"M\xC3\xBCller.csv", "M\xC3\xBCller.csv"}));

class FileSelectorRefusedName : public FileSelectorTest, public testing::WithParamInterface<std::string> {};

// A typed name never leaves the folder shown: the selector explains and stays open.
TEST_P(FileSelectorRefusedName, IsNotReturned) {
    std::string folder = root_ + "home/", name = "keep.txt";
    t.platform.key(Key::escape);  // empties the field
    t.platform.type(GetParam());
    enter();
    EXPECT_EQ(run(folder, name), 0);
    EXPECT_TRUE(t.drew("Invalid Name: " + GetParam()));
    EXPECT_EQ(name, "keep.txt");
}

INSTANTIATE_TEST_SUITE_P(Names, FileSelectorRefusedName,
                         testing::Values("../escape.txt", "sub/x.txt", "..", "."));

struct PickCase {
    std::string real;   // the name in the file system
    std::string shown;  // what the row and the field show
};

class FileSelectorPickedName : public FileSelectorTest, public testing::WithParamInterface<PickCase> {};

// A second click on the highlighted file chooses it, and the choice is the
// file's real name, whatever the screen had to make of it.
TEST_P(FileSelectorPickedName, ComesBackAsTheRealBytes) {
    write("home/" + GetParam().real, "x");
    std::string folder = root_ + "home/", name;
    const int row = index_of(folder, GetParam().shown);
    click_row(row);  // highlights: the field shows the name
    click_row(row);  // the same file again: chosen
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_TRUE(t.drew(GetParam().shown));
    EXPECT_EQ(name, GetParam().real);
    EXPECT_TRUE(fs::exists(folder + name));
}

INSTANTIATE_TEST_SUITE_P(Names, FileSelectorPickedName,
                         testing::Values(PickCase{"README.TXT", "Readme.txt"},
                                         PickCase{"文 report.txt", "文 report.txt"},
                                         PickCase{"caf\xC3\xA9.csv", "café.csv"},
                                         PickCase{"e\xCC\x81te\xCC\x81.csv", "été.csv"},
                                         PickCase{"latin1 \xE9t\xE9.txt", "latin1 ?t?.txt"},
                                         PickCase{std::string(120, 'n') + ".txt", std::string(120, 'n') + ".txt"}));

TEST_F(FileSelectorTest, CapitalsAreNeverShownAsTheyAre) {
    std::string folder = root_ + "home/", name;
    run(folder, name);
    EXPECT_TRUE(t.drew("Docs"));
    EXPECT_FALSE(t.drew("README.TXT"));
    EXPECT_FALSE(t.drew("DOCS"));
}

TEST_F(FileSelectorTest, SecondClickOnAFolderEntersItAndFirstOnlyHighlights) {
    std::string folder = root_ + "home/", name;
    const int docs = index_of(folder, "Docs"), beta = index_of(folder, "beta");
    click_row(beta);
    click_row(docs);
    click_row(docs);
    t.platform.type("in.txt");
    enter();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(folder, root_ + "home/DOCS/");
    EXPECT_EQ(name, "in.txt");
}

TEST_F(FileSelectorTest, CancelGivesBackFolderAndName) {
    std::string folder = root_ + "home/", name = "orig.txt";
    const int alpha = index_of(folder, "Alpha"), beta = index_of(folder, "beta");
    click_row(beta);
    click_row(alpha);
    click_row(alpha);  // now inside Alpha
    t.platform.type("other.txt");
    click_cancel();
    EXPECT_EQ(run(folder, name), 0);
    EXPECT_EQ(folder, root_ + "home/");
    EXPECT_EQ(name, "orig.txt");
    EXPECT_TRUE(t.drew(root_ + "home/Alpha/"));  // it did move
}

struct OkCase {
    std::string folder, typed;
    int result;
};

class FileSelectorOkButton : public FileSelectorTest, public testing::WithParamInterface<OkCase> {};

// OK takes the field as it is, an empty one too (in a folder without
// entries as well): the caller then asks for a name.
TEST_P(FileSelectorOkButton, ChoosesOrCancels) {
    std::string folder = root_ + GetParam().folder, name = "came.in";
    t.platform.key(Key::escape);
    t.platform.type(GetParam().typed);
    click_ok();
    EXPECT_EQ(run(folder, name), GetParam().result);
    EXPECT_EQ(folder, root_ + GetParam().folder);
    EXPECT_EQ(name, GetParam().result == 1 ? GetParam().typed : "came.in");
}

INSTANTIATE_TEST_SUITE_P(Folders, FileSelectorOkButton,
                         testing::Values(OkCase{"media/BACKUP/", "", 1}, OkCase{"media/BACKUP/", "new.txt", 1},
                                         OkCase{"home/", "", 1}, OkCase{"home/", "x.csv", 1}));

// ---- the highlighted entry is the selection ---------------------------------------

enum class Step { ok, enter, click_highlighted, click_other_twice, type_name };

struct SelectionCase {
    std::string folder;  // below the tree's root, where the selector opens
    std::string came_in;  // the name the caller passes
    std::vector<Step> steps;
    std::string chosen_folder, chosen_name;
};

class FileSelectorSelection : public FileSelectorTest, public testing::WithParamInterface<SelectionCase> {
protected:
    void SetUp() override {
        FileSelectorTest::SetUp();
        // Alpha holds two files; letters holds files only.
        write("home/Alpha/one.txt", "1");
        write("home/Alpha/two.txt", "2");
        fs::create_directories(root_ + "home/letters");
        write("home/letters/b.txt", "b");
        write("home/letters/a.txt", "a");
    }
};

// Alpha is highlighted at home; in letters, a.txt. Each run ends by itself:
// a run that chose nothing would end with the script, cancelled.
TEST_P(FileSelectorSelection, IsWhatOkEnterAndAClickTake) {
    const SelectionCase& c = GetParam();
    std::string folder = root_ + c.folder, name = c.came_in;
    for (Step step : c.steps) {
        switch (step) {
        case Step::ok: click_ok(); break;
        case Step::enter: enter(); break;
        case Step::click_highlighted: click_row(index_of(folder, c.folder == "home/" ? "Alpha" : "a.txt")); break;
        case Step::click_other_twice:
            click_row(index_of(folder, "b.txt"));
            click_row(index_of(folder, "b.txt"));
            break;
        case Step::type_name: t.platform.type("typed.csv"); break;
        }
    }
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(folder, root_ + c.chosen_folder);
    EXPECT_EQ(name, c.chosen_name);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FileSelectorSelection,
    testing::Values(
        // Opened on a folder of files with no name given: OK takes the highlighted one.
        SelectionCase{"home/letters/", "", {Step::ok}, "home/letters/", "a.txt"},
        // A folder opened from the list shows its first file in the field.
        SelectionCase{"home/", "", {Step::enter, Step::ok}, "home/Alpha/", "one.txt"},
        SelectionCase{"home/", "", {Step::click_highlighted, Step::enter}, "home/Alpha/", "one.txt"},
        // One click on the highlighted file chooses it, whatever the field holds.
        SelectionCase{"home/letters/", "", {Step::click_highlighted}, "home/letters/", "a.txt"},
        SelectionCase{"home/letters/", "came.in", {Step::click_highlighted}, "home/letters/", "a.txt"},
        SelectionCase{"home/letters/", "", {Step::type_name, Step::click_highlighted}, "home/letters/", "a.txt"},
        // A double click on another file chooses that one.
        SelectionCase{"home/letters/", "", {Step::click_other_twice}, "home/letters/", "b.txt"},
        // The name put in the field is selected: typing replaces it.
        SelectionCase{"home/letters/", "", {Step::type_name, Step::enter}, "home/letters/", "typed.csv"},
        SelectionCase{"home/", "", {Step::enter, Step::type_name, Step::ok}, "home/Alpha/", "typed.csv"},
        // A name the caller gives stays in the field.
        SelectionCase{"home/letters/", "came.in", {Step::ok}, "home/letters/", "came.in"}));

// ---- saving --------------------------------------------------------------------

class FileSelectorSaving : public FileSelectorTest, public testing::WithParamInterface<bool> {};

// The folder goes away while the selector shows it (the desktop's focus
// change lets the test remove it, and later bring it back). Saving, the
// name is refused with the folder and the reason, and the selector stays
// with the name, which the next Enter takes once the folder is back;
// opening a file, the selector does not look at the folder.
TEST_P(FileSelectorSaving, RefusesAFolderThatCannotBeWritten) {
    fs::create_directories(root_ + "home/Alpha/out");
    std::string folder = root_ + "home/Alpha/out/", name;
    int focus_changes = 0;
    t.ui.hooks.draw_main_frame = [&] {
        ++focus_changes;
        if (focus_changes == 1) fs::remove_all(root_ + "home/Alpha/out");
        else if (focus_changes == 2) t.shot("file_selector_not_writable");  // the message shows
        else fs::create_directories(root_ + "home/Alpha/out");
    };
    t.platform.focus(true);
    t.platform.type("report.pdf");
    enter();
    if (GetParam()) {
        t.platform.focus(true);
        enter_dialog();  // the message
        t.platform.focus(true);
        enter();
    }
    int result = -1;
    if (GetParam()) select_file_to_save(t.ui, "Save", folder, name, result, sources_);
    else select_file(t.ui, "Open", folder, name, result, sources_);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(folder, root_ + "home/Alpha/out/");
    EXPECT_EQ(name, "report.pdf");
    EXPECT_EQ(t.drew("Cannot save in " + root_ + "home/Alpha/out/"), GetParam());
    EXPECT_EQ(t.drew("No such file or directory"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, FileSelectorSaving, testing::Bool());

TEST_F(FileSelectorTest, SavingInAWritableFolderLeavesNothingBehind) {
    std::string folder = root_ + "media/BACKUP/", name;
    t.platform.type("new.csv");
    enter();
    int result = -1;
    select_file_to_save(t.ui, "Save", folder, name, result, sources_);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(name, "new.csv");
    EXPECT_TRUE(fs::is_empty(root_ + "media/BACKUP"));
}

TEST_F(FileSelectorTest, GoingUpHighlightsTheFolderJustLeft) {
    std::string folder = root_ + "home/beta/", name;
    click_row(index_of(folder, ".."));  // highlighted already (beta is empty), so one click acts
    enter();                            // empty field: acts on the highlight, beta
    t.platform.type("x.txt");
    enter();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(folder, root_ + "home/beta/");
    EXPECT_NE(log().find("Up Folder: " + root_ + "home/"), std::string::npos);
}

TEST_F(FileSelectorTest, PlaceRowOpensThePlace) {
    std::string folder = root_ + "home/", name;
    const int usb1 = index_of(folder, place_row("usb1", root_ + "media/usb1"));
    click_row(usb1);
    click_row(usb1);
    t.platform.key(Key::down);  // from the place row to ".."
    t.platform.key(Key::down);  // to Photos
    enter();
    t.platform.type("p.png");
    enter();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(folder, root_ + "media/usb1/Photos/");
}

TEST_F(FileSelectorTest, PlaceThatWentAwayIsNotReady) {
    std::string folder = root_ + "home/", name;
    const int usb1 = index_of(folder, place_row("usb1", root_ + "media/usb1"));
    // The volume is unmounted while the selector is open (the desktop tells
    // the program about it with a focus change here).
    t.ui.hooks.draw_main_frame = [this] { fs::remove_all(root_ + "media/usb1"); };
    t.platform.focus(true);
    click_row(usb1);
    click_row(usb1);
    enter_dialog();  // dismisses the message
    t.platform.type("still.txt");
    enter();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_TRUE(t.drew(root_ + "media/usb1: Not Ready"));
    EXPECT_EQ(folder, root_ + "home/");
    EXPECT_EQ(name, "still.txt");
}

struct NewFolderCase {
    std::string typed;
    std::string created;  // empty: nothing may be created
};

class FileSelectorNewFolder : public FileSelectorTest, public testing::WithParamInterface<NewFolderCase> {};

TEST_P(FileSelectorNewFolder, CreatesOnlyPlainNames) {
    std::string folder = root_ + "home/", name;
    const auto before = shown(folder).size();
    click_new_folder();
    t.platform.type(GetParam().typed);
    enter_dialog();
    if (!GetParam().created.empty()) {
        enter();  // the new folder is highlighted: enter it
        t.platform.type("a.txt");
        enter();
    }
    const int result = run(folder, name);
    if (GetParam().created.empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(shown(root_ + "home/").size(), before);
        EXPECT_FALSE(fs::exists(root_ + "escape"));
    } else {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(fs::is_directory(root_ + "home/" + GetParam().created));
        EXPECT_EQ(folder, root_ + "home/" + GetParam().created + "/");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FileSelectorNewFolder,
                         testing::Values(NewFolderCase{"Reports", "Reports"}, NewFolderCase{" Tax 2024 ", "Tax 2024"},
                                         NewFolderCase{"   ", ""}, NewFolderCase{"../escape", ""},
                                         NewFolderCase{"a/b", ""}));

struct DeleteCase {
    Key answer;   // "d" chooses Delete, Enter the default (OK)
    bool removed;
};

class FileSelectorDelete : public FileSelectorTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(FileSelectorDelete, AsksFirst) {
    std::string folder = root_ + "home/", name;
    const int notes = index_of(folder, "notes.txt");
    click_row(notes, MouseButton::right);
    t.ui.hooks.draw_main_frame = [this] { t.shot("file_selector_delete"); };
    t.platform.focus(true);  // while the question is open
    if (GetParam().answer == Key::letter) t.platform.type("d");
    else t.platform.key(GetParam().answer);
    run(folder, name);
    EXPECT_TRUE(t.drew("notes.txt"));
    EXPECT_TRUE(t.drew("5 Bytes"));
    EXPECT_EQ(fs::exists(root_ + "home/notes.txt"), !GetParam().removed);
    EXPECT_EQ(fs::exists(root_ + "home/zeta.csv"), true);
}

INSTANTIATE_TEST_SUITE_P(Answers, FileSelectorDelete,
                         testing::Values(DeleteCase{Key::letter, true}, DeleteCase{Key::enter, false}));

TEST_F(FileSelectorTest, RightClickOnAFolderDeletesNothing) {
    std::string folder = root_ + "home/", name;
    click_row(index_of(folder, "beta"), MouseButton::right);
    t.platform.type("d");
    run(folder, name);
    EXPECT_TRUE(fs::is_directory(root_ + "home/beta"));
    EXPECT_FALSE(t.drew("Delete"));
}

struct KeysCase {
    std::vector<Key> keys;
    std::string name;
};

class FileSelectorKeys : public FileSelectorTest, public testing::WithParamInterface<KeysCase> {};

// Home holds: places home, "..", Alpha, beta, Docs, notes.txt, Readme.txt,
// zeta.csv, places root, BACKUP, usb1. Alpha is highlighted at the start.
TEST_P(FileSelectorKeys, MoveTheHighlightAndFillTheField) {
    std::string folder = root_ + "home/", name;
    for (Key k : GetParam().keys) t.platform.key(k);
    click_ok();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FileSelectorKeys,
    testing::Values(KeysCase{{Key::down, Key::down, Key::down, Key::down, Key::up, Key::down}, "README.TXT"},
                    KeysCase{{Key::end, Key::up, Key::up, Key::up}, "zeta.csv"},
                    KeysCase{{Key::down, Key::down, Key::down, Key::home}, ""},  // a place: field emptied
                    KeysCase{{Key::page_down}, ""},                              // past the end: usb1
                    KeysCase{{Key::end, Key::page_up, Key::down, Key::down, Key::down, Key::down, Key::down},
                             "notes.txt"}));

TEST_F(FileSelectorTest, HeldDownKeyRepeats) {
    std::string folder = root_ + "home/", name;
    t.platform.key(Key::down, 400);  // one step, then repeats after the first wait
    click_ok();
    EXPECT_EQ(run(folder, name), 1);
    // A single step would stop on the folder beta; the repeats reach the files.
    EXPECT_TRUE(name == "notes.txt" || name == "README.TXT" || name == "zeta.csv") << name;
}

struct ScrollCase {
    int wheel_notches;       // 0: none
    bool press_track;        // a press on the track below the thumb
    int row;                 // the row then clicked
    std::string name;
};

class FileSelectorScrolling : public FileSelectorTest, public testing::WithParamInterface<ScrollCase> {};

// With 14 more files home lists 25 rows: places, "..", 3 folders, "letter 1"
// ... "letter 9" (by name), notes, Readme, zeta, places. The view moves; the
// highlight stays until a row is clicked.
TEST_P(FileSelectorScrolling, MovesTheViewNotTheHighlight) {
    for (int i = 1; i <= 14; ++i) write("home/letter " + std::to_string(i) + ".txt", "x");
    std::string folder = root_ + "home/", name;
    if (GetParam().wheel_notches != 0) t.platform.wheel(GetParam().wheel_notches, 400, 300);
    if (GetParam().press_track) t.platform.click(790, 510);
    click_row(GetParam().row);
    click_ok();
    EXPECT_EQ(run(folder, name), 1);
    EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Views, FileSelectorScrolling,
                         testing::Values(ScrollCase{0, false, 5, "letter 1.txt"},
                                         ScrollCase{-1, false, 5, "letter 12.txt"},     // 3 rows down
                                         ScrollCase{1, false, 5, "letter 1.txt"},       // already at the top
                                         ScrollCase{0, true, 0, "letter 14.txt"}));     // a page, to the end

TEST_F(FileSelectorTest, TheRunIsTracedInTheLog) {
    std::string folder = root_ + "home/", name = "n.txt";
    click_cancel();
    run(folder, name);
    const std::string text = log();
    for (const std::string& line : {"Start File Selector: " + root_ + "home/ - n.txt", std::string("FS Total:  11"),
                                    std::string("Sort File/Folder List"), std::string("Exit File Selector")})
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line;
}

TEST_F(FileSelectorTest, Picture) {
    const std::string deep = "home/Projects with a rather long folder name/2024 quarterly reports and summaries/"
                             "Final versions for the annual meeting/";
    fs::create_directories(root_ + deep);
    write(deep + "\xE6\x96\x87 report.txt", "x");
    write(deep + "caf\xC3\xA9 BUDGET.csv", "x");
    write(deep + "MINUTES.TXT", "x");
    std::string folder = root_ + deep, name;
    bool seen = false;
    t.ui.hooks.draw_main_frame = [&] {
        t.shot("file_selector");
        seen = t.ui.back.pixel(770, row_y(0)) == colour_field;
    };
    t.platform.key(Key::down);
    t.platform.focus(true);
    run(folder, name);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(t.drew("Choose A File"));
    // The panel is taken away again afterwards.
    EXPECT_EQ(t.ui.back.pixel(300, row_y(0)), t.ui.background_image.pixel(300, row_y(0)));
}

}  // namespace
}  // namespace qf
