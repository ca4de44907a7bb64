// The import readers on files: vCard properties of every version, the
// comma-separated reader and its field guesses, repeat numbering, and files
// that are damaged or not text at all.
#include "addresses/address_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addresses/address_fixture.h"
#include "addresses/address_text.h"

namespace qf {
namespace {

using test::address_record;
using test::fields_of;

// Adds helpers on top of the address fixture: write an input file into the temporary folder, run
// one import into the fixture's book, finish it, and read every listed address back. The book
// stays the same across calls, so imports in one test add up unless the test resets `book` and
// removes its file first.
class AddressImportTest : public test::AddressFixture {
protected:
    // Writes in binary mode so that CR, LF, zero bytes and bytes from 0x80 up reach the file as
    // given. A second call with the same name replaces the earlier file. The stream is a temporary
    // that is destroyed at the end of the statement, so the file is closed and complete before the
    // path is returned to a reader.
    std::string write_input(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Imports the text as vCards into the book, sorts, and gives every listed address.
    std::vector<AddressFields> import_vcard(const std::string& text, ImportStatus expected = ImportStatus::done) {
        // A fresh import target over the fixture's book on each call; the status is checked
        // against `expected`, and the import is still finished and listed when it differs.
        AddressImport target(book);
        // The empty braces give no progress callback; any message goes into the fixture's `error`.
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error), expected);
        // EXPECT rather than ASSERT, so a failed finish still returns a listing for the caller's
        // own comparisons.
        EXPECT_TRUE(finish_import(book, error)) << error;
        return all_listed();
    }
    // With no chooser given, the CSV reader's own proposed mapping is kept through `accept`;
    // `options` lets a test change the reader's sizes.
    std::vector<AddressFields> import_csv(const std::string& text, const CsvMappingChooser& choose = {},
                                          ImportStatus expected = ImportStatus::done, const ImportOptions& options = {}) {
        AddressImport target(book);
        // Leaves the proposed mapping untouched and agrees to it.
        const CsvMappingChooser accept = [](const std::vector<std::string>&, CsvMapping&) { return true; };
        // An empty `std::function` tests false, which is how `choose ? choose : accept` falls back
        // to `accept`.
        EXPECT_EQ(import_csv_file(write_input("in.csv", text), target, choose ? choose : accept, {}, error, options),
                  expected);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return all_listed();
    }
    // Walks the listed positions in list order; an entry that `read_address` refuses is skipped,
    // so the result can be shorter than `book.count()`.
    std::vector<AddressFields> all_listed() const {
        std::vector<AddressFields> all;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i)
            if (read_address(book, i, entry)) all.push_back(entry.fields);
        return all;
    }
};

