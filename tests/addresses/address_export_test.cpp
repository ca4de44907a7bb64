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
#include "shell/text_coding.h"

namespace qf {
namespace {

using test::fields_of;

// Every one of the 17 fields is filled, and the company holds a comma, so CSV has to quote it and
// both vCard writers have to escape it; several tests and the round trip reuse this address.
const AddressFields full = fields_of({"John", "Smith", "Acme, Inc", "1 Main St", "Suite 5", "Albany", "NY", "12207",
                                      "USA", "555-0001", "555-0002", "555-0003", "john@example.com",
                                      "www.example.com", "m1", "m2", "m3"});

// Builds a book from field lists and writes it with a fixed revision stamp, so whole exports can
// be compared byte for byte.
class AddressExportTest : public test::AddressFixture {
protected:
    // Ids run from 1 in list order, and indexing comes once after all appends so that
    // every_address sees every record.
    void add_all(const std::vector<AddressFields>& addresses) {
        int32_t id = 1;
        for (const AddressFields& f : addresses) append(f, id++);
        index_addresses(book);
    }
    // Only the two vCard writers take the stamp as an argument, and passing it keeps their output
    // fixed; the other formats have no stamp and go through write_addresses. selected_only is
    // handed on to every_address.
    std::string write(ExportFormat format, bool selected_only = false) {
        std::string out;
        const std::vector<int32_t> offsets = every_address(book, selected_only);
        if (format == ExportFormat::vcard) write_vcard_file(book, offsets, "20240105T093007Z", out);
        else if (format == ExportFormat::vcard4) write_vcard4_file(book, offsets, "20240105T093007Z", out);
        else write_addresses(format, book, offsets, out);
        return out;
    }
};

// In vCard 2.1 a company-only card puts the company in the last-name slot of N and in FN, and a
// card with neither name nor company keeps empty N and FN lines. Lines inside ADR, LABEL and NOTE
// are joined with quoted-printable CR LF. A comma or semicolon is escaped with a backslash, and
// each card ends with a blank line.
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

// With no company the address is typed HOME rather than WORK. An empty Misc 2 between two filled
// lines still gives its own empty note line, while the earlier test shows that empty leading Misc
// lines are dropped.
TEST_F(AddressExportTest, NoteKeepsAnEmptyMiddleLine) {
    add_all({fields_of({"A", "B", "", "1 Elm", "", "", "", "", "", "", "", "", "", "", "one", "", "three"})});
    const std::string out = write(ExportFormat::vcard);
    EXPECT_NE(out.find("ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;1 Elm;;;;\r\nLABEL;HOME;ENCODING=QUOTED-PRINTABLE:1 Elm\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("NOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A=0D=0Athree\r\n"), std::string::npos);
}

TEST_F(AddressExportTest, CsvQuotesFieldsWithACommaOrAQuoteAndSelectedOnly) {
    add_all({full, fields_of({"Ann", "Lee", "Say \"hi\""})});
    // Marks the second address as selected by setting its selected byte directly in the record
    // data, at the offset the index gives for it.
    book.records.data.put_byte(book.index.at(1) + address_selected_at, 1);
    const std::string title =
        "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,Cell Phone,"
        "Email,Web Site,Misc 1,Misc 2,Misc 3\r\n";
    // The title row and each record end in CR LF. The quotes in Ann's company are doubled and the
    // whole field is wrapped in quotes, and the trailing empty fields are kept as bare commas.
    EXPECT_EQ(write(ExportFormat::csv),
              title +
                  "John,Smith,\"Acme, Inc\",1 Main St,Suite 5,Albany,NY,12207,USA,555-0001,555-0002,555-0003,"
                  "john@example.com,www.example.com,m1,m2,m3\r\n"
                  "Ann,Lee,\"Say \"\"hi\"\"\",,,,,,,,,,,,,,\r\n");
    // Only the selected address is written, but the title row still comes first.
    EXPECT_EQ(write(ExportFormat::csv, true), title + "Ann,Lee,\"Say \"\"hi\"\"\",,,,,,,,,,,,,,\r\n");
}

// A field is quoted when it holds a comma or a double quote, and a double
// quote inside it is doubled; in the first, a middle and the last column alike.
TEST_F(AddressExportTest, CsvFieldQuoting) {
    struct Case {
        const char* text;
        const char* written;
    };
    // Semicolons, single quotes and backslashes need no quoting in CSV, so the plain-text cases
    // show that only commas and double quotes trigger it.
    const Case cases[] = {{"plain text", "plain text"},
                          {"Smith \"Bud\", Inc", "\"Smith \"\"Bud\"\", Inc\""},
                          {"\"", "\"\"\"\""},
                          {"\"\"", "\"\"\"\"\"\""},
                          {",", "\",\""},
                          {"\"quoted\"", "\"\"\"quoted\"\"\""},
                          {"a,\"b\",c", "\"a,\"\"b\"\",c\""},
                          {"semi;colon 'single' back\\slash", "semi;colon 'single' back\\slash"},
                          // Texts that Windows-1252 holds are written in it.
                          {"Zoë € “x”", "Zo\xEB \x80 \x93x\x94"}};
    std::vector<AddressFields> addresses;
    // Each text goes into the first column, Company (the third) and Misc 3 (the last), with a
    // fixed "Lee" between them, so each row has a known shape around the text.
    for (const Case& c : cases)
        addresses.push_back(fields_of({c.text, "Lee", c.text, "", "", "", "", "", "", "", "", "", "", "", "", "", c.text}));
    add_all(addresses);
    const std::string csv = write(ExportFormat::csv);
    // Moves past the title row and its two-byte CR LF.
    size_t line = csv.find("\r\n") + 2;  // after the title line
    for (const Case& c : cases) {
        const size_t end = csv.find("\r\n", line);
        ASSERT_NE(end, std::string::npos);
        const std::string w = c.written;
        // Fourteen commas follow the third column: thirteen empty fields, then the last column.
        EXPECT_EQ(csv.substr(line, end - line), w + ",Lee," + w + ",,,,,,,,,,,,,," + w) << c.text;
        line = end + 2;
    }
    // Ending exactly at the end of the output proves that each case gave exactly one row and that
    // nothing follows the last one.
    EXPECT_EQ(line, csv.size());
}

// ---- vCard 4.0 ------------------------------------------------------------------------------

struct Card4Case {
    const char* what;
    AddressFields fields;
    // The text expected from N through NOTE. The test wraps it in BEGIN, VERSION, REV and END
    // itself.
    std::string lines;  // between VERSION and REV
};

// Unlike 2.1, vCard 4.0 gives N five parts and leaves it empty for a company-only card. It escapes
// newlines as \n instead of using quoted-printable, doubles a backslash and escapes commas even in
// NOTE. It writes lower-case TYPE values and UTF-8, has no LABEL, and puts no blank line between
// cards.
TEST_F(AddressExportTest, Vcard4Cards) {
    const Card4Case cases[] = {
        {"every field; a company makes the address work",
         full,
         "N:Smith;John;;;\r\nFN:John Smith\r\nORG:Acme\\, Inc\r\n"
         "ADR;TYPE=work:;;1 Main St\\nSuite 5;Albany;NY;12207;USA\r\n"
         "TEL;TYPE=home:555-0001\r\nTEL;TYPE=work:555-0002\r\nTEL;TYPE=cell:555-0003\r\n"
         "EMAIL:john@example.com\r\nURL:www.example.com\r\nNOTE:m1\\nm2\\nm3\r\n"},
        {"company only, escapes, a lone Address 2, Misc 2 alone",
         fields_of({"", "", "Zeta; Co\\Ltd", "", "Back Lane", "", "", "", "", "", "", "", "", "", "", "note"}),
         "N:;;;;\r\nFN:Zeta\\; Co\\\\Ltd\r\nORG:Zeta\\; Co\\\\Ltd\r\nADR;TYPE=work:;;Back Lane;;;;\r\n"
         "NOTE:note\r\n"},
        {"neither name nor company", fields_of({"", "", "", "", "", "", "", "", "", "555-9"}),
         "N:;;;;\r\nFN:\r\nTEL;TYPE=home:555-9\r\n"},
        {"first name only, a place without a street, an empty middle Misc line",
         fields_of({"Al", "", "", "", "", "Rome", "", "", "Italy", "", "", "", "", "", "one", "", "three"}),
         "N:;Al;;;\r\nFN:Al\r\nADR;TYPE=home:;;;Rome;;;Italy\r\nNOTE:one\\n\\nthree\r\n"},
        {"last name only, Misc 3 alone", fields_of({"", "Lee", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "x"}),
         "N:Lee;;;;\r\nFN:Lee\r\nNOTE:x\r\n"},
        {"every text in UTF-8",
         fields_of({"Zoë", "Müller", "", "Straß" "e 1", "", "", "", "", "", "", "", "", "", "",
                    "€ 5, “ok”"}),
         "N:M\xC3\xBCller;Zo\xC3\xAB;;;\r\nFN:Zo\xC3\xAB M\xC3\xBCller\r\nADR;TYPE=home:;;Stra\xC3\x9F" "e 1;;;;\r\n"
         "NOTE:\xE2\x82\xAC 5\\, \xE2\x80\x9Cok\xE2\x80\x9D\r\n"}};
    std::vector<AddressFields> addresses;
    for (const Card4Case& c : cases) addresses.push_back(c.fields);
    add_all(addresses);
    std::string expected;
    for (const Card4Case& c : cases)
        expected += "BEGIN:VCARD\r\nVERSION:4.0\r\n" + c.lines + "REV:20240105T093007Z\r\nEND:VCARD\r\n";
    const std::string out = write(ExportFormat::vcard4);
    EXPECT_EQ(out, expected);
    // Card by card, to name the one that differs.
    for (size_t at = 0, k = 0; k < std::size(cases); ++k) {
        const size_t end = out.find("END:VCARD\r\n", at);
        ASSERT_NE(end, std::string::npos) << cases[k].what;
        EXPECT_NE(out.substr(at, end - at).find(cases[k].lines), std::string::npos) << cases[k].what;
        at = end + 11;
    }
}

// "NOTE:" is 5 bytes, so 70 letters fill the 75-byte first piece. The other 11 letters of the 81
// follow on a continuation line that starts with a space.
TEST_F(AddressExportTest, Vcard4FoldsALongLineAfter75Bytes) {
    const std::string a81(81, 'a');
    add_all({fields_of({"", "", "", "", "", "", "", "", "", "", "", "", "", "", a81})});
    EXPECT_NE(write(ExportFormat::vcard4).find("NOTE:" + std::string(70, 'a') + "\r\n " + std::string(11, 'a') + "\r\n"),
              std::string::npos);
}

// Long lines with characters of two and three bytes at every place around
// the folds: no piece is longer than 75 bytes or ends inside a character,
// and unfolded the line is the whole text.
TEST_F(AddressExportTest, Vcard4FoldsNeverSplitACharacter) {
    std::vector<std::string> notes;
    // Each piece of "ë€ë€ë€ë" is 17 bytes (2 for ë, 3 for €). With leads from 64 to 71 plus the 5
    // bytes of "NOTE:", the 75-byte fold point falls at each offset inside and between these
    // characters.
    for (size_t lead = 64; lead < 72; ++lead)
        notes.push_back(std::string(lead, 'x') + "ë€ë€ë€ë");  // e-umlaut, euro sign
    std::string euros;
    for (int i = 0; i < 27; ++i) euros += "€";
    notes.push_back(euros);  // 81 bytes of 3-byte characters
    std::vector<AddressFields> addresses;
    for (const std::string& note : notes)
        addresses.push_back(fields_of({"", "", "", "", "", "", "", "", "", "", "", "", "", "", note, note, note}));
    add_all(addresses);
    const std::string out = write(ExportFormat::vcard4);
    std::vector<std::string> unfolded;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string piece = out.substr(at, end - at);
        // The 75-byte limit holds for every physical line, including continuation lines with their
        // leading space.
        EXPECT_LE(piece.size(), 75u) << piece;
        EXPECT_TRUE(valid_utf8(piece)) << piece;
        // A line that starts with a space continues the previous one; dropping that one space
        // rebuilds the logical line. The first line never starts with a space, so back() always
        // exists here.
        if (!piece.empty() && piece[0] == ' ') unfolded.back() += piece.substr(1);
        else unfolded.push_back(piece);
        at = end + 2;
    }
    std::vector<std::string> note_lines;
    for (const std::string& line : unfolded)
        if (line.starts_with("NOTE:")) note_lines.push_back(line);
    // Each address produced exactly one NOTE line, in input order.
    ASSERT_EQ(note_lines.size(), notes.size());
    for (size_t k = 0; k < notes.size(); ++k) {
        const std::string& utf8 = notes[k];
        EXPECT_EQ(note_lines[k], "NOTE:" + utf8 + "\\n" + utf8 + "\\n" + utf8) << k;
    }
}

TEST_F(AddressExportTest, Vcard4HasOneStampForTheWholeExportAndNoUid) {
    add_all({full, fields_of({"A"}), fields_of({"B"})});
    std::string out;
    // write_addresses returns how many cards it wrote, here all three. The stamp comes from the
    // clock, so only its sameness and shape can be checked.
    EXPECT_EQ(write_addresses(ExportFormat::vcard4, book, every_address(book, false), out), 3);
    EXPECT_EQ(out.find("UID"), std::string::npos);
    std::vector<std::string> stamps;
    // The 18 bytes taken are the 16-character stamp plus the CR LF that ends its line.
    for (size_t p = 0; (p = out.find("\r\nREV:", p)) != std::string::npos; p += 6) stamps.push_back(out.substr(p + 6, 18));
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[1], stamps[0]);
    EXPECT_EQ(stamps[2], stamps[0]);
    // Position 8 must be the T and the stamp must end in Z just before the line break, which
    // checks the layout without fixing the time.
    EXPECT_EQ(stamps[0].substr(8, 1) + stamps[0].substr(15), "TZ\r\n");
}

// The dialogue offers every format once, the two vCards first, and maps each
// option to its format and back.
TEST(AddressExportOptions, EveryFormatOnceWithItsExtension) {
    std::vector<std::string> options;
    for (size_t at = 0;;) {
        // The options are separated by '|'. The last one has no bar after it, and substr with npos
        // takes the rest.
        const size_t bar = export_format_options.find('|', at);
        options.push_back(export_format_options.substr(at, bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[export_option_of_format(ExportFormat::vcard)], "Business Card (vCard)");
    EXPECT_EQ(options[export_option_of_format(ExportFormat::vcard4)], "Business Card (vCard 4.0)");
    EXPECT_EQ(options[export_option_of_format(ExportFormat::csv)], "Comma Separated Text (CSV)");
    EXPECT_EQ(options[export_option_of_format(ExportFormat::emails)], "Email Address List");
    EXPECT_EQ(options[export_option_of_format(ExportFormat::text)], "Plain Text");
    // The mapping in both directions must be inverse for each of the five options.
    for (int option = 0; option < 5; ++option)
        EXPECT_EQ(export_option_of_format(export_format_of_option(option)), option);
    EXPECT_STREQ(export_extension(ExportFormat::vcard4), ".vcf");
    EXPECT_EQ(export_file_name("cards", ExportFormat::vcard4), "cards.vcf");
}

// Handed to a drain, every format gives in pieces the text it gives whole.
TEST_F(AddressExportTest, PiecesMakeTheWholeText) {
    std::vector<AddressFields> addresses;
    // 3000 long records make the output large enough that a drain is handed more than two pieces.
    for (int i = 0; i < 3000; ++i)
        addresses.push_back(fields_of({"Ann", "Lee " + std::to_string(i), "Lee & Co, Ltd", "1 Elm", "Rear", "Albany",
                                       "NY", "12207", "USA", "555-1", "555-2", "555-3",
                                       "ann.lee.at.an.address.long.enough.to.fill.pieces@example.com", "x.com",
                                       "a long note é " + std::string(50, 'n'), "b", "c"}));
    add_all(addresses);
    const std::vector<int32_t> offsets = every_address(book, false);
    const auto without_stamps = [](std::string text) {
        // Replaces each 16-character stamp with a marker, because the whole and piecewise writes
        // each read the clock and could fall in different seconds.
        for (size_t p = 0; (p = text.find("\r\nREV:", p)) != std::string::npos; p += 6) text.replace(p + 6, 16, "STAMP");
        return text;
    };
    for (const ExportFormat format : export_formats_offered) {
        std::string whole;
        ASSERT_EQ(write_addresses(format, book, offsets, whole), 3000);
        std::string joined;
        int pieces = 0;
        EXPECT_EQ(write_addresses(format, book, offsets,
                                  [&](const std::string& piece) {
                                      joined += piece;
                                      ++pieces;
                                      return true;
                                  }),
                  3000);
        EXPECT_GT(pieces, 2) << static_cast<int>(format);
        EXPECT_EQ(without_stamps(joined), without_stamps(whole)) << static_cast<int>(format);
    }
}

TEST_F(AddressExportTest, EmailListQuotesFullNamesOnly) {
    // Only addresses that have an email are written, and the count returned is two. A first name
    // on its own gives the bare address, while first and last name together are quoted before it
    // in angle brackets.
    add_all({full, fields_of({"Ann", "", "", "", "", "", "", "", "", "", "", "", "ann@x.com"}), fields_of({"No", "Mail"})});
    std::string out;
    EXPECT_EQ(write_email_list(book, every_address(book, false), out), 2);
    EXPECT_EQ(out, "\"John Smith\" <john@example.com>\r\nann@x.com\r\n");
}

TEST_F(AddressExportTest, PlainTextBlocksAndSeparators) {
    add_all({full, fields_of({"", "", "Zeta", "", "", "", "NY", "", "", "", "", "", "", "", "", "", "x"}),
             fields_of({"Al", "", "", "", "", "Rome"})});
    // A separator is a blank line, five dashes and another blank line. A missing city leaves the
    // state alone on its line, as with Zeta. Phones, email and web carry labels, but Misc lines do
    // not. Nothing follows the last block.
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
    // A single block has no separator before or after it.
    EXPECT_EQ(write(ExportFormat::text), "Al\r\n");
    // Its only address has no email, so the list is empty.
    EXPECT_EQ(write(ExportFormat::emails), "");
    // Nothing is selected, so nothing is written.
    EXPECT_EQ(write(ExportFormat::text, true), "");
}

// A record written by another program may hold fewer than 17 texts: the
// missing ones export as empty fields.
TEST_F(AddressExportTest, RecordWithFewerTextsExportsTheRestEmpty) {
    // Cuts the record after its third text. The sum expects the texts to start at byte 18, and
    // sizeof counts each terminating zero.
    test::Bytes record = test::address_record(1, 1, 0, {"Ann", "Lee", "Acme, Inc"});
    const size_t texts_end = 18 + sizeof "Ann" + sizeof "Lee" + sizeof "Acme, Inc";  // each with its zero
    record.resize(texts_end);
    // Writes the new record length into the first four bytes, lowest byte first, to match the
    // shortened record.
    for (size_t i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(texts_end >> (8 * i));
    load_file_bytes(record);
    ASSERT_EQ(book.count(), 1);
    const std::string csv = write(ExportFormat::csv);
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "Ann,Lee,\"Acme, Inc\",,,,,,,,,,,,,,\r\n");
    // With no address, phone or Misc texts, the vCard holds only the name, company and revision
    // lines.
    EXPECT_EQ(write(ExportFormat::vcard),
              "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Lee;Ann;\r\nFN:Ann Lee\r\nORG:Acme\\, Inc\r\n"
              "REV:20240105T093007Z\r\nEND:VCARD\r\n\r\n");
}

// The vCard 2.1 counterpart of the 4.0 stamp test: all cards in one export share a stamp read from
// the clock.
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
    // Stamps are in UTC, and every part of the date and time is padded with zeros.
    EXPECT_EQ(revision_stamp(1704447007), "20240105T093007Z");
    EXPECT_EQ(revision_stamp(0), "19700101T000000Z");
}

TEST(AddressExportName, TrimmedLowerCaseWithTheExtension) {
    struct Case {
        const char* typed;
        ExportFormat format;
        const char* name;
    };
    // Names are trimmed and lower-cased. A name that already ends in a dot and one or three
    // characters keeps that ending even when it differs from the format's extension, while a
    // six-character ending such as "backup" gets the extension added.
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
        fields_of({"Zoë", "Müller", "", "Hauptstraß" "e 1", "", "Köln", "NRW", "50667", "Germany", "",
                   "", "+49 221 0", "zoe@example.de", "", "Birthdate: 1970-01-31", "second", "third"}),
        fields_of({"", "", "Baker Bros", "", "", "", "", "", "", "", "555-7"}),
        // Quotes and commas together, where a CSV reader is most easily thrown.
        fields_of({"Ann", "Lee", "Smith \"Bud\", Inc", "\"The Old Mill\"", "", "Troy", "", "", "", "", "", "", "",
                   "", "He said \"yes\", then \"no\"", "\"", "\"\","})};
    int32_t id = 1;
    for (const AddressFields& f : addresses) append(f, id++);
    // Sorting the source book lets its addresses be compared by position with the imported book.
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    std::string out;
    write_addresses(GetParam(), book, every_address(book, false), out);
    const std::string path = folder + "/export";
    // Binary mode keeps the CR LF line ends as written.
    std::ofstream(path, std::ios::binary) << out;

    AddressBook other;
    other.file = folder + "/other.dat";
    AddressImport target(other);
    // Accepts the column mapping as it is offered, without asking.
    const CsvMappingChooser accept = [](const std::vector<std::string>&, CsvMapping&) { return true; };
    const bool cards = GetParam() == ExportFormat::vcard || GetParam() == ExportFormat::vcard4;
    // Both vCard formats are read back by the vCard importer, and CSV by the CSV importer.
    const ImportStatus status = cards ? import_vcard_file(path, target, {}, error)
                                      : import_csv_file(path, target, accept, {}, error);
    ASSERT_EQ(status, ImportStatus::done);
    ASSERT_TRUE(finish_import(other, error)) << error;
    ASSERT_EQ(other.count(), static_cast<int32_t>(addresses.size()));
    AddressEntry a, b;
    for (int32_t i = 0; i < other.count(); ++i) {
        ASSERT_TRUE(read_address(book, i, a));
        ASSERT_TRUE(read_address(other, i, b));
        // All 17 fields must come back identical, including quotes, commas and non-ASCII text.
        EXPECT_EQ(b.fields, a.fields);
    }
}

// Runs the round trip for the three formats that can be imported back.
INSTANTIATE_TEST_SUITE_P(Formats, AddressRoundTripTest,
                         testing::Values(ExportFormat::vcard, ExportFormat::csv, ExportFormat::vcard4));

}  // namespace
}  // namespace qf
