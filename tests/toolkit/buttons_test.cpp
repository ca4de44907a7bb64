/*
 * Checks the toolkit's buttons, text buttons, pop-up panels and check options, both as exact
 * pixels on the TestUi back canvas and as handlers of scripted input. Drawing tests compare grey
 * levels of bevels and faces, and find captions in the texts TestUi records with find_text. Input
 * tests follow a fixed order: script key strokes or mouse moves on the ScriptedPlatform, call
 * pump_until_input so the first event is already in ui.input, then call push_button or
 * text_button. After the call they check the result, the frames presented and what is left on the
 * back canvas and the screen.
 */
#include "toolkit/buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/bitmaps.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

using test::TestUi;

uint32_t grey(int v) { return rgb(v, v, v); }
int brightness(uint32_t c) { return (red_of(c) + green_of(c) + blue_of(c)) / 3; }

// Pumps until the script has delivered a key, a character or a press.
void pump_until_input(Ui& ui) {
    // Stops as soon as any of the four fields is nonzero, so the widget under test finds the event
    // already waiting when it is called.
    const InputState& in = ui.input;
    while (in.char_code == 0 && in.key_code == 0 && in.mouse_buttons == 0 && in.quit_request == 0)
        pump_input(ui, false);
}

// First recorded text equal to text, or nullptr when none was drawn.
const DrawnText* find_text(const TestUi& t, const std::string& text) {
    for (const DrawnText& d : t.texts)
        if (d.text == text) return &d;
    return nullptr;
}

// A button 80 x 100 from (100, 100): last column 179, last row 199.
constexpr int bx1 = 100, by1 = 100, bx2 = 180, by2 = 200;

TEST(Buttons, RaisedBevelHasThreeLightAndThreeDarkLines) {
    TestUi t;
    draw_button(t.ui, 0, bx1, by1, bx2, by2, "", 0);
    const Canvas& b = t.ui.back;
    // Grey levels from the outer edge inward: light along the top and left, dark along the bottom
    // and right.
    const int light[3] = {255, 234, 213}, dark[3] = {48, 96, 144};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.pixel(140, by1 + i), grey(light[i]));
        EXPECT_EQ(b.pixel(bx1 + i, 150), grey(light[i]));
        EXPECT_EQ(b.pixel(140, by2 - 1 - i), grey(dark[i]));
        EXPECT_EQ(b.pixel(bx2 - 1 - i, 150), grey(dark[i]));
    }
    // The face starts at 207 and darkens one step every 4 rows (99 / 25).
    EXPECT_EQ(b.pixel(140, by1 + 3), grey(207));
    // Worked: the step index is (y - by1) / 4, so row by1 + 4 is one step down (206) and row by1 +
    // 96 is 24 steps down, 207 - 24 = 183.
    EXPECT_EQ(b.pixel(140, by1 + 4), grey(206));
    EXPECT_EQ(b.pixel(140, by1 + 96), grey(183));
}

TEST(Buttons, ShortButtonFaceDarkensEveryRow) {
    TestUi t;
    draw_button(t.ui, 0, 100, 100, 150, 120, "", 0);  // 19 / 25 rounds to 1 row per step
    // A 20-row button steps every row: row 103 is 3 steps down (204) and row 104 is 4 steps down
    // (203).
    EXPECT_EQ(t.ui.back.pixel(120, 103), grey(204));
    EXPECT_EQ(t.ui.back.pixel(120, 104), grey(203));
}

TEST(Buttons, PressedBevelHasDarkTopLeftAndLightBottomRight) {
    TestUi t;
    draw_button(t.ui, 1, bx1, by1, bx2, by2, "", 0);
    const Canvas& b = t.ui.back;
    EXPECT_EQ(b.pixel(140, by1), grey(0));
    EXPECT_EQ(b.pixel(140, by1 + 1), grey(96));
    EXPECT_EQ(b.pixel(bx1, 150), grey(0));
    EXPECT_EQ(b.pixel(bx1 + 1, 150), grey(96));
    EXPECT_EQ(b.pixel(140, by2 - 1), grey(255));
    EXPECT_EQ(b.pixel(140, by2 - 2), grey(223));
    EXPECT_EQ(b.pixel(bx2 - 1, 150), grey(255));
    EXPECT_EQ(b.pixel(bx2 - 2, 150), grey(223));
    EXPECT_EQ(b.pixel(140, 150), grey(192));
}

