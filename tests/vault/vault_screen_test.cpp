// The vault screen: layout, the value column, the address tests, the list
// keys and mouse, click to copy and the right-click offers, and Add, Edit,
// Delete and Find with the file read back after each.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "toolkit/bitmaps.h"
#include "vault/vault_screen.h"
#include "vault/vault_secrets.h"
#include "vault_screen_fixture.h"

namespace qf {
namespace {

using test::TempFolder;
using test::VaultFileView;
using test::VaultRun;

// The titles the detail panel showed, in order, repeats run together.
std::vector<std::string> detail_titles(const VaultRun& run) {
    // Keeps only the texts drawn at the detail panel's title point in white, so list rows, hints
    // and dialog texts drawn elsewhere are left out.
    std::vector<std::string> titles;
    for (const auto& drawn : run.t.texts) {
        if (drawn.x != VaultLayout::panel_left || drawn.y != VaultLayout::title_y || drawn.colour != colour_white) {
            continue;
        }
        // The title is drawn again on every frame, so a repeat counts only when it follows a
        // different title: drawn A, A, B, B, A gives {A, B, A}. A title that comes back later
        // therefore counts again, which the Find test relies on when Alpha is shown first and
        // last.
        if (titles.empty() || titles.back() != drawn.text) titles.push_back(drawn.text);
    }
    return titles;
}

// VaultFileView holds vault_lines texts for each record, empty ones included, so an expected list
// is filled out with empty strings to that length before comparing. For example, {"User: ann", "",
// "PIN: 1234"} keeps its three texts and gains empty ones after them.
std::vector<std::string> padded(std::vector<std::string> lines) {
    lines.resize(vault_lines);
    return lines;
}

// ---- layout and rules ---------------------------------------------------------

TEST(VaultScreen, LayoutOfA1024By768Window) {
    // The test desktop's window is 1024 x 768, the size every number below is worked out for.
    test::TestUi t;
    const VaultLayout l = vault_layout(t.ui);
    EXPECT_EQ(l.rows, 26);  // (768 - 85 - 82) / 23 = 26.1
    EXPECT_EQ(l.bottom, 682);
    EXPECT_EQ(l.button_width(), 126);  // 631 / 5 = 126.2
    // Neighbouring buttons sit one button width apart: 877 - 751 = 126.
    EXPECT_EQ(l.button_left(3), 751);
    EXPECT_EQ(l.button_left(4), 877);
    EXPECT_EQ(l.button_top(), 657);
    EXPECT_EQ(l.footer_y(), 692);
    EXPECT_EQ(l.address_hint_y(), 632);
    EXPECT_EQ(l.panel_right(), 1004);
    // Row 7 while row 5 is the top is the third row on screen, two rows of 23 pixels below the
    // list's first row at y 85.
    EXPECT_EQ(l.row_top(7, 5), 85 + 2 * 23);
}

TEST(VaultScreen, ValueColumnRule) {
    struct Case {
        int widest_name, widest_value, expected;
    };
    // The panel is 631 pixels wide from x 373.
    const Case cases[] = {
        {0, 100, 373},    // no names: the values start at the panel's edge
        {100, 200, 483},  // both fit: 10 pixels after the widest name
        {100, 521, 483},  // exactly fits
        {100, 522, 688},  // too wide, value not below half the panel: the middle
        {400, 300, 704},  // too wide, value below half: right-aligned block
        {400, 315, 688},  // half the panel is not more than the value
    };
    // Worked from the panel's edge at 373, 631 pixels wide: 373 + 100 + 10 = 483, and 483 + 521
    // reaches the panel's right edge at 1004 exactly. One more pixel of value no longer fits. With
    // 522 not below half the panel, the column moves to 373 + 315 = 688. With 400 + 300 the block
    // is right-aligned, 1004 - 300 = 704. A value of exactly 315 is not below half, so it also
    // gets 688.
    test::TestUi t;
    const VaultLayout l = vault_layout(t.ui);
    for (const Case& c : cases) {
        EXPECT_EQ(vault_value_column(l, c.widest_name, c.widest_value), c.expected)
            << c.widest_name << " / " << c.widest_value;
    }
}

TEST(VaultScreen, AddressTests) {
    struct Case {
        const char* text;
        bool email, web;
    };
    const Case cases[] = {
        {"a@b.cd", true, false},   // one before the at sign, one between, two after the dot
        {"@b.cd", false, false},   // begins with the at sign
        {"a@.cd", false, false},   // the dot right after the at sign
        {"a@b.c", false, false},   // one character after the dot
        {"a.b@cd", false, false},  // no dot after the at sign
        {"ann", false, false},
        {"www.x", false, true},
        {"www.", false, false},
        {"http://x.y", false, true},
        {"https://a.b", false, true},
        {"http:x.y", false, true},   // colon at 5, dot at 7
        {"httpabc", false, false},   // letters only
        {"http://localhost", false, false},  // no dot
        {"ftp://x.y", false, false},
    };
    // Both tests run on every text, and no text in the table passes both, so a value is offered
    // either as a mail address or as a web address, never as both.
    for (const Case& c : cases) {
        EXPECT_EQ(looks_like_email(c.text), c.email) << c.text;
        EXPECT_EQ(looks_like_web_address(c.text), c.web) << c.text;
    }
}

TEST(VaultScreen, FindLooksInTitlesNamesAndValuesInAnyCase) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Alpha", "User: bob"}, {"Beta", "Login: ANN"}, {"Gamma", "Ann's PIN: 1"}});
    // The file is read straight through the file layer here; no screen run is involved.
    Vault vault;
    VaultContext context;
    context.path = path;
    load_vault(vault, context, "Plume");
    ASSERT_EQ(vault.count(), 3);
    // find_vault_text returns the first record at or after the start index whose text holds the
    // search text, in any case. "ann" misses Alpha ("bob") and finds Beta's "ANN". Started at 2 it
    // finds Gamma's "Ann's". A start equal to the count, or an empty text, gives -1.
    EXPECT_EQ(find_vault_text(vault, "ann", 0), 1);
    EXPECT_EQ(find_vault_text(vault, "ann", 2), 2);
    EXPECT_EQ(find_vault_text(vault, "GAMMA", 0), 2);
    EXPECT_EQ(find_vault_text(vault, "ann", 3), -1);
    EXPECT_EQ(find_vault_text(vault, "", 0), -1);
}

// Both sides folded: case and accents do not count, Ł is an L.
TEST(VaultScreen, FindFoldsCaseAndAccentsOnBothSides) {
    // The vault is built in memory from dialog slots, with no file. The records stay in the order
    // appended, so the expected indexes 0, 1 and 2 follow that order and not a sort.
    Vault vault;
    ByteBuffer slots, work;
    buffer_create(dialog_values_size, slots);
    int32_t id = 0;
    for (const test::RecordTexts& record : std::vector<test::RecordTexts>{{"Bank Łódź", "User: zoë"},
                                                              {"Mail", "Login: ØBERG"},
                                                              {"Ελένη", "PIN: 1"}}) {
        slots.fill(0, dialog_values_size, 0);
        for (size_t i = 0; i < record.size(); ++i) put_dialog_slot_text(slots, static_cast<int>(i), record[i]);
        build_vault_record(work, slots, ++id, vault_lines_kind);
        ASSERT_TRUE(append_vault_record(vault, work));
    }
    // The records were only appended, so the vault is indexed here before it is counted and
    // searched.
    index_vault(vault);
    ASSERT_EQ(vault.count(), 3);
    const struct {
        std::string text;
        int32_t found;
    } cases[] = {{"lodz", 0}, {"ŁÓDŹ", 0}, {"ZOE", 0}, {"oberg", 1}, {"øb", 1}, {"ελένη", 2}, {"ελενη", -1}};
    for (const auto& c : cases) EXPECT_EQ(find_vault_text(vault, c.text, 0), c.found) << c.text;
}

// ---- changes, with the file read back --------------------------------------------

TEST(VaultScreen, AddKeepsTheFileSortedAndSelectsTheNewRecord) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an empty file under the default
    VaultRun run(folder);
    // The titles are added out of order, Bank before Auto club, so the file read back shows that
    // each save sorts.
    const std::vector<std::vector<std::string>> adds = {
        {"Bank", "User: ann", "", "PIN: 1234"}, {"Auto club", "No: 77"}, {"Zoo", "Gate: 3"}};
    for (const auto& fields : adds) {
        run.click_button(button_add);
        run.fill_fields(fields);
        run.click_dialog_button(test::add_dialog, 0);
        // Gives the save and its sorting walk their turn before the next click is taken from the
        // script.
        run.settle();
    }
    run.click_button(button_add);  // Cancel adds nothing
    run.fill_fields({"Dropped"});
    // Button 1 of the add dialog is Cancel, button 0 saves.
    run.click_dialog_button(test::add_dialog, 1);
    run.run();

