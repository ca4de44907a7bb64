#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "addresses/address_print_fixture.h"
#include "platform/unicode_text.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace qf {
namespace {

using test::AddressPrintTest;
using test::PdfText;
using test::PdfWord;
using test::px;

// Within one printer pixel at 600 dpi.
constexpr double pixel = 1.0;

std::vector<std::string> name_only(const std::string& last) { return {"", last}; }

// ---- the lines ----------------------------------------------------------------------

TEST(AddressPrintLines, EmptyFieldsLeaveNoGapsAndNoDanglingPunctuation) {
    const auto f = test::fields_of({"  Mary ", "Adams", "", "12  Oak St", "", "", "IL", "62701", "USA"});
    EXPECT_EQ(envelope_lines(f), (std::vector<std::string>{"Mary Adams", "12 Oak St", "IL  62701", "USA"}));
    const auto g = test::fields_of({"", "", "Acme", "", "", "Springfield", "", ""});
    EXPECT_EQ(label_lines(g), (std::vector<std::string>{"Acme", "Springfield,"}));
}

TEST(AddressPrintLines, AddressBookHeadings) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"John", "Adams", "Acme"}, "Adams, John - Acme"},
        {{"", "", "Acme"}, "Acme"},
        {{"John", "Adams", ""}, "Adams, John"},
        {{"John", "", ""}, "John"},
        {{"", "Adams", ""}, "Adams,"},
        {{"John", "", "Acme"}, "John - Acme"},
    };
    for (const auto& [texts, heading] : cases) EXPECT_EQ(address_book_heading(test::fields_of(texts)), heading);
}

TEST(AddressPrintLines, DayTimerLinesPutTheCaptionedLinesAfterAnEmptyLine) {
    auto f = test::fields_of({"Ann", "Lee", "", "1 Main", "", "Reno", "NV", "89501"});
    f[address_misc1] = "Friend";
    f[address_home_phone] = "555-1234";
    f[address_email] = "ann@example.com";
    EXPECT_EQ(day_timer_lines(f), (std::vector<std::string>{"Ann Lee", "1 Main", "Reno, NV  89501", "Friend", "",
                                                            "Home: 555-1234", "Email: ann@example.com"}));
    EXPECT_EQ(day_timer_lines(test::fields_of({"", "", "", "", "", "", "", "89501"})), std::vector<std::string>{});
}

// ---- envelopes --------------------------------------------------------------------------

TEST_F(AddressPrintTest, EnvelopesPutTheReturnAddressAndTheAddressWhereTheRulesSay) {
    make_book({{"Mary", "Adams", "", "12 Oak St", "", "Springfield", "IL", "62701"},
               {"", "", "Acme Ltd", "PO Box 9", "", "", "", ""}});
    prepare(address_layout_job(1));
    set_return_address_line(setup, 0, "Jo Bloggs");
    set_return_address_line(setup, 2, "Third Line");
    ASSERT_TRUE(print_envelopes(t.ui, context, setup, book));
    ASSERT_EQ(system.jobs.size(), 1u);
    EXPECT_EQ(system.jobs[0].title, "Quillfield");
    EXPECT_EQ(system.jobs[0].printer, "Office");
    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 2u);
    EXPECT_NEAR(pdf.pages[0].width, px(11000), pixel);  // landscape Letter
    // The cell starts at (1500, 2188); the return address a quarter inch in.
    const double left = std::round(px(1500)), top = std::round(px(2188));
    const PdfWord jo = pdf.find("Jo", 1).at(0);
    EXPECT_NEAR(jo.x1, left + 150, pixel);
    EXPECT_NEAR(jo.y1, top + 150, pixel);
    // An empty return line still takes its row: 12 points at 600 dpi.
    EXPECT_NEAR(pdf.find("Third", 1).at(0).y1, top + 150 + 2 * 100, pixel);
    const PdfWord mary = pdf.find("Mary", 1).at(0);
    EXPECT_NEAR(mary.x1, left + 2100, pixel);
    EXPECT_NEAR(mary.y1, top + 1200, pixel);
    // One 14-point line after another, without the missing company.
    EXPECT_NEAR(pdf.find("Oak", 1).at(0).y1, top + 1200 + 117, pixel);
    EXPECT_NEAR(pdf.find("Springfield,", 1).at(0).y1, top + 1200 + 2 * 117, pixel);
    EXPECT_NEAR(pdf.find("Acme", 2).at(0).y1, top + 1200, pixel);
    EXPECT_NEAR(pdf.find("PO", 2).at(0).y1, top + 1200 + 117, pixel);
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_envelope");
}