// Wraps body lines in a card of the given version; each body line must bring its own CRLF. For
// example, card("N:Doe;John\r\n") gives
// "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;John\r\nEND:VCARD\r\n".
std::string card(const std::string& body, const std::string& version = "2.1") {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// ---- one property at a time -------------------------------------------------------

struct PropertyCase {
    // Becomes the suffix of the test's name through the name generator below, so it may hold only
    // letters, digits and underscores.
    const char* name;
    std::string body;     // lines between VERSION and END
    std::string version;  // of the card
    // Only these fields and the Company that every probe card carries may hold text; every other
    // field must come out empty.
    std::vector<std::pair<AddressField, std::string>> expected;  // fields that must hold text
};

// Gives each parameterised case the import helpers of the fixture as well as its `PropertyCase`.
class VcardPropertyTest : public AddressImportTest, public testing::WithParamInterface<PropertyCase> {};

TEST_P(VcardPropertyTest, GoesToItsField) {
    const PropertyCase& c = GetParam();
    // ORG:Probe is put ahead of every body so that each card yields an address even when its body
    // alone yields nothing. A card with only FN, or only ignored phones, would otherwise add no
    // address, as NothingImportableAddsNothing shows.
    const auto listed = import_vcard(card("ORG:Probe\r\n" + c.body, c.version));
    ASSERT_EQ(listed.size(), 1u);
    // Starts from the probe's company with every other field empty; the case's own fields are then
    // laid over it.
    AddressFields expected = fields_of({"", "", "Probe"});
    for (const auto& [field, text] : c.expected) expected[field] = text;
    EXPECT_EQ(listed[0], expected);
}

// The same work address is expected whether it comes before or after the home one. The home line
// leaves its country empty.
const std::string work_adr = "ADR;WORK:;;1 Work Way;Worktown;CA;90001;USA\r\n";
const std::string home_adr = "ADR;HOME:;;2 Home Rd;Hometown;NY;10001;\r\n";

// Each case is one property read alone. Points to note in the expectations: names are capitalised,
// and "iii" becomes "III". An unescaped comma ends ORG. A quoted-printable street splits at CRLF
// into Address 1 and a comma-joined Address 2. "new york" becomes NY. Version 2.1 phones count
// only with VOICE, and "(555) 123-4567" becomes "555-123-4567". A preferred e-mail wins and is
// lowercased. Note lines fill Misc 1 to 3, and the third keeps the rest. BDAY takes the first free
// Misc field. Version 3.0 folds drop the CRLF and one blank, while 2.1 folds keep the blank.
INSTANTIATE_TEST_SUITE_P(
    Cards, VcardPropertyTest,
    testing::Values(
        PropertyCase{"NameParts", "N:Doe;John;Q;;\r\n", "2.1", {{address_first, "John Q"}, {address_last, "Doe"}}},
        PropertyCase{"OneLetterFirst", "N:Doe;J\r\n", "2.1", {{address_first, "J"}, {address_last, "Doe"}}},
        PropertyCase{"NameIsCapitalised", "N:o'neil iii;mary-jane\r\n", "2.1",
                     {{address_first, "Mary-Jane"}, {address_last, "O'neil III"}}},
        PropertyCase{"FnIsIgnored", "FN:Someone Else\r\n", "2.1", {}},
        PropertyCase{"EscapedCommaInOrg", "ORG:Acme\\, Inc\r\n", "2.1", {{address_company, "Acme, Inc"}}},
        PropertyCase{"UnescapedCommaEndsOrg", "ORG:Acme, Inc\r\n", "2.1", {{address_company, "Acme"}}},
        PropertyCase{"HomeThenWork", home_adr + work_adr, "2.1",
                     {{address_line1, "1 Work Way"}, {address_city, "Worktown"}, {address_state, "CA"},
                      {address_zip, "90001"}, {address_country, "USA"}}},
        PropertyCase{"WorkThenHome", work_adr + home_adr, "2.1",
                     {{address_line1, "1 Work Way"}, {address_city, "Worktown"}, {address_state, "CA"},
                      {address_zip, "90001"}, {address_country, "USA"}}},
        PropertyCase{"StreetLines", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;1 Elm=0D=0AFlat 2=0D=0ABack;Town;new york;1;\r\n",
                     "2.1",
                     {{address_line1, "1 Elm"}, {address_line2, "Flat 2, Back"}, {address_city, "Town"},
                      {address_state, "NY"}, {address_zip, "1"}}},
        PropertyCase{"CellWithoutVoiceIgnored", "TEL;CELL:555-0001\r\nTEL;FAX:555-0002\r\n", "2.1", {}},
        PropertyCase{"PhonesWithVoice", "TEL;WORK;VOICE:555-0001\r\nTEL;CELL;VOICE:555-0002\r\nTEL;VOICE:(555) 123-4567\r\n",
                     "2.1",
                     {{address_work_phone, "555-0001"}, {address_cell_phone, "555-0002"},
                      {address_home_phone, "555-123-4567"}}},
        PropertyCase{"PreferredEmailWins", "EMAIL;INTERNET:a@x.com\r\nEMAIL;PREF;INTERNET:B@Y.com\r\nEMAIL:c@z.com\r\n",
                     "2.1", {{address_email, "b@y.com"}}},
        PropertyCase{"WebSiteLosesHttp", "URL:http://www.example.com\r\n", "2.1", {{address_web_site, "www.example.com"}}},
        PropertyCase{"NoteFillsMisc", "NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0Atwo=0D=0Athree=0D=0Afour\r\n", "2.1",
                     {{address_misc1, "one"}, {address_misc2, "two"}, {address_misc3, "three=0D=0Afour"}}},
        PropertyCase{"BirthdayToFirstFreeMisc", "NOTE:remark\r\nBDAY:1970-01-31T00:00:00\r\n", "2.1",
                     {{address_misc1, "remark"}, {address_misc2, "Birthdate: 1970-01-31"}}},
        PropertyCase{"GroupPrefixDropped", "item1.TEL;TYPE=WORK;TYPE=VOICE:555-0009\r\nitem2.EMAIL:g@x.com\r\n", "3.0",
                     {{address_work_phone, "555-0009"}, {address_email, "g@x.com"}}},
        PropertyCase{"ModernPhonesWithoutVoice", "TEL;TYPE=CELL:555-0001\r\nTEL;TYPE=WORK:555-0002\r\nTEL;TYPE=FAX:555-0003\r\n",
                     "3.0", {{address_cell_phone, "555-0001"}, {address_work_phone, "555-0002"}}},
        PropertyCase{"TelUriLosesScheme", "TEL;VALUE=uri;TYPE=home:tel:+1-555-555-0100\r\n", "4.0",
                     {{address_home_phone, "+1-555-555-0100"}}},
        PropertyCase{"ModernEscapes", "ADR;TYPE=home:;;1 Main St\\nSuite 5\\, rear;Town;;;\r\nNOTE:a\\nb\\; c\\\\d\r\n",
                     "3.0",
                     {{address_line1, "1 Main St"}, {address_line2, "Suite 5, rear"}, {address_city, "Town"},
                      {address_misc1, "a"}, {address_misc2, "b; c\\d"}}},
        // A modern note's lines spread over the Misc fields as an old one's do.
        PropertyCase{"ModernNoteLines", "NOTE:one\\ntwo \\n three\\nfour\\Nfive\r\n", "4.0",
                     {{address_misc1, "one"}, {address_misc2, "two"}, {address_misc3, "three, four, five"}}},
        PropertyCase{"ModernNoteEmptyLine", "NOTE:one\\n\\nthree\r\n", "3.0",
                     {{address_misc1, "one"}, {address_misc2, "three"}}},
        PropertyCase{"FoldedLinesJoined", "NOTE:a long\r\n  note\r\n\tfolded\r\n", "3.0",
                     {{address_misc1, "a long notefolded"}}},
        PropertyCase{"OldFoldsKeepTheirSpace", "NOTE:a long\r\n note\r\n", "2.1", {{address_misc1, "a long note"}}},
        PropertyCase{"Utf8QuotedPrintable",
                     "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Zo=C3=AB\r\n"
                     "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 =E2=86=92 bar=0D=0Aline =\r\ntwo\r\n",
                     "2.1",
                     {{address_first, "Zoë"}, {address_last, "Müller"}, {address_misc1, "café → bar"},
                      {address_misc2, "line two"}}}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

// ---- cards as address programs and phones write them ----------------------------------------

// Address programs write cards without a VERSION line: their home, work and
// cell numbers say no VOICE, and their streets keep commas unescaped. A card
// whose VERSION comes late is read by its version all the same.
TEST_F(AddressImportTest, CardsWithoutAVersion) {
    // One card without a VERSION line, or with VERSION after the phones, and the whole address it
    // must give.
    struct Case {
        const char* name;
        std::string text;
        AddressFields expected;
    };
    // Without a version, HOME, WORK and CELL count without VOICE, while FAX and CELL;PAGER do not.
    // The extended part "achter" leads Address 1, and the street's comma is kept. With a late
    // VERSION:2.1, the voiceless cell is dropped, and the street's comma splits components: "rear"
    // lands in City and "Town" in State. With a late 3.0, a voiceless cell is taken. When two
    // cells are given, the second one is kept.
    const Case cases[] = {
        {"no version",
         "BEGIN:VCARD\r\nFN:Jan Jansen\r\nN:Jansen;Jan\r\n"
         "ADR:;achter;Kerkstraat 1, 2e verdieping;Amsterdam;;1011AA;NL\r\n"
         "TEL;HOME:555-0101\r\nTEL;WORK:555-0102\r\nTEL;FAX:555-0104\r\nTEL;CELL:555-0103\r\n"
         "TEL;CELL;PAGER:555-0105\r\nEMAIL;PREF;INTERNET:jan@example.nl\r\nEND:VCARD\r\n",
         fields_of({"Jan", "Jansen", "", "achter Kerkstraat 1, 2e verdieping", "", "Amsterdam", "", "1011AA", "NL",
                    "555-0101", "555-0102", "555-0103", "jan@example.nl"})},
        {"version 2.1 after the phones",
         "BEGIN:VCARD\r\nN:Late;Ver\r\nTEL;CELL:555-0001\r\nTEL;WORK;VOICE:555-0002\r\n"
         "ADR:;;1 Elm, rear;Town;;;\r\nVERSION:2.1\r\nEND:VCARD\r\n",
         fields_of({"Ver", "Late", "", "1 Elm", "", "rear", "Town", "", "", "", "555-0002"})},
        {"version 3.0 after the phones",
         "BEGIN:VCARD\r\nN:Late;Ver\r\nTEL;TYPE=CELL:555-0001\r\nVERSION:3.0\r\nEND:VCARD\r\n",
         fields_of({"Ver", "Late", "", "", "", "", "", "", "", "", "", "555-0001"})},
        {"later phone of a kind wins",
         "BEGIN:VCARD\r\nN:Two;Cells\r\nTEL;CELL:555-0001\r\nTEL;CELL:555-0002\r\nEND:VCARD\r\n",
         fields_of({"Cells", "Two", "", "", "", "", "", "", "", "", "", "555-0002"})},
    };
    // Each case starts from an empty book with its file removed, so each listing holds exactly the
    // card's one address.
    for (const Case& c : cases) {
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        std::filesystem::remove(book.file);
        const auto listed = import_vcard(c.text);
        // ASSERT inside the loop ends the whole test at the first case that gives no single
        // address.
        ASSERT_EQ(listed.size(), 1u) << c.name;
        EXPECT_EQ(listed[0], c.expected) << c.name;
    }
}

// abook's own cards, written by abook itself from its address book.
TEST_F(AddressImportTest, AbookCardsKeepEveryPhoneAndTheWholeStreet) {
    // `command -v` runs through the shell that `std::system` uses; the test is skipped, not
    // failed, where the program is missing.
    if (std::system("command -v abook >/dev/null 2>&1") != 0) GTEST_SKIP() << "abook is not installed";
    // An input in abook's own format with two entries. The first has two e-mail addresses, a
    // second street line and four phones including a fax; the second has only a mobile number.
    const std::string abook_file = write_input("addressbook",
                                               "[format]\nprogram=abook\nversion=0.6.1\n\n"
                                               "[0]\nname=Jan Jansen\nemail=jan@example.nl,jan2@example.nl\n"
                                               "address=Kerkstraat 1, 2e verdieping\naddress2=achter\n"
                                               "city=Amsterdam\nzip=1011AA\ncountry=NL\nphone=555-0101\n"
                                               "workphone=555-0102\nmobile=555-0103\nfax=555-0104\n\n"
                                               "[1]\nname=Ann Lee\nmobile=555-0201\n");
    const std::string cards = folder + "/abook.vcf";
    // The paths are put in single quotes for the shell; the folder name comes from `mkdtemp` over
    // a fixed pattern.
    const std::string command = "abook --convert --informat abook --infile '" + abook_file +
                                "' --outformat vcard --outfile '" + cards + "' >/dev/null 2>&1";
    // A nonzero exit status means no card file was written, so the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    AddressImport target(book);
    ASSERT_EQ(import_vcard_file(cards, target, {}, error), ImportStatus::done);
    ASSERT_TRUE(finish_import(book, error)) << error;
    const auto listed = all_listed();
    ASSERT_EQ(listed.size(), 2u);
    // The same fields as the hand-written card without a version: "achter" before the street, the
    // first e-mail only, and no fax.
    EXPECT_EQ(listed[0], fields_of({"Jan", "Jansen", "", "achter Kerkstraat 1, 2e verdieping", "", "Amsterdam", "",
                                    "1011AA", "NL", "555-0101", "555-0102", "555-0103", "jan@example.nl"}));
    EXPECT_EQ(listed[1], fields_of({"Ann", "Lee", "", "", "", "", "", "", "", "", "", "555-0201"}));
}

// Phones write long notes as quoted-printable UTF-8 with soft line breaks.
// Wherever the reader has to refill its text inside such a value, the value
// must come whole: with the usual sizes, one thread and two, and with a
// look-ahead so small that nearly every value crosses a refill.
TEST_F(AddressImportTest, PhoneCardsKeepEveryNoteAcrossRefills) {
    // 1000 cards that each carry a quoted-printable UTF-8 note, with the decoded note kept for
    // comparison.
    std::string text;
    std::vector<std::string> notes;
    for (int i = 0; i < 1000; ++i) {
        // "Zo=C3=AB" is the quoted-printable UTF-8 of "Zoë"; each note runs over several soft breaks.
        // A soft line break is "=" at the end of a line; the space before it stays.
        std::string note = "n" + std::to_string(i) + " café";
        std::string encoded = "n" + std::to_string(i) + " caf=C3=A9";
        // Four to eight extra words per note (4 + i % 5), so every note crosses that many soft
        // breaks.
        for (int k = 0; k < 4 + i % 5; ++k) {
            note += " word" + std::to_string(k);
            // Each word follows " =\r\n": the blank stays and the "=" with its line end vanishes,
            // so the decoded text is " word<k>", matching `note`.
            encoded += " =\r\nword" + std::to_string(k);
        }
        // The expected note is cut to address_text_max + 1 bytes of the decoded text; the "é"
        // takes two of those bytes.
        notes.push_back(note.substr(0, address_text_max + 1));  // "é" is two bytes
        text += "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Name" + std::to_string(i) +
                ";Zo=C3=AB\r\nTEL;CELL;VOICE:555-" + std::to_string(1000 + i) +
                "\r\nNOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + encoded + "\r\nEND:VCARD\r\n";
    }
    const std::string path = write_input("phone.vcf", text);
    // A named set of reader sizes.
    struct Run {
        const char* name;
        ImportOptions options;
    };
    // The last option is the size from which the file is read in two halves: INT64_MAX keeps any
    // file whole and 0 splits any. The 256 and 7 or 13 sizes force refills inside almost every
    // value.
    const Run runs[] = {{"one thread", {import_chunk_size, read_block_size, INT64_MAX}},
                        {"two threads", {import_chunk_size, read_block_size, 0}},
                        {"small look-ahead, one thread", {256, 7, INT64_MAX}},
                        {"small look-ahead, two threads", {256, 13, 0}}};
    // Each run starts from an empty book without a file, so every run must list exactly the 1000
    // notes.
    for (const Run& run : runs) {
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        std::filesystem::remove(book.file);
        AddressImport target(book);
        ASSERT_EQ(import_vcard_file(path, target, {}, error, run.options), ImportStatus::done) << run.name;
        ASSERT_TRUE(finish_import(book, error)) << error;
        std::vector<std::string> found;
        // Every address must also keep the quoted-printable first name whole.
        for (const auto& f : all_listed()) {
            EXPECT_EQ(f[address_first], "Zoë") << run.name;
            found.push_back(f[address_misc1]);
        }
        // Both lists are sorted because the book's order follows its own sort, not the input's;
        // the comparison checks that each note comes back exactly once.
        std::vector<std::string> expected = notes;
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << run.name;
    }
}

// The whole-file tests again with a reader that refills its text every few
// bytes: what a card gives must not depend on where the refills fall.
TEST_F(AddressImportTest, SmallLookAheadGivesTheSameBook) {
    // Opens with the UTF-8 byte order mark, then repeats 40 pairs of cards. Each pair has a 2.1
    // card with a soft break inside the last name, a folded note with a multi-byte arrow and a
    // quoted-printable street, and a 3.0 card with a group prefix, a tel: URI and an escaped note
    // line break.
    std::string text = "\xEF\xBB\xBF";
    for (int i = 0; i < 40; ++i)
        text += card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\r\nller" + std::to_string(i) +
                     ";Zo=C3=AB\r\nNOTE:a\r\n  folded \xE2\x86\x92 line\r\nTEL;CELL;VOICE:555-0" + std::to_string(i) +
                     "\r\nADR;WORK;ENCODING=QUOTED-PRINTABLE:;;1 Elm=0D=0ARear;Albany;NY;;USA\r\n") +
                card("N:Lee;Ann\r\nitem1.TEL;TYPE=CELL:tel:+1-555\r\nNOTE:x\\ny\r\n", "3.0");
    // Returns the whole written file, so a difference anywhere in the stored records shows, not
    // only in the listed fields.
    const auto import_with = [&](const ImportOptions& options) {
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        std::filesystem::remove(book.file);
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error, options), ImportStatus::done);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return file_bytes();
    };
    // The result with the default sizes is the one every smaller size must equal.
    const test::Bytes usual = import_with({});
    // A chunk of 128 and read blocks of 1, 3, 16 and 100 bytes, always in one reading (INT64_MAX).
    for (const int block : {1, 3, 16, 100})
        EXPECT_EQ(import_with({128, block, INT64_MAX}), usual) << "block " << block;
}

