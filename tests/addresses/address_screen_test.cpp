// The address screen driven like a user would: dialogs typed into, buttons
// and rows clicked, keys pressed; then the file, the book and the drawn
// texts are checked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "addresses/address_screen_fixture.h"
#include "web/browser.h"

namespace qf {
namespace {

using test::AddressScreenTest;
using test::address_record;
using test::Bytes;
using test::joined;

// Id 7, so the first Add in these tests writes id 8, as the file comparisons show.
const Bytes adams = address_record(7, 1, 0, {"Anne", "Adams", "", "1 Elm St", "", "Albany", "NY", "12207"});

// Returns the first argument of the last launch, or an empty string when nothing was launched or
// it had no arguments.
std::string launched_page(const test::TestUi& t) {
    if (t.platform.launches.empty() || t.platform.launches.back().args.empty()) return {};
    return t.platform.launches.back().args[0];
}

// A book of `n` addresses named Name000, Name001 ... in list order.
std::vector<Bytes> numbered_book(int n, const std::vector<int>& selected = {}) {
    // The "%03d" padding makes list order match index order, and ids run from 1 up.
    std::vector<Bytes> records;
    for (int i = 0; i < n; ++i) {
        char last[16];
        std::snprintf(last, sizeof last, "Name%03d", i);
        const bool marked = std::find(selected.begin(), selected.end(), i) != selected.end();
        records.push_back(address_record(static_cast<uint32_t>(i + 1), 1, marked ? 1 : 0, {"F", last}));
    }
    return records;
}

// ---- one address through its whole life ------------------------------------------

// Names in every script, typed through the Add dialog, are listed as typed,
// and the book written and read back holds every character.
TEST_F(AddressScreenTest, NamesInEveryScriptAreTypedSavedAndReadBack) {
    // Each pass below only queues input: click Add, type the first and last names with Tab between
    // them, and click OK (button 0). The whole script plays in the single run() that follows.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Antonín", "Dvořák"},   {"Łukasz", "Wiśniewski"},      {"Şükrü", "Öztürk"},
        {"Thị Minh Khai", "Nguyễn"}, {"Ελένη", "Παπαδοπούλου"}, {"Дмитрий", "Шостакович"},
        {"小明", "王"},            {"محمد", "أحمد"},              {"Zoë 😀", "Smiley"}};
    write_book({});
    for (const auto& [first, last] : names) {
        click_button(AddressButton::add);
        fill_fields({first, last});
        click_dialog_button(test::add_dialog, 0);
    }
    run();
    EXPECT_EQ(count_line(), "9 addresses");
    std::vector<std::string> listed;
    // All nine fit, since 28 rows are visible.
    for (int row = 0; row < 9; ++row) listed.push_back(last_name_in_row(row));
    // Latin names by their ASCII forms, then Greek, Cyrillic, Arabic and CJK.
    EXPECT_EQ(listed, (std::vector<std::string>{"Dvořák", "Nguyễn", "Öztürk", "Smiley", "Wiśniewski", "Παπαδοπούλου",
                                                "Шостакович", "أحمد", "王"}));
    // After these names are saved, the file begins with the text layout's marker.
    EXPECT_TRUE(file().starts_with(address_text_layout().marker));

