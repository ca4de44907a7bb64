// The import readers on files: vCard properties of every version, the
// comma-separated reader and its field guesses, repeat numbering, and files
// that are damaged or not text at all.
#include "addresses/address_import.h"

#include <gtest/gtest.h>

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

class AddressImportTest : public test::AddressFixture {
protected:
    std::string write_input(const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Imports the text as vCards into the book, sorts, and gives every listed address.
    std::vector<AddressFields> import_vcard(const std::string& text, ImportStatus expected = ImportStatus::done) {
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error), expected);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return all_listed();
    }
    std::vector<AddressFields> import_csv(const std::string& text, const CsvMappingChooser& choose = {}) {
        AddressImport target(book);
        const CsvMappingChooser accept = [](const std::vector<std::string>&, CsvMapping&) { return true; };
        EXPECT_EQ(import_csv_file(write_input("in.csv", text), target, choose ? choose : accept, {}, error),
                  ImportStatus::done);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return all_listed();
    }
    std::vector<AddressFields> all_listed() const {
        std::vector<AddressFields> all;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i)
            if (read_address(book, i, entry)) all.push_back(entry.fields);
        return all;
    }
};

std::string card(const std::string& body, const std::string& version = "2.1") {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// ---- one property at a time -------------------------------------------------------

struct PropertyCase {
    const char* name;
    std::string body;     // lines between VERSION and END
    std::string version;  // of the card
    std::vector<std::pair<AddressField, std::string>> expected;  // fields that must hold text
};

class VcardPropertyTest : public AddressImportTest, public testing::WithParamInterface<PropertyCase> {};

TEST_P(VcardPropertyTest, GoesToItsField) {
    const PropertyCase& c = GetParam();
    const auto listed = import_vcard(card("ORG:Probe\r\n" + c.body, c.version));
    ASSERT_EQ(listed.size(), 1u);
    AddressFields expected = fields_of({"", "", "Probe"});
    for (const auto& [field, text] : c.expected) expected[field] = text;
    EXPECT_EQ(listed[0], expected);
}

const std::string work_adr = "ADR;WORK:;;1 Work Way;Worktown;CA;90001;USA\r\n";
const std::string home_adr = "ADR;HOME:;;2 Home Rd;Hometown;NY;10001;\r\n";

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
                      {address_misc1, "a, b; c\\d"}}},
        PropertyCase{"FoldedLinesJoined", "NOTE:a long\r\n  note\r\n\tfolded\r\n", "3.0",
                     {{address_misc1, "a long notefolded"}}},
        PropertyCase{"OldFoldsKeepTheirSpace", "NOTE:a long\r\n note\r\n", "2.1", {{address_misc1, "a long note"}}},
        PropertyCase{"Utf8QuotedPrintable",
                     "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Zo=C3=AB\r\n"
                     "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:caf=C3=A9 =E2=86=92 bar=0D=0Aline =\r\ntwo\r\n",
                     "2.1",
                     {{address_first, "Zo\xEB"}, {address_last, "M\xFCller"}, {address_misc1, "caf\xE9 ? bar"},
                      {address_misc2, "line two"}}}),
    [](const testing::TestParamInfo<PropertyCase>& info) { return info.param.name; });

// ---- whole files -----------------------------------------------------------------------------

TEST_F(AddressImportTest, ModernUtf8CardAndTheSamePhonesInAnOldCard) {
    const std::string modern = "\xEF\xBB\xBF" + card("N:M\xC3\xBCller;Zo\xC3\xAB\r\n"
                                                   "item1.TEL;TYPE=CELL:555-0001\r\n"
                                                   "TEL;TYPE=WORK:555-0002\r\n"
                                                   "NOTE:first line of a note that is folded \r\n over two lines \xE2\x86\x92 end\r\n",
                                                   "3.0");
    const std::string old = card("N:Old;Card\r\nTEL;CELL:555-0003\r\nTEL;WORK:555-0004\r\n");
    const auto listed = import_vcard(modern + old);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], fields_of({"Zo\xEB", "M\xFCller", "", "", "", "", "", "", "", "", "555-0002", "555-0001", "",
                                    "", "first line of a note that is folded over two lines ? end"}));
    EXPECT_EQ(listed[1], fields_of({"Card", "Old"}));
}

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
    EXPECT_EQ(firsts, (std::vector<std::string>{"", "", "", "Jane", "Jane (02)", "Jane (03)", "John", "John (02)",
                                                "John (03)"}));
    EXPECT_EQ(companies, (std::vector<std::string>{"Acme", "Acme (02)", "Acme (03)", "", "", "", "", "", ""}));
    EXPECT_EQ(book.last_import_id, 9);
}