// ---- whole files -----------------------------------------------------------------------------

TEST_F(AddressImportTest, ModernUtf8CardAndTheSamePhonesInAnOldCard) {
    // The 3.0 fold drops the CRLF and the one blank that follows it, so "folded " plus "over"
    // gives "folded over"; the BOM is not part of the first line.
    const std::string modern = "\xEF\xBB\xBF" + card("N:M\xC3\xBCller;Zo\xC3\xAB\r\n"
                                                   "item1.TEL;TYPE=CELL:555-0001\r\n"
                                                   "TEL;TYPE=WORK:555-0002\r\n"
                                                   "NOTE:first line of a note that is folded \r\n over two lines \xE2\x86\x92 end\r\n",
                                                   "3.0");
    // Under 2.1 these two phones lack VOICE, so this card gives only its name.
    const std::string old = card("N:Old;Card\r\nTEL;CELL:555-0003\r\nTEL;WORK:555-0004\r\n");
    const auto listed = import_vcard(modern + old);
    ASSERT_EQ(listed.size(), 2u);
    // The group-prefixed cell goes to Cell Phone, TYPE=WORK goes to Work Phone, and the note goes
    // to Misc 1.
    EXPECT_EQ(listed[0], fields_of({"Zoë", "Müller", "", "", "", "", "", "", "", "", "555-0002", "555-0001", "",
                                    "", "first line of a note that is folded over two lines → end"}));
    EXPECT_EQ(listed[1], fields_of({"Card", "Old"}));
}