    const VaultFileView file(folder.path(vault_file_name), "Plume");
    ASSERT_FALSE(file.locked);
    EXPECT_EQ(file.titles, (std::vector<std::string>{"Auto club", "Bank", "Zoo"}));
    // Lines are stored exactly as typed, the empty one included.
    EXPECT_EQ(file.lines[1], padded({"User: ann", "", "PIN: 1234"}));
    EXPECT_EQ(run.session.selection, 2);  // "Zoo", the last added
    // Sorting three records is over long before the panel would show.
    EXPECT_FALSE(run.t.drew("Sorting Records"));
    EXPECT_TRUE(run.t.drew("3 passwords"));
    EXPECT_TRUE(run.dialog_values_clear());
}

TEST(VaultScreen, EditDropsEmptyLinesAndMovesTheRestUp) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Auto"}, {"Bank", "User: ann", "", "PIN: 1234", "", "Note: blue"}});
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_row(1);
    run.click_button(button_edit);
    // The space and the 2 go onto the end of the title "Bank", giving "Bank 2", which still sorts
    // after "Auto".
    run.script().type(" 2");  // the caret starts at the end of the title
    run.click_dialog_button(test::edit_dialog, 0);
    run.settle();
    run.run();

    EXPECT_TRUE(run.t.drew("Edit Password"));
    EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 1, "User: ann"));
    // The four dots stand for the four characters of 1234.
    EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 2, "PIN: \u2022\u2022\u2022\u2022"));  // a secret value shows as dots
    EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 3, "Note: blue"));
    const VaultFileView file(path, "Plume");
    EXPECT_EQ(file.titles, (std::vector<std::string>{"Auto", "Bank 2"}));
    EXPECT_EQ(file.lines[1], padded({"User: ann", "PIN: 1234", "Note: blue"}));
    EXPECT_EQ(run.session.selection, 1);
    EXPECT_TRUE(run.dialog_values_clear());
}