// ---- labels -------------------------------------------------------------------------------

struct LabelSpot {
    int page, row, column;
};

// Where a word lies on the Avery 5160 grid: cells 2.625" x 1" from (0.188", 0.5"), 0.125" apart.
LabelSpot spot_5160(const PdfWord& w) {
    const double left = std::round(px(188)), top = px(500);
    return LabelSpot{w.page, static_cast<int>((w.y1 - top) / px(1000)),
                     static_cast<int>((w.x1 - left) / px(2625 + 125))};
}

std::string spot_text(const LabelSpot& s) {
    return std::to_string(s.page) + ":" + std::to_string(s.row) + "," + std::to_string(s.column);
}

TEST_F(AddressPrintTest, AnOffPositionStaysEmptyOnTheFirstSheetOnly) {
    std::vector<std::vector<std::string>> names;
    for (int i = 0; i < 31; ++i) names.push_back(name_only("N" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
    make_book(names);
    prepare(address_layout_job(3));
    setup.block.put_byte(ps_cell_masks + 0, 255 & ~(1 << 1));  // row 0, column 1 is used up
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"N00", "1:0,0"}, {"N01", "1:0,2"}, {"N02", "1:1,0"}, {"N28", "1:9,2"}, {"N29", "2:0,0"}, {"N30", "2:0,1"}};
    for (const auto& [name, where] : expected) EXPECT_EQ(spot_text(spot_5160(pdf.find(name).at(0))), where) << name;
    EXPECT_EQ(pdf.words.size(), 31u);
}

TEST_F(AddressPrintTest, CopiesFillConsecutivePositionsAndSkipOffOnesWithoutLosingACopy) {
    make_book({name_only("First"), name_only("Second")});
    prepare(address_layout_job(3));
    setup.block.put_byte(ps_copies, 3);
    setup.block.put_byte(ps_cell_masks + 0, 255 & ~(1 << 1));
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    std::vector<std::string> first, second;
    for (const PdfWord& w : pdf.find("First")) first.push_back(spot_text(spot_5160(w)));
    for (const PdfWord& w : pdf.find("Second")) second.push_back(spot_text(spot_5160(w)));
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<std::string>{"1:0,0", "1:0,2", "1:1,0"}));
    EXPECT_EQ(second, (std::vector<std::string>{"1:1,1", "1:1,2", "1:2,0"}));
    EXPECT_EQ(pdf.pages.size(), 1u);
}

// Avery 5167 labels are 1/2" high: six lines shrink until they fit, the
// block staying centred; a line too wide stops shrinking at 16 pixels.
TEST_F(AddressPrintTest, LabelFontsShrinkToFitButNotBelowSixteenPixels) {
    make_book({{"Ann", "Lee", "Lee Holdings", "1 Main St", "Suite 2", "Reno", "NV", "89501", "USA"},
               {"Bob", "Ray", "", "", "", "", "", "", ""},
               {"Wide", "Load", std::string(80, 'W'), "", "", "", "", "", ""}});
    prepare(address_layout_job(2));
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    const double label_top = px(500), label_height = px(500);
    // Six lines: h = round((300 - 75) / 6) = 38 (37.5, ties to even).
    const double first_y = pdf.find("Ann").at(0).y1;
    EXPECT_NEAR(pdf.find("Holdings").at(0).y1 - first_y, 38, pixel);
    EXPECT_NEAR(pdf.find("USA").at(0).y1 - first_y, 5 * 38, pixel);
    EXPECT_NEAR(first_y, std::nearbyint(label_height / 2 + label_top - 38 * 6 / 2.0), pixel);
    // The next address starts again from 10 points (83 pixels), centred in its label.
    const PdfWord bob = pdf.find("Bob").at(0);
    EXPECT_NEAR(bob.y1, std::nearbyint(label_height / 2 + label_top - 83 / 2.0), pixel);
    const double bob_width = pdf.find("Ray").at(0).x2 - bob.x1;
    const double label_left = std::round(px(313)) + px(1750 + 313);
    EXPECT_NEAR(bob.x1, std::nearbyint(px(1750) / 2 + label_left - bob_width / 2), 2 * pixel);
    // Eighty capital Ws never fit 1.75": the font stops at 16 pixels.
    EXPECT_NEAR(pdf.find(std::string(80, 'W')).at(0).y1 - pdf.find("Wide").at(0).y1, 16, pixel);
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_labels_5167");
}

