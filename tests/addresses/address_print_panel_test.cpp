#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "addresses/address_print_fixture.h"
#include "printing/print_report.h"
#include "printing/print_setup.h"
#include "shell/data_files.h"
#include "toolkit/choice.h"
#include "toolkit/text.h"

namespace qf {
namespace {

// The 580 x 360 panel centred on the 1024 x 768 window, and the 330-pixel
// Day-Timer panel.
constexpr int left = 222, top = 204, right = 801;
constexpr int day_timer_top = 219;
constexpr int ok_x = 512, buttons_y = top + 297;

const std::string label_option = "Labels:  2-5/8\" x 1\" + (Avery 5160)";
const std::string envelope_option = "Envelopes:  9-1/2\" x 4-1/8\"";
const std::string day_timer_option = "Day-Timer #20254 or #20584 Portable:  2 pages per sheet";

class AddressPrintPanelTest : public test::AddressPrintTest {
protected:
    void click(int x, int y, MouseButton button = MouseButton::left) { t.platform.click(x, y, button); }
    void ok() { click(ok_x, buttons_y); }
    void answer_dialog() {  // the one-button message in front
        t.platform.key(Key::enter);
        t.platform.wait(100);
    }
};

TEST_F(AddressPrintPanelTest, RightClickSwitchesALabelOffAndOkKeepsTheLayout) {
    // Preview of the portrait page: 170 x 220 from (267, 244), 50 thousandths a pixel.
    click(331, 259, MouseButton::right);  // row 0, column 1
    click(773, top + 138);                // the right arrow of the horizontal position
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_TRUE(t.drew("Labels:  2-5/8\" x 1\"  (Avery 5160)"));
    EXPECT_EQ(setup.block.byte_at(ps_cell_masks), 255 & ~2);
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 250);  // 188 + 63, snapped
    EXPECT_EQ(folder.read("AP262100.dat").size(), static_cast<size_t>(ps_get(setup, ps_total)));

    // Opened again: the position stays, the labels are all on and copies is 1.
    PrintSetup again;
    click(ok_x + 60, buttons_y);  // Cancel
    EXPECT_FALSE(address_print_setup(t.ui, context, again, label_option, 3));
    EXPECT_EQ(ps_get(again, ps_horizontal_position), 250);
    EXPECT_EQ(again.block.byte_at(ps_cell_masks), 255);
    EXPECT_EQ(again.block.byte_at(ps_copies), 1);
}

TEST_F(AddressPrintPanelTest, TheEnvelopeNeedsAReturnAddressBeforeItPrints) {
    ok();
    answer_dialog();
    click(600, top + 220);  // the return address area
    t.platform.type("Jo Bloggs");
    const test::DialogGeometry d{1, 4, 2};
    click(d.button_x(0) + 35, d.button_y() + 12);  // Save
    t.platform.hold_ctrl(true);
    t.platform.key(Key::right);
    t.platform.hold_ctrl(false);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, envelope_option, 1));
    EXPECT_TRUE(t.drew("You must enter a return address"));
    EXPECT_TRUE(t.drew("** Click here to enter **"));
    EXPECT_EQ(return_address_line(setup, 0), "Jo Bloggs");
    // The envelope has no spacing rows: Ctrl+Right changes nothing.
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 0);
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 1500);
}

TEST_F(AddressPrintPanelTest, ChoosingAnotherPrinterStartsItsPaperDialogFromLetter) {
    click(600, top + 48);  // the printer box
    click(650, top + 64 + 23 + 11);  // "Save as PDF", the second row
    for (int i = 0; i < 4; ++i) t.platform.key(Key::down);
    t.platform.type("o");  // A4, portrait
    t.platform.wait(100);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_EQ(printer_name(setup), pdf_printer_name);
    EXPECT_EQ(paper_code(setup), paper_a4);
    EXPECT_TRUE(t.drew("Save as PDF|Paper and orientation") || t.drew("Paper and orientation"));
}