TEST(VaultScreen, DeleteAsksAndSelectsTheRecordAbove) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"A"}, {"B"}, {"C"}, {"D"}});
    VaultRun run(folder);
    run.dismiss_warning();
    // The first record is selected when the screen opens, so Del acts on "A"; the letter y answers
    // the question with Yes.
    run.script().key(Key::del);  // the first record
    run.answer("y");
    run.settle();
    // After "A" is gone the rows are B, C, D, so row 2 is "D".
    run.click_row(2);  // "D"
    run.script().key(Key::del);
    run.enter();  // Enter answers No
    run.click_button(button_edit);
    // Button 1 of the three in the edit dialog is Delete; it asks the same question.
    run.click_dialog_button(test::edit_dialog, 1);  // Delete, from the edit dialog
    run.answer("y");
    run.settle();
    run.run();

    EXPECT_TRUE(run.t.drew("Are you sure you want to delete this password?"));
    const VaultFileView file(path, "Plume");
    EXPECT_EQ(file.titles, (std::vector<std::string>{"B", "C"}));
    // Deleting the last record moves the selection to the one above it, index 1 of {B, C}.
    EXPECT_EQ(run.session.selection, 1);  // "C", above the deleted "D"
    // After the first delete the new first record was selected.
    const std::vector<std::string> shown = detail_titles(run);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "A");
    EXPECT_EQ(shown[1], "B");
}

