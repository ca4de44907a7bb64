#include <gtest/gtest.h>

#include "platform/printing.h"
#include "printing/pdf_words.h"
#include "printing/print_report.h"
#include "test_support.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

constexpr double pixel = 1.0;

TEST(ReportLineBreak, BreaksAfterTheLastBlankThatFits) {
    const auto width = [](size_t n) { return static_cast<int>(n) * 10; };  // 10 pixels a character
    EXPECT_EQ(report_line_break("short text", 200, width), 10u);
    EXPECT_EQ(report_line_break("one two three four", 100, width), 8u);  // "one two " fits, "one two th" not
    EXPECT_EQ(report_line_break("unbreakableword", 50, width), 15u);     // no blank: all on the first line
    EXPECT_EQ(report_line_break("", 50, width), 0u);
}

struct ReportTest : testing::Test {
    test::TempFolder folder;
    test::TestUi t;
    ScriptedPrintSystem system;
    PrintContext context;
    PrintSetup setup;
    PrintReport report;

    void SetUp() override {
        system.queue_names = {"Office"};
        system.default_name = "Office";
        system.job_folder = folder.path();
        context = PrintContext{&system, folder.path()};
        reset_print_settings(context, setup, vehicle_report_job());
        setup.panel_left = 222;
        setup.panel_top = 219;
        fit_layout(setup);
        report.title = "2004 Honda Civic";
        report.vin = "1HGEM21";
        report.license = "QF 123";
    }
    void rows(int count, const std::string& text = "Oil change") {
        for (int i = 0; i < count; ++i)
            report.rows.push_back({"Sep 3, 2003", "12,345 km", "$ 30.00", text + " " + std::to_string(i)});
    }
    test::PdfText print() {
        EXPECT_TRUE(print_report(t.ui, context, setup, report, "vehicle report"));
        return system.jobs.empty() ? test::PdfText{} : test::read_pdf_words(system.jobs.back().copy);
    }
};

// The cell starts at (0.75", 0.5"); the text area a quarter inch inside.
constexpr double text_left = 450 + 150, text_top = 300 + 150, h = 100;

TEST_F(ReportTest, ThreeRowsMakeOnePageWithHeaderCaptionsAndPageNumber) {
    rows(3);
    const test::PdfText pdf = print();
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_NEAR(pdf.find("2004").at(0).x1, text_left, pixel);
    EXPECT_NEAR(pdf.find("2004").at(0).y1, text_top, pixel);
    EXPECT_TRUE(pdf.has("1HGEM21"));
    EXPECT_NEAR(pdf.find("Date").at(0).y1, text_top + 900, pixel);
    EXPECT_NEAR(pdf.find("Date").at(0).x1, text_left, pixel);
    EXPECT_NEAR(pdf.find("Sep").at(0).y1, text_top + 900 + 150, pixel);
    EXPECT_NEAR(pdf.find("Sep").at(2).y1, text_top + 900 + 150 + 2 * h, pixel);
    // Right-aligned columns end where the captions end.
    EXPECT_NEAR(pdf.find("km").at(0).x2, pdf.find("Odometer").at(0).x2, 2 * pixel);
    EXPECT_NEAR(pdf.find("30.00").at(0).x2, pdf.find("Cost").at(0).x2, 2 * pixel);
    EXPECT_NEAR(pdf.find("Oil").at(0).x1, pdf.find("Record").at(0).x1, pixel);
    const test::PdfWord number = pdf.find("Page").at(0);
    EXPECT_NEAR(number.y1, 300 + 6000 - 150, pixel);
    EXPECT_TRUE(pdf.has("1", 1));
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_vehicle_report");
}