TEST(Buttons, TextCaptionIsCentredUnderlinedAndMovesWhenPressed) {
    TestUi t;
    // Hotkey 1 also draws the first letter on its own, at the caption's x, as the marked key.
    draw_button(t.ui, 0, 100, 100, 180, 120, "Save", 1);
    const DrawnText* raised = find_text(t, "Save");
    ASSERT_NE(raised, nullptr);
    const DrawnText* letter = find_text(t, "S");
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->x, raised->x);
    const int raised_x = raised->x, raised_y = raised->y;
    // Centred: the caption's middle lies on the button's middle (139.5).
    FontSpec font = make_font_spec(12, 400, "MS Sans Serif");
    // align_measure fills text_width, which is used to find the caption's middle.
    draw_text(t.ui, t.ui.back, 0, 0, align_measure, 0, font, "Save");
    EXPECT_NEAR(raised_x + t.ui.text_width / 2.0, 139.5, 1.0);
    t.texts.clear();
    draw_button(t.ui, 1, 100, 100, 180, 120, "Save", 0);
    const DrawnText* pressed = find_text(t, "Save");
    ASSERT_NE(pressed, nullptr);
    // Pressing shifts the caption one pixel right and one down; hotkey 0 draws no separate letter.
    EXPECT_EQ(pressed->x, raised_x + 1);
    EXPECT_EQ(pressed->y, raised_y + 1);
    EXPECT_EQ(find_text(t, "S"), nullptr);
}

// The box around the dark pixels of an arrow caption.
struct Box {
    // x2 stays -1 when no dark pixel is found, which callers read as an empty box.
    int x1 = 9999, y1 = 9999, x2 = -1, y2 = -1;
};
// Scans [x1, x2) by [y1, y2) and gives back an inclusive box around every pixel with brightness
// below 60.
Box dark_box(const Canvas& c, int x1, int y1, int x2, int y2) {
    Box box;
    for (int y = y1; y < y2; ++y)
        for (int x = x1; x < x2; ++x)
            if (brightness(c.pixel(x, y)) < 60) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
    return box;
}

TEST(Buttons, ArrowCaptionsShowTheirPictureCentredAndShiftWhenPressed) {
    for (char code : {caption_arrow_up, caption_arrow_down, caption_arrow_right, caption_arrow_left,
                      caption_big_left, caption_big_right}) {
        SCOPED_TRACE(static_cast<int>(code));
        TestUi t;
        const std::string caption(1, code);
        // A 25 x 25 button; its middle is (100 + 124) / 2 = 112 and its face lies inside the
        // 3-pixel bevel, from 103 to 121.
        draw_button(t.ui, 0, 100, 100, 125, 125, caption, 0);
        Box raised = dark_box(t.ui.back, 103, 103, 122, 122);
        ASSERT_GE(raised.x2, raised.x1);
        EXPECT_NEAR((raised.x1 + raised.x2) / 2.0, 112, 1.5);
        EXPECT_NEAR((raised.y1 + raised.y2) / 2.0, 112, 2.0);
        draw_button(t.ui, 1, 100, 100, 125, 125, caption, 0);
        Box pressed = dark_box(t.ui.back, 103, 103, 122, 122);
        EXPECT_EQ(pressed.x1, raised.x1 + 1);
        EXPECT_EQ(pressed.y1, raised.y1 + 1);
        // Arrow captions are pictures, so no text is recorded.
        EXPECT_TRUE(t.texts.empty());
    }
}

// How a test types one key stroke.
enum class Stroke { letter_s, letter_S, letter_a, ctrl_s, up, down, enter };