TEST(VaultScreen, FindNextNoMoreMatchesAndStartingAgain) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume",
                     {{"Alpha", "User: bob"}, {"Beta", "Login: ANN"}, {"Delta", "x: y"}, {"Gamma", "Ann's PIN: 1"}});
    // Kept so the end of the test can show that finding never rewrote the file.
    const std::string before = folder.read(vault_file_name);
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_button(button_find);
    run.script().type("ann");
    run.enter();
    // Find opens holding the last text, so Enter alone looks again from after the current match:
    // Beta, then Gamma, with Delta skipped because it does not hold "ann".
    run.click_button(button_find);  // the same text again: the next match
    run.enter();
    run.click_button(button_find);
    run.enter();
    // The third search finds nothing after Gamma; this Enter closes the "No More Matches" message
    // and Gamma stays selected.
    run.enter();  // "No More Matches"
    run.click_button(button_find);  // starts empty, from the first record
    run.script().type("ALPHA");
    run.enter();
    run.run();

    // Alpha is the opening selection; Beta and Gamma are the matches; Alpha comes again from the
    // "ALPHA" search. Because repeats run together, the failed search adds nothing.
    EXPECT_EQ(detail_titles(run), (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Alpha"}));
    EXPECT_TRUE(run.t.drew("No More Matches"));
    EXPECT_EQ(run.session.find_text, "ALPHA");
    EXPECT_EQ(run.session.selection, 0);
    EXPECT_EQ(folder.read(vault_file_name), before);
}

// ---- quitting while a dialog holds changes ----------------------------------------

enum class QuitBy { quit_button, close_box, system };

struct VaultQuitCase {
    const char* name;
    bool add;              // the add dialog, else the edit dialog of "Bank"
    QuitBy by;
    int answer;            // button of the question: 0 Save, 1 Discard, 2 Cancel; -1 none
    bool asked;
    bool stored;           // the typed change reached the file
    // The cases expect 2 after a Save or Discard answer, and 1 where the run ends through the
    // system's quit.
    int quit_request;      // after the run
};

class VaultQuitTest : public testing::TestWithParam<VaultQuitCase> {};

// One message line, no fields and three buttons give button_x(m) = 512 - 105 + 70m. The clicks
// therefore land at x 442, 512 and 582 for Save, Discard and Cancel. The height is 23 + 70 = 93,
// the top is lround(337.5) = 338, and the buttons are clicked at y 338 + 20 + 23 + 10 + 12 = 403.
constexpr test::DialogShape quit_question{1, 0, 3};

TEST_P(VaultQuitTest, AsksBeforeDroppingAChangedRecord) {
    const VaultQuitCase c = GetParam();
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Bank", "User: ann"}});
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_button(c.add ? button_add : button_edit);
    run.script().type(c.add ? "Zoo" : "X");  // an edit's caret starts at the end of the title
    switch (c.by) {
    // The quit button sits 23 pixels in from the right edge of the 1024-wide window, near its top.
    case QuitBy::quit_button: run.script().click(1024 - 23, 14); break;
    case QuitBy::close_box: run.script().close_box(); break;
    case QuitBy::system: run.script().system_quit(); break;
    }
    // A system quit asks no question, so with answer -1 nothing is clicked.
    if (c.answer >= 0) run.click_dialog_button(quit_question, c.answer);
    // After Cancel the dialog is still there: its own Save stores the record.
    if (c.answer == 2) run.click_dialog_button(c.add ? test::add_dialog : test::edit_dialog, 0);
    // The long settle lets the save, its sort and the quit finish before the script runs dry.
    run.settle(1000);
    run.run();

    EXPECT_EQ(run.t.drew("Save your changes before quitting?"), c.asked);
    const std::vector<std::string> unchanged{"Bank"};
    const std::vector<std::string> changed = c.add ? std::vector<std::string>{"Bank", "Zoo"}
                                                   : std::vector<std::string>{"BankX"};
    const VaultFileView file(path, "Plume");
    EXPECT_EQ(file.titles, c.stored ? changed : unchanged);
    EXPECT_EQ(run.t.ui.input.quit_request, c.quit_request);
    EXPECT_EQ(run.t.ui.quit_after_save, 0);
    EXPECT_TRUE(run.dialog_values_clear());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VaultQuitTest,
    testing::Values(VaultQuitCase{"EditSaveStoresThenQuits", false, QuitBy::quit_button, 0, true, true, 2},
                    VaultQuitCase{"EditDiscardQuitsWithoutIt", false, QuitBy::quit_button, 1, true, false, 2},
                    // Cancel goes back to the dialog; the script's end is the system's quit.
                    VaultQuitCase{"EditCancelGoesBackToTheDialog", false, QuitBy::quit_button, 2, true, true, 1},
                    VaultQuitCase{"AddSaveStoresThenQuits", true, QuitBy::close_box, 0, true, true, 2},
                    VaultQuitCase{"AddDiscardQuitsWithoutIt", true, QuitBy::close_box, 1, true, false, 2},
                    VaultQuitCase{"AddCancelGoesBackToTheDialog", true, QuitBy::quit_button, 2, true, true, 1},
                    VaultQuitCase{"SystemQuitDiscardsWithoutAsking", false, QuitBy::system, -1, false, false, 1}),
    [](const testing::TestParamInfo<VaultQuitCase>& info) { return std::string(info.param.name); });

// Nothing is typed into the edit dialog, so quitting finds no change to ask about and the file
// keeps its one record.
TEST(VaultScreen, QuitFromAnUnchangedDialogDoesNotAsk) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Bank", "User: ann"}});
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_button(button_edit);
    run.script().click(1024 - 23, 14);
    run.settle(1000);
    run.run();
    EXPECT_FALSE(run.t.drew("Save your changes before quitting?"));
    EXPECT_EQ(run.t.ui.input.quit_request, 2);
    EXPECT_EQ(VaultFileView(path, "Plume").titles, std::vector<std::string>{"Bank"});
}

