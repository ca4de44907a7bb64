/*
 * Tests show_dialog and its parts, edit_field and draw_field, through the test UI. Keys, clicks,
 * waits, focus changes and timer ticks are queued on t.platform. show_dialog then consumes them,
 * and a close follows once the script runs out. Results are read from the return value, the result
 * out-parameter, the slot texts in ui.dialog_values, the texts recorded in t.texts, and screens
 * saved by hooks.draw_main_frame, which runs on a queued focus change. The expected positions come
 * from test::DialogGeometry. The tests cover buttons, field navigation, length and width limits,
 * the full-field sign, the clipboard, composition, masked and partly hidden fields, and the action
 * button.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_ui.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/text.h"

namespace qf {
namespace {

using Layout = test::DialogGeometry;

// Clicks the middle of button m: 35 pixels into its 70-pixel slot and 12 pixels below the row's
// top.
void click_button(test::TestUi& t, const Layout& l, int m) {
    t.platform.click(l.button_x(m) + 35, l.button_y() + 12);
}

// The text the dialog left in slot i.
std::string slot(const test::TestUi& t, int i) { return dialog_slot_text(t.ui.dialog_values, i); }
void set_slot(test::TestUi& t, int i, const std::string& text) {
    put_dialog_slot_text(t.ui.dialog_values, i, text);
}

// Shift is held for this one key only, so later keys are unshifted.
void shift_key(test::TestUi& t, Key k) {
    t.platform.hold_shift(true);
    t.platform.key(k);
    t.platform.hold_shift(false);
}

// Width of text in font, measured by draw_text with align_measure.
int text_width(test::TestUi& t, const FontSpec& font, const std::string& text) {
    draw_text(t.ui, t.ui.back, 0, 0, align_measure, colour_text, font, text);
    return t.ui.text_width;
}

// ---- dialogs without fields: which button a key or click chooses ---------

struct ChoiceCase {
    // name labels the generated test. buttons is '|'-separated. default_result and expected are
    // 1-based button numbers, so with "Yes|No", 1 is Yes and 2 is No.
    const char* name;
    std::string buttons;
    int default_result;
    std::function<void(test::TestUi&)> script;
    int expected;
};

// Makes gtest print a case by its name instead of dumping the std::function.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class DialogChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(DialogChoiceTest, ReturnsTheChosenButton) {
    const ChoiceCase& c = GetParam();
    test::TestUi t;
    c.script(t);
    int result = -1;  // no case may end by the quit that follows the script
    // A field length of 0 and no labels make this a message box without fields.
    int returned = show_dialog(t.ui, "Delete this address?", "", c.default_result, c.buttons, 0, result);
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(returned, c.expected);
    EXPECT_EQ(t.platform.caret_interval, 0);  // the blink timer is stopped
}

// Geometry for one message line, no field rows and two buttons, matching the "Yes|No" cases.
const Layout yes_no{1, 0, 2};

// Enter gives the default, except that a button named OK answers Enter whatever the default. A
// button's first letter, typed or with Ctrl, picks it regardless of case. Other letters and clicks
// beside the buttons are ignored. Escape picks Cancel before No, or a lone OK, and otherwise does
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DialogChoiceTest,
    testing::Values(
        ChoiceCase{"EnterGivesDefault", "Yes|No", 2, [](test::TestUi& t) { t.platform.key(Key::enter); }, 2},
        ChoiceCase{"EnterGivesDefaultOne", "Yes|No", 1, [](test::TestUi& t) { t.platform.key(Key::enter); }, 1},
        ChoiceCase{"LetterY", "Yes|No", 2, [](test::TestUi& t) { t.platform.type("y"); }, 1},
        ChoiceCase{"UpperCaseY", "Yes|No", 2, [](test::TestUi& t) { t.platform.type("Y"); }, 1},
        ChoiceCase{"LetterN", "Yes|No", 1, [](test::TestUi& t) { t.platform.type("n"); }, 2},
        ChoiceCase{"CtrlN", "Yes|No", 1, [](test::TestUi& t) { t.platform.ctrl_letter('n'); }, 2},
        ChoiceCase{"CtrlY", "Yes|No", 2, [](test::TestUi& t) { t.platform.ctrl_letter('y'); }, 1},
        ChoiceCase{"OtherLetterThenN", "Yes|No", 1,
                   [](test::TestUi& t) {
                       t.platform.type("q");
                       t.platform.type("n");
                   },
                   2},
        ChoiceCase{"ClickNo", "Yes|No", 1, [](test::TestUi& t) { click_button(t, yes_no, 1); }, 2},
        ChoiceCase{"ClickYes", "Yes|No", 2, [](test::TestUi& t) { click_button(t, yes_no, 0); }, 1},
        ChoiceCase{"ClickBesideButtonsThenEnter", "Yes|No", 2,
                   [](test::TestUi& t) {
                       // 5 pixels left of the first button: not a hit, so the following Enter
                       // still gives default 2.
                       t.platform.click(yes_no.button_x(0) - 5, yes_no.button_y() + 12);
                       t.platform.key(Key::enter);
                   },
                   2},
        ChoiceCase{"OkAnswersEnterOverDefault", "OK|Cancel", 2, [](test::TestUi& t) { t.platform.key(Key::enter); },
                   1},
        ChoiceCase{"ThirdButtonByLetter", "Install|Cancel|Details", 1, [](test::TestUi& t) { t.platform.type("d"); },
                   3},
        // Escape answers as the box's Cancel or No, or as OK when that is all it has.
        ChoiceCase{"EscapeAnswersNo", "Yes|No", 1, [](test::TestUi& t) { t.platform.key(Key::escape); }, 2},
        ChoiceCase{"EscapeAnswersCancel", "Save|Discard|Cancel", 1,
                   [](test::TestUi& t) { t.platform.key(Key::escape); }, 3},
        ChoiceCase{"EscapeAnswersCancelBeforeNo", "Cancel|No", 2, [](test::TestUi& t) { t.platform.key(Key::escape); },
                   1},
        ChoiceCase{"EscapeAnswersTheOnlyOk", "OK", 1, [](test::TestUi& t) { t.platform.key(Key::escape); }, 1},
        ChoiceCase{"EscapeDoesNothingWithoutSuchAButton", "Install|Details", 1,
                   [](test::TestUi& t) {
                       t.platform.key(Key::escape);
                       t.platform.type("d");
                   },
                   2}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// With help_host set, F1 calls hooks.open_url. That hook opens an inner dialog, which consumes the
// next Enter. Once the inner dialog returns, the blink interval must be 300 again for the outer
// field.
TEST(DialogTest, OuterCaretKeepsBlinkingAfterANestedDialogCloses) {
    test::TestUi t;
    // F1 inside the outer dialog opens the inner one (through the help hook).
    int interval_after_inner = -1;
    t.ui.help_host = "help.example";
    t.ui.hooks.open_url = [&](const std::string&) {
        int inner = 0;
        show_dialog(t.ui, "Inner", "", 1, "OK", 0, inner);
        interval_after_inner = t.platform.caret_interval;
    };
    // Typed into the outer field before F1. The outer slot must still hold it at the end.
    t.platform.type("ab");
    t.platform.key(Key::f1);
    t.platform.key(Key::enter);  // closes the inner dialog
    t.platform.wait(100);
    // The outer field's caret goes on blinking: two ticks, two phases.
    t.platform.timer_tick(300);
    t.platform.timer_tick(300);
    // The close ends the outer dialog. Its slot is stored regardless of how the dialog ends.
    t.platform.close_box();
    int result = 0;
    show_dialog(t.ui, "Outer", "Name", 1, "OK|Cancel", 20, result);
    EXPECT_EQ(interval_after_inner, 300);
    EXPECT_EQ(t.platform.caret_interval, 0);  // stopped once the outer one closed
    EXPECT_EQ(slot(t, 0), "ab");
}

TEST(DialogTest, QuitWhileOpenKeepsTheCallersResult) {
    test::TestUi t;
    t.platform.type("a");
    t.platform.close_box();
    t.platform.key(Key::enter);  // never reached: the close ends the dialog
    int result = 42;
    EXPECT_EQ(show_dialog(t.ui, "Find Records", "", 1, "OK|Cancel", 30, result), 42);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(slot(t, 0), "a");  // the fields are stored whatever ends the dialog
}

// The red rectangle makes sure the region under the panel is not uniform, so a sloppy restore
// would show.
TEST(DialogTest, RestoresTheScreenUnderItExactly) {
    test::TestUi t;
    t.ui.back.fill_rect(rgb(200, 30, 40), 300, 300, 400, 150);  // something under the panel
    Canvas before;
    save_screen(t.ui, before);
    Canvas shown;
    // The focus change makes show_dialog redraw, and this hook saves the screen with the dialog on
    // it.
    t.ui.hooks.draw_main_frame = [&] { save_screen(t.ui, shown); };  // a focus change while open
    t.platform.focus(true);
    t.platform.type("xy");
    t.platform.key(Key::enter);
    int result = 0;
    // "Two||lines" has an empty middle line, so the panel is three lines tall.
    show_dialog(t.ui, "Two||lines", "Name:", 1, "OK|Cancel", 20, result);
    ASSERT_TRUE(shown.valid());
    int changed_while_open = 0, differing_after = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            changed_while_open += shown.pixel(x, y) != before.pixel(x, y);
            differing_after += t.ui.back.pixel(x, y) != before.pixel(x, y);
            differing_after += t.platform.screen.pixel(x, y) != before.pixel(x, y);
        }
    // Over 10000 changed pixels proves the dialog was drawn. Zero differences afterwards, on both
    // the back buffer and the platform screen, proves the restore was exact.
    EXPECT_GT(changed_while_open, 10000);
    EXPECT_EQ(differing_after, 0);
    EXPECT_TRUE(t.platform.window_shown);
}

TEST(DialogTest, DrawsMessageLinesLabelsAndButtons) {
    test::TestUi t;
    int result = 0;
    // A field length of 60 gives two fields labelled First: and Last:. The message has three
    // lines, the middle one empty.
    show_dialog(t.ui, "Edit Address||Second line", "First:|Last:", 1, "Save|Cancel", 60, result);
    const Layout l{3, 2, 2};
    auto find = [&](const std::string& text) -> const DrawnText* {
        for (const auto& d : t.texts)
            if (d.text == text) return &d;
        return nullptr;
    };
    const DrawnText* title = find("Edit Address");
    const DrawnText* second = find("Second line");
    ASSERT_TRUE(title && second);
    EXPECT_EQ(title->colour, colour_heading);
    EXPECT_EQ(title->y, l.top() + 8);
    // 46 spans two line steps, the empty line's and the second line's own, so the empty line is
    // not collapsed.
    EXPECT_EQ(second->y, l.top() + 8 + 46);  // the empty line keeps its row
    // The title's centre, its x plus half its width in the heading font, lies at x = 512 within a
    // pixel.
    EXPECT_NEAR(title->x + text_width(t, t.ui.fonts.heading, "Edit Address") / 2.0, 512, 1);
    const DrawnText* first = find("First:");
    const DrawnText* last = find("Last:");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->colour, colour_label);
    // Field rows are 33 pixels apart.
    EXPECT_EQ(last->y - first->y, 33);
    // Labels end at the same place, 10 pixels before the label column ends.
    FontSpec label_font = make_font_spec(16, 700, "MS Sans Serif");
    EXPECT_EQ(first->x + text_width(t, label_font, "First:"), last->x + text_width(t, label_font, "Last:"));
}

// ---- dialogs with fields ---------------------------------------------------

TEST(DialogTest, PrefilledFieldStartsWithItsSlotAndCaretAtTheEnd) {
    // With a length of 105 the field starts from slot 0. FieldsWithoutPrefillStartEmpty passes 5
    // and starts empty.
    test::TestUi t;
    set_slot(t, 0, "abc");
    t.platform.type("d");
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Find", "", 1, "OK|Cancel", 105, result);
    EXPECT_TRUE(t.drew("abc"));
    EXPECT_EQ(slot(t, 0), "abcd");
    EXPECT_EQ(result, 1);
}

// Escape in a field empties it (see the Escape case of edit_field). Enter then confirms with OK,
// which is 1.
TEST(DialogTest, EscapeThenEnterLeavesTheSlotEmpty) {
    test::TestUi t;
    set_slot(t, 0, "abc");
    t.platform.key(Key::escape);
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Find", "", 1, "OK|Cancel", 105, result);
    EXPECT_EQ(slot(t, 0), "");
    EXPECT_EQ(result, 1);
}

TEST(DialogTest, FieldsWithoutPrefillStartEmpty) {
    test::TestUi t;
    set_slot(t, 0, "old");
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Find", "", 1, "OK|Cancel", 5, result);
    EXPECT_EQ(slot(t, 0), "");
}

// Ten of the twelve letters are accepted. The last two are refused.
TEST(DialogTest, MaxLengthRefusesFurtherCharacters) {
    test::TestUi t;
    t.platform.type("abcdefghijkl");
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 10, result);
    EXPECT_EQ(slot(t, 0), "abcdefghij");
}

// Here the box's limit for the bold text is 61 'R's in the text font minus an 8-pixel margin. 'W'
// is wide enough that the box fills before 60 characters.
TEST(DialogTest, FullBoxRefusesCharactersBeforeMaxLength) {
    test::TestUi t;
    t.platform.type(std::string(60, 'W'));
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 60, result);
    std::string kept = slot(t, 0);
    int box = text_width(t, t.ui.fonts.text, std::string(61, 'R'));
    int wide = text_width(t, t.ui.fonts.text_bold, kept);
    int one = text_width(t, t.ui.fonts.text_bold, "W");
    EXPECT_LT(kept.size(), 60u);
    EXPECT_LT(wide, box - 8);
    EXPECT_GE(wide + one, box - 8);  // one more would not have fitted
}

// ---- a full field shows that it refused a character ------------------------------

struct FullCase {
    // One scripted typing run into a single-field dialog, with the sign and hint expected in the
    // first picture.
    const char* name;
    int field_length;
    std::function<void(test::TestUi&)> script;  // the typing, before the picture is taken
    bool sign;           // the red frame shows
    std::string hint;    // the text beside it ("" none: also when the box has no room for it)
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class DialogFullFieldTest : public testing::TestWithParam<FullCase> {};

// Counts pixels in exactly colour_field_full. Any such pixel means the red frame is on the screen.
int full_sign_pixels(const Canvas& c) {
    int count = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) count += c.pixel(x, y) == colour_field_full;
    return count;
}

// The picture is taken while the dialog is open (a focus change redraws
// the frame), and again a while later, once the caret has blinked after the
// sign's time: it has gone.
TEST_P(DialogFullFieldTest, ShowsTheSignBriefly) {
    const FullCase& c = GetParam();
    test::TestUi t;
    Canvas at_once, later;
    int pictures = 0;
    // The first draw goes to at_once and the second to later. Only one case also stores a picture.
    t.ui.hooks.draw_main_frame = [&] {
        save_screen(t.ui, ++pictures == 1 ? at_once : later);
        if (pictures == 1 && std::string(c.name) == "OneBeyondTheLimit") t.shot("dialog_field_full");
    };
    c.script(t);
    t.platform.focus(true);
    // Waits past field_full_sign_ms. The timer tick that follows redraws the field, so the second
    // focus picture shows the sign gone.
    t.platform.wait(field_full_sign_ms + 1000);
    t.platform.timer_tick();
    t.platform.focus(true);
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", c.field_length, result);
    ASSERT_EQ(pictures, 2);
    EXPECT_EQ(full_sign_pixels(at_once) > 0, c.sign);
    EXPECT_EQ(full_sign_pixels(later), 0);
    // When no hint is expected, the standard "N characters at most" text must not appear anywhere.
    if (!c.hint.empty()) {
        EXPECT_TRUE(t.drew(c.hint));
    } else {
        EXPECT_FALSE(t.drew(std::to_string(c.field_length) + " characters at most"));
    }
}

// 31 'i's into a 30-character field, or a 40-character paste, shows the frame and the hint. A box
// of length 10 refuses with the frame alone, and so does a box that is too narrow for 60 'W's.
// Backspace after a refusal removes the sign at once.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DialogFullFieldTest,
    testing::Values(
        FullCase{"UpToTheLimit", 10, [](test::TestUi& t) { t.platform.type("abcdefghij"); }, false, ""},
        FullCase{"OneBeyondTheLimit", 30, [](test::TestUi& t) { t.platform.type(std::string(31, 'i')); }, true,
                 "30 characters at most"},
        FullCase{"PastedBeyondTheLimit", 30,
                 [](test::TestUi& t) {
                     t.platform.clipboard = std::string(40, 'i');
                     t.platform.ctrl_letter('v');
                 },
                 true, "30 characters at most"},
        // A short box has no room beside the text for the words: the frame says it.
        FullCase{"ShortBoxBeyondTheLimit", 10, [](test::TestUi& t) { t.platform.type("abcdefghijk"); }, true, ""},
        // The box is full before the count: the frame alone.
        FullCase{"BoxFull", 60, [](test::TestUi& t) { t.platform.type(std::string(60, 'W')); }, true, ""},
        // A change after the refusal takes the sign away at once.
        FullCase{"RefusedThenDeleted", 30,
                 [](test::TestUi& t) {
                     t.platform.type(std::string(32, 'i'));
                     t.platform.key(Key::backspace);
                 },
                 false, "30 characters at most"}),
    [](const testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// Only the text before "\r\n" is inserted.
TEST(DialogTest, PasteInsertsTheFirstLineOnly) {
    test::TestUi t;
    t.platform.clipboard = "first\r\nsecond";
    t.platform.ctrl_letter('v');
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 40, result);
    EXPECT_EQ(slot(t, 0), "first");
}

// Tab moves to the second row, so each password lands in its own slot. Enter then ends with OK.
TEST(DialogTest, TwoPasswordRowsFillTwoSlots) {
    test::TestUi t;
    t.platform.type("secret");
    t.platform.key(Key::tab);
    t.platform.type("secret2");
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "New Master Password", "Master Password:|Confirm Password:", 1, "OK|Cancel", 32, result);
    EXPECT_EQ(slot(t, 0), "secret");
    EXPECT_EQ(slot(t, 1), "secret2");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(t.drew("Master Password:"));
    EXPECT_TRUE(t.drew("Confirm Password:"));
}

// Which of three fields receives an "x" typed after the keys; the dialog has
// no "OK" so Enter on the last field ends it with the default result.
struct NavigationCase {
    const char* name;
    std::function<void(test::TestUi&)> keys;
    // field is the index of the only slot that must end up holding "x".
    int field;
    int result;  // -1: the dialog was still open when the script ran out
};

void PrintTo(const NavigationCase& c, std::ostream* os) { *os << c.name; }

class DialogNavigationTest : public testing::TestWithParam<NavigationCase> {};

// Every case ends by typing "x". The other two slots must stay empty.
TEST_P(DialogNavigationTest, TypedTextLandsInTheExpectedField) {
    const NavigationCase& c = GetParam();
    test::TestUi t;
    c.keys(t);
    t.platform.type("x");
    int result = -1;
    // No button is named OK, so Enter moves to the next field instead of closing, until the last
    // field.
    show_dialog(t.ui, "Return Address", "Line 1:|Line 2:|Line 3:", 2, "Save|Cancel", 60, result);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slot(t, i), i == c.field ? "x" : "") << "slot " << i;
    EXPECT_EQ(result, c.result);
}

// Geometry for one message line, three field rows and two buttons.
const Layout three_rows{1, 3, 2};

// A click at x = 512 in a row, or on its label at x = 400, focuses that row. Clicks below the rows
// or far to their left do nothing. Enter on a middle field moves on. Up on the first row and Down
// on the last row stay put.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DialogNavigationTest,
    testing::Values(
        NavigationCase{"Nothing", [](test::TestUi&) {}, 0, -1},
        NavigationCase{"Down", [](test::TestUi& t) { t.platform.key(Key::down); }, 1, -1},
        NavigationCase{"Tab", [](test::TestUi& t) { t.platform.key(Key::tab); }, 1, -1},
        NavigationCase{"UpOnFirstStays", [](test::TestUi& t) { t.platform.key(Key::up); }, 0, -1},
        NavigationCase{"DownThenUp",
                       [](test::TestUi& t) {
                           t.platform.key(Key::down);
                           t.platform.key(Key::up);
                       },
                       0, -1},
        NavigationCase{"TabThenShiftTab",
                       [](test::TestUi& t) {
                           t.platform.key(Key::tab);
                           shift_key(t, Key::tab);
                       },
                       0, -1},
        NavigationCase{"DownOnLastStays",
                       [](test::TestUi& t) {
                           for (int i = 0; i < 4; ++i) t.platform.key(Key::down);
                       },
                       2, -1},
        NavigationCase{"EnterMovesOn", [](test::TestUi& t) { t.platform.key(Key::enter); }, 1, -1},
        NavigationCase{"ClickThirdRow",
                       [](test::TestUi& t) { t.platform.click(512, three_rows.row_top(2) + 10); }, 2, -1},
        NavigationCase{"ClickThirdRowLabel",
                       [](test::TestUi& t) { t.platform.click(400, three_rows.row_top(2) + 28); }, 2, -1},
        NavigationCase{"ClickBelowRowsDoesNothing",
                       [](test::TestUi& t) { t.platform.click(512, three_rows.button_y() - 5); }, 0, -1},
        NavigationCase{"ClickBesideRowsDoesNothing",
                       [](test::TestUi& t) { t.platform.click(20, three_rows.row_top(2) + 10); }, 0, -1}),
    [](const testing::TestParamInfo<NavigationCase>& info) { return std::string(info.param.name); });

// The third Down does nothing on the last field. Enter there ends the dialog with default 2, which
// is Cancel here.
TEST(DialogTest, EnterOnTheLastFieldEndsWithTheDefault) {
    test::TestUi t;
    t.platform.key(Key::down);
    t.platform.key(Key::down);
    t.platform.key(Key::down);
    t.platform.type("x");
    t.platform.key(Key::enter);
    int result = -1;
    show_dialog(t.ui, "Return Address", "Line 1:|Line 2:|Line 3:", 2, "Save|Cancel", 60, result);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(slot(t, 2), "x");
}

// With an OK button, Enter closes from the first field. The "b" after it is never consumed.
TEST(DialogTest, EnterChoosesOkEvenOnAnEarlierField) {
    test::TestUi t;
    t.platform.type("a");
    t.platform.key(Key::enter);
    t.platform.type("b");  // never reached
    int result = -1;
    show_dialog(t.ui, "Return Address", "Line 1:|Line 2:|Line 3:", 2, "OK|Cancel", 60, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(slot(t, 0), "a");
    EXPECT_EQ(slot(t, 1), "");
}

// Once there are fields, letters go into the field. Only the click chooses Save.
TEST(DialogTest, FieldButtonsIgnoreTheirLetters) {
    test::TestUi t;
    t.platform.type("sc");
    click_button(t, three_rows, 0);
    int result = -1;
    show_dialog(t.ui, "Return Address", "Line 1:|Line 2:|Line 3:", 2, "Save|Cancel", 60, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(slot(t, 0), "sc");
}

// Two Shift+Lefts select "lo" in "hello", and "p" replaces the selection, giving "help".
TEST(DialogTest, ShiftLeftSelectsAndTypingReplaces) {
    test::TestUi t;
    t.platform.type("hello");
    shift_key(t, Key::left);
    shift_key(t, Key::left);
    t.platform.type("p");
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 40, result);
    EXPECT_EQ(slot(t, 0), "help");
}

// An input method's composition shows at the caret while it is composed
// and becomes text only when it is typed; one given up leaves nothing.
TEST(DialogTest, ACompositionShowsUntilItIsTyped) {
    // typed is whether the composed text is committed or given up. slot is the text that should
    // remain.
    const struct {
        const char* name;
        bool typed;
        std::string slot;
    } cases[] = {{"typed", true, "Wang 王小明"}, {"given up", false, "Wang "}};
    for (const auto& c : cases) {
        test::TestUi t;
        t.platform.type("Wang ");
        // Each compose call shows its text at the caret. Both texts are checked as drawn.
        t.platform.compose("wangxiaoming");
        t.platform.compose("王小明");
        if (c.typed) {
            t.platform.type("王小明");
        } else {
            // An empty composition gives up the composing without inserting anything.
            t.platform.compose("");
        }
        t.platform.key(Key::enter);
        int result = 0;
        show_dialog(t.ui, "Name", "", 1, "OK", 40, result);
        EXPECT_TRUE(t.drew("wangxiaoming")) << c.name;
        EXPECT_TRUE(t.drew("王小明")) << c.name;
        EXPECT_EQ(slot(t, 0), c.slot) << c.name;
        // Nothing must remain in composition after the dialog closes, whichever way the composing
        // ended.
        EXPECT_TRUE(t.ui.input.composing.empty()) << c.name;
    }
}

TEST(DialogTest, SelectAllAndCutMovesTheTextToTheClipboard) {
    test::TestUi t;
    t.platform.type("hello");
    // Ctrl+A selects all. Ctrl+X then moves "hello" to the clipboard and leaves the field empty.
    t.platform.ctrl_letter('a');
    t.platform.ctrl_letter('x');
    t.platform.key(Key::enter);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 40, result);
    EXPECT_EQ(t.platform.clipboard, "hello");
    EXPECT_EQ(slot(t, 0), "");
}

TEST(DialogTest, MaskedDialogShowsAsterisksAndKeepsTheClipboard) {
    test::TestUi t;
    t.platform.clipboard = "untouched";
    t.platform.type("pw1");
    t.platform.ctrl_letter('a');
    t.platform.ctrl_letter('c');
    t.platform.key(Key::end);
    t.platform.key(Key::enter);
    int result = 0;
    // The final true masks the field. Ctrl+C must not copy, and no drawn text may contain the
    // typed password.
    show_dialog(t.ui, "Enter Master Password", "", 1, "OK|Cancel", 32, result, true);
    EXPECT_EQ(slot(t, 0), "pw1");
    EXPECT_EQ(t.platform.clipboard, "untouched");
    EXPECT_TRUE(t.drew("***"));
    for (const auto& d : t.texts) EXPECT_EQ(d.text.find("pw"), std::string::npos) << d.text;
}

TEST(DialogTest, CaretBlinksWithTheTimer) {
    test::TestUi t;
    std::vector<Canvas> pictures;
    t.ui.hooks.draw_main_frame = [&] {
        pictures.emplace_back();
        save_screen(t.ui, pictures.back());
    };
    // Each focus change saves a picture. Between them, the two ticks toggle the caret twice.
    t.platform.type("ab");
    t.platform.focus(true);
    t.platform.timer_tick();
    t.platform.focus(true);
    t.platform.timer_tick();
    t.platform.focus(true);
    int result = 0;
    show_dialog(t.ui, "Name", "", 1, "OK", 20, result);
    // Pictures 0 and 1 must differ in exactly 20 pixels of one column. Picture 2 must equal
    // picture 0, because two toggles bring the caret back to the first phase.
    ASSERT_EQ(pictures.size(), 3u);
    // Between a shown and a hidden caret exactly one column of the field
    // differs, 20 pixels high (box rows 2 ... line height - 2).
    int differing = 0, first_x = -1, other_columns = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            if (pictures[0].pixel(x, y) == pictures[1].pixel(x, y)) continue;
            ++differing;
            if (first_x < 0) first_x = x;
            other_columns += x != first_x;
        }
    EXPECT_EQ(differing, 20);
    EXPECT_EQ(other_columns, 0);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) ASSERT_EQ(pictures[0].pixel(x, y), pictures[2].pixel(x, y));
    EXPECT_EQ(t.platform.caret_interval, 0);
}

TEST(DialogTest, SlotsNeverOverflowIntoTheNextOne) {
    test::TestUi t;
    // Longer than a slot holds. Opening the dialog must cut it to dialog_slot_chars and leave slot
    // 1 intact.
    set_slot(t, 0, std::string(120, 'a'));  // damaged: longer than a slot holds
    set_slot(t, 1, "next");
    t.platform.key(Key::enter);
    int result = 0;
    // A length of 199 makes the field start from the overlong slot 0.
    show_dialog(t.ui, "Edit", "A:|B:", 1, "OK", 199, result);
    EXPECT_EQ(slot(t, 0), std::string(dialog_slot_chars, 'a'));
    EXPECT_EQ(slot(t, 1), "next");
}

// ---- edit_field on its own -------------------------------------------------

struct EditCase {
    // Starting text, caret, anchor, end and max_length in characters, plus one input event, either
    // key or ch, with modifiers. Then the expected text and positions, and whether edit_field
    // reports a change. The selection runs between anchor and end, and end follows the caret.
    const char* name;
    std::string text;
    int caret, anchor, end, max_length;
    int key, ch;
    bool shift, ctrl;
    std::string want_text;
    int want_caret, want_anchor, want_end;
    bool changed;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditFieldTest : public testing::TestWithParam<EditCase> {};

// A 400-pixel-wide box at 100..500, 200..223, with the text and positions taken as given.
DialogField make_field(const std::string& text, int caret, int anchor, int end, int max_length) {
    DialogField f;
    f.x1 = 100;
    f.y1 = 200;
    f.x2 = 500;
    f.y2 = 223;
    f.max_length = max_length;
    f.text = text;
    f.caret = caret;
    f.anchor = anchor;
    f.end = end;
    return f;
}

// Loads one event into ui.input and lets edit_field apply it directly, without a dialog loop.
TEST_P(EditFieldTest, AppliesTheKey) {
    const EditCase& c = GetParam();
    test::TestUi t;
    DialogField f = make_field(c.text, c.caret, c.anchor, c.end, c.max_length);
    t.ui.input.key_code = c.key;
    t.ui.input.char_code = c.ch;
    t.ui.input.shift_down = c.shift;
    t.ui.input.ctrl_down = c.ctrl;
    EXPECT_EQ(edit_field(t.ui, f, false), c.changed);
    EXPECT_EQ(f.text, c.want_text);
    EXPECT_EQ(f.caret, c.want_caret);
    EXPECT_EQ(f.anchor, c.want_anchor);
    EXPECT_EQ(f.end, c.want_end);
}

// As the cases show, a field that already holds max_length characters keeps End and Ctrl+A one
// character before its end: caret 2 in "abc" with max 3. Left with a selection drops the selection
// and steps one from the caret. Delete and Backspace with a selection remove exactly anchor..end.
// Typed text is refused with Ctrl held, when the field is full, and for Tab and Enter.
INSTANTIATE_TEST_SUITE_P(
    Dialog, EditFieldTest,
    testing::Values(
        EditCase{"Left", "abc", 3, 3, 3, 10, key_left, 0, false, false, "abc", 2, 2, 2, true},
        EditCase{"LeftAtStart", "abc", 0, 0, 0, 10, key_left, 0, false, false, "abc", 0, 0, 0, false},
        EditCase{"ShiftLeftExtends", "abc", 3, 3, 3, 10, key_left, 0, true, false, "abc", 2, 3, 2, true},
        EditCase{"LeftDropsSelection", "abc", 2, 0, 2, 10, key_left, 0, false, false, "abc", 1, 1, 1, true},
        EditCase{"Right", "abc", 1, 1, 1, 10, key_right, 0, false, false, "abc", 2, 2, 2, true},
        EditCase{"RightAtEnd", "abc", 3, 3, 3, 10, key_right, 0, false, false, "abc", 3, 3, 3, false},
        EditCase{"RightStopsAtMax", "abcde", 3, 3, 3, 3, key_right, 0, false, false, "abcde", 3, 3, 3, false},
        EditCase{"Home", "abc", 2, 2, 2, 10, key_home, 0, false, false, "abc", 0, 0, 0, true},
        EditCase{"ShiftHome", "abc", 2, 2, 2, 10, key_home, 0, true, false, "abc", 0, 2, 0, true},
        EditCase{"End", "abc", 0, 0, 0, 10, key_end, 0, false, false, "abc", 3, 3, 3, true},
        EditCase{"EndOfFullField", "abc", 0, 0, 0, 3, key_end, 0, false, false, "abc", 2, 2, 2, true},
        EditCase{"Delete", "abc", 1, 1, 1, 10, key_delete, 0, false, false, "ac", 1, 1, 1, true},
        EditCase{"DeleteAtEnd", "abc", 3, 3, 3, 10, key_delete, 0, false, false, "abc", 3, 3, 3, false},
        EditCase{"DeleteSelection", "abcdef", 4, 1, 4, 10, key_delete, 0, false, false, "aef", 1, 1, 1, true},
        EditCase{"Backspace", "abc", 2, 2, 2, 10, 0, char_backspace, false, false, "ac", 1, 1, 1, true},
        EditCase{"BackspaceAtStart", "abc", 0, 0, 0, 10, 0, char_backspace, false, false, "abc", 0, 0, 0, false},
        EditCase{"BackspaceSelection", "abcdef", 1, 4, 1, 10, 0, char_backspace, false, false, "aef", 1, 1, 1,
                 true},
        EditCase{"Escape", "abc", 2, 1, 2, 10, 0, char_escape, false, false, "", 0, 0, 0, true},
        EditCase{"CtrlA", "abc", 1, 1, 1, 10, 0, 1, false, true, "abc", 3, 0, 3, true},
        EditCase{"CtrlAFullField", "abc", 1, 1, 1, 3, 0, 1, false, true, "abc", 2, 0, 2, true},
        EditCase{"Type", "ac", 1, 1, 1, 10, 0, 'b', false, false, "abc", 2, 2, 2, true},
        EditCase{"TypeHighCharacter", "caf", 3, 3, 3, 10, 0, 0xE9, false, false, "café", 5, 5, 5, true},
        // Carets are byte offsets; limits and steps count characters.
        EditCase{"TypeBeyondTheBasicPlane", "a", 1, 1, 1, 10, 0, 0x1F600, false, false, "a😀", 5, 5, 5, true},
        EditCase{"TypeAtMaxLengthOfWideCharacters", "王小明", 9, 9, 9, 3, 0, 'x', false, false, "王小明", 9, 9, 9,
                 false},
        EditCase{"MarkComposesWithItsLetter", "Dvor", 4, 4, 4, 10, 0, 0x30C, false, false, "Dvoř", 5, 5, 5, true},
        EditCase{"LeftStepsOverAWholeCharacter", "a😀", 5, 5, 5, 10, key_left, 0, false, false, "a😀", 1, 1, 1, true},
        EditCase{"BackspaceTakesAWholeCharacter", "王小", 6, 6, 6, 10, 0, 8, false, false, "王", 3, 3, 3, true},
        EditCase{"DeleteTakesAWholeCharacter", "ář", 0, 0, 0, 10, key_delete, 0, false, false, "ř", 0, 0, 0, true},
        EditCase{"TypeReplacesSelection", "abcd", 3, 1, 3, 10, 0, 'X', false, false, "aXd", 2, 2, 2, true},
        EditCase{"TypeAtMaxLength", "abc", 3, 3, 3, 3, 0, 'x', false, false, "abc", 3, 3, 3, false},
        EditCase{"TypeOverASelectionOfAFullField", "abc", 3, 0, 3, 3, 0, 'x', false, false, "x", 1, 1, 1, true},
        EditCase{"TypeWithCtrlHeld", "abc", 3, 3, 3, 10, 0, 'x', false, true, "abc", 3, 3, 3, false},
        EditCase{"TabDoesNothing", "abc", 1, 1, 1, 10, 0, char_tab, false, false, "abc", 1, 1, 1, false},
        EditCase{"EnterDoesNothing", "abc", 1, 1, 1, 10, 0, char_enter, false, false, "abc", 1, 1, 1, false}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

struct ClipboardCase {
    // The field starts with its caret at end and its selection anchor..end. ch is a control code
    // given with Ctrl held. masked is passed to edit_field.
    const char* name;
    std::string text;
    int anchor, end, max_length;
    int ch;
    bool masked;
    std::string clipboard_before;
    std::string want_text, want_clipboard;
};

void PrintTo(const ClipboardCase& c, std::ostream* os) { *os << c.name; }

class FieldClipboardTest : public testing::TestWithParam<ClipboardCase> {};

TEST_P(FieldClipboardTest, MovesTextAsExpected) {
    const ClipboardCase& c = GetParam();
    test::TestUi t;
    DialogField f = make_field(c.text, c.end, c.anchor, c.end, c.max_length);
    t.platform.clipboard = c.clipboard_before;
    t.ui.input.char_code = c.ch;
    t.ui.input.ctrl_down = 1;
    edit_field(t.ui, f, c.masked);
    EXPECT_EQ(f.text, c.want_text);
    EXPECT_EQ(t.platform.clipboard, c.want_clipboard);
    if (f.text != c.text) EXPECT_EQ(f.anchor, f.end);  // an edit leaves no selection
    else EXPECT_EQ(f.anchor, c.anchor);               // a copy keeps it
    // No edit may leave the caret past the text's last byte.
    EXPECT_LE(f.caret, static_cast<int>(f.text.size()));
}

// The character codes the tests deliver for Ctrl+C, Ctrl+V and Ctrl+X.
constexpr int ctrl_c = 3, ctrl_v = 22, ctrl_x = 24;

// A masked field never copies: a masked copy leaves "old", and a masked cut removes the text
// without copying it. A paste replaces the selection, stops at max_length ("abc" plus "de" with
// max 5), keeps only the first line, is composed to NFC, and does nothing if the clipboard is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Dialog, FieldClipboardTest,
    testing::Values(
        ClipboardCase{"Copy", "hello", 1, 4, 40, ctrl_c, false, "old", "hello", "ell"},
        ClipboardCase{"CopyWithoutSelection", "hello", 2, 2, 40, ctrl_c, false, "old", "hello", "old"},
        ClipboardCase{"CopyGivesUtf8", "café", 0, 5, 40, ctrl_c, false, "", "café", "café"},
        ClipboardCase{"Cut", "hello", 1, 4, 40, ctrl_x, false, "old", "ho", "ell"},
        ClipboardCase{"MaskedCopy", "hello", 0, 5, 40, ctrl_c, true, "old", "hello", "old"},
        ClipboardCase{"MaskedCutRemovesOnly", "hello", 1, 4, 40, ctrl_x, true, "old", "ho", "old"},
        ClipboardCase{"Paste", "ab", 2, 2, 40, ctrl_v, false, "cd", "abcd", "cd"},
        ClipboardCase{"PasteFirstLine", "", 0, 0, 40, ctrl_v, false, "first\r\nsecond", "first", "first\r\nsecond"},
        ClipboardCase{"PasteReplacesSelection", "hello", 1, 4, 40, ctrl_v, false, "EY", "hEYo", "EY"},
        ClipboardCase{"PasteStopsAtMaxLength", "abc", 3, 3, 5, ctrl_v, false, "defgh", "abcde", "defgh"},
        ClipboardCase{"PasteTakesUtf8InNfc", "", 0, 0, 40, ctrl_v, false, "cafe\u0301 王", "café 王", "cafe\u0301 王"},
        ClipboardCase{"PasteNothing", "abc", 1, 1, 40, ctrl_v, false, "", "abc", ""}),
    [](const testing::TestParamInfo<ClipboardCase>& info) { return std::string(info.param.name); });

// A 60-pixel box: the paste stops once the bold text would reach the 8-pixel margin, while
// max_length is still far off.
TEST(EditFieldTest, PasteStopsWhenTheBoxIsFull) {
    test::TestUi t;
    DialogField f = make_field("", 0, 0, 0, 80);
    f.x2 = f.x1 + 60;
    t.platform.clipboard = std::string(40, 'M');
    t.ui.input.char_code = ctrl_v;
    t.ui.input.ctrl_down = 1;
    EXPECT_TRUE(edit_field(t.ui, f, false));
    EXPECT_GT(f.text.size(), 0u);
    EXPECT_LT(text_width(t, t.ui.fonts.text_bold, f.text), 60 - 8);
    EXPECT_GE(text_width(t, t.ui.fonts.text_bold, f.text + "M"), 60 - 8 - 1);
}

// The press is set directly in ui.input, and the drag and release are queued. edit_field follows
// the drag until the release, which clears mouse_buttons.
TEST(EditFieldTest, PressPlacesTheCaretAndDragSelects) {
    test::TestUi t;
    DialogField f = make_field("abcdef", 0, 0, 0, 40);
    int abc = text_width(t, t.ui.fonts.text_bold, "abc");
    // The press lies just right of "c", so the caret goes before "d".
    t.ui.input.mouse_buttons = 1;
    // 2 + width("abc") + 1 lands 1 pixel past "c", so the anchor goes to 3. The drag to 10 pixels
    // before the right edge takes the caret to the end, 6.
    t.ui.input.mouse_x = f.x1 + 2 + abc + 1;
    t.ui.input.mouse_y = f.y1 + 5;
    t.platform.move(f.x2 - 10, f.y1 + 5, 20);
    t.platform.release(f.x2 - 10, f.y1 + 5, MouseButton::left, 20);
    EXPECT_TRUE(edit_field(t.ui, f, false));
    EXPECT_EQ(f.anchor, 3);
    EXPECT_EQ(f.caret, 6);
    EXPECT_EQ(f.end, 6);
    EXPECT_EQ(t.ui.input.mouse_buttons, 0);
}

TEST(EditFieldTest, PressLeftOfTheTextPutsTheCaretFirst) {
    test::TestUi t;
    DialogField f = make_field("abcdef", 4, 4, 4, 40);
    t.ui.input.mouse_buttons = 1;
    t.ui.input.mouse_x = f.x1 + 1;
    t.ui.input.mouse_y = f.y1 + 5;
    // A release at the same point, so there is no drag, only the caret placement.
    t.platform.release(f.x1 + 1, f.y1 + 5);
    edit_field(t.ui, f, false);
    EXPECT_EQ(f.caret, 0);
    EXPECT_EQ(f.anchor, 0);
}

TEST(EditFieldTest, PressOutsideTheBoxIsIgnored) {
    test::TestUi t;
    DialogField f = make_field("abcdef", 4, 4, 4, 40);
    t.ui.input.mouse_buttons = 1;
    // 5 pixels right of the box: edit_field reports no change and the caret stays at 4.
    t.ui.input.mouse_x = f.x2 + 5;
    t.ui.input.mouse_y = f.y1 + 5;
    EXPECT_FALSE(edit_field(t.ui, f, false));
    EXPECT_EQ(f.caret, 4);
}

// ---- draw_field --------------------------------------------------------------

TEST(DrawFieldTest, CaretInvertsOneColumnAfterTheTextBeforeIt) {
    test::TestUi t;
    DialogField f = make_field("ab", 1, 1, 1, 40);
    // The plain drawing is saved first so the caret drawing can be compared against it.
    draw_field(t.ui, f, true, false, false);
    Canvas plain;
    save_screen(t.ui, plain);
    draw_field(t.ui, f, false, true, false);
    // The caret column is x1 + 4 plus the width of the text before it, "a". Rows y1 + 2 to y2 - 2
    // are XORed with 0xFFFFFF, and the next column is untouched.
    int x = f.x1 + 4 + text_width(t, t.ui.fonts.text_bold, "a");
    for (int y = f.y1; y <= f.y2; ++y) {
        uint32_t expect = (y >= f.y1 + 2 && y <= f.y2 - 2) ? (plain.pixel(x, y) ^ 0xFFFFFFu) : plain.pixel(x, y);
        EXPECT_EQ(t.ui.back.pixel(x, y), expect) << "row " << y;
        EXPECT_EQ(t.ui.back.pixel(x + 1, y), plain.pixel(x + 1, y));
    }
}

TEST(DrawFieldTest, SelectionBarCoversTheSelectedCharacters) {
    test::TestUi t;
    // The selection is bytes 1..3, "bc", so the bar spans from width("a") to width("abc") past x1
    // + 4.
    DialogField f = make_field("abcd", 3, 1, 3, 40);
    draw_field(t.ui, f, true, false, false);
    int xs = f.x1 + 4 + text_width(t, t.ui.fonts.text_bold, "a");
    int xe = f.x1 + 4 + text_width(t, t.ui.fonts.text_bold, "abc");
    int top = f.y1 + 2;
    EXPECT_EQ(t.ui.back.pixel(xs, top), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(xe - 1, top), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(xs - 1, top), colour_field);
    EXPECT_EQ(t.ui.back.pixel(xe, top), colour_field);
    bool selected_colour_used = false;
    for (const auto& d : t.texts) selected_colour_used |= d.colour == colour_selected_text && d.text == "abcd";
    EXPECT_TRUE(selected_colour_used);
}

TEST(DrawFieldTest, MaskedFieldDrawsOneAsteriskPerCharacter) {
    test::TestUi t;
    DialogField f = make_field("pass", 4, 4, 4, 40);
    draw_field(t.ui, f, true, true, true);
    EXPECT_TRUE(t.drew("****"));
    EXPECT_FALSE(t.drew("pass"));
}

// ---- fields that hide part of their text -----------------------------------------

const std::string dot = "\xE2\x80\xA2";

// n copies of dot concatenated.
std::string dots(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += dot;
    return out;
}

// Hides what follows "PIN: " in any field, as the vault hides secret values.
DialogOptions pin_options() {
    DialogOptions o;
    // Hides from byte 5, just after "PIN: ", when the text begins with "PIN: ". npos means nothing
    // is hidden.
    o.hidden_from = [](int, std::string_view text) {
        return text.rfind("PIN: ", 0) == 0 ? size_t{5} : std::string_view::npos;
    };
    // Each hidden character is drawn as one copy of this string: four digits give dots(4).
    o.hide_with = dot;
    return o;
}

const Layout two_rows{1, 2, 2};

// Two fields with Save as default. Enter on the second field ends the dialog with it.
int show_two_rows(test::TestUi& t, const DialogOptions& options, int max_length = 60) {
    int result = -1;
    return show_dialog(t.ui, "Add", "Name:|Other:", 1, "Save|Cancel", max_length, result, options);
}

// Where a caption of the button row is drawn, found by opening the dialog
// once and closing it.
std::pair<int, int> caption_point(const DialogOptions& options, const std::string& caption) {
    // The probe dialog closes at once and is only used to record where captions are drawn. The
    // returned point lies 4 pixels right of and 6 pixels below the caption's drawn origin.
    test::TestUi probe;
    probe.platform.close_box();
    show_two_rows(probe, options);
    for (const auto& d : probe.texts)
        if (d.text == caption) return {d.x + 4, d.y + 6};
    ADD_FAILURE() << "no caption " << caption;
    return {0, 0};
}

// The last text drawn in row i of the dialog.
std::string last_in_row(const test::TestUi& t, int i) {
    // Texts drawn within 3 pixels of row i's top in colour_text. The last one is the row's latest
    // state.
    std::string last;
    for (const auto& d : t.texts)
        if (std::abs(d.y - two_rows.row_top(i)) <= 3 && d.colour == colour_text) last = d.text;
    return last;
}

// True if any drawn text contains part, unlike t.drew, which (judging by its use here) needs the
// whole text.
bool drew_part(const test::TestUi& t, const std::string& part) {
    for (const auto& d : t.texts)
        if (d.text.find(part) != std::string::npos) return true;
    return false;
}

TEST(DialogHiddenTest, DrawsDotsForTheHiddenPartOnly) {
    test::TestUi t;
    t.platform.type("PIN: 1234");
    t.platform.key(Key::tab);
    t.platform.type("Note: 1234");
    t.platform.key(Key::enter);
    // The slots hold the real text, while only "PIN: " plus dots is drawn. The Show toggle appears
    // because something is hidden.
    show_two_rows(t, pin_options());
    EXPECT_EQ(slot(t, 0), "PIN: 1234");
    EXPECT_EQ(slot(t, 1), "Note: 1234");
    EXPECT_TRUE(t.drew("PIN: " + dots(4)));
    EXPECT_TRUE(t.drew("Note: 1234"));
    EXPECT_FALSE(drew_part(t, "PIN: 1"));
    EXPECT_TRUE(t.drew("Show"));  // the toggle's caption
}

TEST(DialogHiddenTest, EditingKeysWorkOnTheRealText) {
    test::TestUi t;
    t.platform.type("PIN: 1234");
    t.platform.key(Key::backspace);  // PIN: 123
    t.platform.key(Key::left);
    t.platform.key(Key::left);
    t.platform.key(Key::del);  // PIN: 13
    t.platform.type("9");      // PIN: 193
    shift_key(t, Key::left);   // selects the 9
    t.platform.type("7");      // PIN: 173
    // Moves to the last field, so Enter ends the dialog with the default.
    t.platform.key(Key::down);
    t.platform.key(Key::enter);
    show_two_rows(t, pin_options());
    EXPECT_EQ(slot(t, 0), "PIN: 173");
    EXPECT_EQ(last_in_row(t, 0), "PIN: " + dots(3));
}

// The toggle shows the hidden parts in clear and hides them again, by the
// button or by Ctrl+H (which never acts as Backspace there).
TEST(DialogHiddenTest, ShowTogglesTheHiddenPartsInClearAndBack) {
    // The same toggle is tried by click and by Ctrl+H, each in a fresh TestUi.
    const auto [show_x, show_y] = caption_point(pin_options(), "Show");
    for (const bool by_key : {false, true}) {
        test::TestUi t;
        auto toggle = [&] {
            if (by_key) t.platform.ctrl_letter('h');
            else t.platform.click(show_x, show_y);
        };
        t.platform.type("PIN: 12");
        toggle();
        // platform.run executes the check at this point of the script, while the dialog is still
        // open.
        t.platform.run([&] { EXPECT_EQ(last_in_row(t, 0), "PIN: 12") << by_key; });
        t.platform.type("3");
        t.platform.run([&] { EXPECT_EQ(last_in_row(t, 0), "PIN: 123") << by_key; });
        // Hides again, so at the end the row shows dots and the caption has become "Hide" at some
        // point.
        toggle();
        t.platform.type("4");
        t.platform.key(Key::down);
        t.platform.key(Key::enter);
        show_two_rows(t, pin_options());
        EXPECT_EQ(slot(t, 0), "PIN: 1234") << by_key;
        EXPECT_EQ(last_in_row(t, 0), "PIN: " + dots(4)) << by_key;
        EXPECT_TRUE(t.drew("Hide")) << by_key;
    }
}

TEST(DialogHiddenTest, EveryDialogOpensHidden) {
    test::TestUi t;
    set_slot(t, 0, "PIN: 4711");
    // Shows the hidden part in the first dialog only. The close ends that dialog.
    t.platform.ctrl_letter('h');  // shown in the first dialog ...
    t.platform.close_box();
    int result = 0;
    // A length of 160 makes the field start from slot 0, "PIN: 4711".
    show_dialog(t.ui, "Edit", "Name:|Other:", 1, "Save|Cancel", 160, result, pin_options());
    EXPECT_TRUE(t.drew("PIN: 4711"));
    t.texts.clear();
    t.platform.close_box();
    show_dialog(t.ui, "Edit", "Name:|Other:", 1, "Save|Cancel", 160, result, pin_options());
    EXPECT_TRUE(t.drew("PIN: " + dots(4)));  // ... hidden again in the next
    EXPECT_FALSE(drew_part(t, "4711"));
}

// Ctrl+C and Ctrl+X give the clipboard nothing from a field while part of
// it is hidden; shown, or in a field that hides nothing, they copy.
TEST(DialogHiddenTest, ClipboardGetsNothingWhileHidden) {
    // Typed text, whether the toggle shows it, the Ctrl letter, and the expected slot and
    // clipboard. A cut still empties the field when nothing is copied.
    const struct {
        const char* name;
        std::string text;
        bool shown;
        char key;
        std::string want_slot, want_clipboard;
    } cases[] = {
        {"copy hidden", "PIN: 1234", false, 'c', "PIN: 1234", "old"},
        {"cut hidden", "PIN: 1234", false, 'x', "", "old"},
        {"copy shown", "PIN: 1234", true, 'c', "PIN: 1234", "PIN: 1234"},
        {"cut shown", "PIN: 1234", true, 'x', "", "PIN: 1234"},
        {"copy a line that hides nothing", "Note: 1234", false, 'c', "Note: 1234", "Note: 1234"},
    };
    for (const auto& c : cases) {
        test::TestUi t;
        t.platform.clipboard = "old";
        t.platform.type(c.text);
        if (c.shown) t.platform.ctrl_letter('h');
        t.platform.ctrl_letter('a');
        t.platform.ctrl_letter(c.key);
        t.platform.key(Key::down);
        t.platform.key(Key::enter);
        show_two_rows(t, pin_options());
        EXPECT_EQ(slot(t, 0), c.want_slot) << c.name;
        EXPECT_EQ(t.platform.clipboard, c.want_clipboard) << c.name;
    }
}

// The dots are narrower than most characters: the field still refuses a
// character once the text in clear would reach the box's margin, so
// showing it never runs it past the box.
TEST(DialogHiddenTest, RoomIsKeptForTheTextInClear) {
    test::TestUi t;
    // 55 'W's exceed the box before the 60-character limit, even though the dots would fit.
    t.platform.type("PIN: " + std::string(55, 'W'));
    t.platform.key(Key::down);
    t.platform.key(Key::enter);
    show_two_rows(t, pin_options());
    const std::string kept = slot(t, 0);
    const int box = text_width(t, t.ui.fonts.text, std::string(61, 'R'));
    EXPECT_LT(kept.size(), 60u);
    EXPECT_LT(text_width(t, t.ui.fonts.text_bold, kept), box - 8);
    EXPECT_GE(text_width(t, t.ui.fonts.text_bold, kept + "W"), box - 8);
}

TEST(DrawFieldTest, CaretAndPointerCountHiddenCharactersAsTheirMarks) {
    test::TestUi t;
    DialogField f = make_field("ab:cd", 5, 5, 5, 40);
    // Everything from byte 3 is hidden, so "cd" is drawn as two dots.
    f.hidden_from = [](std::string_view) { return size_t{3}; };
    f.hide_with = dot;
    draw_field(t.ui, f, true, false, false);
    EXPECT_TRUE(t.drew("ab:" + dots(2)));
    Canvas plain;
    save_screen(t.ui, plain);
    draw_field(t.ui, f, false, true, false);
    // The caret at the end stands after the two dots.
    const int x = f.x1 + 4 + text_width(t, t.ui.fonts.text_bold, "ab:" + dots(2));
    EXPECT_EQ(t.ui.back.pixel(x, f.y1 + 5), plain.pixel(x, f.y1 + 5) ^ 0xFFFFFFu);

    // A press just right of the first dot puts the caret after "c".
    t.ui.input.mouse_buttons = 1;
    // Just right of the first dot, so the pointer counts the dot as "c" and the caret goes to byte
    // 4.
    t.ui.input.mouse_x = f.x1 + 2 + text_width(t, t.ui.fonts.text_bold, "ab:" + dot) + 1;
    t.ui.input.mouse_y = f.y1 + 5;
    t.platform.release(t.ui.input.mouse_x, f.y1 + 5);
    EXPECT_TRUE(edit_field(t.ui, f, false));
    EXPECT_EQ(f.caret, 4);
}

// ---- an action on the current field ------------------------------------------------

TEST(DialogActionTest, ActionChangesTheCurrentFieldAndTheCaretStaysThere) {
    DialogOptions options;
    std::vector<std::pair<int, std::string>> asked;
    options.action_caption = "Fill";
    // Called with the current field index and its text. Returning true replaces the text, and
    // returning false leaves it as it was.
    options.action = [&](int field, std::string& text) {
        asked.emplace_back(field, text);
        if (text == "keep") return false;
        text = "filled " + std::to_string(field);
        return true;
    };
    // The probe may call nothing, but asked is cleared so only this test's calls are compared.
    const auto [fill_x, fill_y] = caption_point(options, "Fill");
    asked.clear();
    for (const bool by_key : {false, true}) {
        test::TestUi t;
        // A button chosen by key shows itself pressed for 50 ms first.
        auto act = [&] {
            // Ctrl plus the caption's first letter works like a click on it.
            if (by_key) t.platform.ctrl_letter('f');
            else t.platform.click(fill_x, fill_y);
            t.platform.wait(100);
        };
        t.platform.type("keep");
        act();
        t.platform.key(Key::tab);
        t.platform.type("b");
        act();
        t.platform.type("x");
        t.platform.key(Key::enter);
        show_two_rows(t, options);
        EXPECT_EQ(slot(t, 0), "keep") << by_key;
        // The caret stays at the end of the replaced text, so the typed "x" is appended to "filled
        // 1".
        EXPECT_EQ(slot(t, 1), "filled 1x") << by_key;
        EXPECT_TRUE(t.drew("Fill")) << by_key;
        EXPECT_FALSE(t.drew("Show")) << by_key;  // nothing to hide, no toggle
    }
    // Each of the two runs asks twice: field 0 with "keep", then field 1 with "b".
    const std::vector<std::pair<int, std::string>> want = {{0, "keep"}, {1, "b"}, {0, "keep"}, {1, "b"}};
    EXPECT_EQ(asked, want);
}

// A quit asked for while the action's panel is open is handled as one
// asked in the dialog: a changed record dialog asks before it goes.
TEST(DialogActionTest, QuitDuringTheActionAsksBeforeDroppingChanges) {
    test::TestUi t;
    DialogOptions options;
    options.save_on_quit = 1;
    options.action_caption = "Fill";
    options.action = [&](int, std::string&) {
        // Requests a quit from inside the action. The dialog must handle it as a quit asked while
        // the dialog itself is open.
        t.ui.input.quit_request = 2;
        return false;
    };
    t.platform.type("changed");
    t.platform.ctrl_letter('f');
    t.platform.wait(100);
    // Answers the save-before-quitting question with Discard.
    t.platform.type("d");  // Discard
    t.platform.wait(100);
    int result = 7;
    show_dialog(t.ui, "Add", "Name:|Other:", 1, "Save|Cancel", 60, result, options);
    EXPECT_TRUE(t.drew("Save your changes before quitting?"));
    // The quit closes the dialog without a button result, so the caller's 7 stays. The quit
    // request stays set for the caller.
    EXPECT_EQ(result, 7);
    EXPECT_EQ(t.ui.input.quit_request, 2);
}

// ---- pictures to look at (QF_SHOTS) ------------------------------------------

TEST(DialogShots, FieldsAndMessage) {
    test::TestUi t;
    // Stores a picture of the dialog at the focus change, with two fields and a three-letter
    // selection in the second.
    t.ui.hooks.draw_main_frame = [&] { t.shot("dialog_fields"); };
    t.platform.type("Ada");
    t.platform.key(Key::tab);
    t.platform.type("Lovelace");
    shift_key(t, Key::left);
    shift_key(t, Key::left);
    shift_key(t, Key::left);
    t.platform.focus(true);
    int result = 0;
    show_dialog(t.ui, "Add New Address", "First:|Last:", 1, "Save|Cancel", 60, result);
    EXPECT_EQ(slot(t, 1), "Lovelace");

    test::TestUi m;
    m.ui.hooks.draw_main_frame = [&] { m.shot("dialog_yes_no"); };
    m.platform.focus(true);
    result = 0;
    // No fields. The script ends without a key, so the closing quit leaves result at 0.
    show_dialog(m.ui, "Are you sure you want to delete this address?||Ada Lovelace|Analytical Engines Ltd", "", 2,
                "Yes|No", 0, result);
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace qf