TEST_F(AddressPrintPanelTest, TheSamePrinterKeepsItsPaperAndALonePrinterNeedsNoList) {
    // Office on A4 first; choosing Office again starts its dialog on A4.
    click(600, top + 48);
    click(650, top + 64 + 11);  // "Office", the first row
    for (int i = 0; i < 4; ++i) t.platform.key(Key::down);
    t.platform.type("o");
    t.platform.wait(100);
    click(600, top + 48);
    click(650, top + 64 + 11);
    t.platform.type("o");  // accepted as it opened
    t.platform.wait(100);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_EQ(printer_name(setup), "Office");
    EXPECT_EQ(paper_code(setup), paper_a4);

    // Without print queues the PDF printer is the only one: no list.
    system.queue_names.clear();
    system.default_name.clear();
    t.texts.clear();
    click(600, top + 48);
    t.platform.type("o");
    t.platform.wait(100);
    ok();
    PrintSetup alone;
    ASSERT_TRUE(address_print_setup(t.ui, context, alone, envelope_option, 4));
    EXPECT_TRUE(t.drew("Paper and orientation"));
    EXPECT_FALSE(t.drew("Office"));
    EXPECT_EQ(printer_name(alone), pdf_printer_name);
}

TEST_F(AddressPrintPanelTest, FontAndSizeComeFromTheirLists) {
    click(600, top + 78);  // the font box
    t.platform.type("d");  // the first family from D on
    t.platform.key(Key::enter);
    click(600, top + 108);  // the size box: 14 point highlighted
    t.platform.key(Key::down);
    t.platform.key(Key::enter);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_GE(face_name(setup).substr(0, 1), "D");
    EXPECT_NE(face_name(setup), "Arial");
    EXPECT_EQ(ps_get(setup, ps_font_size), 15);
    EXPECT_TRUE(t.drew("15 Point"));
}

TEST_F(AddressPrintPanelTest, ArrowKeysNudgeAndCtrlArrowsSpace) {
    t.platform.key(Key::right);
    t.platform.key(Key::down);
    t.platform.hold_ctrl(true);
    t.platform.key(Key::right);
    t.platform.key(Key::down);
    t.platform.hold_ctrl(false);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 250);
    EXPECT_EQ(ps_get(setup, ps_vertical_position), 562);  // 563 snapped
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 188);
    EXPECT_EQ(ps_get(setup, ps_vertical_spacing), 62);
}

TEST_F(AddressPrintPanelTest, DraggingThePreviewMovesTheLayoutOneScaleUnitAPixel) {
    t.platform.move(300, 300);
    t.platform.press(300, 300);
    t.platform.move(302, 304, 20);
    t.platform.move(303, 306, 20);
    t.platform.release(303, 306, MouseButton::left, 20);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 312);  // 188 + 3 x 50, snapped
    EXPECT_EQ(ps_get(setup, ps_vertical_position), 812);    // 500 + 6 x 50, snapped
    // Dragged further, the cells stop at the page's edge.
    t.platform.move(300, 300);
    t.platform.press(300, 300);
    t.platform.move(340, 300, 20);
    t.platform.release(340, 300, MouseButton::left, 20);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 375);  // 8500 - 3 x 2625 - 2 x 125
}

TEST_F(AddressPrintPanelTest, ResetAsksFirstAndGoesBackToTheDefaults) {
    click(773, top + 138);
    click(ok_x - 60, buttons_y);  // Reset
    t.platform.type("o");
    t.platform.wait(100);
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    EXPECT_TRUE(t.drew("Do you want to return to"));
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 188);
}

// A damaged profile is left out when the panel opens; the OK that replaces
// it first keeps it as a damaged copy, noted in the error log.
TEST_F(AddressPrintPanelTest, OkKeepsADamagedProfileBeforeReplacingIt) {
    folder.write("AP262100.dat", "QF damaged print settings");
    t.ui.log = ErrorLog(folder.path("error.log"));
    ok();
    ASSERT_TRUE(address_print_setup(t.ui, context, setup, label_option, 3));
    const std::string copy = "AP262100.dat.damaged-" + local_date();
    EXPECT_EQ(folder.read(copy), "QF damaged print settings");
    EXPECT_EQ(folder.read("AP262100.dat").size(), static_cast<size_t>(ps_get(setup, ps_total)));
    EXPECT_NE(folder.read("error.log").find(copy), std::string::npos);
}

TEST_F(AddressPrintPanelTest, DayTimerQuickIndexSwitchIsKeptInTheProfile) {
    click(left + 300, day_timer_top + 228);
    click(ok_x, day_timer_top + 297);
    ASSERT_TRUE(day_timer_setup(t.ui, context, setup, day_timer_option));
    EXPECT_EQ(setup.block.byte_at(ps_quick_index), 1);
    EXPECT_EQ(static_cast<uint8_t>(folder.read("AP300575.dat").at(ps_quick_index)), 1);
}