// Queues one stroke on the platform; arrows and Enter are sent with a second argument of 5.
void script(ScriptedPlatform& p, Stroke s) {
    switch (s) {
    case Stroke::letter_s: p.type("s"); break;
    case Stroke::letter_S: p.type("S"); break;
    case Stroke::letter_a: p.type("a"); break;
    case Stroke::ctrl_s: p.ctrl_letter('s'); break;
    case Stroke::up: p.key(Key::up, 5); break;
    case Stroke::down: p.key(Key::down, 5); break;
    case Stroke::enter: p.key(Key::enter, 5); break;
    }
    // Gives the widget time to present its pressed look before the script runs out.
    p.wait(200);  // time for the pressed look to show
}

TEST(Buttons, KeyboardActivation) {
    struct Case {
        std::string caption;
        int hotkey;
        Stroke stroke;
        int expected;
    };
    const std::string up(1, caption_arrow_up), down(1, caption_arrow_down);
    // The table expects: hotkey 1 matches the caption's first letter in either case and hotkey 2
    // its second; Ctrl+S fires only with hotkey -1; hotkey 0 ignores letters; an arrow caption
    // needs hotkey 1 and the matching arrow key; Enter fires "OK" with hotkey 0 but not "Cancel";
    // hotkey 9 fires nothing.
    const Case cases[] = {
        {"Save", 1, Stroke::letter_s, 1},  {"Save", 1, Stroke::letter_S, 1}, {"Save", 1, Stroke::letter_a, 0},
        {"Save", 2, Stroke::letter_a, 1},  {"Save", 1, Stroke::ctrl_s, 0},   {"Save", -1, Stroke::letter_s, 0},
        {"Save", -1, Stroke::ctrl_s, 1},   {"Save", 0, Stroke::letter_s, 0}, {up, 1, Stroke::up, 1},
        {up, 0, Stroke::up, 0},            {up, 1, Stroke::down, 0},         {down, 1, Stroke::down, 1},
        {"OK", 0, Stroke::enter, 1},       {"Cancel", 0, Stroke::enter, 0},  {"Save", 9, Stroke::letter_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption + " hotkey " + std::to_string(c.hotkey) + " stroke " +
                     std::to_string(static_cast<int>(c.stroke)));
        TestUi t;
        script(t.platform, c.stroke);
        pump_until_input(t.ui);
        // Counted before the call, so the frames the button itself presents can be measured.
        const int frames = t.platform.frames_presented;
        EXPECT_EQ(push_button(t.ui, 100, 100, 180, 120, c.caption, c.hotkey), c.expected);
        if (c.expected == 1) {
            EXPECT_GE(t.platform.frames_presented, frames + 2);  // pressed, then raised again
            // A top edge of 255 means the button was drawn raised again after firing.
            EXPECT_EQ(t.ui.back.pixel(140, 100), grey(255));
        } else {
            EXPECT_EQ(t.platform.frames_presented, frames);  // idle: nothing drawn
        }
    }
}

TEST(Buttons, MouseReleaseInsideActivates) {
    for (MouseButton button : {MouseButton::left, MouseButton::right}) {
        TestUi t;
        t.platform.move(140, 110);
        t.platform.press(140, 110, button);
        // (150, 112) is still inside the button, so the release counts.
        t.platform.move(150, 112, 10);
        t.platform.release(150, 112, button, 10);
        pump_until_input(t.ui);
        EXPECT_EQ(push_button(t.ui, 100, 100, 180, 120, "Save", 0), 1);
        // The press is used up, so the caller sees no button held.
        EXPECT_EQ(t.ui.input.mouse_buttons, 0);
        EXPECT_EQ(t.ui.back.pixel(140, 100), grey(255));  // raised again
        // The screen matches too, showing the raised state was actually presented.
        EXPECT_EQ(t.platform.screen.pixel(140, 100), grey(255));
    }
}

TEST(Buttons, MovingOffBeforeTheReleaseCancels) {
    TestUi t;
    t.platform.move(140, 110);
    t.platform.press(140, 110);
    t.platform.move(300, 300, 10);
    t.platform.release(300, 300, MouseButton::left, 10);
    pump_until_input(t.ui);
    // Releasing outside gives 0 but still uses up the press and leaves the button raised.
    EXPECT_EQ(push_button(t.ui, 100, 100, 180, 120, "Save", 0), 0);
    EXPECT_EQ(t.ui.input.mouse_buttons, 0);
    EXPECT_EQ(t.ui.back.pixel(140, 100), grey(255));
    EXPECT_EQ(t.platform.screen.pixel(140, 100), grey(255));
}