    // A fresh book reads the written file back. Its order need not match the screen's, so both
    // lists are sorted before they are compared.
    AddressBook reread;
    reread.file = folder.path("address10.dat");
    std::string error;
    ASSERT_TRUE(load_addresses(reread, error)) << error;
    EXPECT_EQ(error, "");
    std::vector<std::pair<std::string, std::string>> read;
    AddressEntry entry;
    for (int32_t i = 0; i < reread.count(); ++i)
        if (read_address(reread, i, entry)) read.emplace_back(entry.fields[address_first], entry.fields[address_last]);
    std::sort(read.begin(), read.end());
    auto expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
}

TEST_F(AddressScreenTest, AddEditSearchAndDeleteThroughTheDialogs) {
    write_book({adams});

    // Add: the typed texts are tidied and the book is sorted and written.
    click_button(AddressButton::add);
    // The typed values are tidied on save: "new york " becomes "NY", the phone becomes
    // 555-123-4567 and the e-mail is lower-cased. "john" keeps its lower-case first letter.
    fill_fields({"john", "Smith", "", "12 Main St", "", "Springfield", "new york ", "10001", "", "(555) 123-4567", "",
                 "", "John@Example.COM"});
    click_dialog_button(test::add_dialog, 0);
    run();
    const std::vector<std::string> smith = {"john", "Smith", "", "12 Main St", "", "Springfield", "NY", "10001", "",
                                            "555-123-4567", "", "", "john@example.com"};
    // The whole file is compared against address_record's encoding, with Smith appended after
    // Adams under the next id.
    EXPECT_EQ(file(), test::as_string(joined({adams, address_record(8, 1, 0, smith)})));
    EXPECT_EQ(count_line(), "2 addresses");
    EXPECT_EQ(last_name_in_row(0), "Adams");
    EXPECT_EQ(last_name_in_row(1), "Smith");
    EXPECT_EQ(row_text(1, g.column2), "john");
    // The newly added address becomes the current one.
    EXPECT_EQ(session.book.current, 1);
    EXPECT_EQ(detail_line(0), "john Smith");
    EXPECT_EQ(detail_line(2), "Springfield, NY  10001");
    EXPECT_EQ(detail_line(4), "Email: ");

    // Edit: Enter opens the current address; the new copy replaces the old
    // one in the file, id and place kept.
    t.platform.key(Key::enter);
    // Two Tabs move from the first field to the company, the third field. Edit dialog button 0 is
    // OK.
    keys(Key::tab, 2);
    t.platform.type("Acme");
    click_dialog_button(test::edit_dialog, 0);
    run();
    std::vector<std::string> smith_acme = smith;
    smith_acme[address_company] = "Acme";
    EXPECT_EQ(file(), test::as_string(joined({adams, address_record(8, 1, 0, smith_acme)})));
    // The company now present adds the trailing comma and spaces to the first-name text.
    EXPECT_EQ(row_text(1, g.column2), "john,  ");
    EXPECT_EQ(detail_line(1), "Acme");
    EXPECT_EQ(session.book.current, 1);

    // Search: only the match is selected and listed, and that is written.
    click_button(AddressButton::find);
    // The lower-case "acm" still matches "Acme", and enter() presses the dialog's default, OK.
    t.platform.type("acm");
    enter();
    run();
    // A search that ends at once shows no progress panel.
    EXPECT_FALSE(t.drew("Searching..."));
    // Smith's mark changes to 1 in the file, so the search result is saved along with the book.
    EXPECT_EQ(file(), test::as_string(joined({adams, address_record(8, 1, 1, smith_acme)})));
    EXPECT_EQ(session.book.selected_only, 1);
    EXPECT_EQ(count_line(), "1 address");
    EXPECT_EQ(last_name_in_row(0), "Smith");

    // Delete: back to all addresses (Smith stays current), Edit, Delete, Yes.
    t.platform.key(Key::tab);
    click_button(AddressButton::edit);
    click_dialog_button(test::edit_dialog, 1);
    answer("y");
    run();
    EXPECT_TRUE(t.drew("Are you sure you want to delete this address?"));
    EXPECT_EQ(file(), test::as_string(adams));
    EXPECT_EQ(count_line(), "1 address");
    // Deleting index 1 makes the address above it, Adams at 0, current.
    EXPECT_EQ(session.book.current, 0);
    EXPECT_EQ(detail_line(0), "Anne Adams");
}

TEST_F(AddressScreenTest, AnAddressWithOnlyAPhoneIsListedAsUnknownCompany) {
    click_button(AddressButton::add);
    // Only the tenth field, a phone, is filled; the company is saved as "** UNKNOWN **".
    fill_fields({"", "", "", "", "", "", "", "", "", "555-0100"});
    click_dialog_button(test::add_dialog, 0);
    run();
    EXPECT_EQ(saved(address_company), std::vector<std::string>{"** UNKNOWN **"});
    // A company alone runs from the first column across the row.
    EXPECT_EQ(last_name_in_row(0), "** UNKNOWN **");
}

TEST_F(AddressScreenTest, CancelledDialogsChangeNothing) {
    write_book({adams});
    // Three dialogs are each left without a change: Add closed with button 1, Edit (opened by
    // Enter) closed with button 2, and Edit's Delete answered "n".
    click_button(AddressButton::add);
    t.platform.type("Zed");
    click_dialog_button(test::add_dialog, 1);
    t.platform.key(Key::enter);
    t.platform.type("X");
    click_dialog_button(test::edit_dialog, 2);
    click_button(AddressButton::edit);
    click_dialog_button(test::edit_dialog, 1);  // Delete, then No
    answer("n");
    run();
    EXPECT_EQ(file(), test::as_string(adams));
    EXPECT_EQ(session.book.count(), 1);
}

// ---- deleting keeps the right address current -------------------------------------

struct DeleteCase {
    // position is the screen row clicked; current_name is the expected first detail line and
    // current the expected index.
    int position;
    const char* current_name;
    int current;
};

// Names each case in gtest output by the position it deletes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << "delete position " << c.position; }

class AddressScreenDeleteTest : public AddressScreenTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(AddressScreenDeleteTest, TheAddressAboveBecomesCurrent) {
    const DeleteCase& c = GetParam();
    write_book({address_record(1, 1, 0, {"A", "Adams"}), address_record(2, 1, 0, {"B", "Baker"}),
                address_record(3, 1, 0, {"C", "Carter"})});
    // The right button opens Edit on the row under the pointer; button 1 and "y" then delete it.
    click_row(c.position, -1, MouseButton::right);  // the right button edits the row
    click_dialog_button(test::edit_dialog, 1);
    answer("y");
    run();
    EXPECT_EQ(session.book.count(), 2);
    EXPECT_EQ(session.book.current, c.current);
    EXPECT_EQ(detail_line(0), std::string(c.current_name));
    EXPECT_EQ(saved().size(), 2u);
}

// Deleting row 0 leaves nothing above it, so Baker becomes current at 0. Deleting row 1 makes
// Adams current at 0. Deleting row 2 leaves Baker current at 1.
INSTANTIATE_TEST_SUITE_P(AddressScreen, AddressScreenDeleteTest,
                         testing::Values(DeleteCase{0, "B Baker", 0}, DeleteCase{1, "A Adams", 0},
                                         DeleteCase{2, "B Baker", 1}));

// Deleting the only address writes a file of zero bytes, with no marker or header.
TEST_F(AddressScreenTest, DeletingTheOnlyAddressLeavesAnEmptyFile) {
    write_book({adams});
    t.platform.key(Key::enter);
    click_dialog_button(test::edit_dialog, 1);
    answer("y");
    run();
    EXPECT_EQ(file(), "");
    EXPECT_EQ(count_line(), "0 addresses");
}

// Del with a selection asks once and removes every marked address (1 and 3). The view ends in all
// addresses.
TEST_F(AddressScreenTest, DeleteKeyRemovesEverySelectedAddress) {
    write_book(numbered_book(4, {1, 3}));
    t.platform.key(Key::del);
    answer("y");
    run();
    EXPECT_TRUE(t.drew("Are you sure you want to delete ALL selected addresses?"));
    EXPECT_EQ(saved(), (std::vector<std::string>{"Name000", "Name002"}));
    EXPECT_EQ(session.book.selected_only, 0);
    EXPECT_EQ(count_line(), "2 addresses");
}

// Del with nothing marked shows the message and deletes nothing, but the view is left in the
// selected mode.
TEST_F(AddressScreenTest, DeleteKeyWithNothingSelectedSaysSo) {
    write_book(numbered_book(2));
    t.platform.key(Key::del);
    run();
    EXPECT_TRUE(t.drew("No Addresses Selected"));
    EXPECT_EQ(saved().size(), 2u);
    EXPECT_EQ(session.book.selected_only, 1);
}

// ---- search modes -------------------------------------------------------------------

struct SearchCase {
    const char* name;
    // Index into the search dialog's five buttons.
    int button;  // 0 OK, 1 Narrow, 2 Widen, 3 Exclude
    std::vector<int> expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class AddressScreenSearchTest : public AddressScreenTest, public testing::WithParamInterface<SearchCase> {};

// Addresses 0 and 1 start selected; "1" is in Name001, Name010 and Name011.
TEST_P(AddressScreenSearchTest, CombinesWithTheSelection) {
    const SearchCase& c = GetParam();
    write_book(numbered_book(12, {0, 1}));
    click_button(AddressButton::find);
    t.platform.type("1");
    click_dialog_button(test::search_dialog, c.button);
    run();
    session.book.selected_only = 0;
    index_addresses(session.book);
    std::vector<int> marked;
    for (int i = 0; i < 12; ++i)
        if (address_selected(session.book, i)) marked.push_back(i);
    EXPECT_EQ(marked, c.expected);
    std::string error;
    AddressBook reread;
    reread.file = session.address_file;
    ASSERT_TRUE(load_addresses(reread, error));
    reread.selected_only = 1;
    index_addresses(reread);
    EXPECT_EQ(reread.count(), static_cast<int>(c.expected.size()));  // the selection was written
}

// Ok replaces the selection with the matches {1, 10, 11}. Narrow keeps only marked matches, {1}.
// Widen adds the matches to {0, 1}. Exclude unmarks the matches and leaves {0}.
INSTANTIATE_TEST_SUITE_P(AddressScreen, AddressScreenSearchTest,
                         testing::Values(SearchCase{"Ok", 0, {1, 10, 11}}, SearchCase{"Narrow", 1, {1}},
                                         SearchCase{"Widen", 2, {0, 1, 10, 11}}, SearchCase{"Exclude", 3, {0}}),
                         [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// On an empty book Find reports that there is nothing to search, and the search dialog never
// opens.
TEST_F(AddressScreenTest, FindOnAnEmptyBookSaysSo) {
    click_button(AddressButton::find);
    run();
    EXPECT_TRUE(t.drew("No Addresses In Database"));
    EXPECT_FALSE(t.drew("Enter Search String"));
}

// ---- keys, wheel and the list image ---------------------------------------------------

struct KeyCase {
    const char* name;
    // Queues the input before run(); current and top are the expected results on a book of 100.
    std::function<void(test::TestUi&)> script;
    int current, top;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class AddressScreenKeyTest : public AddressScreenTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(AddressScreenKeyTest, MovesCurrentAndTop) {
    const KeyCase& c = GetParam();
    write_book(numbered_book(100));
    c.script(t);
    run();
    EXPECT_EQ(session.book.current, c.current);
    EXPECT_EQ(session.book.top, c.top);
}

// With 28 rows visible, top follows current just enough to keep it on screen: 30 Downs give top 3,
// and End gives 99 with top 72 = 100 − 28. One PageDown moves top by 28 and current to the new
// bottom row, 55; a PageUp puts current on the top row. A wheel notch scrolls 3 rows without
// moving current. A scroll-bar track click pages by 28, and its lower arrow steps by 1.
void press(test::TestUi& t, Key key, int times = 1) {
    for (int i = 0; i < times; ++i) t.platform.key(key);
}

// 28 rows are visible on a 768-pixel window.
INSTANTIATE_TEST_SUITE_P(
    AddressScreen, AddressScreenKeyTest,
    testing::Values(KeyCase{"DownThree", [](test::TestUi& t) { press(t, Key::down, 3); }, 3, 0},
                    KeyCase{"DownPastTheView", [](test::TestUi& t) { press(t, Key::down, 30); }, 30, 3},
                    KeyCase{"UpAtTheTop", [](test::TestUi& t) { press(t, Key::up); }, 0, 0},
                    KeyCase{"End", [](test::TestUi& t) { press(t, Key::end); }, 99, 72},
                    KeyCase{"EndThenHome",
                            [](test::TestUi& t) {
                                // Home goes back to index 0 from anywhere.
                                press(t, Key::end);
                                press(t, Key::home);
                            },
                            0, 0},
                    KeyCase{"EndThenUp",
                            [](test::TestUi& t) {
                                // From 99, 28 Ups give 71; once current passes above the view, top
                                // moves with it to 71.
                                press(t, Key::end);
                                press(t, Key::up, 28);
                            },
                            71, 71},
                    KeyCase{"PageDown", [](test::TestUi& t) { press(t, Key::page_down); }, 55, 28},
                    KeyCase{"PageDownTwiceThenUp", [](test::TestUi& t) { press(t, Key::page_down, 2); press(t, Key::page_up); },
                            28, 28},
                    KeyCase{"PageDownAtTheEnd", [](test::TestUi& t) { press(t, Key::page_down, 5); }, 99, 72},
                    KeyCase{"WheelDown", [](test::TestUi& t) { t.platform.wheel(-1); }, 0, 3},
                    KeyCase{"WheelUpAtTheTop", [](test::TestUi& t) { t.platform.wheel(1); }, 0, 0},
                    // The scroll bar runs from x 594 to 616 beside rows 85 ... 728.
                    KeyCase{"ScrollBarTrackPages", [](test::TestUi& t) { t.platform.click(605, 500); }, 0, 28},
                    KeyCase{"ScrollBarArrowSteps", [](test::TestUi& t) { t.platform.click(605, 720); }, 0, 1},
                    KeyCase{"WheelThenDown",
                            [](test::TestUi& t) {
                                // Two wheel notches give top 6 and leave current 0 off screen.
                                // Down makes current 1 and brings the view back to it as the top
                                // row.
                                t.platform.wheel(-2);
                                press(t, Key::down);
                            },
                            1, 1}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(AddressScreenTest, HeldDownKeyRepeats) {
    write_book(numbered_book(100));
    // By that rule, 400 ms gives steps at 0, 300, 325, 350 and 375, so current reaches 5; the
    // bounds allow timing slack on either side.
    t.platform.key(Key::down, 400);  // one step, 300 ms, then every 25 ms
    run();
    EXPECT_GT(session.book.current, 3);
    EXPECT_LT(session.book.current, 8);
}

// Steps that scroll move the list image instead of drawing every row; the
// result must be the picture a full redraw gives.
class AddressScreenStepTest : public AddressScreenTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(AddressScreenStepTest, LeavesTheSamePictureAsAFullRedraw) {
    const KeyCase& c = GetParam();
    // Marks at 2, 31 and 80 put ticked boxes among the rows that move, so a wrong copy shows in
    // the pixels.
    write_book(numbered_book(100, {2, 31, 80}));
    c.script(t);
    run();
    ASSERT_EQ(session.book.current, c.current);
    ASSERT_EQ(session.book.top, c.top);
    Canvas stepped;
    // Keeps the picture the steps left, then redraws everything into t.ui.back. The list with its
    // scroll bar and the detail box are compared pixel by pixel.
    save_screen(t.ui, stepped);
    draw_address_screen(t.ui, session);
    int differing = 0;
    for (int y = g.list_top; y <= g.list_bottom; ++y)
        for (int x = g.list_left; x <= g.bar_x2; ++x) differing += stepped.pixel(x, y) != t.ui.back.pixel(x, y);
    const ScreenBox details = details_box(g);
    for (int y = details.y1; y < details.y2; ++y)
        for (int x = details.x1; x < details.x2; ++x) differing += stepped.pixel(x, y) != t.ui.back.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AddressScreen, AddressScreenStepTest,
    testing::Values(KeyCase{"DownScrollsUp", [](test::TestUi& t) { press(t, Key::down, 30); }, 30, 3},
                    KeyCase{"UpScrollsDown",
                            [](test::TestUi& t) {
                                // 30 Ups from 99 give 69, and top follows to 69.
                                press(t, Key::end);
                                press(t, Key::up, 30);
                            },
                            69, 69}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(AddressScreenTest, EmptyBookIgnoresListKeysAndSaysWhatIsMissing) {
    const char* none = "No Address Selected";
    // Each of these buttons needs a current address, so each one only shows the message; run()
    // clears the texts for each pass.
    for (AddressButton b : {AddressButton::edit, AddressButton::map, AddressButton::send_email, AddressButton::web_site}) {
        t.texts.clear();
        click_button(b);
        run();
        EXPECT_TRUE(t.drew(none)) << address_button_caption(b);
    }
    // The list keys, Enter and Space are all played in one visit; none of them moves current,
    // opens Edit or writes the file.
    for (Key k : {Key::down, Key::up, Key::end, Key::home, Key::page_down, Key::enter}) t.platform.key(k);
    t.platform.type(" ");
    run();
    EXPECT_FALSE(t.drew("Edit Address"));
    EXPECT_EQ(count_line(), "0 addresses");
    EXPECT_EQ(session.book.current, 0);
    EXPECT_EQ(file(), "");  // nothing to save, nothing written
}

// ---- selection ---------------------------------------------------------------------

TEST_F(AddressScreenTest, SpaceTogglesTheCurrentAddressAndSaves) {
    // Down makes Name001 current, Space marks it, and the file is written with that mark.
    write_book(numbered_book(3));
    keys(Key::down, 1);
    t.platform.type(" ");
    run();
    EXPECT_EQ(selections(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(file(), test::as_string(joined(numbered_book(3, {1}))));
}

// Ctrl+A marks every address and sets all_selected. A click on the header box when all are marked
// clears every mark, and both states are saved.
TEST_F(AddressScreenTest, CtrlAAndTheHeaderBoxTickAndClearEveryAddress) {
    write_book(numbered_book(3, {1}));
    t.platform.ctrl_letter('a');
    run();
    EXPECT_EQ(selections(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(file(), test::as_string(joined(numbered_book(3, {0, 1, 2}))));
    EXPECT_EQ(session.book.all_selected, 1);

    click(header_check_box(g));
    run();
    EXPECT_EQ(selections(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(file(), test::as_string(joined(numbered_book(3))));
}

// A shift-click marks every address from index 0 through the clicked row and makes that row
// current.
TEST_F(AddressScreenTest, ShiftClickSelectsFromTheFirstAddress) {
    write_book(numbered_book(8));
    t.platform.hold_shift(true);
    click_row(5);
    t.platform.hold_shift(false);
    run();
    EXPECT_EQ(selections(), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(session.book.current, 5);
}

// The press lands on row 2, which is unmarked, so every row from 2 through 6 takes the opposite
// state, marked. Row 4, already marked, stays so, and rows 0 and 7 are untouched. The row where
// the drag ends becomes current.
TEST_F(AddressScreenTest, DraggingOnTheCheckBoxesGivesTheRangeTheInverseTick) {
    write_book(numbered_book(8, {0, 4}));
    const int x = g.list_left + 8;
    t.platform.move(x, address_row_box(g, 2).centre_y());
    t.platform.press(x, address_row_box(g, 2).centre_y());
    t.platform.move(x, address_row_box(g, 6).centre_y(), 30);
    t.platform.release(x, address_row_box(g, 6).centre_y(), MouseButton::left, 30);
    run();
    EXPECT_EQ(selections(), (std::vector<int>{1, 0, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(session.book.current, 6);
}

// In the selected view, rows 0 to 2 are Name000, Name002 and Name004. A plain click on row 1
// unmarks the other two and marks only Name002, but they stay listed until the next reindex.
TEST_F(AddressScreenTest, PlainClickSelectsOnlyTheClickedAddressAndKeepsTheListing) {
    write_book(numbered_book(5, {0, 2, 4}));
    click(view_mode_box(g, 1));
    click_row(1);
    run();
    EXPECT_EQ(session.book.selected_only, 1);
    EXPECT_EQ(session.book.count(), 3);  // still listed until the index is rebuilt
    EXPECT_EQ(selections(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(session.book.current, 1);
}

// Name002 is current when Tab switches to the selected view, where it is index 1. Back in the all
// view it is index 2 again. Name003 is not marked, so the next switch falls back to index 0.
TEST_F(AddressScreenTest, SwitchingTheViewKeepsTheCurrentAddressWhenListed) {
    write_book(numbered_book(4, {0, 2}));
    keys(Key::down, 2);
    t.platform.key(Key::tab);
    run();
    EXPECT_EQ(session.book.selected_only, 1);
    EXPECT_EQ(session.book.current, 1);  // Name002 is the second selected
    EXPECT_EQ(detail_line(0), "F Name002");

    click(view_mode_box(g, 0));
    run();
    EXPECT_EQ(session.book.selected_only, 0);
    EXPECT_EQ(session.book.current, 2);

    keys(Key::down, 1);  // Name003 is not selected
    t.platform.key(Key::tab);
    run();
    EXPECT_EQ(session.book.current, 0);
    EXPECT_EQ(count_line(), "2 addresses");
}

TEST_F(AddressScreenTest, TabOnAnEmptyBookSwitchesTheHighlightedMode) {
    t.platform.key(Key::tab);
    run();
    EXPECT_EQ(session.book.selected_only, 1);
    const ScreenBox selected = view_mode_box(g, 1), all = view_mode_box(g, 0);
    // The teal fill marks the active view box, here the selected view, and the other box stays
    // black.
    EXPECT_EQ(t.ui.back.pixel(selected.x2 - 5, selected.y1 + 10), rgb(0, 120, 120));
    EXPECT_EQ(t.ui.back.pixel(all.x2 - 5, all.y1 + 10), rgb(0, 0, 0));
}

// ---- the address actions -----------------------------------------------------------------

const Bytes full_address = address_record(
    1, 1, 0,
    {"John", "Smith", "", "12 Main St", "Apt 4", "Albany", "NY", "12207", "", "", "", "", "john@example.com",
     "www.example.com"});

struct MapCase {
    // The number of Down presses in the map dialog's list of services.
    int option;
    const char* page;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << "option " << c.option; }

class AddressScreenMapTest : public AddressScreenTest, public testing::WithParamInterface<MapCase> {};

// "o" presses OK. The fixture sets BROWSER to /bin/true, so that is the path launched and the page
// is its first argument.
TEST_P(AddressScreenMapTest, OpensTheServicesRequest) {
    write_book({full_address});
    click_button(AddressButton::map);
    keys(Key::down, GetParam().option);
    answer("o");
    run();
    EXPECT_TRUE(t.drew("Map Current Address"));
    ASSERT_EQ(t.platform.launches.size(), 1u);
    EXPECT_EQ(t.platform.launches[0].path, "/bin/true");
    EXPECT_EQ(launched_page(t), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(
    AddressScreen, AddressScreenMapTest,
    testing::Values(
        MapCase{0, "http://maps.google.com/maps?&q=12+Main+St+Apt+4+Albany+NY+12207"},
        MapCase{1, "http://www.mapquest.com/maps?city=Albany&state=NY&address=12+Main+St+Apt+4&zip=12207"},
        MapCase{2, "http://maps.yahoo.com/map?q1=12+Main+St+Apt+4,+Albany,+NY+12207"},
        MapCase{3, "http://www.bing.com/maps/?v=2&where1=12%20Main%20St%20Apt%204,%20Albany,%20NY%2012207"}));

// The second Map dialog opens with Bing still chosen, so a bare "o" opens Bing again on the
// configured host. The third dialog is cancelled, which makes the total two launches.
TEST_F(AddressScreenTest, MapOffersTheLastServiceAgainAndCancelOpensNothing) {
    write_book({full_address});
    session.map_hosts.bing = "maps.test";
    click_button(AddressButton::map);
    keys(Key::down, 3);
    answer("o");
    click_button(AddressButton::map);
    answer("o");
    click_button(AddressButton::map);
    answer("c");
    run();
    ASSERT_EQ(t.platform.launches.size(), 2u);
    EXPECT_EQ(t.platform.launches[1].args[0].rfind("http://maps.test/maps/?v=2&where1=", 0), 0u);
}

// A city and zip alone are not enough: with both address lines empty nothing is launched.
TEST_F(AddressScreenTest, MapWithoutAStreetSaysSo) {
    write_book({address_record(1, 1, 0, {"A", "B", "", "", "", "Albany", "NY", "12207"})});
    click_button(AddressButton::map);
    run();
    EXPECT_TRUE(t.drew("No address has been entered for the current record"));
    EXPECT_TRUE(t.platform.launches.empty());
}

TEST_F(AddressScreenTest, WebSiteGetsTheSchemeItLacks) {
    write_book({full_address});
    click_button(AddressButton::web_site);
    run();
    EXPECT_EQ(launched_page(t), "http://www.example.com");
}

TEST_F(AddressScreenTest, MissingWebSiteAndEmailAreReported) {
    write_book({adams});
    click_button(AddressButton::web_site);
    // enter() dismisses the first message before the next button is clicked.
    enter();
    click_button(AddressButton::send_email);
    run();
    EXPECT_TRUE(t.drew("No web site has been entered for the current record"));
    EXPECT_TRUE(t.drew("No email address has been entered for the current record"));
    EXPECT_TRUE(t.platform.launches.empty());
}

TEST_F(AddressScreenTest, SendEmailOpensAMessageToTheAddress) {
    // Places an executable xdg-email stub in the folder and sets PATH to that folder.
    // folder.path() ends in '/', which the substr drops. The launch must then resolve to the stub
    // with a single mailto argument.
    folder.write("xdg-email", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(folder.path("xdg-email").c_str(), 0755), 0);
    env.set("PATH", folder.path().substr(0, folder.path().size() - 1));
    write_book({full_address});
    click_button(AddressButton::send_email);
    run();
    ASSERT_EQ(t.platform.launches.size(), 1u);
    EXPECT_EQ(t.platform.launches[0].path, folder.path("xdg-email"));
    EXPECT_EQ(t.platform.launches[0].args, std::vector<std::string>{"mailto:john@example.com"});
}

// ---- buttons from the keyboard ---------------------------------------------------------

struct HotkeyCase {
    // The button, its letter typed without Alt, and a text the opened dialog or message draws.
    AddressButton button;
    std::string letter;  // typed, as Alt with it types it
    std::string shows;   // what the button opens
};

void PrintTo(const HotkeyCase& c, std::ostream* os) { *os << address_button_caption(c.button); }

class AddressScreenHotkeyTest : public AddressScreenTest, public testing::WithParamInterface<HotkeyCase> {};

// Every button answers to the letter underlined on it, as the vehicle
// screen's do; each letter belongs to one button.
TEST_P(AddressScreenHotkeyTest, TheUnderlinedLetterPressesTheButton) {
    const HotkeyCase& c = GetParam();
    const std::string caption = address_button_caption(c.button);
    // The hotkey is a 1-based index into the caption, so the character at hotkey − 1 must be the
    // typed letter once lower-cased.
    const int hotkey = address_button_hotkey(c.button);
    ASSERT_GE(hotkey, 1);
    EXPECT_EQ(std::tolower(static_cast<unsigned char>(caption[static_cast<size_t>(hotkey - 1)])), c.letter[0]);
    write_book({adams});
    t.platform.type(c.letter);
    run();
    // The underlined letter is drawn as a text of its own.
    EXPECT_TRUE(t.drew(std::string(1, caption[static_cast<size_t>(hotkey - 1)])));  // the underlined letter
    EXPECT_TRUE(t.drew(c.shows)) << c.shows;
    // The three other dialogs in this list must not open, showing that the letter pressed only its
    // own button.
    for (const HotkeyCase& other : {HotkeyCase{AddressButton::find, "", "Enter Search String"},
                                    HotkeyCase{AddressButton::add, "", "Add New Address"},
                                    HotkeyCase{AddressButton::print, "", "Print Selected Addresses"}})
        if (other.button != c.button) {
            EXPECT_FALSE(t.drew(other.shows)) << other.shows;
        }
}

INSTANTIATE_TEST_SUITE_P(
    AddressScreen, AddressScreenHotkeyTest,
    testing::Values(HotkeyCase{AddressButton::find, "f", "Enter Search String"},
                    HotkeyCase{AddressButton::add, "a", "Add New Address"},
                    HotkeyCase{AddressButton::import, "i", "Import Addresses"},
                    HotkeyCase{AddressButton::export_, "x", "Export Selected Addresses"},
                    HotkeyCase{AddressButton::print, "p", "Print Selected Addresses"},
                    HotkeyCase{AddressButton::edit, "e", "Edit Address"},
                    HotkeyCase{AddressButton::map, "m", "Map Current Address"},
                    HotkeyCase{AddressButton::send_email, "s", "No email address has been entered for the current record"},
                    HotkeyCase{AddressButton::web_site, "w", "No web site has been entered for the current record"}));

TEST_F(AddressScreenTest, OtherLettersPressNoButton) {
    write_book({adams});
    // These letters include "y" and "c", which press nothing while no sync hooks are set.
    t.platform.type("bcdghjknoqrtuvyz");
    run();
    EXPECT_EQ(file(), test::as_string(joined({adams})));
    for (const char* shown : {"Enter Search String", "Add New Address", "Import Addresses", "Edit Address",
                              "Export Selected Addresses", "Print Selected Addresses", "Map Current Address"})
        EXPECT_FALSE(t.drew(shown)) << shown;
}

// The sync's small buttons show only when the program offers a sync, and
// answer to the mouse and to their letters (y, c); the summary of the last
// sync stands under the panel.
TEST_F(AddressScreenTest, SyncButtonsCallTheirHooksAndShowTheSummary) {
    // Without hooks, the sync buttons are not drawn and their letters do nothing.
    write_book({adams});
    int synced = 0, set_up = 0;
    t.platform.type("yc");
    run();
    EXPECT_FALSE(t.drew("Sync"));
    EXPECT_FALSE(t.drew("Account"));

    session.sync.sync_now = [&](Ui&, AddressSession& s) {
        ++synced;
        s.sync.summary = "12 received, 3 sent, 1 deleted, 1 conflict kept";
    };
    session.sync.set_up_account = [&](Ui&, AddressSession&) { ++set_up; };
    // The two clicks and the two letters each call a hook once, giving two calls per hook. The
    // summary set by sync_now is then drawn.
    click(sync_button_box(g, 0));
    click(sync_button_box(g, 1));
    t.platform.type("y");
    t.platform.wait(300);
    t.platform.type("c");
    run();
    EXPECT_EQ(synced, 2);
    EXPECT_EQ(set_up, 2);
    EXPECT_TRUE(t.drew("Sync"));
    EXPECT_TRUE(t.drew("Account"));
    EXPECT_TRUE(t.drew("12 received, 3 sent, 1 deleted, 1 conflict kept"));
    // They sit right of "Display Mode", clear of it and of the list.
    EXPECT_GT(sync_button_box(g, 0).x1, g.panel_left + 120);
    EXPECT_LT(sync_button_box(g, 0).y2, g.list_top);
    // The file's content is unchanged by the hooks and the clicks.
    EXPECT_EQ(file(), test::as_string(joined({adams})));
}

// ---- failures and leaving -------------------------------------------------------------

TEST_F(AddressScreenTest, AFailedSaveIsShownAndTheAddressStaysInMemory) {
    // The whole texts list is searched, not only the final redraw, because the message need not
    // survive to the end of the visit.
    session.address_file = folder.path("gone/address10.dat");  // a folder that does not exist
    click_button(AddressButton::add);
    fill_fields({"Ann", "Lee"});
    click_dialog_button(test::add_dialog, 0);
    run();
    bool told = false;
    for (const DrawnText& d : t.texts) told = told || d.text.find("Could not save address10.dat") != std::string::npos;
    EXPECT_TRUE(told);
    // The address added in memory is still counted and listed after the save fails.
    EXPECT_EQ(session.book.count(), 1);
    EXPECT_EQ(last_name_in_row(0), "Lee");
}

// Space marks Name000 before the tab click. The visit ends with next_module 1 and no quit request,
// and the mark is saved on the way out.
TEST_F(AddressScreenTest, ATabForAnotherModuleEndsTheVisitAndSaves) {
    write_book(numbered_book(2));
    t.platform.type(" ");
    t.platform.click(2 + 80 + 40, 40);  // the Vehicles tab
    t.platform.key(Key::down);          // never reached
    run();
    EXPECT_EQ(t.ui.next_module, 1);
    EXPECT_EQ(t.ui.input.quit_request, 0);
    EXPECT_EQ(t.platform.steps_left(), 3u);  // the release and the Down key
    EXPECT_EQ(file(), test::as_string(joined(numbered_book(2, {0}))));
}

TEST_F(AddressScreenTest, AnUnreadableFileIsReportedAndLeftAlone) {
    // A folder at the file's path makes loading fail with "could not be read", and the screen then
    // shows an empty book.
    ASSERT_EQ(::mkdir(session.address_file.c_str(), 0755), 0);  // a folder where the file should be
    run();
    bool told = false;
    for (const DrawnText& d : t.texts) told = told || d.text.find("could not be read") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(count_line(), "0 addresses");
}

}  // namespace
}  // namespace qf
