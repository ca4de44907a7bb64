// The vehicle screen's "Print" button driven like a user would: entries
// ticked, the report's set-up panel answered, and the printed PDF read back
// word by word against the places the report's rules give.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/printing.h"
#include "printing/pdf_words.h"
#include "printing/print_settings.h"
#include "toolkit/bitmaps.h"
#include "vehicles/vehicle_screen_fixture.h"

namespace qf {
namespace {

using test::Bytes;
using test::fuel_record;
using test::maintenance_record;
using test::PdfText;
using test::PdfWord;
using test::vehicle_record;

// The 580 x 330 panel centred on the 1024 x 768 window.
constexpr int panel_left = 222, panel_top = 219;
constexpr int ok_x = 512, cancel_x = 572, buttons_y = panel_top + 297;

// At 600 dpi with no printer margins: the cell at (0.75", 0.5"), the text
// area a quarter inch inside the 7" x 10" cell, the 12-point line 100 pixels high.
constexpr double text_left = 600, text_top = 450, text_right = 450 + 4200 - 150, h = 100;
constexpr double captions_y = text_top + 900, first_row_y = captions_y + 150;
constexpr double page_number_y = 300 + 6000 - 150;
constexpr double pixel = 1.0;

class VehiclePrintTest : public test::VehicleScreenTest {
protected:
    ScriptedPrintSystem system;