// Four pieces. A card with no END is never added once another BEGIN follows. A card has LF-only
// line ends. A line without a colon lies between cards and is skipped. The last card ends in
// CR-only line ends and has none after END.
TEST_F(AddressImportTest, LastLineWithoutLineEndAndCardsWithoutEnd) {
    const std::string text = "BEGIN:VCARD\r\nN:Lost;Card\r\n"          // no END: never added
                             "BEGIN:VCARD\nN:Kept;Anna\nEND:VCARD\n"    // LF only
                             "garbage without colon\r\n"
                             "BEGIN:VCARD\rN:Last;Line\rEND:VCARD";     // CR only, no final line end
    const auto listed = import_vcard(text);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0][address_last], "Kept");
    EXPECT_EQ(listed[1][address_last], "Last");
}

// Importing the same three cards three times into one book.
TEST_F(AddressImportTest, SameFileTwiceNumbersEveryRepeat) {
    const std::string text = card("N:Smith;John\r\n") + card("N:Doe;Jane\r\n") + card("ORG:Acme\r\n");
    import_vcard(text);
    import_vcard(text);
    const auto listed = import_vcard(text);
    std::vector<std::string> firsts, companies;
    for (const auto& f : listed) {
        firsts.push_back(f[address_first]);
        companies.push_back(f[address_company]);
    }
    // A repeat gets its copy number on the first name, or on the company when the card has no
    // name, so the first copy stays bare and the others become (02) and (03).
    EXPECT_EQ(firsts, (std::vector<std::string>{"", "", "", "Jane", "Jane (02)", "Jane (03)", "John", "John (02)",
                                                "John (03)"}));
    EXPECT_EQ(companies, (std::vector<std::string>{"Acme", "Acme (02)", "Acme (03)", "", "", "", "", "", ""}));
    // Nine addresses imported into an empty book leave the last import id at 9.
    EXPECT_EQ(book.last_import_id, 9);
}

TEST_F(AddressImportTest, RepeatNumberFollowsTheHighestInTheBook) {
    // The book holds a live John (05), a dead John (07) and a live Mary with Acme.
    load_file_bytes(test::joined({address_record(4, 1, 0, {"John (05)", "Smith"}),
                                  address_record(9, 0, 0, {"John (07)", "Smith"}),  // dead: not counted
                                  address_record(2, 1, 0, {"Mary", "Smith", "Acme"})}));
    // Names in upper and lower case still meet the stored ones after capitalising. John continues
    // from the highest live number, 05, so he gets (06). Mary meets a bare Mary and gets (02).
    const auto listed = import_vcard(card("N:SMITH;JOHN\r\n") + card("N:smith;mary\r\nORG:Acme\r\n"));
    std::vector<std::string> firsts;
    for (const auto& f : listed) firsts.push_back(f[address_first]);
    EXPECT_EQ(firsts, (std::vector<std::string>{"John (05)", "John (06)", "Mary (02)", "Mary"}));
    EXPECT_EQ(book.last_import_id, 11);  // above every id in the file, the dead copy's too
}

