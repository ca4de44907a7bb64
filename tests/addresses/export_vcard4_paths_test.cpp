// vCard 4.0 by the two ways out: the export dialogue (to a file and to the
// clipboard, which takes the UTF-8 text as it is) and `quillfield --export
// vcard4` (to a file and to standard output, in pieces).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/address_export.h"
#include "addresses/address_import.h"
#include "addresses/address_screen_fixture.h"
#include "addresses/address_screen_parts.h"
#include "app/backup.h"
#include "app/command_line.h"
#include "app/test_env.h"
#include "toolkit/choice.h"

namespace qf {
namespace {

using test::address_record;
using test::Bytes;

const Bytes zoe = address_record(1, 1, 1, {"Zo\xEB", "M\xFCller", "", "", "", "", "", "", "", "", "", "", "zoe@x.de"});
const Bytes bob = address_record(2, 1, 0, {"Bob", "Ray", "Ray, Inc"});
const Bytes cy = address_record(3, 1, 1, {"Cy", "Tan", "", "", "", "", "", "", "", "", "", "", "", "", "a; b"});

// The text with the value of every REV line replaced, for comparing exports
// made at different moments.
std::string without_stamps(std::string text) {
    for (size_t p = 0; (p = text.find("\r\nREV:", p)) != std::string::npos; p += 6) text.replace(p + 6, 16, "STAMP");
    return text;
}

// What the writer gives for the selected addresses of the book in `file`.
std::string expected_cards(const std::string& file, bool selected_only) {
    AddressBook book;
    book.file = file;
    std::string error;
    EXPECT_TRUE(load_addresses(book, error)) << error;
    std::string cards;
    write_vcard4_file(book, every_address(book, selected_only), "20240105T093007Z", cards);
    return cards;
}

// ---- the export dialogue ------------------------------------------------------------------

class Vcard4DialogueTest : public test::AddressTransferScreenTest {
protected:
    // Export, the vCard 4.0 option, then a button (0 File, 1 Clipboard).
    void pick_vcard4(int button) {
        click_button(AddressButton::export_);
        const ChoiceLayout l =
            layout_choice(t.ui, "Export Selected Addresses", export_format_options, "File|Clipboard|Cancel");
        const int option = export_option_of_format(ExportFormat::vcard4);
        t.platform.click(l.list_x1 + 20, l.list_y1 + t.ui.fonts.line_height * option + 11);
        t.platform.click(l.button_x + 70 * button + 35, l.button_y + 12);
    }
};

TEST_F(Vcard4DialogueTest, FileGetsTheSelectedCardsInUtf8) {
    write_book({zoe, bob, cy});
    pick_vcard4(0);
    t.platform.type("Contacts");
    t.platform.click(482, 620);  // OK
    run();
    const std::string written = folder.read("home/contacts.vcf");
    EXPECT_EQ(without_stamps(written), without_stamps(expected_cards(folder.path("address10.dat"), true)));
    EXPECT_NE(written.find("N:M\xC3\xBCller;Zo\xC3\xAB;;;\r\n"), std::string::npos);
    EXPECT_NE(written.find("NOTE:a\\; b\r\n"), std::string::npos);
    EXPECT_EQ(written.find("Ray"), std::string::npos);
}

TEST_F(Vcard4DialogueTest, ClipboardTakesTheUtf8TextAsItIs) {
    write_book({zoe, bob});
    pick_vcard4(1);
    run();
    EXPECT_NE(t.platform.clipboard.find("VERSION:4.0\r\nN:M\xC3\xBCller;Zo\xC3\xAB;;;\r\n"), std::string::npos);
    EXPECT_TRUE(valid_utf8(t.platform.clipboard));
    EXPECT_FALSE(std::filesystem::exists(session.scratch_file));
}

// ---- the command line -----------------------------------------------------------------------

class Vcard4CommandLineTest : public test::CommandLineTest {
protected:
    void write_book(const std::vector<Bytes>& records) const {
        const Bytes bytes = test::joined(records);
        std::ofstream(env.data() + "address10.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

// A book long enough to go out in many pieces gives the writer's text in the
// file and on standard output, and the selected cards with --selected.
TEST_F(Vcard4CommandLineTest, WritesEveryOrTheSelectedCards) {
    std::vector<Bytes> records = {zoe, bob, cy};
    for (uint32_t i = 4; i <= 2000; ++i)
        records.push_back(address_record(i, 1, 0, {"Ann", "Lee " + std::to_string(i), "Lee & Co, Ltd", "1 Elm", "Rear",
                                                   "Albany", "NY", "12207", "USA", "", "", "", "ann@x.com"}));
    write_book(records);
    const std::string book = env.data() + "address10.dat";
    const std::string all = without_stamps(expected_cards(book, false));
    ASSERT_GT(all.size(), 2u * 65536);
    EXPECT_EQ(run({"--export", "vcard4", path("cards.vcf")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Exported 2000 addresses.\n");
    EXPECT_EQ(without_stamps(read("cards.vcf")), all);
    EXPECT_EQ(run({"--export", "vcard4", "-"}), 0);
    EXPECT_EQ(without_stamps(out.str()), all);
    EXPECT_EQ(err.str(), "Exported 2000 addresses.\n");
    EXPECT_EQ(run({"--selected", "--export", "vcard4", "-"}), 0);
    EXPECT_EQ(without_stamps(out.str()), without_stamps(expected_cards(book, true)));
    EXPECT_EQ(err.str(), "Exported 2 addresses.\n");
}

TEST_F(Vcard4CommandLineTest, UnknownFormatNamesVcard4) {
    EXPECT_EQ(run({"--export", "vcard5", path("x.vcf")}), 2);
    EXPECT_EQ(err.str().rfind("Unknown export format \"vcard5\": use vcard, vcard4, csv, emails or text.", 0), 0u)
        << err.str();
    EXPECT_NE(command_line_help().find("--export vcard|vcard4|csv|emails|text FILE"), std::string::npos);
}

}  // namespace
}  // namespace qf