TEST(Buttons, APressElsewhereIsLeftToTheCaller) {
    TestUi t;
    t.platform.press(300, 300);
    t.platform.release(300, 300, MouseButton::left, 10);
    pump_until_input(t.ui);
    // The press lies outside the button, so push_button must read no further events and must leave
    // mouse_buttons at 1.
    const size_t left = t.platform.steps_left();
    EXPECT_EQ(push_button(t.ui, 100, 100, 180, 120, "Save", 0), 0);
    EXPECT_EQ(t.platform.steps_left(), left);
    EXPECT_EQ(t.ui.input.mouse_buttons, 1);
}

TEST(Buttons, TextButtonTracksThePressAndEndsInItsOwnColour) {
    struct Case {
        int release_x;
        int expected;
    };
    // A release at 210 stays on the text and fires; one at 600 is off it and cancels.
    for (const Case& c : {Case{210, 1}, Case{600, 0}}) {
        SCOPED_TRACE(c.release_x);
        TestUi t;
        draw_text(t.ui, t.ui.back, 200, 300, align_left, colour_label, t.ui.fonts.heading, "Visit our web site");
        // Afterwards the text shows in its own colour over what lay there,
        // with no trace of the pressed colour.
        Canvas expected;
        // expected is the screen as it was, with the text drawn over it once more in its own
        // colour.
        save_screen(t.ui, expected);
        draw_text(t.ui, expected, 200, 300, align_left, colour_label, t.ui.fonts.heading, "Visit our web site");
        t.platform.move(210, 310);
        t.platform.press(210, 310);
        t.platform.move(c.release_x, 310, 10);
        t.platform.release(c.release_x, 310, MouseButton::left, 10);
        pump_until_input(t.ui);
        EXPECT_EQ(text_button(t.ui, 200, 300, align_left, colour_label, t.ui.fonts.heading, "Visit our web site"),
                  c.expected);
        int changed = 0;
        // Every pixel around the text must match, so no pressed colour may remain.
        for (int y = 295; y < 325; ++y)
            for (int x = 195; x < 400; ++x) changed += t.ui.back.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(changed, 0);
    }
}

TEST(Buttons, TextButtonIgnoresPressesBesideIt) {
    TestUi t;
    t.platform.press(100, 310);
    pump_until_input(t.ui);
    // A press at x = 100 must give 0 with either alignment.
    EXPECT_EQ(text_button(t.ui, 200, 300, align_left, colour_label, t.ui.fonts.heading, "Visit"), 0);
    EXPECT_EQ(text_button(t.ui, 200, 300, align_right, colour_label, t.ui.fonts.heading, "Visit"), 0);
}