// The command line writes the sorted file in pieces straight from the
// unsorted book; the file must be the one the window's rewrite gives, dead
// copies and damage left out, for a book many pieces long.
TEST_F(AddressImportTest, FileWrittenInPiecesIsTheRewrittenFile) {
    // (i * 7919) % 4000 reorders the names; 7919 shares no factor with 4000, so each of Name0 to
    // Name3999 appears exactly once. For example, i = 1 gives Name3919.
    std::string cards;
    for (int i = 0; i < 4000; ++i)
        cards += card("N:Name" + std::to_string((i * 7919) % 4000) + ";Ann\r\nORG:Lee & Co\r\nADR;WORK:;;1 Elm;Albany;NY\r\n");
    // A live record, a dead copy, three bytes that are no record, and a selected live record: the
    // written file must drop the dead copy and the damage.
    const test::Bytes before = test::joined({address_record(4, 1, 0, {"Zed", "Young"}),
                                             address_record(9, 0, 0, {"Dead", "Copy"}), {'x', 'y', 'z'},
                                             address_record(2, 1, 1, {"Ann", "Name7"})});
    const auto import_into = [&](AddressBook& target_book) {
        AddressImport target(target_book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", cards), target, {}, error), ImportStatus::done);
    };
    // The window's way, in which the import is finished by a rewrite of the book.
    load_file_bytes(before);
    import_into(book);
    ASSERT_TRUE(finish_import(book, error)) << error;
    const test::Bytes rewritten = file_bytes();
    // The rewrite must exceed 196,608 bytes for the comparison to cover a long file.
    ASSERT_GT(rewritten.size(), 3u * 65536);

    // The same start and the same cards, this time written through the command line's path.
    load_file_bytes(before);
    import_into(book);
    ASSERT_TRUE(finish_import_to_file(book, error)) << error;
    EXPECT_EQ(file_bytes(), rewritten);
}

// A long file is read in two halves at once; the book must come out byte for
// byte as a reading from start to end leaves it, whatever lies where the
// halves meet: soft line breaks running on into the next card, folded lines,
// old and new cards, repeats numbered across the halves.
TEST_F(AddressImportTest, FileReadInHalvesGivesTheBookOfOneReading) {
    // Six card kinds cover the cases that can lie where the halves meet. One has a folded note.
    // One has soft breaks that run into the next line, the last of them straight into END. One is
    // 3.0 with an escaped line break in its address. One has an escaped comma. One is opened and
    // never closed. One has an unencoded value ending in "=".
    const std::string kinds[] = {
        card("N:Smith;John\r\nTEL;CELL:555\r\nNOTE:a\r\n  folded\r\n"),
        card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\r\nller;Zo=C3=AB=\r\n"),
        card("N:Lee;Ann\r\nitem1.TEL;TYPE=CELL:tel:+1-555\r\nADR;TYPE=WORK:;;1 Elm\\nRear;Albany;NY;;USA\r\n", "3.0"),
        card("ORG:Acme\\, Inc\r\nEMAIL;PREF:a@b.c\r\n"),
        "BEGIN:VCARD\r\nN:Open;Never closed\r\n",
        card("N:Doe;Jane\r\nX-NOTE:runs on=\r\n"),
    };
    std::string text;
    // Since 7 leaves 1 when divided by 6, (i * 7) % 6 equals i % 6, so the kinds follow one
    // another in order until the text passes 300,000 bytes.
    for (int i = 0; text.size() < 300000; ++i) {
        text += kinds[(i * 7) % 6];
        // Names met twice in a row (the second numbered), companies met
        // twice with and without a name, and names that come numbered.
        const std::string n = std::to_string(i / 2);
        text += card("N:Name" + n + ";Ann\r\nORG:Co " + n + "\r\nEMAIL:a" + n + "@b.c\r\n");
        // Every third round adds a card with only the company, which is numbered apart from the
        // named ones.
        if (i % 3 == 0) text += card("ORG:Co " + n + "\r\n");
        // Every 50th round adds names and a company that already carry a copy number.
        if (i % 50 == 0) text += card("N:Lee;Ann (0" + std::to_string(i % 9) + ")\r\n") + card("ORG:Firm (12)\r\n");
    }
    // Each reading starts from a book holding one John Smith with id 3, so numbering and ids also
    // depend on what the book held before.
    const auto import_with = [&](int64_t parallel_from) {
        std::filesystem::remove(book.file);
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        load_file_bytes(test::joined({address_record(3, 1, 0, {"John", "Smith"})}));
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error,
                                    {import_chunk_size, read_block_size, parallel_from}),
                  ImportStatus::done);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return file_bytes();
    };
    // The reference is one reading from start to end (INT64_MAX).
    const test::Bytes whole = import_with(INT64_MAX);
    ASSERT_GT(whole.size(), 100000u);
    // Zero makes any file be read in halves, and the stored file must be identical byte for byte.
    EXPECT_EQ(import_with(0), whole);
}

// Where the halves may meet: only at a card no earlier line can reach into.
TEST_F(AddressImportTest, HalvesMeetOnlyWhereNothingRunsOn) {
    // The 40,000-byte notes on either side leave the middle card as the place where halves would
    // meet; `meets` says whether the reader may use it.
    struct Case {
        const char* name;
        std::string before, after;  // the line before the middle card, the line after its BEGIN
        bool meets;
    };
    // Meeting is allowed after a card's END with CRLF or LF line ends. It is refused after a soft
    // break, even with blanks after the "=" and no quoted-printable encoding. It is also refused
    // after an empty line, and when the line after BEGIN is a folded continuation.
    const Case cases[] = {{"after a card's end", "END:VCARD\r\n", "N:Lee;Ann\r\n", true},
                          {"line ends in LF only", "END:VCARD\n", "N:Lee;Ann\n", true},
                          {"soft line break before", "NOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n", "N:Lee\r\n", false},
                          {"soft line break and spaces", "NOTE:a=  \r\n", "N:Lee\r\n", false},
                          {"empty line before", "\r\n", "N:Lee\r\n", false},
                          {"folded line after", "END:VCARD\r\n", " continued\r\n", false}};
    for (const Case& c : cases) {
        const std::string filler(40000, 'x');
        const std::string text = "NOTE:" + filler + "\r\n" + c.before + "BEGIN:VCARD\r\n" + c.after + "NOTE:" + filler + "\r\n";
        const std::string path = write_input("meet.vcf", text);
        const auto size = static_cast<int64_t>(text.size());
        // The expected answer is the offset of the middle BEGIN; -1 means no place was found.
        const int64_t expected = static_cast<int64_t>(text.find("BEGIN:VCARD"));
        EXPECT_EQ(vcard_halves_meet_at(path, size), c.meets ? expected : -1) << c.name;
    }
}

TEST_F(AddressImportTest, LastEqualToCompanyIsDropped) {
    // A last name equal to the company is dropped, so only the company remains.
    const auto listed = import_vcard(card("N:Acme Ltd;\r\nORG:Acme Ltd\r\n"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], fields_of({"", "", "Acme Ltd"}));
}

TEST_F(AddressImportTest, NameStripping) {
    struct Case {
        std::string text, stripped;
        int number;
    };
    // A two-digit "(NN)" at the end is stripped and gives its number; "(0x)" is stripped with
    // number 0. Text without a copy number, "(100)" with three digits, and "()" stay whole with
    // number 1.
    for (const Case& c : {Case{"John (02)", "John", 2}, Case{"John", "John", 1}, Case{"(12)", "", 12},
                          Case{"Acme (0x)", "Acme", 0}, Case{"Acme (100)", "Acme (100)", 1}, Case{"()", "()", 1}}) {
        // Starts at -1 so that a call leaving `number` unset shows.
        int number = -1;
        EXPECT_EQ(strip_repeat_number(c.text, number), c.stripped) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST_F(AddressImportTest, NothingImportableAddsNothing) {
    // One address already stored, which must be the only one afterwards.
    load_file_bytes(address_record(1, 1, 0, {"Ann", "Lee"}));
    // Four inputs: empty text, binary bytes, a card whose N is empty and which has only FN, and a
    // card without END. The explicit length 14 keeps the zero bytes, which building from the bare
    // literal would stop at.
    for (const std::string& text : {std::string(), std::string("\0\0\xFF\xFE binary \0", 14),
                                    card("N:;\r\nFN:Only A Formatted Name\r\n"), std::string("BEGIN:VCARD\r\nN:X;Y\r\n")}) {
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error), ImportStatus::done);
        // Each input finishes as done yet adds nothing and leaves the last import id at -1.
        EXPECT_EQ(target.added(), 0);
        EXPECT_EQ(book.last_import_id, -1);
    }
    EXPECT_EQ(book.count(), 1);
}