// The short redraw after a nudge, a list choice or a switch repaints only
// the preview and the values: over an unchanged block it leaves every panel
// exactly as the full drawing left it (the Reset button, the "Hide
// Outlines" caption and the labels' hint among what it must not wipe).
TEST_F(AddressPrintPanelTest, AShortRedrawLeavesEveryPanelAsTheFullDrawingLeftIt) {
    struct Panel {
        const char* name;
        std::function<void(bool full)> draw;
    };
    const std::vector<Panel> panels = {
        {"labels", [&](bool full) { draw_address_print_setup(t.ui, context, setup, label_option, 3, full); }},
        {"envelope", [&](bool full) { draw_address_print_setup(t.ui, context, setup, envelope_option, 1, full); }},
        {"address book pages",
         [&](bool full) { draw_address_print_setup(t.ui, context, setup, "Address Book:  2 pages per sheet", 6, full); }},
        {"day timer", [&](bool full) { draw_day_timer_setup(t.ui, context, setup, day_timer_option, full); }},
        {"vehicle report",
         [&](bool full) { draw_report_print_setup(t.ui, setup, "Print Selected Vehicle Records", full); }},
    };
    const std::vector<PrintJob> jobs = {address_layout_job(3), address_layout_job(1), address_layout_job(6),
                                        day_timer_job(), vehicle_report_job()};
    for (size_t i = 0; i < panels.size(); ++i) {
        reset_print_settings(context, setup, jobs[i]);
        t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
        panels[i].draw(true);
        Canvas full(1024, 768);
        full.copy_from(t.ui.back, 0, 0, 1024, 768, 0, 0);
        panels[i].draw(false);
        int differing = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                if (t.ui.back.pixel(x, y) != full.pixel(x, y) && differing++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        EXPECT_EQ(differing, 0) << panels[i].name << ": first at " << first_x << "," << first_y;
    }
    // After a nudge the preview moves and the rest stands.
    reset_print_settings(context, setup, jobs[0]);
    panels[0].draw(true);
    nudge_position(setup, NudgeDirection::right);
    panels[0].draw(false);
    EXPECT_TRUE(t.drew("0.250\""));
    t.shot("print_label_panel_nudged");
}

TEST_F(AddressPrintPanelTest, Pictures) {
    reset_print_settings(context, setup, address_layout_job(3));
    setup.block.put_byte(ps_cell_masks + 0, 0xfa);
    setup.block.put_byte(ps_copies, 2);
    draw_address_print_setup(t.ui, context, setup, label_option, 3, true);
    EXPECT_EQ(t.ui.back.pixel(setup.preview_left + 10, setup.preview_top + 40), rgb(220, 220, 220));
    EXPECT_EQ(t.ui.back.pixel(setup.preview_left + 10, setup.preview_top + 20), rgb(255, 255, 255));  // off
    EXPECT_TRUE(t.drew("2 labels of each address"));
    t.shot("print_label_panel");
    setup.block.put_byte(ps_copies, 1);
    draw_address_print_setup(t.ui, context, setup, label_option, 3, true);
    EXPECT_TRUE(t.drew("1 label of each address"));

    t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
    reset_print_settings(context, setup, address_layout_job(1));
    set_return_address_line(setup, 0, "Jo Bloggs");
    set_return_address_line(setup, 1, "1 Long Lane");
    draw_address_print_setup(t.ui, context, setup, envelope_option, 1, true);
    t.shot("print_envelope_panel");

    t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
    reset_day_timer_settings(context, setup);
    setup.block.put_byte(ps_quick_index, 1);
    draw_day_timer_setup(t.ui, context, setup, day_timer_option, true);
    t.shot("print_day_timer_panel");

    // Legal, the longest paper, upright and turned: the preview stays in
    // its square beside the rows and above the buttons.
    for (int orientation : {1, 2}) {
        t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
        reset_print_settings(context, setup, address_layout_job(3));
        setup.block.put_word(ps_driver_paper_size, paper_legal);
        setup.block.put_byte(ps_orientation, orientation);
        draw_address_print_setup(t.ui, context, setup, label_option, 3, true);
        EXPECT_LE(setup.preview_top + setup.preview_height + 4, top + 280) << orientation;
        t.shot(orientation == 1 ? "print_label_panel_legal" : "print_label_panel_legal_landscape");
    }

    t.ui.back.copy_from(t.ui.background_image, 0, 0, 1024, 768, 0, 0);
    const ChoiceLayout paper = layout_choice(t.ui, "Office|Paper and orientation", paper_options(), "OK|Cancel");
    draw_choice(t.ui, paper, 4);
    EXPECT_EQ(paper.options.size(), 8u);
    t.shot("print_paper_dialog");
}

}  // namespace
}  // namespace qf
