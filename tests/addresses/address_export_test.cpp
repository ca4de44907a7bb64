// The export writers byte for byte, the file-name rules, and the round trip
// of every field through each importable format.
#include "addresses/address_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "addresses/address_fixture.h"
#include "addresses/address_import.h"
#include "addresses/address_search.h"

namespace qf {
namespace {

using test::fields_of;

const AddressFields full = fields_of({"John", "Smith", "Acme, Inc", "1 Main St", "Suite 5", "Albany", "NY", "12207",
                                      "USA", "555-0001", "555-0002", "555-0003", "john@example.com",
                                      "www.example.com", "m1", "m2", "m3"});

class AddressExportTest : public test::AddressFixture {
protected:
    void add_all(const std::vector<AddressFields>& addresses) {
        int32_t id = 1;
        for (const AddressFields& f : addresses) append(f, id++);
        index_addresses(book);
    }
    std::string write(ExportFormat format, bool selected_only = false) {
        std::string out;
        const std::vector<int32_t> offsets = every_address(book, selected_only);
        if (format == ExportFormat::vcard) write_vcard_file(book, offsets, "20240105T093007Z", out);
        else write_addresses(format, book, offsets, out);
        return out;
    }
};

TEST_F(AddressExportTest, VcardOfAFullAndACompanyOnlyAddress) {
    add_all({full, fields_of({"", "", "Zeta; Co", "", "Back Lane", "", "", "", "", "", "", "", "", "", "", "note"}),
             fields_of({"", "", "", "", "", "", "", "", "", "555-9"})});
    EXPECT_EQ(write(ExportFormat::vcard),
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John;\r\nFN:John Smith\r\nORG:Acme\\, Inc\r\n"
              "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;1 Main St=0D=0ASuite 5;Albany;NY;12207;USA\r\n"
              "LABEL;WORK;ENCODING=QUOTED-PRINTABLE:1 Main St=0D=0ASuite 5=0D=0AAlbany, NY 12207 USA\r\n"
              "URL:www.example.com\r\nEMAIL;PREF;INTERNET:john@example.com\r\nTEL;HOME;VOICE:555-0001\r\n"
              "TEL;WORK;VOICE:555-0002\r\nTEL;CELL;VOICE:555-0003\r\n"
              "NOTE;ENCODING=QUOTED-PRINTABLE:m1=0D=0Am2=0D=0Am3\r\nREV:20240105T093007Z\r\nEND:VCARD\r\n\r\n"
              // Company only; Address 2 without Address 1; the note from Misc 2 alone.
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zeta\\; Co;;\r\nFN:Zeta\\; Co\r\nORG:Zeta\\; Co\r\n"
              "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Back Lane;;;;\r\n"
              "LABEL;WORK;ENCODING=QUOTED-PRINTABLE:Back Lane\r\n"
              "NOTE;ENCODING=QUOTED-PRINTABLE:note\r\nREV:20240105T093007Z\r\nEND:VCARD\r\n\r\n"
              // Neither name nor company.
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;;\r\nFN:\r\nTEL;HOME;VOICE:555-9\r\n"
              "REV:20240105T093007Z\r\nEND:VCARD\r\n\r\n");
}

TEST_F(AddressExportTest, NoteKeepsAnEmptyMiddleLine) {
    add_all({fields_of({"A", "B", "", "1 Elm", "", "", "", "", "", "", "", "", "", "", "one", "", "three"})});
    const std::string out = write(ExportFormat::vcard);
    EXPECT_NE(out.find("ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;1 Elm;;;;\r\nLABEL;HOME;ENCODING=QUOTED-PRINTABLE:1 Elm\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A=0D=0Athree\r\n"), std::string::npos);
}

TEST_F(AddressExportTest, CsvQuotesOnlyFieldsWithACommaAndSelectedOnly) {
    add_all({full, fields_of({"Ann", "Lee", "Say \"hi\""})});
    book.records.data.put_byte(book.index.at(1) + address_selected_at, 1);
    const std::string title =
        "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,Cell Phone,"
        "Email,Web Site,Misc 1,Misc 2,Misc 3\r\n";
    EXPECT_EQ(write(ExportFormat::csv),
              title +
                  "John,Smith,\"Acme, Inc\",1 Main St,Suite 5,Albany,NY,12207,USA,555-0001,555-0002,555-0003,"
                  "john@example.com,www.example.com,m1,m2,m3\r\n"
                  "Ann,Lee,Say \"hi\",,,,,,,,,,,,,,\r\n");
    EXPECT_EQ(write(ExportFormat::csv, true), title + "Ann,Lee,Say \"hi\",,,,,,,,,,,,,,\r\n");
}

TEST_F(AddressExportTest, EmailListQuotesFullNamesOnly) {
    add_all({full, fields_of({"Ann", "", "", "", "", "", "", "", "", "", "", "", "ann@x.com"}), fields_of({"No", "Mail"})});
    std::string out;
    EXPECT_EQ(write_email_list(book, every_address(book, false), out), 2);
    EXPECT_EQ(out, "\"John Smith\" <john@example.com>\r\nann@x.com\r\n");
}

TEST_F(AddressExportTest, PlainTextBlocksAndSeparators) {
    add_all({full, fields_of({"", "", "Zeta", "", "", "", "NY", "", "", "", "", "", "", "", "", "", "x"}),
             fields_of({"Al", "", "", "", "", "Rome"})});
    EXPECT_EQ(write(ExportFormat::text),
              "John Smith\r\nAcme, Inc\r\n1 Main St\r\nSuite 5\r\nAlbany, NY 12207\r\nUSA\r\nHome: 555-0001\r\n"
              "Work: 555-0002\r\nCell: 555-0003\r\nEmail: john@example.com\r\nWeb: www.example.com\r\nm1\r\nm2\r\nm3\r\n"
              "\r\n-----\r\n\r\n"
              "Zeta\r\nNY\r\nx\r\n"
              "\r\n-----\r\n\r\n"
              "Al\r\nRome\r\n");
}

TEST_F(AddressExportTest, OneAddressHasNoSeparatorAndNothingWritesNothing) {
    add_all({fields_of({"Al"})});
    EXPECT_EQ(write(ExportFormat::text), "Al\r\n");
    EXPECT_EQ(write(ExportFormat::emails), "");
    EXPECT_EQ(write(ExportFormat::text, true), "");
}

// A record written by another program may hold fewer than 17 texts: the
// missing ones export as empty fields.
TEST_F(AddressExportTest, RecordWithFewerTextsExportsTheRestEmpty) {
    test::Bytes record = test::address_record(1, 1, 0, {"Ann", "Lee", "Acme, Inc"});
    const size_t texts_end = 18 + sizeof "Ann" + sizeof "Lee" + sizeof "Acme, Inc";  // each with its zero
    record.resize(texts_end);
    for (size_t i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(texts_end >> (8 * i));
    load_file_bytes(record);
    ASSERT_EQ(book.count(), 1);
    const std::string csv = write(ExportFormat::csv);
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "Ann,Lee,\"Acme, Inc\",,,,,,,,,,,,,,\r\n");
    EXPECT_EQ(write(ExportFormat::vcard),
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann;\r\nFN:Ann Lee\r\nORG:Acme\\, Inc\r\n"
              "REV:20240105T093007Z\r\nEND:VCARD\r\n\r\n");
}

TEST_F(AddressExportTest, OneRevisionStampForTheWholeExport) {
    add_all({full, fields_of({"A"}), fields_of({"B"})});
    std::string out;
    write_addresses(ExportFormat::vcard, book, every_address(book, false), out);
    std::vector<std::string> stamps;
    for (size_t p = 0; (p = out.find("REV:", p)) != std::string::npos; p += 4) stamps.push_back(out.substr(p + 4, 18));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[1], stamps[0]);
    EXPECT_EQ(stamps[2], stamps[0]);
    EXPECT_EQ(stamps[0].substr(8, 1) + stamps[0].substr(15), "TZ\r\n");
}

TEST(AddressExportStamp, UtcWithLeadingZeros) {
    EXPECT_EQ(revision_stamp(1704447007), "20240105T093007Z");
    EXPECT_EQ(revision_stamp(0), "19700101T000000Z");
}

TEST(AddressExportName, TrimmedLowerCaseWithTheExtension) {
    struct Case {
        const char* typed;
        ExportFormat format;
        const char* name;
    };
    for (const Case& c : {Case{"Contacts", ExportFormat::vcard, "contacts.vcf"},
                          Case{"  My List  ", ExportFormat::csv, "my list.csv"},
                          Case{"old.bak", ExportFormat::vcard, "old.bak"},
                          Case{"old.backup", ExportFormat::emails, "old.backup.txt"},
                          Case{"a.b", ExportFormat::text, "a.b"}, Case{"ab", ExportFormat::text, "ab.txt"},
                          Case{"NOTES.TXT", ExportFormat::csv, "notes.txt"}})
        EXPECT_EQ(export_file_name(c.typed, c.format), c.name) << c.typed;
}

// ---- round trip ---------------------------------------------------------------------------

class AddressRoundTripTest : public test::AddressFixture, public testing::WithParamInterface<ExportFormat> {};

TEST_P(AddressRoundTripTest, EveryFieldComesBack) {
    const std::vector<AddressFields> addresses = {
        full,
        fields_of({"Zo\xEB", "M\xFCller", "", "Hauptstra\xDF" "e 1", "", "K\xF6ln", "NRW", "50667", "Germany", "",
                   "", "+49 221 0", "zoe@example.de", "", "Birthdate: 1970-01-31", "second", "third"}),
        fields_of({"", "", "Baker Bros", "", "", "", "", "", "", "", "555-7"})};
    int32_t id = 1;
    for (const AddressFields& f : addresses) append(f, id++);
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    std::string out;
    write_addresses(GetParam(), book, every_address(book, false), out);
    const std::string path = folder + "/export";
    std::ofstream(path, std::ios::binary) << out;

    AddressBook other;
    other.file = folder + "/other.dat";
    AddressImport target(other);
    const CsvMappingChooser accept = [](const std::vector<std::string>&, CsvMapping&) { return true; };
    const ImportStatus status = GetParam() == ExportFormat::vcard ? import_vcard_file(path, target, {}, error)
                                                                  : import_csv_file(path, target, accept, {}, error);
    ASSERT_EQ(status, ImportStatus::done);
    ASSERT_TRUE(finish_import(other, error)) << error;
    ASSERT_EQ(other.count(), 3);
    AddressEntry a, b;
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(read_address(book, i, a));
        ASSERT_TRUE(read_address(other, i, b));
        EXPECT_EQ(b.fields, a.fields);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AddressRoundTripTest, testing::Values(ExportFormat::vcard, ExportFormat::csv));

}  // namespace
}  // namespace qf