TEST_F(AddressImportTest, LongLinesAndZeroBytes) {
    // A note three chunks long, so a single line spans several chunks of the reader.
    const std::string long_note = "NOTE:" + std::string(3 * import_chunk_size, 'n') + "\r\n";
    const auto listed =
        import_vcard(card("N:Lee;Ann\r\n" + long_note + "TEL;VOICE:555-01\r\n") +
                     card(std::string("N:Ze\0ro;Bo\r\nORG:Nu\0ll Co\r\nEMAIL:z@x.com\r\n", 41)));
    ASSERT_EQ(listed.size(), 2u);
    // The long note is cut to 81 characters in Misc 1.
    EXPECT_EQ(listed[0], fields_of({"Ann", "Lee", "", "", "", "", "", "", "", "555-01", "", "", "", "", std::string(81, 'n')}));
    // Zero bytes inside values are dropped: "Ze\0ro" gives "Zero" and "Nu\0ll Co" gives "Null Co".
    EXPECT_EQ(listed[1], fields_of({"Bo", "Zero", "Null Co", "", "", "", "", "", "", "", "", "", "z@x.com"}));
}

TEST_F(AddressImportTest, MissingFileCannotBeOpened) {
    AddressImport target(book);
    // A path that does not exist, then the folder itself, are each refused as cannot_open with
    // their own message.
    EXPECT_EQ(import_vcard_file(folder + "/none.vcf", target, {}, error), ImportStatus::cannot_open);
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    EXPECT_EQ(import_vcard_file(folder, target, {}, error), ImportStatus::cannot_open);
    EXPECT_EQ(error, folder + " is a folder, not a file.");
    // Opening for import must not create the file it was asked for.
    EXPECT_FALSE(std::ifstream(folder + "/none.vcf").good());  // not created by the attempt
}

TEST_F(AddressImportTest, StopRequestEndsTheReading) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += card("N:Name" + std::to_string(i) + ";A\r\n");
    AddressImport target(book);
    int calls = 0;
    // True for the first nine progress calls and false from the tenth, which asks the reader to
    // stop.
    const ImportProgress stop_soon = [&](int64_t, int64_t) { return ++calls < 10; };
    EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, stop_soon, error), ImportStatus::stopped);
    // Stopping keeps what was added so far but never reaches all 50 cards.
    EXPECT_LT(target.added(), 50);
}

// ---- text at the edge ---------------------------------------------------------------------------

TEST_F(AddressImportTest, TextIsReadAsUtf8WhenItIsUtf8ElseAsWindows1252) {
    // Reads the file through ImportSource and joins every decoded line with "|", so line ends and
    // empty lines are visible.
    const auto read_back = [&](const std::string& bytes) {
        ImportSource source;
        EXPECT_TRUE(source.open(write_input("text", bytes), error)) << error;
        std::string line, all;
        while (source.read_line(line)) all += line + "|";
        return all;
    };
    EXPECT_EQ(read_back("Müller €\r\n→ 😀"), "Müller €|→ 😀|");  // every character kept
    // The UTF-8 byte order mark is dropped.
    EXPECT_EQ(read_back("\xEF\xBB\xBFplain"), "plain|");
    EXPECT_EQ(read_back("M\xFCller \x80"), "Müller €|");                   // Windows-1252
    // One byte that is not valid UTF-8 makes the whole file Windows-1252, so the valid pair C3 BC
    // reads as "Ã¼".
    EXPECT_EQ(read_back("\xC3\xBC\nand \xFC"), "Ã¼|and ü|");              // mixed: not UTF-8, so Windows-1252
    // The five bytes Windows-1252 leaves undefined map to the C1 control code points of the same
    // value.
    EXPECT_EQ(read_back("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D|");  // the code page's holes
    // LF, CR and CRLF each end a line, an empty line is kept, and a last line without a line end
    // is still returned.
    EXPECT_EQ(read_back("a\nb\rc\r\n\r\nd"), "a|b|c||d|");              // every line end, none at the end
    EXPECT_FALSE(valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));  // surrogate
    // Above U+10FFFF, the highest code point, so it is rejected like the overlong and surrogate
    // forms.
    EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));
    EXPECT_FALSE(valid_utf8("\xE2\x86"));  // cut short
    EXPECT_TRUE(valid_utf8("\xF0\x9F\x98\x80"));
}

TEST_F(AddressImportTest, Utf8SequencesCutByTheChunkBoundaryStayWhole) {
    // The first letter of the second card's name straddles the first 16 KB.
    const std::string head = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:";
    const std::string middle = "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:";
    // The filler length makes head, filler and middle together exactly import_chunk_size - 1
    // bytes, so the first byte of "é" is the chunk's last byte and its second byte opens the next
    // chunk.
    const std::string text = head + std::string(import_chunk_size - 1 - head.size() - middle.size(), 'x') + middle +
                             "\xC3\xA9t\xC3\xA9;Y\r\nEND:VCARD\r\n";
    ASSERT_EQ(text.find("\xC3\xA9"), static_cast<size_t>(import_chunk_size - 1));
    // The same name where nothing cuts it, imported first, as the one to match.
    const auto whole = import_vcard(card("N:\xC3\xA9t\xC3\xA9;Z\r\n"));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0][address_last], "Été");
    // Imported into the same book, so three addresses: the reference, the long note card and the
    // card whose name was cut.
    const auto listed = import_vcard(text);
    ASSERT_EQ(listed.size(), 3u);
    // The cut card is found by its first name "Y" rather than by position, since the book's sort
    // decides the order.
    const auto cut = std::find_if(listed.begin(), listed.end(), [](const AddressFields& f) { return f[address_first] == "Y"; });
    ASSERT_NE(cut, listed.end());
    EXPECT_EQ((*cut)[address_last], whole[0][address_last]);
    const auto note = std::find_if(listed.begin(), listed.end(), [](const AddressFields& f) { return !f[address_misc1].empty(); });
    ASSERT_NE(note, listed.end());
    // The long filler note is cut to 81 characters.
    EXPECT_EQ((*note)[address_misc1], std::string(81, 'x'));
}

// ---- comma-separated text ----------------------------------------------------------------------

TEST_F(AddressImportTest, CsvTitleLineQuotesAndLineBreaks) {
    // Our own title line, with a quoted comma, a quoted CRLF, a row with LF-only line ends, and a
    // final quote that is never closed.
    const auto listed = import_csv(
        "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,Cell Phone,"
        "Email,Web Site,Misc 1,Misc 2,Misc 3\r\n"
        "ann,LEE,\"Lee, Ltd\",\"1 Elm\r\nRear\",,Albany,new york,12207,,(555) 123-4567,,,ANN@X.COM,,m1,m2,m3\r\n"
        "Bob,Ray,,,,,,,,,,,,,,,\n"
        "\"Cy\",\"Unclosed,Field",
        {}, ImportStatus::done_cut_short);
    ASSERT_EQ(listed.size(), 3u);
    // The quoted line break becomes a blank. Names are capitalised, "new york" becomes NY, the
    // phone is normalised and the e-mail is lowercased.
    EXPECT_EQ(listed[0], fields_of({"Ann", "Lee", "Lee, Ltd", "1 Elm Rear", "", "Albany", "NY", "12207", "",
                                    "555-123-4567", "", "", "ann@x.com", "", "m1", "m2", "m3"}));
    EXPECT_EQ(listed[1], fields_of({"Bob", "Ray"}));
    // The unclosed quote takes in everything to the end of the file; the row is still added, and
    // the status says the text was cut short.
    EXPECT_EQ(listed[2], fields_of({"Cy", "Unclosed,Field"}));  // the quote runs to the end of the file
}