// ---- list keys, mouse and wheel -----------------------------------------------

struct ListCase {
    const char* name;
    // Queues the case's keys, clicks or wheel turns on the run before the screen starts.
    std::function<void(VaultRun&)> script;
    int selection, top;
};

// A case holds a std::function, which gtest cannot print, so test output names the case instead.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class VaultScreenList : public testing::TestWithParam<ListCase> {};

TEST_P(VaultScreenList, MovesSelectionAndView) {
    const ListCase& c = GetParam();
    TempFolder folder;
    std::vector<test::RecordTexts> records;
    // Zero-padding makes the sorted order match the numbers, so record i sits at index i: "Record
    // 05" before "Record 10".
    for (int i = 0; i < 60; ++i) records.push_back({"Record " + std::string(i < 10 ? "0" : "") + std::to_string(i)});
    test::seed_vault(folder.path(vault_file_name), "Plume", records);
    VaultRun run(folder);
    run.dismiss_warning();
    c.script(run);
    run.run();
    EXPECT_EQ(run.session.selection, c.selection);
    EXPECT_EQ(run.session.top, c.top);
    // A visible selected row carries the selection bar, the row above it not.
    const VaultLayout l = run.layout();
    // The bar is checked only when the selected row is among the l.rows visible rows, sampled at x
    // 320 one pixel below the row's top.
    if (c.selection >= c.top && c.selection < c.top + l.rows) {
        EXPECT_EQ(run.t.ui.back.pixel(320, l.row_top(c.selection, c.top) + 1), colour_selection);
    }
    // The row just above must show the plain list colour, so a bar drawn one row too high fails.
    // The range ends at top + rows because that row may still be on screen.
    if (c.selection > c.top && c.selection <= c.top + l.rows) {
        EXPECT_EQ(run.t.ui.back.pixel(320, l.row_top(c.selection - 1, c.top) + 1), colour_list_back);
    }
}