TEST_F(AddressImportTest, RepeatNumberFollowsTheHighestInTheBook) {
    load_file_bytes(test::joined({address_record(4, 1, 0, {"John (05)", "Smith"}),
                                  address_record(9, 0, 0, {"John (07)", "Smith"}),  // dead: not counted
                                  address_record(2, 1, 0, {"Mary", "Smith", "Acme"})}));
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
    std::string cards;
    for (int i = 0; i < 4000; ++i)
        cards += card("N:Name" + std::to_string((i * 7919) % 4000) + ";Ann\r\nORG:Lee & Co\r\nADR;WORK:;;1 Elm;Albany;NY\r\n");
    const test::Bytes before = test::joined({address_record(4, 1, 0, {"Zed", "Young"}),
                                             address_record(9, 0, 0, {"Dead", "Copy"}), {'x', 'y', 'z'},
                                             address_record(2, 1, 1, {"Ann", "Name7"})});
    const auto import_into = [&](AddressBook& target_book) {
        AddressImport target(target_book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", cards), target, {}, error), ImportStatus::done);
    };
    load_file_bytes(before);
    import_into(book);
    ASSERT_TRUE(finish_import(book, error)) << error;
    const test::Bytes rewritten = file_bytes();
    ASSERT_GT(rewritten.size(), 3u * 65536);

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
    const std::string kinds[] = {
        card("N:Smith;John\r\nTEL;CELL:555\r\nNOTE:a\r\n  folded\r\n"),
        card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BC=\r\nller;Zo=C3=AB=\r\n"),
        card("N:Lee;Ann\r\nitem1.TEL;TYPE=CELL:tel:+1-555\r\nADR;TYPE=WORK:;;1 Elm\\nRear;Albany;NY;;USA\r\n", "3.0"),
        card("ORG:Acme\\, Inc\r\nEMAIL;PREF:a@b.c\r\n"),
        "BEGIN:VCARD\r\nN:Open;Never closed\r\n",
        card("N:Doe;Jane\r\nX-NOTE:runs on=\r\n"),
    };
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) {
        text += kinds[(i * 7) % 6];
        // Names met twice in a row (the second numbered), companies met
        // twice with and without a name, and names that come numbered.
        const std::string n = std::to_string(i / 2);
        text += card("N:Name" + n + ";Ann\r\nORG:Co " + n + "\r\nEMAIL:a" + n + "@b.c\r\n");
        if (i % 3 == 0) text += card("ORG:Co " + n + "\r\n");
        if (i % 50 == 0) text += card("N:Lee;Ann (0" + std::to_string(i % 9) + ")\r\n") + card("ORG:Firm (12)\r\n");
    }
    const auto import_with = [&](int64_t parallel_from) {
        std::filesystem::remove(book.file);
        book = AddressBook{};
        book.file = folder + "/address10.dat";
        load_file_bytes(test::joined({address_record(3, 1, 0, {"John", "Smith"})}));
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error, parallel_from), ImportStatus::done);
        EXPECT_TRUE(finish_import(book, error)) << error;
        return file_bytes();
    };
    const test::Bytes whole = import_with(INT64_MAX);
    ASSERT_GT(whole.size(), 100000u);
    EXPECT_EQ(import_with(0), whole);
}

// Where the halves may meet: only at a card no earlier line can reach into.
TEST_F(AddressImportTest, HalvesMeetOnlyWhereNothingRunsOn) {
    struct Case {
        const char* name;
        std::string before, after;  // the line before the middle card, the line after its BEGIN
        bool meets;
    };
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
        const int64_t expected = static_cast<int64_t>(text.find("BEGIN:VCARD"));
        EXPECT_EQ(vcard_halves_meet_at(path, size), c.meets ? expected : -1) << c.name;
    }
}