// cairo's PDF surface keeps a buffer of its own when it writes the subsets of
// some fallback fonts (CJK, colour emoji) while the document is finished:
// what is allocated while this lives is left out of the leak check (the
// printouts of the other tests keep it).
struct FallbackFontSubsetsKept {
#ifdef __SANITIZE_ADDRESS__
    FallbackFontSubsetsKept() { __lsan_disable(); }
    ~FallbackFontSubsetsKept() { __lsan_enable(); }
#endif
};

// Names in every script reach the labels as they are written, none drawn as
// a box or "?". The PDF's text is compared without blanks: a character from
// a fallback font is a word of its own to the text extraction, and a
// right-to-left name comes out in the order its letters were drawn.
TEST_F(AddressPrintTest, LabelsPrintNamesInEveryScriptAsWritten) {
    const std::vector<std::vector<std::string>> names = {
        {"Antonín", "Dvořák"},   {"Łukasz", "Wiśniewski"},       {"Şükrü", "Öztürk"},
        {"Nguyễn Thị", "Minh Khai"}, {"Ελένη", "Παπαδοπούλου"}, {"Дмитрий", "Шостакович"},
        {"", "王小明"},          {"", "محمد"},                   {"Zoë", "Smile 😀"}};
    make_book(names, true);
    prepare(address_layout_job(3));
    {
        [[maybe_unused]] FallbackFontSubsetsKept kept;
        ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    }
    const PdfText pdf = last_job();
    const auto without_blanks = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    const auto drawn_backwards = [](const std::string& text) {
        std::string reversed;
        for (size_t at = 0; at < text.size(); at = next_char(text, at))
            reversed.insert(0, text.substr(at, next_char(text, at) - at));
        return reversed;
    };
    const std::string printed = without_blanks(pdf.page_text(1));
    for (const auto& name : names)
        for (const std::string& part : name) {
            const std::string wanted = without_blanks(part);
            EXPECT_TRUE(printed.find(wanted) != std::string::npos ||
                        printed.find(drawn_backwards(wanted)) != std::string::npos)
                << part << " in " << pdf.page_text(1);
        }
    EXPECT_EQ(printed.find('?'), std::string::npos);
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_labels_scripts");
}

// ---- address-book and Day-Timer pages --------------------------------------------------------

