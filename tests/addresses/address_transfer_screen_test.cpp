// Import and export driven through the address screen: the format picker,
// the file selector, the mapping panel and the messages, then the book's
// file, the written files and the clipboard are checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addresses/address_export.h"
#include "addresses/address_screen_fixture.h"
#include "addresses/address_screen_parts.h"
#include "shell/settings.h"
#include "toolkit/choice.h"
#include "toolkit/drop_list.h"

namespace qf {
namespace {

using test::address_record;
using test::Bytes;

const std::string import_options = "Business Card Format (vcard/vcf)|Tab or Comma Delimited (csv)";

class AddressTransferTest : public test::AddressTransferScreenTest {
protected:
    // The format picker: the option (0-based), then a button (0 File, 1 Clipboard, 2 Cancel).
    void pick(const std::string& title, const std::string& options, int option, int button) {
        const ChoiceLayout l = layout_choice(t.ui, title, options, "File|Clipboard|Cancel");
        if (option != 0) t.platform.click(l.list_x1 + 20, l.list_y1 + 23 * option + 11);
        t.platform.click(l.button_x + 70 * button + 35, l.button_y + 12);
    }
    void pick_import(int option, int button) { pick("Import Addresses", import_options, option, button); }
    void pick_export(int option, int button) {
        pick("Export Selected Addresses", export_format_options, option, button);
    }
    // The file selector: a typed name, then OK.
    void choose_file(const std::string& name) {
        t.platform.type(name);
        t.platform.click(482, 620);
    }
    // A box of the mapping panel, then entry k of its list.
    void map_field(int field, int k) {
        const MappingLayout l = mapping_layout(t.ui);
        const int y = l.box_y(field);
        t.platform.click(l.box_x2 - 8, y + 9);
        t.platform.click(l.box_x1 + 40, y + 19 + 23 * k + 11);
    }
    void mapping_ok() {
        const MappingLayout l = mapping_layout(t.ui);
        t.platform.click(l.centre_x - 40, l.button_y1() + 15);
    }
    std::string settings_text(int32_t offset) const {
        Settings settings;
        settings.path = session.settings_file;
        load_settings(settings);
        return settings.image.pstring_at(offset);
    }
};

// ---- import --------------------------------------------------------------------------

TEST_F(AddressTransferTest, VcardFileIsImportedSortedAndTheLastOneCurrent) {
    write_book({address_record(3, 1, 0, {"John", "Smith"})});
    folder.write("home/cards.vcf", "BEGIN:VCARD\r\nN:smith;john\r\nEND:VCARD\r\n"
                                   "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adams;Anne\r\nTEL;TYPE=CELL:555-0001\r\nEND:VCARD\r\n");
    click_button(AddressButton::import);
    pick_import(0, 0);
    choose_file("cards.vcf");
    run();
    EXPECT_EQ(saved(address_first), (std::vector<std::string>{"Anne", "John", "John (02)"}));
    EXPECT_EQ(saved(address_cell_phone), (std::vector<std::string>{"555-0001", "", ""}));
    EXPECT_EQ(session.book.selected_only, 0);
    EXPECT_EQ(session.book.current, 0);  // Anne was imported last
    EXPECT_EQ(detail_line(0), "Anne Adams");
    EXPECT_EQ(settings_text(settings_import_folder), home);
    EXPECT_FALSE(t.drew("No Addresses Found"));
}

TEST_F(AddressTransferTest, CsvFromTheClipboardThroughTheMappingPanel) {
    t.platform.clipboard = "Name,Telephone,Mail\r\nAcme \xE2\x86\x92 Co,(555) 123-4567,INFO@ACME.COM\r\n";
    click_button(AddressButton::import);
    pick_import(1, 1);
    map_field(address_company, 1);     // Name
    map_field(address_work_phone, 2);  // Telephone
    mapping_ok();
    run();
    // The title line has no first, last or address in it, so it is imported too.
    EXPECT_EQ(saved(address_company), (std::vector<std::string>{"Acme → Co", "Name"}));
    EXPECT_EQ(saved(address_work_phone), (std::vector<std::string>{"555-123-4567", "Telephone"}));
    EXPECT_EQ(saved(address_email), (std::vector<std::string>{"info@acme.com", "mail"}));  // guessed
    EXPECT_TRUE(t.drew("Select Record Fields That Best Match Quillfield Titles"));
    EXPECT_TRUE(t.drew("** Do Not Map Field To This Title **"));
}

// A row whose quote never closes is read to the end of the file; the
// import keeps it and says the file may have been cut short.
TEST_F(AddressTransferTest, UnclosedQuoteIsImportedAndTold) {
    t.platform.clipboard = "First,Last,Address\r\nAnn,Lee,1 Elm\r\nBob,Ray,\"2 Oak\r\nrear";
    click_button(AddressButton::import);
    pick_import(1, 1);
    mapping_ok();
    enter();
    run();
    EXPECT_EQ(saved(address_first), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(saved(address_line1), (std::vector<std::string>{"1 Elm", "2 Oak rear"}));
    EXPECT_TRUE(t.drew("The last record ends inside quotes that are never closed:"));
    EXPECT_FALSE(t.drew("No Addresses Found"));
}

TEST_F(AddressTransferTest, CancelledMappingImportsNothing) {
    write_book({address_record(1, 1, 0, {"Ann", "Lee"})});
    const std::string before = file();
    t.platform.clipboard = "First,Last\r\nA,B\r\n";
    click_button(AddressButton::import);
    pick_import(1, 1);
    const MappingLayout l = mapping_layout(t.ui);
    t.platform.click(l.centre_x + 40, l.button_y1() + 15);
    run();
    EXPECT_EQ(file(), before);
    EXPECT_FALSE(t.drew("No Addresses Found"));
}

struct ImportMessageCase {
    const char* name;
    std::string clipboard;  // used with the clipboard button
    std::string file;       // else this file is chosen ("" for none)
    int option;
    std::vector<std::string> messages;
};

class AddressImportMessageTest : public AddressTransferTest, public testing::WithParamInterface<ImportMessageCase> {};

TEST_P(AddressImportMessageTest, SaysWhyNothingCameIn) {
    const ImportMessageCase& c = GetParam();
    write_book({address_record(1, 1, 0, {"Ann", "Lee"})});
    const std::string before = file();
    folder.write("Temp.dat", "old scratch");
    folder.write("home/in.txt", c.file);
    t.platform.clipboard = c.clipboard;
    click_button(AddressButton::import);
    const bool from_clipboard = c.file.empty();
    pick_import(c.option, from_clipboard ? 1 : 0);
    if (!from_clipboard) choose_file("in.txt");
    for (size_t i = 0; i < c.messages.size(); ++i) enter();
    run();
    for (const std::string& message : c.messages) EXPECT_TRUE(t.drew(message)) << message;
    EXPECT_EQ(file(), before);
    if (from_clipboard && c.clipboard.empty()) {
        EXPECT_FALSE(std::filesystem::exists(session.scratch_file));  // the old scratch text is gone
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressImportMessageTest,
    testing::Values(ImportMessageCase{"EmptyClipboard", "", "", 0, {"No text on the clipboard!", "No File Selected"}},
                    ImportMessageCase{"ClipboardWithoutCards", "just some text", "", 0, {"No Addresses Found"}},
                    ImportMessageCase{"ShortCsvFile", "", "a,b", 1, {"No text in file"}},
                    ImportMessageCase{"BinaryVcardFile", "", std::string("\0\x01\x02\xFF:\xFE", 6), 0,
                                      {"No Addresses Found"}}),
    [](const testing::TestParamInfo<ImportMessageCase>& info) { return info.param.name; });

TEST_F(AddressTransferTest, SelectorLeftWithoutAFile) {
    click_button(AddressButton::import);
    pick_import(0, 0);
    t.platform.click(542, 620);  // Cancel
    enter();
    run();
    EXPECT_TRUE(t.drew("No File Selected"));
    EXPECT_EQ(file(), "");
}

// ---- export -----------------------------------------------------------------------------

const Bytes zoe = address_record(1, 1, 1, {"Zo\xEB", "M\xFCller", "", "", "", "", "", "", "", "", "", "", "zoe@x.de"});
const Bytes bob = address_record(2, 1, 0, {"Bob", "Ray", "Ray, Inc"});
const Bytes cy = address_record(3, 1, 1, {"Cy", "Tan"});

class AddressExportFormatTest : public AddressTransferTest, public testing::WithParamInterface<ExportFormat> {};

// Every format writes the selected addresses, through the selector with
// its name rules, and remembers the folder. OK with no name asks for one,
// also in a folder with nothing in it.
TEST_P(AddressExportFormatTest, WritesTheSelectedAddressesToAFile) {
    write_book({zoe, bob, cy});
    const auto format = GetParam();
    click_button(AddressButton::export_);
    pick_export(export_option_of_format(format), 0);
    t.platform.click(482, 620);  // OK with no name
    enter();                     // "You must enter a filename"
    choose_file(" Contacts ");
    run();
    const std::string name = std::string("contacts") + export_extension(format);
    std::string written = folder.read("home/" + name);
    // The writer on the same two addresses gives the same text (the stamp aside).
    AddressBook expected_book;
    expected_book.file = folder.path("address10.dat");
    std::string error;
    ASSERT_TRUE(load_addresses(expected_book, error));
    std::string expected;
    write_addresses(format, expected_book, every_address(expected_book, true), expected);
    const auto without_stamp = [](std::string text) {
        for (size_t p = 0; (p = text.find("REV:", p)) != std::string::npos; p += 4) text.replace(p + 4, 16, "STAMP");
        return text;
    };
    EXPECT_EQ(without_stamp(written), without_stamp(expected));
    EXPECT_NE(written.find("M\xFCller"), std::string::npos);
    EXPECT_EQ(written.find("Ray"), std::string::npos);
    EXPECT_TRUE(t.drew("You must enter a filename"));
    EXPECT_EQ(settings_text(settings_export_folder), home);
    EXPECT_EQ(session.book.selected_only, 1);  // the export leaves the selected view
    EXPECT_EQ(file(), test::as_string(test::joined({zoe, bob, cy})));  // and changes no address
}

INSTANTIATE_TEST_SUITE_P(Formats, AddressExportFormatTest,
                         testing::Values(ExportFormat::vcard, ExportFormat::csv, ExportFormat::emails,
                                         ExportFormat::text));

TEST_F(AddressTransferTest, ExistingFileIsOverwrittenOnlyWhenConfirmed) {
    write_book({bob});
    folder.write("home/keep.txt", "keep me");
    folder.write("home/old.txt", "replace me");
    click_button(AddressButton::export_);
    pick_export(export_option_of_format(ExportFormat::text), 0);
    choose_file("KEEP");
    answer("c");  // Cancel: the selector opens again with no name
    choose_file("old.txt");
    answer("o");
    run();
    EXPECT_TRUE(t.drew("Already Exists!"));
    EXPECT_EQ(folder.read("home/keep.txt"), "keep me");
    EXPECT_EQ(folder.read("home/old.txt"), "Bob Ray\r\nRay, Inc\r\n");  // nothing selected: the current one
}

// The folder shown goes away while the selector is open (the test removes
// it at a focus change, and brings it back at the next): the export says
// which folder cannot be written and why, the selector comes back with the
// name, and the export is written once the folder is there again.
TEST_F(AddressTransferTest, FolderThatCannotBeWrittenSendsBackToTheSelector) {
    write_book({bob});
    const std::string out = home + "out/";
    std::filesystem::create_directories(out);
    {
        Settings settings;
        settings.path = session.settings_file;
        load_settings(settings);
        settings.image.put_pstring(settings_export_folder, out);
        std::string error;
        ASSERT_TRUE(save_settings(settings, error)) << error;
    }
    int focus_changes = 0;
    t.ui.hooks.draw_main_frame = [&] {
        if (++focus_changes == 1) std::filesystem::remove_all(out);
        else std::filesystem::create_directories(out);
    };
    click_button(AddressButton::export_);
    pick_export(export_option_of_format(ExportFormat::text), 0);
    t.platform.focus(true);
    choose_file("people");
    enter();  // the message
    t.platform.focus(true);
    t.platform.click(482, 620);  // OK: the name is still there
    run();
    EXPECT_TRUE(t.drew("Cannot save in " + out));
    EXPECT_TRUE(t.drew("No such file or directory"));
    EXPECT_EQ(folder.read("home/out/people.txt"), "Bob Ray\r\nRay, Inc\r\n");
    EXPECT_FALSE(t.drew("You must enter a filename"));
}

TEST_F(AddressTransferTest, ClipboardGetsUtf8) {
    write_book({zoe, bob});
    folder.write("Temp.dat", "old scratch");
    click_button(AddressButton::export_);
    pick_export(export_option_of_format(ExportFormat::vcard), 1);  // vCard to the clipboard
    run();
    EXPECT_NE(t.platform.clipboard.find("N:M\xC3\xBCller;Zo\xC3\xAB;\r\n"), std::string::npos);
    EXPECT_EQ(t.platform.clipboard.find("Ray"), std::string::npos);
    EXPECT_TRUE(valid_utf8(t.platform.clipboard));
    EXPECT_FALSE(std::filesystem::exists(session.scratch_file));
}

TEST_F(AddressTransferTest, NothingToWriteLeavesTheClipboardAlone) {
    write_book({address_record(2, 1, 1, {"Bob", "Ray"})});
    t.platform.clipboard = "before";
    click_button(AddressButton::export_);
    pick_export(export_option_of_format(ExportFormat::emails), 1);  // the e-mail list: Bob has no e-mail address
    run();
    EXPECT_EQ(t.platform.clipboard, "before");
}

// ---- pictures -----------------------------------------------------------------------------

TEST_F(AddressTransferTest, Pictures) {
    write_book({zoe, bob, cy});
    run();  // the screen as the panels find it
    Canvas screen;
    save_screen(t.ui, screen);
    const auto restore = [&] { restore_rect(t.ui, screen, 0, 0, 1024, 768); };

    draw_choice(t.ui, layout_choice(t.ui, "Import Addresses", import_options, "File|Clipboard|Cancel"), 0);
    t.shot("import_choice");
    restore();
    draw_choice(t.ui, layout_choice(t.ui, "Export Selected Addresses", export_format_options, "File|Clipboard|Cancel"),
                1);
    t.shot("export_choice");

    restore();
    const std::vector<std::string> titles = {"First Name", "Last Name", "Company", "Business Street", "City",
                                             "Business Phone", "Mobile Phone", "E-mail Address", "Notes"};
    const CsvMapping mapping = guess_csv_mapping(titles);
    const MappingLayout l = mapping_layout(t.ui);
    const std::vector<std::string> items = mapping_items(titles);
    draw_mapping_panel(t.ui, l, items, mapping);
    EXPECT_GE(l.left, 0);
    EXPECT_LE(l.bottom, t.ui.geometry.screen_height);
    EXPECT_GT(l.box_x1, l.label_right);
    t.shot("mapping_panel");
    DropList list = drop_list_layout(t.ui, items, l.box_x1, l.box_y(address_city) + 19, l.box_x2 - l.box_x1, 0,
                                     static_cast<int>(items.size()));
    list.highlight = mapping[address_city];
    draw_drop_list(t.ui, items, list, true);
    t.shot("mapping_drop_list");
}

}  // namespace
}  // namespace qf
