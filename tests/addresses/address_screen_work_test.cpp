// The address screen while work runs and when it is left: input made during
// a save is acted on afterwards, in order; the book is written on leaving
// only when it changed.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>

#include "addresses/address_screen_fixture.h"

namespace qf {
namespace {

using test::AddressScreenTest;
using test::Bytes;

std::vector<Bytes> numbered_book(int count) {
    std::vector<Bytes> records;
    for (int i = 1; i <= count; ++i) {
        char last[16];
        std::snprintf(last, sizeof last, "Name%03d", i);
        records.push_back(test::address_record(static_cast<uint32_t>(i), 1, 0, {"Ann", last}));
    }
    return records;
}

// A quick user: a click and keys that follow the previous input at once,
// with no pause between press and release.
void quick_click(test::TestUi& t, int x, int y) {
    t.platform.move(x, y);
    t.platform.press(x, y);
    t.platform.release(x, y);
}

TEST_F(AddressScreenTest, InputMadeDuringASaveIsActedOnAfterItInOrder) {
    write_book(numbered_book(300));
    // Work takes time: every read of the clock moves it on, so the sort walk
    // lasts long enough to show its panel and to look at the desktop's queue.
    t.platform.ms_per_clock_read = 1;
    click_button(AddressButton::add);
    t.platform.type("Zed");
    click_dialog_button(test::add_dialog, 0);
    // Right behind the Save click: Add again, a name, and its Save.
    const ScreenBox add = address_button_box(g, AddressButton::add);
    quick_click(t, add.centre_x(), add.centre_y());
    t.platform.type("Yan");
    click_dialog_button(test::add_dialog, 0);
    t.platform.wait(2000);  // the user stops there
    run();
    EXPECT_TRUE(t.drew("Sorting Records"));  // the walk did service the window
    EXPECT_TRUE(t.ui.held_events.empty());
    const std::vector<std::string> firsts = saved(address_first);
    ASSERT_EQ(firsts.size(), 302u);
    EXPECT_NE(std::find(firsts.begin(), firsts.end(), "Zed"), firsts.end());
    EXPECT_NE(std::find(firsts.begin(), firsts.end(), "Yan"), firsts.end());
}

TEST_F(AddressScreenTest, KeysTypedDuringASearchReachTheListAfterIt) {
    write_book(numbered_book(300));
    t.platform.ms_per_clock_read = 1;
    click_button(AddressButton::find);
    t.platform.type("Name1");  // Name100 ... Name199 and Name1xx: 100 matches
    t.platform.key(Key::enter);
    t.platform.key(Key::end);   // typed ahead: to the last listed address
    t.platform.key(Key::up);    // and one up
    t.platform.wait(2000);
    run();
    EXPECT_TRUE(t.drew("Searching..."));
    EXPECT_EQ(session.book.count(), 100);
    EXPECT_EQ(session.book.current, 98);
}

// ---- quitting while a dialog holds changes ---------------------------------------

enum class QuitBy { quit_button, close_box, system };

struct QuitCase {
    const char* name;
    QuitBy by;
    int answer;            // button of the question: 0 Save, 1 Discard, 2 Cancel; -1 none
    bool asked;
    bool stored;           // the edited first name reached the file
    int quit_request;      // after the run
};

class AddressQuitTest : public AddressScreenTest, public testing::WithParamInterface<QuitCase> {};

const test::DialogGeometry quit_question{1, 0, 3};

TEST_P(AddressQuitTest, AsksBeforeDroppingAnEditedAddress) {
    const QuitCase c = GetParam();
    write_book({test::address_record(1, 1, 0, {"Anne", "Adams"})});
    t.platform.key(Key::enter);  // edit the current address
    t.platform.type("X");        // the caret starts at the end of First
    switch (c.by) {
    case QuitBy::quit_button: t.platform.click(1024 - 23, 14); break;
    case QuitBy::close_box: t.platform.close_box(); break;
    case QuitBy::system: t.platform.system_quit(); break;
    }
    if (c.answer >= 0) click_dialog_button(quit_question, c.answer);
    // After Cancel the dialog is still there: its own Save stores the edit.
    if (c.answer == 2) click_dialog_button(test::edit_dialog, 0);
    t.platform.wait(1000);
    run();
    EXPECT_EQ(t.drew("Save your changes before quitting?"), c.asked);
    EXPECT_EQ(saved(address_first), std::vector<std::string>{c.stored ? "AnneX" : "Anne"});
    EXPECT_EQ(t.ui.input.quit_request, c.quit_request);
    EXPECT_EQ(t.ui.quit_after_save, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AddressQuitTest,
    testing::Values(QuitCase{"SaveStoresThenQuits", QuitBy::quit_button, 0, true, true, 2},
                    QuitCase{"DiscardQuitsWithoutIt", QuitBy::quit_button, 1, true, false, 2},
                    // Cancel goes back to the dialog; the script's end is the system's quit.
                    QuitCase{"CancelGoesBackToTheDialog", QuitBy::quit_button, 2, true, true, 1},
                    QuitCase{"CloseBoxAsksToo", QuitBy::close_box, 0, true, true, 2},
                    QuitCase{"SystemQuitDiscardsWithoutAsking", QuitBy::system, -1, false, false, 1}),
    [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST_F(AddressScreenTest, QuitFromAnUnchangedDialogDoesNotAsk) {
    write_book({test::address_record(1, 1, 0, {"Anne", "Adams"})});
    t.platform.key(Key::enter);
    t.platform.click(1024 - 23, 14);
    t.platform.wait(1000);
    run();
    EXPECT_FALSE(t.drew("Save your changes before quitting?"));
    EXPECT_EQ(t.ui.input.quit_request, 2);
}

// ---- leaving the screen ---------------------------------------------------------

struct FileStamp {
    std::string bytes;
    int64_t modified_ns = 0;
};

class AddressLeavingTest : public AddressScreenTest {
protected:
    // The file is given an old time, so a rewrite cannot hide in the same tick.
    void age_file() {
        const std::string path = folder.path("address10.dat");
        struct utimbuf old_time {1000000000, 1000000000};
        ASSERT_EQ(utime(path.c_str(), &old_time), 0);
    }
    FileStamp stamp() const {
        struct stat st {};
        stat(folder.path("address10.dat").c_str(), &st);
        return {file(), static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
};

TEST_F(AddressLeavingTest, AnUnchangedBookIsLeftUntouched) {
    write_book(numbered_book(20));
    age_file();
    const FileStamp before = stamp();
    // Moving about, switching the view and back changes no record.
    keys(Key::down, 3);
    t.platform.key(Key::tab);
    t.platform.key(Key::tab);
    run();
    const FileStamp after = stamp();
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.modified_ns, before.modified_ns);
    // A second visit, with nothing done at all, leaves it alone as well.
    run();
    EXPECT_EQ(stamp().modified_ns, before.modified_ns);
}

TEST_F(AddressLeavingTest, AChangedSelectionIsStillSavedOnLeaving) {
    write_book(numbered_book(5));
    age_file();
    // A drag in the check-box column ticks rows 0-2; the ticks reach the file
    // only when the screen is left.
    const ScreenBox row0 = address_row_box(g, 0), row2 = address_row_box(g, 2);
    t.platform.move(g.list_left + 5, row0.centre_y());
    t.platform.press(g.list_left + 5, row0.centre_y());
    t.platform.move(g.list_left + 5, row2.centre_y(), 60);
    t.platform.release(g.list_left + 5, row2.centre_y(), MouseButton::left, 30);
    run();
    EXPECT_EQ(selections(), (std::vector<int>{1, 1, 1, 0, 0}));
    AddressBook reread;
    reread.file = session.address_file;
    std::string error;
    ASSERT_TRUE(load_addresses(reread, error));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(address_selected(reread, i), i < 3 ? 1 : 0) << i;
    EXPECT_NE(stamp().modified_ns, int64_t{1000000000} * 1000000000);
}

}  // namespace
}  // namespace qf