    void SetUp() override {
        VehicleScreenTest::SetUp();
        env.set("HOME", folder.path());
        system.queue_names = {"Office"};
        system.default_name = "Office";
        system.job_folder = folder.path();
        session.print = PrintContext{&system, folder.path()};
    }
    void ok() {
        t.platform.click(ok_x, buttons_y);
        t.platform.wait(100);
    }
    void cancel() {
        t.platform.click(cancel_x, buttons_y);
        t.platform.wait(100);
    }
    // Rows 0 ... last ticked, and no others.
    void tick_rows_to(int last) {
        click_row(0);
        t.platform.hold_shift(true);
        click_row(last);
        t.platform.hold_shift(false);
    }
    PdfText last_job() const { return system.jobs.empty() ? PdfText{} : test::read_pdf_words(system.jobs.back().copy); }
    // The word on a page whose top is at y.
    static PdfWord word_at(const PdfText& pdf, const std::string& text, double y, int page = 1) {
        for (const PdfWord& w : pdf.find(text, page))
            if (w.y1 > y - 2 && w.y1 < y + 2) return w;
        ADD_FAILURE() << "no \"" << text << "\" at y " << y << " on page " << page;
        return {};
    }
};

const Bytes civic = vehicle_record(1, 2004, "Honda", "Civic", "1HGEM21", "QF 123");
const Bytes focus = vehicle_record(3, 2012, "Ford", "Focus");

TEST_F(VehiclePrintTest, TheTickedEntriesPrintUnderTheVehicleInTheirColumns) {
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 5230000, 45500, "Oil, filter"),
               fuel_record(1, 2, 2024, 2, 1, 100000, 150000, 40000, 50000, 125000),
               maintenance_record(1, 3, 2024, 3, 1, 0, 0, "Wipers"),
               maintenance_record(1, 4, 2024, 4, 2, 5400000, 9990, "Unticked brakes"), focus,
               maintenance_record(3, 5, 2024, 1, 9, 100, 100, "Another vehicle's tyres")});
    tick_rows_to(2);
    click_button(VehicleButton::print);
    ok();
    run();
    EXPECT_TRUE(t.drew("Print Selected Vehicle Records"));
    ASSERT_EQ(system.jobs.size(), 1u);
    EXPECT_EQ(system.jobs[0].printer, "Office");
    EXPECT_EQ(system.jobs[0].title, "Quillfield");
    // The choices are kept in the vehicle report's profile, exactly total bytes.
    EXPECT_EQ(folder.read("VP7001000.dat").size(), static_cast<size_t>(2000 + driver_settings_size));

    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 1u);
    // The header: name, VIN and license at the text area's corner.
    EXPECT_NEAR(pdf.find("2004").at(0).x1, text_left, pixel);
    EXPECT_NEAR(pdf.find("2004").at(0).y1, text_top, pixel);
    EXPECT_TRUE(pdf.has("Civic"));
    const PdfWord vin = pdf.find("VIN:").at(0), license = pdf.find("License:").at(0);
    EXPECT_NEAR(vin.x1, text_left, pixel);
    EXPECT_NEAR(license.y1, vin.y1 + 2 * h, pixel);
    EXPECT_NEAR(pdf.find("1HGEM21").at(0).y1, vin.y1, pixel);
    EXPECT_GT(pdf.find("1HGEM21").at(0).x1, vin.x2);
    EXPECT_TRUE(pdf.has("123"));

    // The captions, then one line per ticked entry in list order.
    const PdfWord odometer = word_at(pdf, "Odometer", captions_y), cost = word_at(pdf, "Cost", captions_y);
    const PdfWord record = word_at(pdf, "Record", captions_y);
    EXPECT_NEAR(word_at(pdf, "Date", captions_y).x1, text_left, pixel);
    EXPECT_NEAR(word_at(pdf, "Jan", first_row_y).x1, text_left, pixel);
    EXPECT_NEAR(word_at(pdf, "Feb", first_row_y + h).x1, text_left, pixel);
    EXPECT_NEAR(word_at(pdf, "Mar", first_row_y + 2 * h).x1, text_left, pixel);
    // The date's second part ends at the date column's end on every line.
    EXPECT_NEAR(word_at(pdf, "2024", first_row_y).x2, word_at(pdf, "2024", first_row_y + h).x2, pixel);
    EXPECT_NEAR(word_at(pdf, "2024", first_row_y).x2, word_at(pdf, "2024", first_row_y + 2 * h).x2, pixel);
    EXPECT_LT(word_at(pdf, "2024", first_row_y).x2, odometer.x1);
    // Odometer and cost right-aligned under their captions; none when 0.
    EXPECT_NEAR(word_at(pdf, "km", first_row_y).x2, odometer.x2, 2 * pixel);
    EXPECT_TRUE(pdf.has("52,300"));
    EXPECT_NEAR(word_at(pdf, "45.50", first_row_y).x2, cost.x2, 2 * pixel);
    EXPECT_LT(word_at(pdf, "$", first_row_y).x2, word_at(pdf, "45.50", first_row_y).x1);
    EXPECT_TRUE(pdf.has("1,500"));
    EXPECT_NEAR(word_at(pdf, "50.00", first_row_y + h).x2, cost.x2, 2 * pixel);
    // The Wipers line has neither odometer nor cost.
    std::vector<std::string> third_line;
    for (const PdfWord& w : pdf.words)
        if (w.y1 > first_row_y + 2 * h - 2 && w.y1 < first_row_y + 2 * h + 2) third_line.push_back(w.text);
    EXPECT_EQ(third_line, (std::vector<std::string>{"Mar", "1,", "2024", "Wipers"}));
    // The record texts at the record column: the description, "GAS: " and the fuel detail.
    EXPECT_NEAR(word_at(pdf, "Oil,", first_row_y).x1, record.x1, pixel);
    EXPECT_NEAR(word_at(pdf, "GAS:", first_row_y + h).x1, record.x1, pixel);
    EXPECT_NE(pdf.page_text(1).find("GAS: 12.5 km/l (500 km using 40.0 liter at $1.25)"), std::string::npos)
        << pdf.page_text(1);
    EXPECT_NEAR(word_at(pdf, "Wipers", first_row_y + 2 * h).x1, record.x1, pixel);
    EXPECT_FALSE(pdf.has("Unticked"));
    EXPECT_FALSE(pdf.has("Another"));
    // The page number under the text area.
    EXPECT_NEAR(pdf.find("Page").at(0).y1, page_number_y, pixel);
    EXPECT_TRUE(pdf.has("1"));
    // The screen is back, its marks kept.
    EXPECT_EQ(marks(), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_TRUE(shows("4 records"));
}

