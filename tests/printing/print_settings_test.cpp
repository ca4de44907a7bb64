/*
 * Tests the print-setup layer: resetting a PrintSetup to a job's defaults, loading and saving its
 * fixed-size profile file in the data folder, fitting the on-screen preview, stepping positions
 * and spacings, and listing printers and font families. Most tests go through the fixture's
 * open(), which resets, overlays any saved profile, places the panel corner and fits the layout in
 * that order, so every later check sees fitted page and preview sizes. ScriptedPrintSystem
 * supplies the queue names and the default queue; clearing them, or nulling context.system,
 * exercises the PDF printer fallback. Profiles are written to a temporary folder and read back as
 * raw bytes to check their layout.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/printing.h"
#include "printing/print_settings.h"
#include "printing/print_setup.h"
#include "shell/data_files.h"
#include "test_support.h"

namespace qf {
namespace {

// Each test gets its own temporary data folder and a scripted print system reporting two queues,
// Office being the default; SetUp points the context at both.
struct PrintSettingsTest : testing::Test {
    test::TempFolder folder;
    ScriptedPrintSystem system;
    PrintContext context;
    PrintSetup setup;

    void SetUp() override {
        context.system = &system;
        context.data_folder = folder.path();
        system.queue_names = {"Office", "Lobby"};
        system.default_name = "Office";
    }
    // Reset comes first so a missing or damaged profile leaves the job defaults (the load's
    // problem text is dropped here); the panel corner must be set before fit_layout, which places
    // the preview relative to it.
    void open(const PrintJob& job) {
        reset_print_settings(context, setup, job);
        std::string problem;
        load_print_profile(context, setup, problem);
        setup.panel_left = 222;
        setup.panel_top = 204;
        fit_layout(setup);
    }
};

// A sixteenth is 62.5 thousandths: the value is rounded to a whole count of sixteenths, and that
// count times 62.5 is rounded with ties to even, so 813 gives 13 sixteenths, 812.5, stored as 812,
// and 938 gives 15, 937.5, stored as 938; 31 and 32 sit either side of the 31.25 midpoint.
TEST(SnapSixteenth, RoundsToTheNearestSixteenthWithTiesToEven) {
    const std::vector<std::pair<double, int>> cases = {
        {813, 812}, {875, 875}, {938, 938}, {1001, 1000}, {187, 188}, {0, 0}, {31, 0}, {32, 62}, {94, 125}, {93, 62}, {1031, 1000}};
    for (const auto& [in, out] : cases) EXPECT_EQ(snap_sixteenth(in), out) << in;
}

// The digits track the job's default cell width in hundredths of an inch, truncated: address
// layout 3 is 2625 thousandths wide, as the reset test shows, and its name starts AP262.
TEST(PrintProfileName, FollowsTheDefaultCellSizeWithTheMask) {
    EXPECT_EQ(print_profile_name(vehicle_report_job()), "VP7001000.dat");
    const std::vector<std::string> names = {"AP950412.dat", "AP175050.dat", "AP262100.dat",
                                            "AP400100.dat", "AP400200.dat", "AP425188.dat"};
    for (int layout = 1; layout <= 6; ++layout)
        EXPECT_EQ(print_profile_name(address_layout_job(layout)), names[static_cast<size_t>(layout - 1)]);
    EXPECT_EQ(print_profile_name(day_timer_job()), "AP300575.dat");
}

// The fresh folder has no profile, so open() leaves exactly the layout 3 defaults written by
// reset.
TEST_F(PrintSettingsTest, ResetWritesTheJobDefaultsAndTheDefaultPrinter) {
    open(address_layout_job(3));
    EXPECT_EQ(ps_get(setup, ps_layout_kind), 3);
    // The horizontal position is stored already snapped, so it reads back one thousandth above the
    // job's value.
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 188);  // 187 fitted to a sixteenth
    EXPECT_EQ(ps_get(setup, ps_vertical_position), 500);
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 125);
    EXPECT_EQ(ps_get(setup, ps_cell_width), 2625);
    EXPECT_EQ(ps_get(setup, ps_columns), 3);
    EXPECT_EQ(ps_get(setup, ps_rows), 10);
    EXPECT_EQ(ps_get(setup, ps_font_size), 14);
    EXPECT_EQ(setup.block.byte_at(ps_orientation), 1);
    EXPECT_EQ(setup.block.byte_at(ps_copies), 1);
    // Every mask row starts with all eight bits set.
    for (int r = 0; r < ps_cell_mask_rows; ++r) EXPECT_EQ(setup.block.byte_at(ps_cell_masks + r), 255);
    EXPECT_EQ(face_name(setup), "Arial");
    EXPECT_EQ(printer_name(setup), "Office");
    // The block holds 2000 bytes of settings followed by the driver settings; a saved profile must
    // be exactly this long.
    EXPECT_EQ(ps_get(setup, ps_total), 2000 + driver_settings_size);
    EXPECT_EQ(paper_code(setup), paper_letter);
    // Zero custom length and width: the page size then follows from the Letter code, 8500 by 11000
    // thousandths upright.
    EXPECT_EQ(setup.block.word_at(ps_driver_paper_length), 0);
    EXPECT_EQ(setup.block.word_at(ps_driver_paper_width), 0);
    EXPECT_EQ(setup.page_width, 8500);
    EXPECT_EQ(setup.page_height, 11000);
}

// The chain is the system's default queue, then the first queue it reports, then the built-in PDF
// printer name.
TEST_F(PrintSettingsTest, TheDefaultPrinterFallsBackToTheFirstQueueThenToThePdfPrinter) {
    EXPECT_EQ(default_printer(context), "Office");
    system.default_name.clear();
    EXPECT_EQ(default_printer(context), "Office");  // the first reported
    system.queue_names.clear();
    EXPECT_EQ(default_printer(context), pdf_printer_name);
    // Even with no print system at all a printer name comes back.
    context.system = nullptr;
    EXPECT_EQ(default_printer(context), pdf_printer_name);
}

// Landscape swaps the page: 11000 by 8500 at 50 thousandths a pixel is 220 by 170 pixels, centred
// on the panel point (left + 130, top + 150), so left is 222 + 130 - 110 = 242 and top is 204 +
// 150 - 85 = 269.
TEST_F(PrintSettingsTest, ThePreviewIsCentredOnThePanelAtOneFiftiethScale) {
    open(address_layout_job(1));  // landscape Letter
    EXPECT_EQ(setup.page_width, 11000);
    EXPECT_EQ(setup.page_height, 8500);
    EXPECT_EQ(setup.preview_width, 220);
    EXPECT_EQ(setup.preview_height, 170);
    EXPECT_EQ(setup.preview_left, 222 + 130 - 110);
    EXPECT_EQ(setup.preview_top, 204 + 150 - 85);
    EXPECT_EQ(setup.scale_x, 50);
    EXPECT_EQ(setup.scale_y, 50);
}

// Every paper and orientation of the paper dialog: the page and its shadow
// stay inside the preview's area of the panel (from (left + 10, top + 30),
// 250 pixels each way), the scale is the same across and down, and pages
// that fit at 50 thousandths a pixel keep that scale.
TEST_F(PrintSettingsTest, ThePreviewFitsThePanelForEveryPaperAndOrientation) {
    struct Paper {
        int code;
        int width, height;  // thousandths of an inch, upright
    };
    for (const Paper paper : {Paper{paper_letter, 8500, 11000}, Paper{paper_legal, 8500, 14000},
                              Paper{paper_a4, 8268, 11693}, Paper{paper_envelope10, 4125, 9500}}) {
        for (int orientation : {1, 2}) {
            open(vehicle_report_job());
            // The paper code and orientation are written straight into the block, then fit_layout
            // runs again so page and preview follow them.
            setup.block.put_word(ps_driver_paper_size, paper.code);
            setup.block.put_byte(ps_orientation, orientation);
            fit_layout(setup);
            const std::string what = std::to_string(paper.code) + (orientation == 2 ? " landscape" : " portrait");
            const int page_w = orientation == 2 ? paper.height : paper.width;
            const int page_h = orientation == 2 ? paper.width : paper.height;
            EXPECT_EQ(setup.page_width, page_w) << what;
            EXPECT_GE(setup.preview_left, 222 + 10) << what;
            EXPECT_GE(setup.preview_top, 204 + 30) << what;
            // The extra 4 pixels leave room for the page's shadow within the 250-pixel area.
            EXPECT_LE(setup.preview_left + setup.preview_width + 4, 222 + 260) << what;
            EXPECT_LE(setup.preview_top + setup.preview_height + 4, 204 + 280) << what;
            EXPECT_EQ(setup.scale_x, setup.scale_y) << what;
            // Preview pixels are whole, so the preview times the scale may miss the page by up to
            // one scale step.
            EXPECT_NEAR(setup.preview_width * setup.scale_x, page_w, setup.scale_x) << what;
            EXPECT_NEAR(setup.preview_height * setup.scale_y, page_h, setup.scale_y) << what;
            // Twelve inches is 240 pixels at 50, inside the 250-pixel area; only Legal's 14000
            // (280 pixels) may need a coarser scale.
            if (std::max(page_w, page_h) <= 12000) {
                EXPECT_EQ(setup.scale_x, 50) << what;
            }
        }
    }
}

// Each arrow step is one sixteenth, stored snapped, so the positions run 812, 875, 938, 1000 as
// snap_sixteenth gives them.
TEST_F(PrintSettingsTest, RightArrowStepsSnapAndStopWhereTheCellsWouldLeaveThePage) {
    open(vehicle_report_job());
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        nudge_position(setup, NudgeDirection::right);
        seen.push_back(ps_get(setup, ps_horizontal_position));
    }
    EXPECT_EQ(seen, (std::vector<int>{812, 875, 938, 1000}));
    // Right stops where the 7000-wide cells end at the page's 8500 edge; left and up stop at zero.
    for (int i = 0; i < 100; ++i) nudge_position(setup, NudgeDirection::right);
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 1500);  // 8500 - 7000
    for (int i = 0; i < 100; ++i) nudge_position(setup, NudgeDirection::left);
    EXPECT_EQ(ps_get(setup, ps_horizontal_position), 0);
    for (int i = 0; i < 100; ++i) nudge_position(setup, NudgeDirection::up);
    EXPECT_EQ(ps_get(setup, ps_vertical_position), 0);
    for (int i = 0; i < 100; ++i) nudge_position(setup, NudgeDirection::down);
    EXPECT_EQ(ps_get(setup, ps_vertical_position), 1000);  // 11000 - 10000
}

// Layout 1 has a single column and row, so both spacing steps are refused and the spacing stays 0.
TEST_F(PrintSettingsTest, SpacingStepsNeedTwoColumnsOrRowsAndKeepTheCellsOnThePage) {
    open(address_layout_job(1));
    EXPECT_FALSE(step_spacing(setup, NudgeDirection::right));
    EXPECT_FALSE(step_spacing(setup, NudgeDirection::down));
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 0);

    open(address_layout_job(4));  // 2 x 4" at 0.188": at most 8500 - 188 - 8000 = 312 between
    EXPECT_TRUE(step_spacing(setup, NudgeDirection::right));
    // The first step lands on three sixteenths, 187.5 stored as 188; ten more stop at the 312 cap
    // rather than overshooting it.
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 188);
    for (int i = 0; i < 10; ++i) step_spacing(setup, NudgeDirection::right);
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 312);
    for (int i = 0; i < 10; ++i) step_spacing(setup, NudgeDirection::left);
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 0);
    EXPECT_TRUE(step_spacing(setup, NudgeDirection::down));
    EXPECT_EQ(ps_get(setup, ps_vertical_spacing), 62);  // 63 snapped
}

TEST_F(PrintSettingsTest, AProfileKeepsExactlyTotalBytesAndComesBackWhole) {
    open(vehicle_report_job());
    ByteBuffer driver;
    default_driver_settings("Lobby", driver);
    // The paper size lives inside the driver bytes, so its block offset is rebased to the start of
    // the driver region.
    driver.put_word(ps_driver_paper_size - ps_driver, paper_a4);
    // The printer name and its driver settings are stored together, so the A4 paper travels with
    // the Lobby printer.
    store_printer(setup, "Lobby", driver);
    setup.block.put_zstring(ps_face, "DejaVu Serif");
    ps_set(setup, ps_font_size, 17);
    nudge_position(setup, NudgeDirection::right);
    std::string error;
    ASSERT_TRUE(save_print_profile(context, setup, error)) << error;
    const std::string saved = folder.read("VP7001000.dat");
    // Exactly the total byte count, whatever the printer's settings hold.
    EXPECT_EQ(saved.size(), static_cast<size_t>(2000 + driver_settings_size));
    EXPECT_EQ(static_cast<uint8_t>(saved[2044]), 1);  // the orientation went into the driver settings

    PrintSetup again;
    reset_print_settings(context, again, vehicle_report_job());
    std::string problem;
    ASSERT_TRUE(load_print_profile(context, again, problem)) << problem;
    EXPECT_EQ(printer_name(again), "Lobby");
    EXPECT_EQ(face_name(again), "DejaVu Serif");
    EXPECT_EQ(ps_get(again, ps_font_size), 17);
    // The single right nudge from the default (812) survives the save and load along with printer,
    // face and size.
    EXPECT_EQ(ps_get(again, ps_horizontal_position), 812);
    EXPECT_EQ(paper_code(again), paper_a4);
}

// The profile's texts stay Windows-1252 while they fit it, byte for byte; a
// return address line beyond it turns every text into UTF-8 and sets the
// marker byte, and the file goes back to Windows-1252 when it fits again.
TEST_F(PrintSettingsTest, ProfileTextsAreWindows1252UntilOneIsNot) {
    open(address_layout_job(1));
    set_return_address_line(setup, 0, "Jürgen Müller");
    set_return_address_line(setup, 1, "Straße 1");
    std::string error;
    ASSERT_TRUE(save_print_profile(context, setup, error)) << error;
    std::string saved = folder.read(print_profile_name(setup.job));
    EXPECT_EQ(saved[ps_text_coding], 0);
    // Each line is length-prefixed: 0x0D is 13 characters, with ü as its single Windows-1252 byte.
    EXPECT_EQ(saved.substr(ps_return_address, 14), std::string("\x0DJ\xFCrgen M\xFCller"));
    // The literal is split after the ß byte because a following e would otherwise be read as
    // another hex digit of the escape.
    EXPECT_EQ(saved.substr(ps_return_address + ps_return_line_step, 9), std::string("\x08Stra\xDF" "e 1"));

    // Č has no Windows-1252 form, so this line alone forces UTF-8 at the next save.
    set_return_address_line(setup, 2, "Praha, Česko");
    // 81 bytes at most: 40 two-byte letters and a cut that keeps characters whole.
    std::string long_line;
    // 45 two-byte letters make 90 bytes, over the line's limit.
    for (int i = 0; i < 45; ++i) long_line += "ř";
    set_return_address_line(setup, 3, long_line);
    ASSERT_TRUE(save_print_profile(context, setup, error)) << error;
    saved = folder.read(print_profile_name(setup.job));
    EXPECT_EQ(saved[ps_text_coding], 1);
    // Now the first line is 15 bytes long: its UTF-8 form with each ü taking two bytes.
    EXPECT_EQ(saved.substr(ps_return_address, 16), std::string("\x0FJürgen Müller"));

    PrintSetup again;
    reset_print_settings(context, again, setup.job);
    std::string problem;
    ASSERT_TRUE(load_print_profile(context, again, problem)) << problem;
    EXPECT_EQ(return_address_line(again, 0), "Jürgen Müller");
    EXPECT_EQ(return_address_line(again, 1), "Straße 1");
    EXPECT_EQ(return_address_line(again, 2), "Praha, Česko");
    // The long line comes back as its first 80 bytes, exactly 40 whole letters.
    EXPECT_EQ(return_address_line(again, 3), long_line.substr(0, 80));
    EXPECT_EQ(printer_name(again), "Office");

    set_return_address_line(again, 2, "Praha");
    set_return_address_line(again, 3, "");
    ASSERT_TRUE(save_print_profile(context, again, error)) << error;
    saved = folder.read(print_profile_name(setup.job));
    // Once no line needs UTF-8 the marker returns to 0 and the first line to its single-byte form.
    EXPECT_EQ(saved[ps_text_coding], 0);
    EXPECT_EQ(saved.substr(ps_return_address, 14), std::string("\x0DJ\xFCrgen M\xFCller"));
}

// A profile that does not hold together is left alone: the defaults stay.
TEST_F(PrintSettingsTest, DamagedProfilesAreNotUsed) {
    open(address_layout_job(2));
    std::string error;
    ASSERT_TRUE(save_print_profile(context, setup, error));
    const std::string good = folder.read("AP175050.dat");
    // Returns a copy of the sound profile with some bytes overwritten at an offset, so each case
    // damages one thing.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // Each entry breaks a single check: the file's length, the stored length field, a field's
    // value or range, or one of the text areas.
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"short", good.substr(0, 1000)},
        {"cut", good.substr(0, good.size() - 10)},
        {"length field", with(0, std::string("\x10\x27\0\0", 4))},
        {"other layout", with(24, std::string("\x01\x01\0\0", 4))},
        {"columns", with(32, std::string("\xff\xff\xff\x7f", 4))},
        {"font size", with(40, std::string("\x63\0\0\0", 4))},
        {"orientation", with(44, std::string("\x07", 1))},
        {"face", with(328, std::string(32, 'A'))},
        {"printer", with(1800, std::string("\xff", 1))},
        {"position", with(8, std::string("\x00\x00\x00\x80", 4))},
    };
    for (const auto& [what, bytes] : damaged) {
        folder.write("AP175050.dat", bytes);
        PrintSetup fresh;
        reset_print_settings(context, fresh, address_layout_job(2));
        std::string problem;
        // Each failure names the file in the problem text and leaves the layout 2 defaults, 4
        // columns and the Office printer, in place.
        EXPECT_FALSE(load_print_profile(context, fresh, problem)) << what;
        EXPECT_NE(problem.find("AP175050.dat"), std::string::npos) << what;
        EXPECT_EQ(ps_get(fresh, ps_columns), 4) << what;
        EXPECT_EQ(printer_name(fresh), "Office") << what;
    }
    // The unchanged profile loads again, so each failure above came from its own edit.
    folder.write("AP175050.dat", good);
    std::string problem;
    EXPECT_TRUE(load_print_profile(context, setup, problem)) << problem;
}

// A damaged profile is replaced only once its bytes are kept beside it, as
// every damaged data file is; a sound one is simply written over.
TEST_F(PrintSettingsTest, ADamagedProfileIsKeptBeforeASaveReplacesIt) {
    const std::string damaged = "not print settings at all";
    folder.write("AP175050.dat", damaged);
    open(address_layout_job(2));
    std::string error;
    ASSERT_TRUE(save_print_profile(context, setup, error)) << error;
    // The copy's name is the file name, ".damaged-" and the local date.
    const std::string copy = "AP175050.dat.damaged-" + local_date();
    EXPECT_EQ(setup.damaged_copy, copy);
    EXPECT_EQ(folder.read(copy), damaged);
    std::string problem;
    PrintSetup again;
    reset_print_settings(context, again, address_layout_job(2));
    EXPECT_TRUE(load_print_profile(context, again, problem)) << problem;
    // A sound load records no copy, and saving that profile must not add a second copy with a -2
    // suffix.
    EXPECT_TRUE(again.damaged_copy.empty());
    // The sound profile saved again: no second copy.
    ASSERT_TRUE(save_print_profile(context, again, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(folder.path(copy + "-2")));

    // When no copy can be kept the damaged file is left as it is.
    const std::string damaged_again = "damaged in another way";
    folder.write("AP175050.dat", damaged_again);
    open(address_layout_job(2));
    // A read-and-enter-only folder: no copy can be made, so the save has to fail and leave the
    // damaged bytes as they are.
    ASSERT_EQ(::chmod(folder.path("").c_str(), 0500), 0);
    const bool saved = save_print_profile(context, setup, error);
    ::chmod(folder.path("").c_str(), 0700);
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(saved);
        EXPECT_NE(error.find("AP175050.dat over the damaged one"), std::string::npos) << error;
        EXPECT_EQ(folder.read("AP175050.dat"), damaged_again);
    }
}

// A profile kept elsewhere through a symbolic link stays a link when saved;
// one that cannot be read (a pipe, a folder) is neither waited on nor
// written over.
TEST_F(PrintSettingsTest, ProfilesAreSavedThroughLinksAndUnreadableOnesAreLeftAlone) {
    test::TempFolder elsewhere;
    elsewhere.write("vehicle print.dat", "");
    std::filesystem::create_symlink(elsewhere.path("vehicle print.dat"), folder.path("VP7001000.dat"));
    open(vehicle_report_job());  // an empty target: damaged, the defaults stay
    ps_set(setup, ps_font_size, 9);
    std::string error;
    ASSERT_TRUE(save_print_profile(context, setup, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path("VP7001000.dat")));
    // The target, not the link, now holds a complete profile of the block's total size.
    EXPECT_EQ(elsewhere.read("vehicle print.dat").size(), static_cast<size_t>(ps_get(setup, ps_total)));
    open(vehicle_report_job());  // read back through the link
    EXPECT_EQ(ps_get(setup, ps_font_size), 9);

    // A pipe and a folder are placed under two profile names; load and save must both refuse them
    // with the same explanation.
    ASSERT_EQ(::mkfifo(folder.path("AP175050.dat").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path("AP400100.dat"));
    for (int layout : {2, 4}) {
        const std::string name = print_profile_name(address_layout_job(layout));
        reset_print_settings(context, setup, address_layout_job(layout));
        std::string problem;
        EXPECT_FALSE(load_print_profile(context, setup, problem)) << name;
        EXPECT_NE(problem.find("could not be read (it is not a plain file)"), std::string::npos) << problem;
        // The refused load keeps the job's default cell width.
        EXPECT_EQ(ps_get(setup, ps_cell_width), address_layout_job(layout).cell_width);  // the defaults stay
        EXPECT_FALSE(save_print_profile(context, setup, error)) << name;
        EXPECT_EQ(error, "Could not save " + name + ": it could not be read (it is not a plain file), so it is left "
                         "as it is.");
    }
    EXPECT_EQ(std::filesystem::status(folder.path("AP175050.dat")).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path("AP400100.dat")));
}

// Without a print system the printer is the PDF one and the face stays Arial, while the
// day-timer's size and spacing still apply.
TEST_F(PrintSettingsTest, TheDayTimerGetsItsFontOnlyWithAPrinter) {
    context.system = nullptr;  // still the PDF printer
    open(day_timer_job());
    EXPECT_EQ(face_name(setup), "Arial");
    EXPECT_EQ(ps_get(setup, ps_font_size), 8);
    EXPECT_EQ(ps_get(setup, ps_horizontal_spacing), 750);
    EXPECT_EQ(printer_name(setup), pdf_printer_name);
}

// Case is ignored, an accented or stroked letter sorts with its plain form (Å beside A, Ł beside
// L, Ø after the plain office), other scripts come after Latin, and the PDF printer is always
// appended last.
TEST_F(PrintSettingsTest, PrintersAreSortedWithoutRegardToCaseAndThePdfPrinterComesLast) {
    system.queue_names = {"zeta", "Alpha", "beta", "Gamma"};
    EXPECT_EQ(printer_list(context), (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta", pdf_printer_name}));
    system.queue_names = {"Øffice", "zeta", "Ελένη", "office", "Łab", "Lab 2", "ÅBC"};
    EXPECT_EQ(printer_list(context), (std::vector<std::string>{"ÅBC", "Łab", "Lab 2", "office", "Øffice", "zeta",
                                                               "Ελένη", pdf_printer_name}));
    system.queue_names.clear();
    // An empty queue list still yields the PDF printer alone.
    EXPECT_EQ(printer_list(context), (std::vector<std::string>{pdf_printer_name}));
}

// Sorting ignores case; on equal upper-case forms the order seen keeps dejavu sans before DejaVu
// Serif by the rest of the name.
TEST(FontFamilies, SortByUpperCaseNames) {
    std::vector<FontFamily> f = {{"liberation Sans"}, {"DejaVu Serif"}, {"Amiri"}, {"dejavu sans"}, {"Zed"}, {"bold"}};
    sort_font_families(f);
    std::vector<std::string> names;
    for (const auto& x : f) names.push_back(x.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Amiri", "bold", "dejavu sans", "DejaVu Serif", "liberation Sans", "Zed"}));
    // Letters beyond ASCII among their ASCII forms, other scripts after Z.
    f = {{"Zed"}, {"Noto Sans Ελληνικά"}, {"Öl Sans"}, {"Noto Sans"}, {"Ørsted"}, {"ol"}, {"源ノ角ゴシック"}};
    sort_font_families(f);
    names.clear();
    for (const auto& x : f) names.push_back(x.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Noto Sans", "Noto Sans Ελληνικά", "ol", "Öl Sans", "Ørsted", "Zed",
                                               "源ノ角ゴシック"}));
    // The system's list holds only scalable families, each once.
    std::vector<FontFamily> system = scalable_font_families(500, 31);
    ASSERT_FALSE(system.empty());
    EXPECT_LE(system.size(), 500u);
    // Every pair is compared, so any name listed twice fails.
    for (size_t i = 0; i < system.size(); ++i)
        for (size_t j = i + 1; j < system.size(); ++j) EXPECT_NE(system[i].name, system[j].name);
    EXPECT_EQ(scalable_font_families(2, 31).size(), 2u);
}

}  // namespace
}  // namespace qf