TEST_F(AddressImportTest, LastEqualToCompanyIsDropped) {
    const auto listed = import_vcard(card("N:Acme Ltd;\r\nORG:Acme Ltd\r\n"));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], fields_of({"", "", "Acme Ltd"}));
}

TEST_F(AddressImportTest, NameStripping) {
    struct Case {
        std::string text, stripped;
        int number;
    };
    for (const Case& c : {Case{"John (02)", "John", 2}, Case{"John", "John", 1}, Case{"(12)", "", 12},
                          Case{"Acme (0x)", "Acme", 0}, Case{"Acme (100)", "Acme (100)", 1}, Case{"()", "()", 1}}) {
        int number = -1;
        EXPECT_EQ(strip_repeat_number(c.text, number), c.stripped) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST_F(AddressImportTest, NothingImportableAddsNothing) {
    load_file_bytes(address_record(1, 1, 0, {"Ann", "Lee"}));
    for (const std::string& text : {std::string(), std::string("\0\0\xFF\xFE binary \0", 14),
                                    card("N:;\r\nFN:Only A Formatted Name\r\n"), std::string("BEGIN:VCARD\r\nN:X;Y\r\n")}) {
        AddressImport target(book);
        EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, {}, error), ImportStatus::done);
        EXPECT_EQ(target.added(), 0);
        EXPECT_EQ(book.last_import_id, -1);
    }
    EXPECT_EQ(book.count(), 1);
}

TEST_F(AddressImportTest, LongLinesAndZeroBytes) {
    const std::string long_note = "NOTE:" + std::string(3 * import_chunk_size, 'n') + "\r\n";
    const auto listed =
        import_vcard(card("N:Lee;Ann\r\n" + long_note + "TEL;VOICE:555-01\r\n") +
                     card(std::string("N:Ze\0ro;Bo\r\nORG:Nu\0ll Co\r\nEMAIL:z@x.com\r\n", 41)));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], fields_of({"Ann", "Lee", "", "", "", "", "", "", "", "555-01", "", "", "", "", std::string(81, 'n')}));
    EXPECT_EQ(listed[1], fields_of({"Bo", "Zero", "Null Co", "", "", "", "", "", "", "", "", "", "z@x.com"}));
}

TEST_F(AddressImportTest, MissingFileCannotBeOpened) {
    AddressImport target(book);
    EXPECT_EQ(import_vcard_file(folder + "/none.vcf", target, {}, error), ImportStatus::cannot_open);
    EXPECT_EQ(import_vcard_file(folder, target, {}, error), ImportStatus::cannot_open);  // a folder
    EXPECT_NE(error.find("does not exist"), std::string::npos);
    EXPECT_FALSE(std::ifstream(folder + "/none.vcf").good());  // not created by the attempt
}

TEST_F(AddressImportTest, StopRequestEndsTheReading) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += card("N:Name" + std::to_string(i) + ";A\r\n");
    AddressImport target(book);
    int calls = 0;
    const ImportProgress stop_soon = [&](int64_t, int64_t) { return ++calls < 10; };
    EXPECT_EQ(import_vcard_file(write_input("in.vcf", text), target, stop_soon, error), ImportStatus::stopped);
    EXPECT_LT(target.added(), 50);
}

// ---- text at the edge ---------------------------------------------------------------------------

TEST_F(AddressImportTest, Utf8IsTurnedIntoWindows1252OnlyWhenItIsUtf8) {
    const auto read_back = [&](const std::string& bytes) {
        ImportSource source;
        EXPECT_TRUE(source.open(write_input("text", bytes), error)) << error;
        std::string line, all;
        while (source.read_line(line)) all += line + "|";
        return all;
    };
    EXPECT_EQ(read_back("M\xC3\xBCller \xE2\x82\xAC\r\n\xE2\x86\x92 \xF0\x9F\x98\x80"), "M\xFCller \x80|? ?|");
    EXPECT_EQ(read_back("\xEF\xBB\xBFplain"), "plain|");
    EXPECT_EQ(read_back("M\xFCller"), "M\xFCller|");                        // Windows-1252 already
    EXPECT_EQ(read_back("\xC3\xBC\nand \xFC"), "\xC3\xBC|and \xFC|");  // mixed: not UTF-8
    EXPECT_EQ(read_back("a\nb\rc\r\n\r\nd"), "a|b|c||d|");              // every line end, none at the end
    EXPECT_FALSE(valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));
    EXPECT_FALSE(valid_utf8("\xE2\x86"));  // cut short
    EXPECT_TRUE(valid_utf8("\xF0\x9F\x98\x80"));
}