TEST_F(AddressPrintTest, AddressBookPagesFlowTheFieldsAndFillTheLeftPageFirst) {
    std::vector<std::vector<std::string>> addresses;
    std::vector<std::string> full = {"John", "Adams", "Acme", "1 Elm St", "Apt 4", "Dover", "DE", "19901", "USA",
                                     "555-0101", "555-0102", "", "j@x.us", std::string(50, 'x') + ".com"};
    addresses.push_back(full);
    for (int i = 1; i < 9; ++i) addresses.push_back({"", "", "Firm" + std::to_string(i)});
    make_book(addresses);
    prepare(address_layout_job(6));
    ASSERT_TRUE(print_address_book_pages(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    ASSERT_EQ(pdf.pages.size(), 2u);  // 8 entries a sheet
    const double cell_left = px(750), cell_top = px(500), inset = 75, h = 100;
    const PdfWord adams = pdf.find("Adams,", 1).at(0);
    EXPECT_NEAR(adams.x1, cell_left + inset, pixel);
    EXPECT_NEAR(adams.y1, cell_top + inset, pixel);
    EXPECT_TRUE(pdf.has("Acme", 1));
    // Address 1 and 2 share a line below the heading; the phones and the
    // e-mail share theirs; the long web site starts a new one.
    EXPECT_NEAR(pdf.find("Elm", 1).at(0).y1, cell_top + inset + 120, pixel);
    EXPECT_NEAR(pdf.find("Apt", 1).at(0).y1, pdf.find("Elm", 1).at(0).y1, pixel);
    const double phones = pdf.find("Home:", 1).at(0).y1;
    EXPECT_NEAR(pdf.find("Work:", 1).at(0).y1, phones, pixel);
    EXPECT_NEAR(pdf.find("j@x.us", 1).at(0).y1, phones, pixel);
    EXPECT_NEAR(pdf.find("Site:", 1).at(0).y1, phones + h, pixel);
    // Company-only entries: no dash; the fifth entry opens the right-hand page.
    EXPECT_TRUE(pdf.has("Firm1", 1));
    EXPECT_NEAR(pdf.find("Firm4", 1).at(0).x1, cell_left + px(4250 + 1250) + inset, pixel);
    EXPECT_NEAR(pdf.find("Firm4", 1).at(0).y1, cell_top + inset, pixel);
    EXPECT_TRUE(pdf.has("Firm8", 2));
    EXPECT_FALSE(pdf.has("-", 2));
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_address_book");
}

TEST_F(AddressPrintTest, HiddenOutlinesPutTheHeadingOnABar) {
    make_book({{"John", "Adams"}});
    prepare(address_layout_job(6));
    setup.block.put_byte(ps_hide_outlines, 1);
    ASSERT_TRUE(print_address_book_pages(t.ui, context, setup, book));
    EXPECT_NEAR(last_job().find("Adams,").at(0).y1, px(500) + 75 + 10, pixel);
}

TEST_F(AddressPrintTest, DayTimerQuickIndexMarksEachNewLetterOncePerPageCell) {
    make_book({{"Al", "Adams"}, {"Bo", "Allen"}, {"Cy", "Baker"}, {"Di", "9Lives"}, {"", "", "beta Corp"}});
    prepare(day_timer_job());
    setup.block.put_byte(ps_quick_index, 1);
    ASSERT_TRUE(print_day_timer_pages(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    EXPECT_EQ(pdf.find("A").size(), 1u);
    EXPECT_EQ(pdf.find("B").size(), 1u);  // Baker; beta Corp follows in the same cell
    EXPECT_FALSE(pdf.has("9"));
}

TEST_F(AddressPrintTest, DayTimerEntriesContinueOnTheRightPageThenOnANewSheet) {
    std::vector<std::vector<std::string>> addresses;
    for (int i = 0; i < 9; ++i)
        addresses.push_back({"E" + std::to_string(i), "Able", "Co", "1 Rd", "2 Rd", "Town", "ST", "11111", "Land",
                             "555-1", "555-2", "555-3", "e@x.org", "x.org", "m1", "m2", "m3"});
    make_book(addresses);
    prepare(day_timer_job());
    setup.block.put_byte(ps_quick_index, 1);
    ASSERT_TRUE(print_day_timer_pages(t.ui, context, setup, book));
    const PdfText pdf = last_job();
    // 15 lines an entry: (15 + 2) x 67 pixels, two to a page cell.
    ASSERT_EQ(pdf.pages.size(), 3u);
    const double left = px(500), right_page = px(500 + 3000 + 750), inset = 38;
    EXPECT_NEAR(pdf.find("E0", 1).at(0).x1, left + inset, pixel);
    EXPECT_NEAR(pdf.find("E2", 1).at(0).x1, right_page + inset, pixel);
    EXPECT_NEAR(pdf.find("E2", 1).at(0).y1, px(500) + inset, pixel);
    EXPECT_NEAR(pdf.find("E1", 1).at(0).y1 - pdf.find("E0", 1).at(0).y1, 17 * 67, pixel);
    EXPECT_TRUE(pdf.has("E4", 2));
    EXPECT_TRUE(pdf.has("E8", 3));
    // Every page cell's first entry gets its tab, though the letter repeats.
    EXPECT_EQ(pdf.find("A").size(), 5u);
    // The captions' colons line up.
    EXPECT_NEAR(pdf.find("Home:", 1).at(0).x2, pdf.find("Email:", 1).at(0).x2, 2 * pixel);
    test::pdf_page_shot(system.jobs[0].copy, 1, "print_day_timer");
}

// ---- how a printout ends ----------------------------------------------------------------------

TEST_F(AddressPrintTest, ARefusedJobSaysWhyAndKeepsNothingHalfDone) {
    make_book({name_only("Solo")});
    prepare(address_layout_job(4));
    system.refusal = "The printer is out of paper";
    EXPECT_FALSE(print_labels(t.ui, context, setup, book));
    EXPECT_TRUE(t.drew("Printing failed: The printer is out of paper"));
    EXPECT_TRUE(system.jobs.empty());
}

TEST_F(AddressPrintTest, ThePdfPrinterSavesTheFileTheUserNames) {
    make_book({name_only("Solo")});
    context.system = nullptr;  // no print system at all
    prepare(address_layout_job(4));
    ASSERT_EQ(printer_name(setup), pdf_printer_name);
    t.platform.key(Key::escape);  // the proposed name goes
    t.platform.type("my labels");
    t.platform.click(482, 620);
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    const std::string saved = folder.path("my labels.pdf");
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_TRUE(test::read_pdf_words(saved).has("Solo"));
    // Nothing else is left behind in the folder.
    for (const std::string& name : folder.names()) EXPECT_EQ(name.find(".quillfield"), std::string::npos) << name;

    // The second time the same name is refused until the user agrees.
    t.platform.key(Key::escape);
    t.platform.type("my labels.pdf");
    t.platform.click(482, 620);
    t.platform.type("c");  // Cancel the overwrite: asked again
    t.platform.wait(100);
    t.platform.click(542, 620);  // then Cancel the selector
    EXPECT_FALSE(print_labels(t.ui, context, setup, book));
    EXPECT_TRUE(t.drew("Already Exists!"));
}

// OK with no name asks for one, also in a folder with nothing in it.
TEST_F(AddressPrintTest, ThePdfPrinterAsksForANameAlsoInAnEmptyFolder) {
    std::filesystem::create_directories(folder.path("empty"));
    env.set("HOME", folder.path("empty"));
    make_book({name_only("Solo")});
    context.system = nullptr;
    prepare(address_layout_job(4));
    t.platform.key(Key::escape);  // the proposed name goes
    t.platform.click(482, 620);
    t.platform.key(Key::enter);  // the message
    t.platform.wait(100);
    t.platform.type("labels");
    t.platform.click(482, 620);
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    EXPECT_TRUE(t.drew("You must enter a filename"));
    EXPECT_TRUE(std::filesystem::exists(folder.path("empty/labels.pdf")));
}

// The folder goes away while the selector shows it (the test removes it at
// a focus change and brings it back at the next): the printout is not
// ended, the user learns which folder and why, and the name typed stays.
TEST_F(AddressPrintTest, ThePdfPrinterSaysWhichFolderCannotBeWritten) {
    const std::string out = folder.path("out/");
    std::filesystem::create_directories(out);
    env.set("HOME", folder.path("out"));
    make_book({name_only("Solo")});
    context.system = nullptr;
    prepare(address_layout_job(4));
    int focus_changes = 0;
    t.ui.hooks.draw_main_frame = [&] {
        if (++focus_changes == 1) std::filesystem::remove_all(out);
        else std::filesystem::create_directories(out);
    };
    t.platform.focus(true);
    t.platform.key(Key::escape);
    t.platform.type("labels");
    t.platform.click(482, 620);
    t.platform.key(Key::enter);  // the message
    t.platform.wait(100);
    t.platform.focus(true);
    t.platform.click(482, 620);  // OK: the name is still there
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    EXPECT_TRUE(t.drew("Cannot save in " + out));
    EXPECT_TRUE(t.drew("No such file or directory"));
    EXPECT_TRUE(test::read_pdf_words(out + "labels.pdf").has("Solo"));
}

}  // namespace
}  // namespace qf