TEST_F(VehiclePrintTest, LongListsContinueOnNumberedPagesAndLongTextsWrapOnce) {
    std::vector<Bytes> records = {civic};
    records.push_back(maintenance_record(1, 1, 2023, 1, 1, 0, 0,
                                         "Replaced the front brake pads and rotors, flushed the brake fluid, "
                                         "checked the parking brake cable and road tested"));
    records.push_back(maintenance_record(1, 2, 2023, 1, 2, 0, 0, std::string(150, 'x')));
    for (int i = 0; i < 48; ++i)
        records.push_back(maintenance_record(1, static_cast<uint32_t>(10 + i), 2024, 1 + i / 28, 1 + i % 28, 0,
                                             1000 * (i + 1), "Entry " + std::to_string(100 + i)));
    write_log(records);
    t.platform.ctrl_letter('a');
    click_button(VehicleButton::print);
    ok();
    run();
    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 2u);
    // The long description breaks after its last blank that fits; its second
    // line lies one line lower and the next entry below that.
    const PdfWord replaced = word_at(pdf, "Replaced", first_row_y);
    double second_line_left = 1e9;
    for (const PdfWord& w : pdf.words)
        if (w.page == 1 && std::abs(w.y1 - (first_row_y + h)) < 2) second_line_left = std::min(second_line_left, w.x1);
    EXPECT_NEAR(second_line_left, replaced.x1, pixel);
    EXPECT_NEAR(word_at(pdf, "tested", first_row_y + h).y1, first_row_y + h, pixel);
    // One unbroken word: printed once, clipped, with its second line empty.
    int long_words = 0;
    for (const PdfWord& w : pdf.words)
        if (w.text.find("xxxxxxxxxx") != std::string::npos) {
            ++long_words;
            EXPECT_NEAR(w.y1, first_row_y + 2 * h, pixel);
            EXPECT_GT(w.x2, text_right);  // the word is longer than the line...
        }
    EXPECT_EQ(long_words, 1);
    // ... and shows only up to the text area's right edge.
    const std::string job = system.jobs.back().copy;
    const int row = static_cast<int>(first_row_y + 2 * h);
    EXPECT_GT(test::pdf_dark_pixels(job, 1, static_cast<int>(text_right) - 200, row, 200, 100), 100);
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, static_cast<int>(text_right) + 1, row, 140, 100), 0);
    EXPECT_NEAR(word_at(pdf, "Entry", first_row_y + 4 * h).x1, word_at(pdf, "Replaced", first_row_y).x1, pixel);
    // Page 1 holds 45 lines (2 + 2 + 41 entries); page 2 the other 7 without
    // the header, its captions at the text area's top.
    EXPECT_TRUE(pdf.has("140", 1));
    EXPECT_FALSE(pdf.has("141", 1));
    EXPECT_NEAR(word_at(pdf, "141", text_top + 150, 2).y1, text_top + 150, pixel);
    EXPECT_TRUE(pdf.has("147", 2));
    EXPECT_FALSE(pdf.has("Honda", 2));
    EXPECT_FALSE(pdf.has("VIN:", 2));
    EXPECT_NEAR(word_at(pdf, "Date", text_top, 2).x1, text_left, pixel);
    EXPECT_NEAR(word_at(pdf, "Page", page_number_y, 1).y1, page_number_y, pixel);
    EXPECT_NEAR(word_at(pdf, "Page", page_number_y, 2).y1, page_number_y, pixel);
    EXPECT_TRUE(pdf.has("1", 1));
    EXPECT_TRUE(pdf.has("2", 2));
    // The number is centred across the text area.
    const PdfWord page = pdf.find("Page", 2).at(0), two = word_at(pdf, "2", page_number_y, 2);
    EXPECT_NEAR((page.x1 + two.x2) / 2, (text_left + text_right) / 2, 3 * pixel);
}

TEST_F(VehiclePrintTest, NothingPrintsWithoutTicksOrAfterCancel) {
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 0, 0, "Oil")});
    t.platform.type(" ");  // the only entry unticked
    click_button(VehicleButton::print);
    enter();
    run();
    EXPECT_TRUE(t.drew("No Records Selected"));
    EXPECT_FALSE(t.drew("Print Selected Vehicle Records"));

    click_button(VehicleButton::print);
    cancel();
    run();
    EXPECT_TRUE(t.drew("Print Selected Vehicle Records"));
    EXPECT_TRUE(system.jobs.empty());
    EXPECT_EQ(folder.read("VP7001000.dat"), "");  // Cancel keeps no choices
}