TEST_F(AddressImportTest, CsvFirstLineWithoutTitlesIsAnAddress) {
    CsvMapping chosen{};
    // Mapping values are 1-based column numbers with 0 for none: Company takes column 1 ("Name")
    // and Home Phone takes column 2 ("Phone").
    const CsvMappingChooser name_and_phone = [&](const std::vector<std::string>& titles, CsvMapping& mapping) {
        EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Phone"}));
        mapping = {};
        mapping[address_company] = 1;
        mapping[address_home_phone] = 2;
        chosen = mapping;
        return true;
    };
    // Titles that fit no field are taken as an address as well, so the first line becomes the
    // second listed address after Acme.
    const auto listed = import_csv("Name,Phone\r\nAcme,555-0100\r\n", name_and_phone);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0][address_company], "Acme");
    EXPECT_EQ(listed[1][address_company], "Name");
    EXPECT_EQ(listed[1][address_home_phone], "Phone");
}

TEST_F(AddressImportTest, CsvLongColumnsManyColumnsAndLongLines) {
    // A title line of 10,003 columns, far longer than the look-ahead.
    std::string wide = "first,last,address";
    for (int i = 0; i < 10000; ++i) wide += ",c" + std::to_string(i);
    const std::string long_column(500, 'z');
    // The title line of 10,000 columns reaches far past the look-ahead, and
    // is still one line: skipped as titles, never taken for addresses.
    const auto listed = import_csv(wide + "\r\nA," + long_column + "\r\n");
    ASSERT_EQ(listed.size(), 1u);
    // The last name is cut to 81 characters and capitalised like any name.
    EXPECT_EQ(listed[0], fields_of({"A", capitalise_name(std::string(81, 'z'))}));
}

// Rows as spreadsheets and other programs write them: doubled quotes inside
// quotes, tabs between columns, rows far longer than the look-ahead. The
// same rows must come out whatever the reader's sizes.
TEST_F(AddressImportTest, CsvRowsAsOtherProgramsWriteThem) {
    // A row whose third column alone is 40 KB, longer than any look-ahead below, followed by a
    // City column.
    const std::string long_row = "Long,Row," + std::string(40 * 1024, 'x') + ",Kept City\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<AddressFields> expected;
        ImportStatus status;
    };
    // Doubled quotes give one quote, and "\"\"\"\"" gives a single quote. A title line without a
    // comma outside quotes splits on tabs. A title line with a comma outside quotes keeps tabs as
    // text. The 40 KB column is cut to 81 characters, and the row stays one address, listed after
    // "Next One". An unclosed quote joins the next line with a blank.
    const Case cases[] = {
        {"doubled quotes", "First,Last,Company,Address 1\r\nAnn,Lee,\"Smith \"\"Bud\"\", Inc\",\"say \"\"hi\"\"\"\r\n",
         {fields_of({"Ann", "Lee", "Smith \"Bud\", Inc", "say \"hi\""})}, ImportStatus::done},
        {"quotes around nothing", "First,Last,Company,Address 1\r\n\"\",Lee,\"\"\"\"\r\n",
         {fields_of({"", "Lee", "\""})}, ImportStatus::done},
        {"tabs", "First\tLast\tCompany\tAddress 1\r\nAnn\tLee\tLee, Ltd\t\"1 Elm\t Rear\"\r\n",
         {fields_of({"Ann", "Lee", "Lee, Ltd", "1 Elm\t Rear"})}, ImportStatus::done},
        {"a comma outside quotes keeps commas", "First,Last\tName,Address,City\r\nAnn,Lee\tX,1 Elm,Town\r\n",
         {fields_of({"Ann", "Lee\tX", "", "1 Elm", "", "Town"})}, ImportStatus::done},
        {"a 40 KB row is one address", "First,Last,Address,City\r\n" + long_row + "Next,One,,\r\n",
         {fields_of({"Next", "One"}), fields_of({"Long", "Row", "", std::string(81, 'x'), "", "Kept City"})},
         ImportStatus::done},
        {"unclosed quote", "First,Last,Address\r\nAnn,\"Lee\r\nBob,Ray",
         {fields_of({"Ann", "Lee Bob,Ray"})}, ImportStatus::done_cut_short},
    };
    // The default sizes, then look-aheads of 1 and 5 with chunks of 16 and 64 and the last option
    // 0, under which every result must be the same.
    const ImportOptions sizes[] = {{}, {16, 1, 0}, {64, 5, 0}};
    for (const Case& c : cases) {
        for (const ImportOptions& options : sizes) {
            book = AddressBook{};
            book.file = folder + "/address10.dat";
            std::filesystem::remove(book.file);
            // `listed` is compared whole, so an extra or missing address fails as well as a wrong
            // field.
            auto listed = import_csv(c.text, {}, c.status, options);
            EXPECT_EQ(listed, c.expected) << c.name << ", look-ahead " << options.look_ahead;
        }
    }
}