TEST_F(AddressImportTest, Utf8SequencesCutByTheChunkBoundaryStayWhole) {
    // The first letter of the second card's name straddles the first 16 KB.
    const std::string head = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:";
    const std::string middle = "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:";
    const std::string text = head + std::string(import_chunk_size - 1 - head.size() - middle.size(), 'x') + middle +
                             "\xC3\xA9t\xC3\xA9;Y\r\nEND:VCARD\r\n";
    ASSERT_EQ(text.find("\xC3\xA9"), static_cast<size_t>(import_chunk_size - 1));
    const auto listed = import_vcard(text);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1][address_last], "\xC9t\xE9");
    EXPECT_EQ(listed[0][address_misc1], std::string(81, 'x'));
}

// ---- comma-separated text ----------------------------------------------------------------------

TEST_F(AddressImportTest, CsvTitleLineQuotesAndLineBreaks) {
    const auto listed = import_csv(
        "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,Cell Phone,"
        "Email,Web Site,Misc 1,Misc 2,Misc 3\r\n"
        "ann,LEE,\"Lee, Ltd\",\"1 Elm\r\nRear\",,Albany,new york,12207,,(555) 123-4567,,,ANN@X.COM,,m1,m2,m3\r\n"
        "Bob,Ray,,,,,,,,,,,,,,,\n"
        "\"Cy\",\"Unclosed,Field");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], fields_of({"Ann", "Lee", "Lee, Ltd", "1 Elm Rear", "", "Albany", "NY", "12207", "",
                                    "555-123-4567", "", "", "ann@x.com", "", "m1", "m2", "m3"}));
    EXPECT_EQ(listed[1], fields_of({"Bob", "Ray"}));
    EXPECT_EQ(listed[2], fields_of({"Cy", "Unclosed,Field"}));  // the quote runs to the end of the file
}

TEST_F(AddressImportTest, CsvFirstLineWithoutTitlesIsAnAddress) {
    CsvMapping chosen{};
    const CsvMappingChooser name_and_phone = [&](const std::vector<std::string>& titles, CsvMapping& mapping) {
        EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Phone"}));
        mapping = {};
        mapping[address_company] = 1;
        mapping[address_home_phone] = 2;
        chosen = mapping;
        return true;
    };
    const auto listed = import_csv("Name,Phone\r\nAcme,555-0100\r\n", name_and_phone);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0][address_company], "Acme");
    EXPECT_EQ(listed[1][address_company], "Name");
    EXPECT_EQ(listed[1][address_home_phone], "Phone");
}

TEST_F(AddressImportTest, CsvLongColumnsManyColumnsAndLongLines) {
    std::string wide = "first,last,address";
    for (int i = 0; i < 10000; ++i) wide += ",c" + std::to_string(i);
    const std::string long_column(500, 'z');
    const auto listed = import_csv(wide + "\r\nA," + long_column + "\r\n");
    // The 10,000 columns reach past one chunk: their rest comes in as lines of its own.
    ASSERT_GE(listed.size(), 2u);
    bool found = false;
    for (const auto& f : listed) found = found || f[address_last] == capitalise_name(std::string(81, 'z'));
    EXPECT_TRUE(found);
}

TEST_F(AddressImportTest, CsvTooShortOrMissing) {
    AddressImport target(book);
    bool asked = false;
    const CsvMappingChooser ask = [&](const std::vector<std::string>&, CsvMapping&) { return asked = true; };
    EXPECT_EQ(import_csv_file(write_input("short.csv", "a,b\n"), target, ask, {}, error), ImportStatus::no_text);
    EXPECT_EQ(import_csv_file(folder + "/none.csv", target, ask, {}, error), ImportStatus::cannot_open);
    const CsvMappingChooser refuse = [](const std::vector<std::string>&, CsvMapping&) { return false; };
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

TEST_P(CsvGuessTest, KeywordsPickTheFirstFittingTitle) { EXPECT_EQ(guess_csv_mapping(GetParam().titles), GetParam().mapping); }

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