INSTANTIATE_TEST_SUITE_P(
    VaultScreen, VaultScreenList,
    testing::Values(
        ListCase{"EndShowsTheLastOnTheLastRow", [](VaultRun& r) { r.script().key(Key::end); }, 59, 34},
        ListCase{"HomeAfterEnd",
                 [](VaultRun& r) {
                     r.script().key(Key::end);
                     r.script().key(Key::home);
                 },
                 0, 0},
        ListCase{"PageDownSelectsTheLastRowOfTheNextPage", [](VaultRun& r) { r.script().key(Key::page_down); }, 51,
                 26},
        ListCase{"PageUpAfterPageDown",
                 [](VaultRun& r) {
                     r.script().key(Key::page_down);
                     r.script().key(Key::page_up);
                 },
                 0, 0},
        ListCase{"DownPastTheLastVisibleRowScrollsByOne",
                 [](VaultRun& r) {
                     // Row 25 is the last visible row; Down selects 26 and scrolls one row, so the
                     // top becomes 1.
                     r.click_row(25);
                     r.script().key(Key::down);
                 },
                 26, 1},
        ListCase{"UpAtTheTopStays", [](VaultRun& r) { r.script().key(Key::up); }, 0, 0},
        ListCase{"WheelTowardsTheUserKeepsTheSelection", [](VaultRun& r) { r.script().wheel(-1, 100, 200); }, 0,
                 3},
        ListCase{"WheelAwayAfterPageDown",
                 [](VaultRun& r) {
                     r.script().key(Key::page_down);
                     r.script().wheel(1, 100, 200);
                 },
                 51, 23},
        ListCase{"ClickOnARow", [](VaultRun& r) { r.click_row(5); }, 5, 0},
        ListCase{"ScrollBarDownArrow", [](VaultRun& r) { r.script().click(342, 675); }, 0, 1},
        ListCase{"RightClickOnARowEdits",
                 [](VaultRun& r) {
                     r.click_row(3, 0, MouseButton::right);
                     r.click_dialog_button(test::edit_dialog, 2);  // Cancel
                 },
                 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VaultScreen, ClickingAnotherTabEndsTheScreen) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});
    VaultRun run(folder);
    // The tab click ends the screen at once. The next module is set and no quit is asked for, so
    // the second click stays in the script.
    run.script().click(40, 35);  // the "Addresses" tab
    run.script().click(200, 35);  // never reached
    run.run();
    EXPECT_EQ(run.t.ui.next_module, module_addresses);
    EXPECT_EQ(run.t.ui.input.quit_request, 0);
    EXPECT_GE(run.script().steps_left(), 3u);  // the second click was left alone
}

// ---- values: hover, copy, right click -------------------------------------------

// Stand-ins for the mail program and the browser: only their names and
// modes matter, since the scripted desktop records launches without running.
struct FakeDesktopPrograms {
    TempFolder bin;
    test::EnvGuard env;
    FakeDesktopPrograms() {
        // Empty scripts marked executable: the launches recorded must resolve to these paths,
        // through PATH for xdg-email and through BROWSER for the browser.
        for (const char* name : {"xdg-email", "browser"}) {
            bin.write(name, "#!/bin/sh\n");
            ::chmod(bin.path(name).c_str(), 0755);
        }
        // Drops the last character of bin.path(), the folder's trailing separator, so PATH holds
        // the bare folder, searched before the system folders.
        const std::string folder = bin.path().substr(0, bin.path().size() - 1);
        env.set("PATH", folder + ":/usr/bin:/bin");
        env.set("BROWSER", bin.path("browser"));
    }
};

// Must match the seeded record's parsed pairs, name with its colon, because value_point measures
// these texts to find where each value is drawn.
const std::vector<std::pair<std::string, std::string>> mail_pairs = {
    {"Email:", "Ann@Example.com"}, {"Site:", "www.example.com"}, {"Password:", "Pâté"}};

struct ValueCase {
    const char* name;
    size_t pair;
    MouseButton button;
    std::string clipboard;  // UTF-8
    std::string program;    // launched, or empty
    std::string argument;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class VaultScreenValue : public testing::TestWithParam<ValueCase> {};

TEST_P(VaultScreenValue, ClickCopiesAndRightClickOffersTheAddress) {
    const ValueCase& c = GetParam();
    FakeDesktopPrograms programs;
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume",
                     {{"Mail", "Email: Ann@Example.com", "Site: www.example.com", "Password: Pâté"}});
    VaultRun run(folder);
    run.dismiss_warning();
    // Moving before clicking sets the hovered value, so the click lands on a value the screen
    // already knows is under the mouse.
    const auto [x, y] = run.value_point(mail_pairs, c.pair);
    run.script().move(x, y);
    run.script().click(x, y, c.button);
    run.run();