TEST_F(VehiclePrintTest, ThePdfPrinterSavesTheReportWhereTheUserSays) {
    session.print.system = nullptr;  // no print system at all: "Save as PDF"
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 0, 0, "Oil")});
    click_button(VehicleButton::print);
    ok();
    enter();  // the proposed name in the home folder
    const mode_t mask = ::umask(022);
    run();
    EXPECT_TRUE(t.drew("Save as PDF"));
    const PdfText pdf = test::read_pdf_words(folder.path("vehicle report.pdf"));
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_NEAR(word_at(pdf, "Oil", first_row_y).y1, first_row_y, pixel);
    EXPECT_TRUE(pdf.has("Civic"));
    // Saved as an export is: what the umask leaves of 0666, not the private
    // mode of the temporary file the PDF was written to.
    struct stat info {};
    ASSERT_EQ(::stat(folder.path("vehicle report.pdf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Written over, a file keeps the mode it had.
    ASSERT_EQ(::chmod(folder.path("vehicle report.pdf").c_str(), 0640), 0);
    click_button(VehicleButton::print);
    ok();
    enter();  // the same name
    enter();  // "Already Exists!": OK
    run();
    ::umask(mask);
    ASSERT_EQ(::stat(folder.path("vehicle report.pdf").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(VehiclePrintTest, ARefusedJobSaysWhyAndTheScreenGoesOn) {
    write_log({civic, maintenance_record(1, 1, 2024, 1, 5, 0, 0, "Oil")});
    const std::string before = file();
    system.refusal = "The printer is out of paper";
    click_button(VehicleButton::print);
    ok();
    enter();  // the message
    run();
    EXPECT_TRUE(t.drew("Printing failed: The printer is out of paper"));
    EXPECT_TRUE(system.jobs.empty());
    EXPECT_EQ(file(), before);
    EXPECT_TRUE(shows("1 record"));
    // The choices made before printing are kept all the same.
    EXPECT_FALSE(folder.read("VP7001000.dat").empty());
}

// The panel over the real screen and the first page of a report with the
// vehicle's photo: the header moves right of the photo box.
TEST_F(VehiclePrintTest, WithAPhotoTheHeaderStandsBesideItAndPictures) {
    load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
    load_background(t.ui, "", "POPUP", t.ui.popup_image);
    write_log({vehicle_record(1, 2004, "Honda", "Civic EX", "1HGEM21504L123456", "QLF 204", test::car_photo(folder)),
               maintenance_record(1, 1, 2024, 1, 12, 5230000, 45500, "Oil change, filter"),
               fuel_record(1, 2, 2024, 1, 23, 5230000, 5271000, 36000, 63000, 113889),
               maintenance_record(1, 3, 2024, 2, 3, 5300000, 189990,
                                  "Brake pads and rotors front, brake fluid flushed, parking brake cable adjusted and "
                                  "the car road tested afterwards")});
    t.platform.ctrl_letter('a');
    click_button(VehicleButton::print);
    t.platform.run([&] { t.shot("vehicle_print_panel"); });
    ok();
    run();
    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_NEAR(pdf.find("2004").at(0).x1, text_left + 1080, pixel);
    EXPECT_NEAR(pdf.find("VIN:").at(0).x1, text_left + 1080, pixel);
    // The rows still start under the photo box.
    EXPECT_NEAR(word_at(pdf, "Date", captions_y).x1, text_left, pixel);
    test::pdf_page_shot(system.jobs[0].copy, 1, "vehicle_report_page");
}

// "Hide Outlines" leaves out the cell's frame; the photo keeps its frame.
TEST_F(VehiclePrintTest, HiddenOutlinesDropTheCellFrameButNotThePhotoFrame) {
    write_log({vehicle_record(1, 2004, "Honda", "Civic", "", "", test::car_photo(folder)),
               maintenance_record(1, 1, 2024, 1, 5, 0, 0, "Oil")});
    for (bool hide : {false, true}) {
        click_button(VehicleButton::print);
        if (hide) t.platform.click(panel_left + 300, panel_top + 200);  // the Hide Outlines row
        ok();
        run();
        ASSERT_FALSE(system.jobs.empty());
        const std::string job = system.jobs.back().copy;
        // The cell's left edge at x 450 (6 pixels of pen), halfway down the page.
        EXPECT_EQ(test::pdf_dark_pixels(job, 1, 446, 3000, 14, 100) > 0, !hide) << hide;
        // The photo box's bottom edge: 750 pixels under the text area's top.
        EXPECT_GT(test::pdf_dark_pixels(job, 1, 700, static_cast<int>(text_top) + 750 - 8, 100, 10), 100) << hide;
        EXPECT_EQ(static_cast<uint8_t>(folder.read("VP7001000.dat").at(ps_hide_outlines)), hide ? 1 : 0);
    }
}

}  // namespace
}  // namespace qf