TEST(Buttons, PopupPanelHasBorderTextureHighlightsAndShadow) {
    TestUi t;
    // A gradient texture makes each position's colour distinct, so the face can be matched to the
    // panel's place.
    t.ui.popup_image.gradient_rect(rgb(240, 230, 200), rgb(120, 140, 160), false, 0, 0, 1024, 768);
    Canvas before;
    save_screen(t.ui, before);
    const int x1 = 300, y1 = 200, x2 = 600, y2 = 400, mid = 300;
    draw_popup_panel(t.ui, x1, y1, x2, y2);
    const Canvas& b = t.ui.back;
    // A black border on the left, right and bottom edges.
    EXPECT_EQ(b.pixel(x1, mid), colour_black);
    EXPECT_EQ(b.pixel(x2 - 1, mid), colour_black);
    EXPECT_EQ(b.pixel(450, y2 - 1), colour_black);
    // The face is the pop-up texture at the panel's own place.
    EXPECT_EQ(b.pixel(450, mid), t.ui.popup_image.pixel(450, mid));
    EXPECT_EQ(b.pixel(x1 + 20, y1 + 30), t.ui.popup_image.pixel(x1 + 20, y1 + 30));
    // Inner edges are lighter on the top and left and darker on the bottom and right, each by more
    // than 20 against the texture.
    EXPECT_GT(brightness(b.pixel(x1 + 1, mid)), brightness(t.ui.popup_image.pixel(x1 + 1, mid)) + 20);
    EXPECT_GT(brightness(b.pixel(450, y1 + 1)), brightness(t.ui.popup_image.pixel(450, y1 + 1)) + 20);
    EXPECT_LT(brightness(b.pixel(x2 - 2, mid)), brightness(t.ui.popup_image.pixel(x2 - 2, mid)) - 20);
    EXPECT_LT(brightness(b.pixel(450, y2 - 2)), brightness(t.ui.popup_image.pixel(450, y2 - 2)) - 20);
    // The shadow fades out over nine pixels below and right, starting 5 down.
    EXPECT_LT(brightness(b.pixel(x2, mid)), brightness(before.pixel(x2, mid)));
    EXPECT_LT(brightness(b.pixel(450, y2)), brightness(before.pixel(450, y2)));
    // Nine pixels to the right the shadow has faded out, and near the top and left corners it has
    // not begun.
    EXPECT_EQ(b.pixel(x2 + 9, mid), before.pixel(x2 + 9, mid));
    EXPECT_EQ(b.pixel(x2, y1 + 2), before.pixel(x2, y1 + 2));
    EXPECT_EQ(b.pixel(x1 + 2, y2), before.pixel(x1 + 2, y2));
}

TEST(Buttons, PopupPanelShadowStopsAtTheWindowEdge) {
    TestUi t;
    // The panel touches the bottom-right corner, so its shadow would fall outside the window; the
    // border must still be drawn.
    draw_popup_panel(t.ui, 900, 700, 1024, 768);
    EXPECT_EQ(t.ui.back.pixel(1000, 767), colour_black);
}

TEST(Buttons, CheckOption) {
    TestUi t;
    const int x = 200, y = 300;
    int marked = 0;
    // First argument 1 draws the label too: 20 pixels right of x, in colour_list_text.
    draw_check_option(t.ui, 1, x, y, marked, "Print phone numbers");
    const DrawnText* label = find_text(t, "Print phone numbers");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x, x + 20);
    EXPECT_EQ(label->y, y);
    EXPECT_EQ(label->colour, colour_list_text);
    // True when any dark pixel lies inside the box, which means the tick is showing.
    auto dark_in_box = [&] { return dark_box(t.ui.back, x + 3, y + 3, x + 12, y + 12).x2 >= 0; };
    EXPECT_EQ(t.ui.back.pixel(x + 7, y + 7), colour_field);
    EXPECT_FALSE(dark_in_box());
    marked = 5;
    draw_check_option(t.ui, 0, x, y, marked, "Print phone numbers");
    // Any nonzero mark is stored back as 1.
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(dark_in_box());
    marked = 0;
    draw_check_option(t.ui, 0, x, y, marked, "Print phone numbers");
    EXPECT_FALSE(dark_in_box());
    EXPECT_EQ(marked, 0);
}