    EXPECT_EQ(run.t.platform.clipboard, c.clipboard);
    if (c.program.empty()) {
        EXPECT_TRUE(run.t.platform.launches.empty());
    } else {
        ASSERT_EQ(run.t.platform.launches.size(), 1u);
        EXPECT_EQ(run.t.platform.launches[0].path, programs.bin.path(c.program));
        EXPECT_EQ(run.t.platform.launches[0].args, std::vector<std::string>{c.argument});
    }
    // vault_name_is_secret decides which of the two expectations holds; of the three pairs, only
    // "Password:" is expected to be secret.
    if (vault_name_is_secret(mail_pairs[c.pair].first)) {
        // A secret is copied but never shown: not as the value, not in the hint.
        EXPECT_TRUE(run.t.drew("Click to copy the password (cleared after 30 s)."));
        EXPECT_FALSE(run.drew_part(mail_pairs[c.pair].second));
    } else {
        EXPECT_TRUE(run.t.drew("Click to copy "));
        EXPECT_TRUE(run.t.drew(mail_pairs[c.pair].second));
    }
    // Record text never reaches the error log, not even as a page address.
    EXPECT_EQ(folder.read("error.log").find("example"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    VaultScreen, VaultScreenValue,
    testing::Values(
        ValueCase{"LeftClickCopiesAsShown", 0, MouseButton::left, "Ann@Example.com", "", ""},
        ValueCase{"ClipboardGetsUtf8", 2, MouseButton::left, "P\xC3\xA2t\xC3\xA9", "", ""},
        ValueCase{"RightClickWritesInLowerCase", 0, MouseButton::right, "Ann@Example.com", "xdg-email",
                  "mailto:ann@example.com"},
        ValueCase{"RightClickVisits", 1, MouseButton::right, "www.example.com", "browser", "http://www.example.com"},
        ValueCase{"RightClickOnAPlainValueOnlyCopies", 2, MouseButton::right, "P\xC3\xA2t\xC3\xA9", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VaultScreen, CopiedValueLeavesTheClipboardAfterTheConfiguredTime) {
    // Each setting gets a fresh folder and run. Zero never clears: the test waits a full minute
    // and still finds the value.
    for (int seconds : {0, 30, 5}) {
        TempFolder folder;
        test::seed_vault(folder.path(vault_file_name), "Plume",
                         {{"Mail", "Email: Ann@Example.com", "Site: www.example.com", "Password: Pâté"}});
        VaultRun run(folder);
        run.t.ui.clipboard_clear_seconds = seconds;
        run.dismiss_warning();
        const auto [x, y] = run.value_point(mail_pairs, 0);
        run.script().move(x, y);
        run.script().click(x, y, MouseButton::left);
        // With 30 s the mouse moves at 29.8 s and again at 30.2 s, so the deadline passes between
        // two inputs while the screen is waiting.
        run.script().wait(seconds > 0 ? seconds * 1000 - 200 : 60000);
        run.script().move(x + 1, y);
        run.script().wait(400);  // the time is up while the screen waits
        run.script().move(x + 2, y);
        run.run();
        // The hint names the time; with 0 it reads as it always did.
        const std::string tail = seconds > 0 ? " to clipboard (cleared after " + std::to_string(seconds) + " s)."
                                             : std::string(" to clipboard.");
        EXPECT_TRUE(run.t.drew(tail)) << seconds;
        if (seconds == 0) {
            EXPECT_EQ(run.t.platform.clipboard, "Ann@Example.com");
        } else {
            EXPECT_EQ(run.t.platform.clipboard, "") << seconds;
        }
    }
}

TEST(VaultScreen, HoveringAValueUnderlinesItAndShowsTheHints) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume",
                     {{"Mail", "Email: Ann@Example.com", "Site: www.example.com", "Password: Pâté"}});
    VaultRun run(folder);
    run.dismiss_warning();
    const auto [x, y] = run.value_point(mail_pairs, 0);
    run.script().move(x, y);
    run.run();

    EXPECT_EQ(run.session.hovered, 0);
    EXPECT_TRUE(run.t.drew(" Right click to email: "));
    EXPECT_TRUE(run.t.drew(" to clipboard (cleared after 30 s)."));
    const VaultValueBox& box = run.session.value_boxes.at(0);
    int hovered = 0, plain = 0;
    // The hovered box is scanned two rows past its height to take in the underline, counting
    // pixels of the hover orange.
    for (int py = box.y; py < box.y + box.height + 2; ++py) {
        for (int px = box.x; px < box.x + box.width; ++px) hovered += run.t.ui.back.pixel(px, py) == rgb(255, 100, 0);
    }
    const VaultValueBox& other = run.session.value_boxes.at(1);
    // The next value is not hovered and is counted in its plain yellow; both counts only need to
    // clear small floors.
    for (int py = other.y; py < other.y + other.height; ++py) {
        for (int px = other.x; px < other.x + other.width; ++px) plain += run.t.ui.back.pixel(px, py) == rgb(255, 255, 0);
    }
    EXPECT_GT(hovered, 20);  // the underline alone is wider than that
    EXPECT_GT(plain, 5);
}

// ---- pictures to look at (QF_SHOTS) ------------------------------------------

TEST(VaultScreen, PicturesToLookAt) {
    const char* shots = std::getenv("QF_SHOTS");
    // Without QF_SHOTS the test is skipped, so ordinary runs take no pictures.
    if (!shots) GTEST_SKIP() << "QF_SHOTS names no folder";
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume",
                     {{"Bank of the North", "User Name: ann.miller", "Password: tR7#kq2!", "PIN: 4711",
                       "Email: ann.miller@example.com", "Web: https://bank.example.com", "Note: card ends 0042"},
                      {"Library card", "Number: 0012 3345"},
                      {"Home router", "Network: Miller-5G", "Key: purple-otter-42"},
                      {"Mail account", "Address: ann@example.org", "Password: s3cret!"},
                      {"Car club", "Member: 88271"},
                      {"Tax office", "Login: AM-2231"}});
    {
        VaultRun run(folder);
        load_background(run.t.ui, "", "BACKGROUND", run.t.ui.background_image);
        load_background(run.t.ui, "", "POPUP", run.t.ui.popup_image);
        run.dismiss_warning();
        run.click_row(0);
        // These pairs repeat the first record's lines, so index 3 is the Email value that the
        // mouse rests on for the picture.
        const auto [x, y] = run.value_point({{"User Name:", "ann.miller"}, {"Password:", "tR7#kq2!"}, {"PIN:", "4711"},
                                             {"Email:", "ann.miller@example.com"},
                                             {"Web:", "https://bank.example.com"}, {"Note:", "card ends 0042"}},
                                            3);
        run.script().move(x, y);
        run.run();
        run.t.shot("vault_screen");
    }
    {
        // The secret values shown, then the vault locked.
        VaultRun run(folder);
        load_background(run.t.ui, "", "BACKGROUND", run.t.ui.background_image);
        load_background(run.t.ui, "", "POPUP", run.t.ui.popup_image);
        run.dismiss_warning();
        // Ctrl+H shows the secret values before the picture; the Lock button then locks the vault
        // for the next one.
        run.script().ctrl_letter('h');
        run.script().run([&] { run.t.shot("vault_secrets_shown"); });
        run.click_button(button_lock);
        run.run();
        run.t.shot("vault_locked");
    }
    TempFolder locked_folder;
    // This vault is sealed under another master than the default the other runs open with, so the
    // screen stays at the password prompt. That prompt is saved through screenshot_path.
    test::seed_vault(locked_folder.path(vault_file_name), "Secret", {{"Bank"}});
    VaultRun prompt(locked_folder);
    load_background(prompt.t.ui, "", "BACKGROUND", prompt.t.ui.background_image);
    load_background(prompt.t.ui, "", "POPUP", prompt.t.ui.popup_image);
    prompt.t.ui.screenshot_path = std::string(shots) + "/vault_prompt.png";
    prompt.run();
}

}  // namespace
}  // namespace qf
