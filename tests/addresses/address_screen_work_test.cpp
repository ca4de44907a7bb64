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
