/*
 * Exercises the list-choice dialog through the test UI. The layout tests call layout_choice on its
 * own and check the panel, list and button-row rectangles. The run tests follow one pattern:
 * clicks and keys are queued on t.platform first, and then open() calls show_choice, which
 * consumes them in order. Most scripts end by typing "c", which answers with button 1 and closes
 * the dialog, so the final selection can be read back. Other checks cover the option texts left in
 * the dialog slots, the pixels under the panel, and the split of an option at '+' into a left part
 * and a right part.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_ui.h"
#include "toolkit/choice.h"
#include "toolkit/dialog.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// Row pitch of the list that these tests assume. row_y steps by it, and LabelLayouts samples the
// second row at list_y1 + lh + 1.
constexpr int lh = 23;

// The expected geometry for one call of layout_choice. title, options and buttons are
// '|'-separated, as layout_choice takes them. The ints are the panel edges, the list rectangle and
// the origin of the button row.
struct LayoutCase {
    std::string title, options, buttons;
    int left, top, right, bottom;
    int list_x1, list_y1, list_x2, list_y2;
    int button_x, button_y;
};

class ChoiceLayoutTest : public testing::TestWithParam<LayoutCase> {};

// Short texts, so the button row sets the width: 50 + 70 x (buttons + 1).
TEST_P(ChoiceLayoutTest, PanelListAndButtons) {
    const LayoutCase& c = GetParam();
    test::TestUi t;
    // First case: three buttons give 50 + 70 × 4 = 330 = 677 − 347. Second case: two buttons give
    // 260 = 642 − 382. Both panels are centred on x = 512.
    ChoiceLayout l = layout_choice(t.ui, c.title, c.options, c.buttons);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.right, c.right);
    EXPECT_EQ(l.bottom, c.bottom);
    EXPECT_EQ(l.list_x1, c.list_x1);
    EXPECT_EQ(l.list_y1, c.list_y1);
    EXPECT_EQ(l.list_x2, c.list_x2);
    EXPECT_EQ(l.list_y2, c.list_y2);
    EXPECT_EQ(l.button_x, c.button_x);
    EXPECT_EQ(l.button_y, c.button_y);
}

// The listed numbers show the rules. One more option adds one row, 68 − 45 = 23 = lh, to the list.
// A two-line title moves the list down by 2 × 23, from top + 10 to top + 56. The button row always
// starts 25 in from the left and 16 below the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceLayoutTest,
    testing::Values(LayoutCase{"", "A|B", "File|Clipboard|Cancel", 347, 326, 677, 442, 364, 336, 658, 381, 372, 397},
                    LayoutCase{"Export|Format", "A|B|C", "OK|Cancel", 382, 292, 642, 477, 399, 348, 623, 416, 407,
                               432}));

// The option is wider than 50 + 70 × 3, so the panel width follows the text: 50 plus the measured
// width, within 1 pixel.
TEST(ChoiceLayoutTest, WideOptionWidensThePanel) {
    test::TestUi t;
    std::string wide = "A rather long option text that is wider than the buttons";
    // This is a measuring call. The width is read back from t.ui.text_width on the next line.
    draw_text(t.ui, t.ui.back, 0, 0, align_measure, 0, t.ui.fonts.text, wide);
    int w = t.ui.text_width;
    ChoiceLayout l = layout_choice(t.ui, "", wide + "|B", "OK|Cancel");
    EXPECT_NEAR(l.right - l.left, 50 + w, 1);
}

// Opens "Export|Choose a format" over three or five options with OK|Cancel.
struct ChoiceRun : testing::Test {
    test::TestUi t;
    std::string options = "Comma separated|Tab separated|vCard";
    // Built from the current options on every call, so a test that reassigns options before
    // clicking gets matching geometry.
    ChoiceLayout layout() { return layout_choice(t.ui, "Export|Choose a format", options, "OK|Cancel"); }
    // Points 10 pixels into row r. For example, row 1 is at list_y1 + 23 + 10.
    int row_y(int r) { return layout().list_y1 + r * lh + 10; }
    int row_x() { return layout().list_x1 + 40; }
    // Only queued. The click happens when open() runs the dialog.
    void click_row(int r) { t.platform.click(row_x(), row_y(r)); }
    // Returns result; selected is updated.
    int open(int& selected, int result = -9) {
        // The default -9 is no button's number. A run that is ended by the quit after the script
        // leaves result as it was passed in.
        show_choice(t.ui, "Export|Choose a format", options, "OK|Cancel", result, selected);
        return result;
    }
};

// in is the preselection passed to show_choice, and out is the selection it must report.
struct ClampCase {
    int in, out;
};

class ChoiceClamp : public ChoiceRun, public testing::WithParamInterface<ClampCase> {};

// Typing "c" closes at once, so only the clamping can change selected. With three options, 5
// becomes 2 and -3 becomes 0.
TEST_P(ChoiceClamp, PreselectionIsClampedIntoTheList) {
    t.platform.type("c");
    int selected = GetParam().in;
    EXPECT_EQ(open(selected), 1);
    EXPECT_EQ(selected, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoiceClamp,
                         testing::Values(ClampCase{5, 2}, ClampCase{-3, 0}, ClampCase{1, 1}, ClampCase{2, 2}));

// The first click moves the selection from 0 to row 1. The second click, on the now-selected row,
// confirms with button 0.
TEST_F(ChoiceRun, SecondClickOnTheSelectedOptionReturnsTheFirstButton) {
    click_row(1);
    click_row(1);
    int selected = 0;
    EXPECT_EQ(open(selected), 0);
    EXPECT_EQ(selected, 1);
}

// The click only moves the selection, because row 2 is not the preselected one. Cancel then
// reports it unchanged.
TEST_F(ChoiceRun, ClickSelectsAndLetterCCancelsKeepingTheSelection) {
    click_row(2);
    t.platform.type("c");
    int selected = 0;
    EXPECT_EQ(open(selected), 1);
    EXPECT_EQ(selected, 2);
}

// Row 0 is already selected when the dialog opens, so one click is enough to confirm.
TEST_F(ChoiceRun, ClickOnThePreselectedOptionConfirmsAtOnce) {
    click_row(0);
    int selected = 0;
    EXPECT_EQ(open(selected), 0);
    EXPECT_EQ(selected, 0);
}

TEST_F(ChoiceRun, EnterChoosesOk) {
    t.platform.key(Key::enter);
    int selected = 1;
    EXPECT_EQ(open(selected), 0);
    EXPECT_EQ(selected, 1);
}

// Buttons are 70 pixels apart. This point is 35 pixels into the second button's slot and 12 pixels
// down, so it hits button 1.
TEST_F(ChoiceRun, ClickingAButtonReturnsItsNumber) {
    ChoiceLayout l = layout();
    t.platform.click(l.button_x + 70 + 35, l.button_y + 12);
    int selected = 0;
    EXPECT_EQ(open(selected), 1);
}

// There is no script, so the quit ends the dialog and the caller's 7 comes back untouched.
TEST_F(ChoiceRun, QuitKeepsTheResult) {
    int selected = 1;
    EXPECT_EQ(open(selected, 7), 7);
    EXPECT_EQ(selected, 1);
}

// After closing, option i is readable from dialog slot i.
TEST_F(ChoiceRun, OptionsAreLeftInTheDialogSlots) {
    t.platform.type("c");
    int selected = 0;
    open(selected);
    EXPECT_EQ(dialog_slot_text(t.ui.dialog_values, 0), "Comma separated");
    EXPECT_EQ(dialog_slot_text(t.ui.dialog_values, 1), "Tab separated");
    EXPECT_EQ(dialog_slot_text(t.ui.dialog_values, 2), "vCard");
}

// Samples a pixel that the list will cover. It must come back both in the back buffer and on the
// platform screen.
TEST_F(ChoiceRun, ScreenUnderThePanelIsRestored) {
    ChoiceLayout l = layout();
    uint32_t before = t.ui.back.pixel(l.list_x1 + 5, l.list_y1 + 5);
    t.platform.type("c");
    int selected = 0;
    open(selected);
    EXPECT_EQ(t.ui.back.pixel(l.list_x1 + 5, l.list_y1 + 5), before);
    EXPECT_EQ(t.platform.screen.pixel(l.list_x1 + 5, l.list_y1 + 5), before);
}

// Key pressed once. from is the preselection and to is the selection after the key.
struct KeyCase {
    Key key;
    int from, to;
};

class ChoiceKeys : public ChoiceRun, public testing::WithParamInterface<KeyCase> {};

// Five options, so the cases reach both ends. Home, Page Up, End and Page Down jump to 0 or 4,
// while Up at 0 and Down at 4 stay put.
TEST_P(ChoiceKeys, MoveTheSelection) {
    // Assigned before anything is queued, so open() and layout() both use the five-option list.
    options = "One|Two|Three|Four|Five";
    t.platform.key(GetParam().key);
    t.platform.type("c");
    int selected = GetParam().from;
    EXPECT_EQ(open(selected), 1);
    EXPECT_EQ(selected, GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChoiceKeys,
                         testing::Values(KeyCase{Key::down, 1, 2}, KeyCase{Key::up, 1, 0}, KeyCase{Key::up, 0, 0},
                                         KeyCase{Key::down, 4, 4}, KeyCase{Key::home, 3, 0},
                                         KeyCase{Key::page_up, 3, 0}, KeyCase{Key::end, 1, 4},
                                         KeyCase{Key::page_down, 1, 4}));

// The part before '+' starts at list_x1 + 2. The part after it ends at list_x2 - 4. The '+' itself
// is never drawn.
TEST_F(ChoiceRun, PlusSplitsAnOptionIntoLeftAndRightParts) {
    options = "Avery 5160+(L7160)|Plain list";
    ChoiceLayout l = layout();
    t.platform.type("c");
    // Preselecting row 1 keeps the first option unselected while the list is drawn.
    int selected = 1;
    open(selected);
    bool left = false, right = false, plain = false;
    for (const DrawnText& d : t.texts) {
        if (d.text == "Avery 5160") left = d.x == l.list_x1 + 2;
        if (d.text == "(L7160)") {
            draw_text(t.ui, t.ui.back, 0, 0, align_measure, 0, t.ui.fonts.text, d.text);
            // The right edge of the drawn part is its x plus its measured width.
            right = d.x + t.ui.text_width == l.list_x2 - 4;
        }
        if (d.text == "Plain list") plain = d.x == l.list_x1 + 2;
        EXPECT_EQ(d.text.find('+'), std::string::npos) << d.text;
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
    EXPECT_TRUE(plain);
}

// draw_choice with selection 1 fills the second row with colour_selection and leaves the first in
// colour_field. t.shot keeps a picture to look at.
TEST(ChoicePicture, LabelLayouts) {
    test::TestUi t;
    ChoiceLayout l = layout_choice(t.ui, "Print labels|Choose a label layout",
                                   "Avery 5160+(L7160)|Avery 5161+(L7161)|Avery 5162+(L7162)|Plain address list",
                                   "OK|Cancel");
    draw_choice(t.ui, l, 1);
    EXPECT_EQ(t.ui.back.pixel(l.list_x1 + 1, l.list_y1 + lh + 1), colour_selection);
    EXPECT_EQ(t.ui.back.pixel(l.list_x1 + 1, l.list_y1 + 1), colour_field);
    t.shot("choice_dialog");
}

}  // namespace
}  // namespace qf