// The exports of the large mail service (older and newer titles) and of the
// desktop mail program, read with the first guess as the command line reads
// them: every field where it belongs, each row's phones by their own kind.
TEST_F(AddressImportTest, MailServiceAndMailProgramExports) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<AddressFields> expected;
    };
    // In the older export, a Mobile phone goes to Cell and a Work phone goes to Work, while a Home
    // Fax is dropped. Of a value joined by " ::: " the first is kept. A phone typed Main goes to
    // Home. In the newer export, an empty first address gives way to the second. In the mail
    // program's export, the home address is taken when it has text, and otherwise the business
    // one.
    const Case cases[] = {
        {"mail service, older titles",
         "Name,Given Name,Additional Name,Family Name,Notes,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,"
         "Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Phone 3 - Type,Phone 3 - Value,Address 1 - Type,"
         "Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,"
         "Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address,Organization 1 - Type,"
         "Organization 1 - Name,Website 1 - Type,Website 1 - Value\r\n"
         "Ann Lee,Ann,,Lee,met at the fair,* Home,ann@example.com,Mobile,555-0103,Work,555-0102,Home Fax,555-0109,"
         "Home,\"1 Elm St Albany\",1 Elm St,Albany,,NY,12207,USA,Rear,,Lee Ltd,Profile,www.lee.example\r\n"
         "Bob Ray,Bob,,Ray,,,,Main,555-0201 ::: 555-0299,,,,,,,,,,,,,,,,,\r\n",
         {fields_of({"Ann", "Lee", "Lee Ltd", "1 Elm St", "Rear", "Albany", "NY", "12207", "USA", "", "555-0102",
                     "555-0103", "ann@example.com", "www.lee.example", "met at the fair"}),
          fields_of({"Bob", "Ray", "", "", "", "", "", "", "", "555-0201"})}},
        {"mail service, newer titles",
         "First Name,Middle Name,Last Name,Organization Name,Organization Title,Notes,Labels,E-mail 1 - Label,"
         "E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,"
         "Address 1 - Formatted,Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,"
         "Address 1 - Postal Code,Address 1 - Country,Address 1 - Extended Address,Address 2 - Label,"
         "Address 2 - Formatted,Address 2 - Street,Address 2 - City,Address 2 - PO Box,Address 2 - Region,"
         "Address 2 - Postal Code,Address 2 - Country,Address 2 - Extended Address\r\n"
         "Ann,,Lee,Lee Ltd,Owner,,* myContacts,Work,ann@lee.example,Home,555-0101,Work,555-0102,"
         ",,,,,,,,,Work,,2 Oak Ave,Boston,,MA,02108,USA,\r\n",
         {fields_of({"Ann", "Lee", "Lee Ltd", "2 Oak Ave", "", "Boston", "MA", "02108", "USA", "555-0101",
                     "555-0102", "", "ann@lee.example"})}},
        {"mail program",
         "\"First Name\",\"Middle Name\",\"Last Name\",\"Title\",\"Company\",\"Business Street\",\"Business Street 2\","
         "\"Business City\",\"Business State\",\"Business Postal Code\",\"Business Country\",\"Home Street\","
         "\"Home Street 2\",\"Home City\",\"Home State\",\"Home Postal Code\",\"Home Country\",\"Business Fax\","
         "\"Business Phone\",\"Home Phone\",\"Mobile Phone\",\"E-mail Address\",\"E-mail Type\",\"Notes\",\"Web Page\"\r\n"
         "\"Ann\",\"\",\"Lee\",\"\",\"Lee Ltd\",\"9 Work Rd\",\"\",\"Troy\",\"NY\",\"12180\",\"USA\",\"1 Elm St\",\"Rear\","
         "\"Albany\",\"NY\",\"12207\",\"USA\",\"555-0109\",\"555-0102\",\"555-0101\",\"555-0103\",\"ann@lee.example\","
         "\"SMTP\",\"a note\",\"www.lee.example\"\r\n"
         "\"Bob\",\"\",\"Ray\",\"\",\"\",\"9 Work Rd\",\"\",\"Troy\",\"NY\",\"12180\",\"USA\",\"\",\"\",\"\",\"\",\"\",\"\","
         "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n",
         {fields_of({"Ann", "Lee", "Lee Ltd", "1 Elm St", "Rear", "Albany", "NY", "12207", "USA", "555-0101",
                     "555-0102", "555-0103", "ann@lee.example", "www.lee.example", "a note"}),
          fields_of({"Bob", "Ray", "", "9 Work Rd", "", "Troy", "NY", "12180", "USA"})}},
    };
    for (const Case& c : cases) {
        // Each export starts from an empty book and is read with the accepted first guess.
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        std::filesystem::remove(book.file);
        EXPECT_EQ(import_csv(c.text), c.expected) << c.name;
    }
}

// A field the user maps himself is taken from its column, never from the
// row's typed phones or its other addresses.
TEST_F(AddressImportTest, ChosenMappingWinsOverTheRowsKinds) {
    const std::string text =
        "Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Address 1 - Street,"
        "Address 1 - City,Address 2 - Street,Address 2 - City\r\n"
        "Ann,Lee,Mobile,555-0103,Home,555-0101,,,2 Oak Ave,Boston\r\n";
    // Column 4 is "Phone 1 - Value" counting from 1; City 0 means no column.
    const CsvMappingChooser home_from_first = [](const std::vector<std::string>&, CsvMapping& mapping) {
        mapping[address_home_phone] = 4;  // "Phone 1 - Value" whatever its kind
        mapping[address_city] = 0;        // the address is no longer the guess's
        return true;
    };
    // Home Phone takes column 4 even though its type is Mobile, and Cell still gets the same
    // number from its type. The phone typed Home is not used. With City unmapped, no street or
    // city of the row's addresses is taken.
    EXPECT_EQ(import_csv(text, home_from_first),
              (std::vector<AddressFields>{fields_of({"Ann", "Lee", "", "", "", "", "", "", "", "555-0103", "", "555-0103"})}));
}

TEST_F(AddressImportTest, CsvTooShortOrMissing) {
    AddressImport target(book);
    bool asked = false;
    // Records a call and agrees; `asked` must stay false because neither the too-short file nor
    // the missing one ever reaches a chooser.
    const CsvMappingChooser ask = [&](const std::vector<std::string>&, CsvMapping&) { return asked = true; };
    // A file of one short line gives no_text; a missing file gives cannot_open.
    EXPECT_EQ(import_csv_file(write_input("short.csv", "a,b\n"), target, ask, {}, error), ImportStatus::no_text);
    EXPECT_EQ(import_csv_file(folder + "/none.csv", target, ask, {}, error), ImportStatus::cannot_open);
    const CsvMappingChooser refuse = [](const std::vector<std::string>&, CsvMapping&) { return false; };
    // A chooser that refuses cancels the import, and no address is added by any of the three
    // attempts.
    EXPECT_EQ(import_csv_file(write_input("ok.csv", "First,Last\r\nA,B\r\n"), target, refuse, {}, error),
              ImportStatus::cancelled);
    EXPECT_FALSE(asked);
    EXPECT_EQ(target.added(), 0);
}

struct GuessCase {
    std::vector<std::string> titles;
    CsvMapping mapping;
};

class CsvGuessTest : public testing::TestWithParam<GuessCase> {};

// Compares the whole guessed mapping, one column number per field in field order, with 0 where no
// title fits.
TEST_P(CsvGuessTest, KeywordsPickTheFirstFittingTitle) { EXPECT_EQ(guess_csv_mapping(GetParam().titles), GetParam().mapping); }

// Our own titles map column n to field n. In the program's titles the FIRST NAME column, 12,
// becomes First. Organization becomes Company. Business Street and the PO Box become Address 1 and
// 2. Postal Code becomes Zip. The home, business and mobile phones and the e-mail go to their own
// fields. Company Phone and Mailing Address fit nothing, and the bare "Name" and "Phone" fit
// nothing either.
INSTANTIATE_TEST_SUITE_P(
    Titles, CsvGuessTest,
    testing::Values(
        // Our own title line maps one to one.
        GuessCase{{"First Name", "Last Name", "Company", "Address 1", "Address 2", "City", "State", "Zip", "Country",
                   "Home Phone", "Work Phone", "Cell Phone", "Email", "Web Site", "Misc 1", "Misc 2", "Misc 3"},
                  {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        // An address book program's titles: e-mail and phone words keep
        // company and street apart.
        GuessCase{{"E-mail Address", "Company Phone", "Business Street", "Business Address PO Box", "Organization",
                   "Mobile Phone", "Business Phone", "Home Phone", "Mailing Address", "Postal Code", "Web Page",
                   "FIRST NAME"},
                  {12, 0, 5, 3, 4, 0, 0, 10, 0, 8, 7, 6, 1, 11, 0, 0, 0}},
        GuessCase{{"Name", "Phone"}, {}}));

}  // namespace
}  // namespace qf