TEST_F(ReportTest, RowsPastTheBottomContinueOnPageTwoWithoutTheHeader) {
    rows(50);
    const test::PdfText pdf = print();
    ASSERT_EQ(pdf.pages.size(), 2u);
    // Page 1 holds 45 rows from y 1500 by 100; page 2 starts at the text top.
    EXPECT_TRUE(pdf.has("44", 1));
    EXPECT_TRUE(pdf.has("45", 2));
    EXPECT_FALSE(pdf.has("2004", 2));
    EXPECT_NEAR(pdf.find("Date", 2).at(0).y1, text_top, pixel);
    EXPECT_NEAR(pdf.find("45", 2).at(0).y1, text_top + 150, pixel);
    EXPECT_TRUE(pdf.has("2", 2));
}

TEST_F(ReportTest, LongTextsWrapOnceAndAWordTooLongIsPrintedOnce) {
    report.rows.push_back({"Sep 3, 2003", "", "", "Replaced the front brake pads and rotors, flushed the brake fluid and "
                                                  "checked the parking brake cable"});
    report.rows.push_back({"Sep 4, 2003", "", "", std::string(120, 'x')});
    report.rows.push_back({"Sep 5, 2003", "", "", "after"});
    const test::PdfText pdf = print();
    const double first = pdf.find("Replaced").at(0).y1;
    EXPECT_NEAR(pdf.find("cable").at(0).y1, first + h, pixel);
    EXPECT_NEAR(pdf.find("Sep").at(1).y1, first + 2 * h, pixel);
    int long_words = 0;
    for (const test::PdfWord& w : pdf.words)
        if (w.text.find("xxxxxxxxxx") != std::string::npos) {
            ++long_words;
            EXPECT_NEAR(w.y1, first + 2 * h, pixel) << w.text.size();
        }
    EXPECT_EQ(long_words, 1);
    EXPECT_NEAR(pdf.find("after").at(0).y1, first + 4 * h, pixel);
    EXPECT_FALSE(pdf.has("km"));  // no odometer given: none printed
}

TEST_F(ReportTest, APhotoMovesTheHeaderRight) {
    Canvas photo(200, 150);
    photo.fill_rect(rgb(200, 30, 30), 0, 0, 200, 150);
    report.photo = &photo;
    rows(1);
    const test::PdfText pdf = print();
    EXPECT_NEAR(pdf.find("2004").at(0).x1, text_left + 1080, pixel);
}

// A photo larger than its box keeps its shape: shrunk to the box's width
// and centred, the box's top and bottom stay white inside the frame.
TEST_F(ReportTest, APhotoLargerThanItsBoxIsShrunkToFitNotStretched) {
    Canvas photo(2004, 375);
    photo.fill_rect(rgb(0, 0, 0), 0, 0, 2004, 375);
    report.photo = &photo;
    rows(1);
    print();
    ASSERT_FALSE(system.jobs.empty());
    const std::string job = system.jobs.back().copy;
    // The box: 1002 x 750 at the text area's corner; the picture 1002 x 188 in its middle.
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 20, 400, 200), 0);
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 530, 400, 200), 0);
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 300, 400, 150), 400 * 150);
}

// A photo smaller than its box is enlarged by one factor, not stretched:
// 100 x 50 in the 1002 x 750 box becomes 1002 x 501, centred, so the box's
// top and bottom stay white inside the frame.
TEST_F(ReportTest, APhotoSmallerThanItsBoxKeepsItsProportions) {
    Canvas photo(100, 50);
    photo.fill_rect(rgb(0, 0, 0), 0, 0, 100, 50);
    report.photo = &photo;
    rows(1);
    print();
    ASSERT_FALSE(system.jobs.empty());
    const std::string job = system.jobs.back().copy;
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 20, 400, 90), 0);
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 640, 400, 90), 0);
    EXPECT_EQ(test::pdf_dark_pixels(job, 1, 700, 450 + 200, 400, 350), 400 * 350);
}

TEST_F(ReportTest, PanelPicture) {
    draw_report_print_setup(t.ui, setup, "Print Selected Vehicle Records", true);
    EXPECT_TRUE(t.drew("Print Selected Vehicle Records"));
    EXPECT_TRUE(t.drew("0.750\""));
    t.shot("print_vehicle_panel");
}

}  // namespace
}  // namespace qf