TEST(Buttons, Shots) {
    // Opt-in only: pictures are written just when QF_SHOTS names a folder.
    if (!std::getenv("QF_SHOTS")) GTEST_SKIP() << "QF_SHOTS names no folder";
    TestUi t;
    load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
    load_background(t.ui, "", "POPUP", t.ui.popup_image);
    t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
    const int x1 = 262, y1 = 200, x2 = 762, y2 = 520;
    // A sample dialog that puts every widget together over the real textures.
    draw_popup_panel(t.ui, x1, y1, x2, y2);
    draw_text(t.ui, t.ui.back, 512, y1 + 14, align_centre, colour_heading, t.ui.fonts.heading, "Edit Address");
    draw_text(t.ui, t.ui.back, x1 + 24, y1 + 50, align_left, colour_label, t.ui.fonts.text,
              "Please check the fields below.");
    draw_text(t.ui, t.ui.back, x1 + 24, y1 + 76, align_left, colour_text, t.ui.fonts.small_bold, "First");
    draw_inset_box(t.ui, x1 + 120, y1 + 74, x2 - 60, y1 + 94, colour_field);
    draw_text(t.ui, t.ui.back, x1 + 124, y1 + 74, align_left, colour_text, t.ui.fonts.text_bold, "Margaret");
    draw_button(t.ui, 0, x2 - 50, y1 + 74, x2 - 33, y1 + 95, std::string(1, caption_arrow_up), 1);
    draw_button(t.ui, 1, x2 - 32, y1 + 74, x2 - 15, y1 + 95, std::string(1, caption_arrow_down), 1);
    draw_button(t.ui, 0, x1 + 24, y1 + 110, x1 + 44, y1 + 140, std::string(1, caption_big_left), 1);
    draw_button(t.ui, 0, x1 + 48, y1 + 110, x1 + 68, y1 + 140, std::string(1, caption_big_right), 1);
    draw_button(t.ui, 0, x1 + 80, y1 + 112, x1 + 97, y1 + 129, std::string(1, caption_arrow_left), 1);
    draw_button(t.ui, 0, x1 + 100, y1 + 112, x1 + 117, y1 + 129, std::string(1, caption_arrow_right), 1);
    draw_resource_image(t.ui, "ALERT", 2, t.ui.back, x1 + 140, y1 + 108, 0);
    draw_resource_image(t.ui, "TITLE", 2, t.ui.back, x1 + 190, y1 + 112, 0);
    t.ui.back.fill_rect(colour_list_back, x1 + 24, y1 + 160, 200, 92);
    int on = 1, off = 0;
    draw_check_option(t.ui, 1, x1 + 30, y1 + 168, on, "Home phone");
    draw_check_option(t.ui, 1, x1 + 30, y1 + 190, off, "Work phone");
    draw_resource_image(t.ui, "CHECKED_BOX", 2, t.ui.back, x1 + 30, y1 + 214, 0);
    draw_resource_image(t.ui, "UNCHECKED_BOX", 2, t.ui.back, x1 + 30, y1 + 234, 0);
    draw_text_shadow(t.ui, t.ui.back, x1 + 52, y1 + 212, align_left, colour_list_text, t.ui.fonts.text, "Ada Lovelace",
                     colour_shadow);
    draw_text_shadow(t.ui, t.ui.back, x1 + 52, y1 + 232, align_left, colour_list_text, t.ui.fonts.text, "Alan Turing",
                     colour_shadow);
    draw_resource_image(t.ui, "DRIVE_ICON", 2, t.ui.back, x1 + 250, y1 + 166, 0);
    draw_resource_image(t.ui, "UPFOLDER_ICON", 2, t.ui.back, x1 + 250, y1 + 190, 0);
    draw_resource_image(t.ui, "FOLDER_ICON", 2, t.ui.back, x1 + 250, y1 + 210, 0);
    draw_resource_image(t.ui, "FILE_ICON", 2, t.ui.back, x1 + 250, y1 + 230, 0);
    draw_text(t.ui, t.ui.back, x1 + 272, y1 + 164, align_left, colour_text, t.ui.fonts.text, "Home");
    draw_text(t.ui, t.ui.back, x1 + 272, y1 + 188, align_left, colour_text, t.ui.fonts.text, "..");
    draw_text(t.ui, t.ui.back, x1 + 272, y1 + 208, align_left, colour_text, t.ui.fonts.text, "Documents");
    draw_text(t.ui, t.ui.back, x1 + 272, y1 + 228, align_left, colour_text, t.ui.fonts.text, "contacts.vcf");
    draw_button(t.ui, 0, x2 - 280, y2 - 44, x2 - 200, y2 - 20, "Save", 1);
    draw_button(t.ui, 1, x2 - 190, y2 - 44, x2 - 110, y2 - 20, "Delete", 1);
    // Hotkeys 1 and -1 draw the caption differently; "Cancel" shows the -1 form.
    draw_button(t.ui, 0, x2 - 100, y2 - 44, x2 - 20, y2 - 20, "Cancel", -1);
    t.shot("panel_with_buttons");
}

}  // namespace
}  // namespace qf
