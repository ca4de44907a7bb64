/*
 * Tests for the vCard code, which reads, maps, merges, writes and creates card text. parse_vcard
 * turns text into lines carrying a group, a name, parameters, a value and nested and removed
 * flags. write_vcard and fold_vcard_line turn lines back into CRLF text. map_vcard and
 * vcard_fields pick the record's address fields out of a card. merge_vcard carries a record's
 * edits into a server's card and leaves every unmapped line byte for byte. new_vcard builds a
 * fresh 3.0 card. Table rows run under SCOPED_TRACE so a failing row names itself, and the helpers
 * here build cards, split text into physical lines and find lines by name.
 */
#include "sync/vcard_card.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "shell/text_coding.h"

namespace qf::test {
namespace {

// Wraps the given lines in BEGIN and END with CRLF ends; an empty version writes no VERSION line
// at all.
std::string card(const std::string& version, const std::vector<std::string>& lines) {
    std::string text = "BEGIN:VCARD\r\n";
    if (!version.empty()) text += "VERSION:" + version + "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "END:VCARD\r\n";
}

// The physical lines of a card as written (CRLF ends).
std::vector<std::string> physical_lines(const std::string& text) {
    // Splits only at CRLF, so a bare LF stays inside a line and a fold's leading space stays at
    // the start of its continuation line.
    std::vector<std::string> lines;
    size_t at = 0;
    // A final CRLF gives no empty last element: for "A\r\nB\r\n" the loop takes "A" and "B", and
    // then at equals the size and the loop stops. Text without a final CRLF takes its last piece
    // up to the end.
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Returns the first line whose stored name matches exactly and that is not marked removed, or
// nullptr when there is none.
const VcardLine* find_line(const VcardCard& parsed, const std::string& name) {
    for (const VcardLine& line : parsed.lines)
        if (line.name == name && !line.removed) return &line;
    return nullptr;
}

// Fields not listed keep their default value, and a field listed twice takes the later text.
AddressFields fields_of(std::initializer_list<std::pair<AddressField, std::string>> values) {
    AddressFields fields;
    for (const auto& [field, text] : values) fields[field] = text;
    return fields;
}

// ---- reading lines -------------------------------------------------------------------

struct LineCase {
    // Label shown by SCOPED_TRACE when the row fails.
    const char* what;
    std::string text;       // the whole card text
    std::string name;       // the line looked at
    // The part before the dot in "item1.TEL", or "" when the line has no group.
    std::string group;
    std::string value;      // as written, unfolded
    std::string unescaped;  // decoded_vcard_value, then unescape_vcard_text
};

// Folding rows: "abc\r\n  def" in 3.0 loses the CRLF and one space, which gives "abc def". In 2.1,
// "one\r\n two" keeps the blank, which also gives "one two". The value column stays escaped, and
// only the last column decodes and unescapes it: "\\n" and "\\N" both become a newline, while an
// unknown escape such as "\\t" is kept as written. Other rows show a colon inside a quoted
// parameter, quoted-printable soft breaks and charsets, and lines outside BEGIN and END being
// ignored.
const std::vector<LineCase> line_cases = {
    {"CRLF fold drops one space", "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:abc\r\n  def\r\nEND:VCARD\r\n", "NOTE", "",
     "abc def", "abc def"},
    {"LF fold with a tab", "BEGIN:VCARD\nVERSION:4.0\nNOTE:ab\n\tcd\nEND:VCARD\n", "NOTE", "", "abcd", "abcd"},
    {"fold inside the name", "BEGIN:VCARD\r\nVERSION:3.0\r\nEMA\r\n IL:a@b.c\r\nEND:VCARD\r\n", "EMAIL", "", "a@b.c",
     "a@b.c"},
    {"version 2.1 keeps the blank of a fold", "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:one\r\n two\r\nEND:VCARD\r\n",
     "NOTE", "", "one two", "one two"},
    {"group and name", card("3.0", {"item1.TEL;type=HOME:555"}), "TEL", "item1", "555", "555"},
    {"escapes", card("3.0", {"NOTE:a\\nb\\Nc\\,d\\;e\\\\f\\:g"}), "NOTE", "", "a\\nb\\Nc\\,d\\;e\\\\f\\:g",
     "a\nb\nc,d;e\\f:g"},
    {"an unknown escape stays", card("3.0", {"NOTE:C:\\temp\\"}), "NOTE", "", "C:\\temp\\", "C:\\temp\\"},
    {"colon inside a quoted parameter", card("4.0", {"X-A;LABEL=\"a:b\":value"}), "X-A", "", "value", "value"},
    {"quoted-printable soft break", card("2.1", {"NOTE;ENCODING=QUOTED-PRINTABLE:caf=", "=C3=A9 ok"}), "NOTE", "",
     "caf=C3=A9 ok", "café ok"},
    {"quoted-printable Latin-1", card("2.1", {"NOTE;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller"}), "NOTE", "",
     "M=FCller", "Müller"},
    {"ill-formed UTF-8 read as Windows-1252", card("3.0", {"NOTE:M\xFCller"}), "NOTE", "", "M\xFCller", "Müller"},
    {"text before the card and after it", "junk\r\nNOTE:outside\r\n" + card("3.0", {"NOTE:inside"}) + "NOTE:after\r\n",
     "NOTE", "", "inside", "inside"},
};

// The parse must find a card in each row. The test then compares the group, the unfolded raw value
// and the decoded value, where quoted-printable and charset decoding run before the unescaping.
TEST(VcardLines, ReadAsWritten) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.what);
        const VcardCard parsed = parse_vcard(c.text);
        ASSERT_TRUE(parsed.found);
        const VcardLine* line = find_line(parsed, c.name);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->group, c.group);
        EXPECT_EQ(line->value, c.value);
        EXPECT_EQ(unescape_vcard_text(decoded_vcard_value(*line)), c.unescaped);
    }
}

// TYPE is given as a comma list, as repeated parameters, as a quoted list, as bare 2.1 words and
// in mixed case. has_vcard_type is expected to match any of these forms without regard to case,
// and vcard_param returns a parameter's values as a list.
TEST(VcardLines, ParametersInEveryForm) {
    const VcardCard parsed = parse_vcard(card("3.0", {
        "TEL;TYPE=home,work:1",
        "TEL;TYPE=HOME;TYPE=PREF:2",
        "TEL;PREF=1;TYPE=\"cell,voice\":3",
        "TEL;HOME;VOICE:4",
        "TEL;type=Work:5",
    }));
    // Keeps the TEL lines in card order, so each index below matches one input line.
    std::vector<const VcardLine*> tels;
    for (const VcardLine& line : parsed.lines)
        if (line.name == "TEL") tels.push_back(&line);
    ASSERT_EQ(tels.size(), 5u);
    EXPECT_TRUE(has_vcard_type(*tels[0], "HOME"));
    EXPECT_TRUE(has_vcard_type(*tels[0], "work"));
    EXPECT_TRUE(has_vcard_type(*tels[1], "home"));
    EXPECT_TRUE(has_vcard_type(*tels[1], "pref"));
    EXPECT_EQ(vcard_param(*tels[2], "PREF"), std::vector<std::string>{"1"});
    EXPECT_TRUE(has_vcard_type(*tels[2], "cell"));
    EXPECT_TRUE(has_vcard_type(*tels[2], "voice"));
    EXPECT_TRUE(has_vcard_type(*tels[3], "home"));
    EXPECT_TRUE(has_vcard_type(*tels[3], "voice"));
    EXPECT_FALSE(has_vcard_type(*tels[3], "work"));
    EXPECT_TRUE(has_vcard_type(*tels[4], "WORK"));
}

// The parsed lines include the BEGIN and END lines themselves.
TEST(VcardLines, OnlyTheFirstCardAndItsEmbeddedCardsAreRead) {
    const std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Outer;Ann\r\nAGENT:\r\nBEGIN:VCARD\r\nN:Inner;Bob\r\n"
                             "END:VCARD\r\nTEL;HOME:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Second;Cy\r\nEND:VCARD\r\n";
    const VcardCard parsed = parse_vcard(text);
    // Nine lines: BEGIN, VERSION, N, AGENT, then the nested BEGIN, N and END, then TEL and the
    // outer END. The second card after the first END is not read.
    ASSERT_EQ(parsed.lines.size(), 9u);
    EXPECT_TRUE(parsed.lines[4].nested);
    EXPECT_TRUE(parsed.lines[5].nested);
    EXPECT_TRUE(parsed.lines[6].nested);
    EXPECT_FALSE(parsed.lines[7].nested);
    // Mapping skips nested lines, so Last comes from the outer N and not from "Inner".
    const AddressFields fields = map_vcard(parsed).fields;
    EXPECT_EQ(fields[address_last], "Outer");
    EXPECT_EQ(fields[address_home_phone], "1");
}

// Unknown X- names, a folded base64 PHOTO, a quoted parameter holding ";" and ":", and a grouped
// line must all survive a parse and write unchanged.
TEST(VcardLines, WrittenBackByteForByte) {
    const std::string text = card("3.0", {"N:Doe;Jane;;;", "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/",
                                          " 2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDB", "X-Odd;x-param=\"q;r:s\":v\\,w",
                                          "item1.EMAIL;type=INTERNET:jane@example.org"});
    EXPECT_EQ(write_vcard(parse_vcard(text)), text);
    // LF line ends come back as CRLF, the folds where they were.
    std::string with_lf = text;
    // Each erase removes the CR of a CRLF and leaves at on the LF, so the next search starts past
    // it; the result has LF ends only, with the folds still in place.
    for (size_t at = with_lf.find("\r\n"); at != std::string::npos; at = with_lf.find("\r\n", at)) with_lf.erase(at, 1);
    EXPECT_EQ(write_vcard(parse_vcard(with_lf)), text);
}

// Text with no BEGIN:VCARD, such as empty text, blanks, a bare property or a VCALENDAR, gives
// found false and no lines.
TEST(VcardLines, TextWithoutACardGivesNoLines) {
    for (const std::string text : {"", "\r\n\r\n", "N:Doe;Jane\r\n", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", " \t"}) {
        const VcardCard parsed = parse_vcard(text);
        EXPECT_FALSE(parsed.found);
        EXPECT_TRUE(parsed.lines.empty());
    }
}

struct ComponentCase {
    std::string value;
    std::vector<std::string> parts;
};

// Splitting honours escapes and then unescapes each part. In "a\\\\;b" the backslash escapes
// itself, so the semicolon still splits, which gives "a\" and "b". Empty text gives one empty
// part, and a lone trailing backslash is kept.
TEST(VcardLines, ComponentsSplitAtUnescapedSemicolons) {
    const std::vector<ComponentCase> cases = {
        {"Doe;John;;;", {"Doe", "John", "", "", ""}},
        {"a\\;b;c", {"a;b", "c"}},
        {"a\\\\;b", {"a\\", "b"}},
        {"one", {"one"}},
        {"", {""}},
        {"x\\,y;z\\nw", {"x,y", "z\nw"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const ComponentCase& c : cases) EXPECT_EQ(vcard_components(c.value), c.parts) << c.value;
}

// Once its text is escaped, any semicolon is escaped too, so splitting it must give back exactly
// one component equal to the text.
TEST(VcardLines, EscapeThenUnescapeGivesTheText) {
    for (const std::string text : {"plain", "a,b;c", "back\\slash", "two\nlines", "", "\\n literally", "é, ß; 漢"}) {
        EXPECT_EQ(unescape_vcard_text(escape_vcard_text(text)), text);
        EXPECT_EQ(vcard_components(escape_vcard_text(text)), std::vector<std::string>{text});
    }
    EXPECT_EQ(escape_vcard_text("a,b;c\\d\ne"), "a\\,b\\;c\\\\d\\ne");
    // With the second argument true, commas and semicolons are left as written.
    EXPECT_EQ(escape_vcard_text("http://x/a,b;c", true), "http://x/a,b;c");
}

// The pieces are 1 to 4 bytes long and are repeated to at least 400 bytes. No physical line may
// pass 75 bytes or end in part of a character, and unfolding must give the value back exactly.
TEST(VcardLines, FoldingKeepsCharactersWholeAndUnfoldsBack) {
    for (const std::string piece : {"a", "é", "漢", "😀", "ab"}) {
        std::string value;
        while (value.size() < 400) value += piece;
        const std::string line = "NOTE:" + value;
        const std::string folded = fold_vcard_line(line);
        ASSERT_EQ(folded.substr(folded.size() - 2), "\r\n");
        for (const std::string& physical : physical_lines(folded)) {
            EXPECT_LE(physical.size(), 75u);
            EXPECT_TRUE(valid_utf8_text(physical)) << piece;
        }
        const VcardCard parsed = parse_vcard("BEGIN:VCARD\r\n" + folded + "END:VCARD\r\n");
        const VcardLine* read = find_line(parsed, "NOTE");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->value, value);
    }
    // Worked lengths: 75 bytes stay on one line, while 76 bytes give 75, then CRLF and a
    // continuation line made of a space and the last "x".
    EXPECT_EQ(fold_vcard_line("FN:short"), "FN:short\r\n");
    EXPECT_EQ(fold_vcard_line(std::string(75, 'x')), std::string(75, 'x') + "\r\n");
    EXPECT_EQ(fold_vcard_line(std::string(76, 'x')), std::string(75, 'x') + "\r\n x\r\n");
}

// ---- mapping to the fields -------------------------------------------------------------

struct MapCase {
    const char* what;
    std::string version;
    std::vector<std::string> lines;
    // The one field this row checks; the other fields of the mapping are not looked at.
    AddressField field;
    std::string expected;
};

// 100 characters, which is longer than the 81-character cut, so rows show both the cut and the
// full text.
const std::string long_name(100, 'W');

const std::vector<MapCase> map_cases = {
    {"N given", "3.0", {"N:Doe;Jane;Q.;Dr.;Jr.", "FN:Dr. Jane Q. Doe Jr."}, address_first, "Jane"},
    {"N family", "3.0", {"N:Doe;Jane;;;", "FN:Jane Doe"}, address_last, "Doe"},
    {"no N: FN to Last", "4.0", {"FN:Cher"}, address_last, "Cher"},
    {"empty N: FN to Last", "3.0", {"N:;;;;", "FN:Prince"}, address_last, "Prince"},
    {"company card: FN stays out of Last", "3.0", {"N:;;;;", "FN:Acme Ltd", "ORG:Acme Ltd"}, address_last, ""},
    {"ORG first component", "3.0", {"ORG:Acme Ltd;Sales;West"}, address_company, "Acme Ltd"},
    {"ORG escaped comma", "3.0", {"ORG:Smith\\, Jones & Co"}, address_company, "Smith, Jones & Co"},
    {"no capitals", "3.0", {"N:mcdonald;ronald;;;"}, address_last, "mcdonald"},
    {"McDonald stays", "3.0", {"N:McDonald;Ronald;;;"}, address_last, "McDonald"},
    {"no numbering", "3.0", {"N:Doe (02);Jane;;;"}, address_last, "Doe (02)"},
    {"NFC", "3.0", {"N:Jose\xCC\x81;A;;;"}, address_last, "Jos\xC3\xA9"},
    {"cut at 81 characters", "3.0", {"N:" + long_name + ";A;;;"}, address_last, std::string(81, 'W')},
    {"line break in a value", "3.0", {"ORG:Line one\\nLine two"}, address_company, "Line one, Line two"},

    {"ADR street", "3.0", {"ADR;TYPE=HOME:;;1 Main St;Springfield;california;90210;USA"}, address_line1, "1 Main St"},
    {"ADR region as written", "3.0", {"ADR:;;1 Main St;Springfield;california;90210;USA"}, address_state, "california"},
    {"ADR locality", "3.0", {"ADR:;;1 Main St;Springfield;IL;62701;USA"}, address_city, "Springfield"},
    {"ADR code", "3.0", {"ADR:;;1 Main St;Springfield;IL;62701;USA"}, address_zip, "62701"},
    {"ADR country", "3.0", {"ADR:;;1 Main St;Springfield;IL;62701;USA"}, address_country, "USA"},
    {"ADR second street line", "3.0", {"ADR:;Suite 9;1 Main St\\nFloor 2;X;;;"}, address_line2, "Floor 2"},
    {"ADR extended address", "3.0", {"ADR:;Suite 9;1 Main St;X;;;"}, address_line2, "Suite 9"},
    {"ADR first is taken", "3.0", {"ADR;TYPE=WORK:;;Work St;;;;", "ADR;TYPE=HOME:;;Home St;;;;"}, address_line1,
     "Work St"},
    {"ADR TYPE=PREF wins", "3.0", {"ADR;TYPE=WORK:;;Work St;;;;", "ADR;TYPE=HOME,PREF:;;Home St;;;;"}, address_line1,
     "Home St"},
    {"ADR lowest PREF wins", "4.0", {"ADR;PREF=2:;;Two St;;;;", "ADR;PREF=1:;;One St;;;;"}, address_line1, "One St"},
    {"ADR quoted-printable lines of 2.1", "2.1",
     {"ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;1 Main St=0D=0AApt 4;Town;;;"}, address_line2, "Apt 4"},

    {"TEL home", "3.0", {"TEL;TYPE=HOME:555-0100"}, address_home_phone, "555-0100"},
    {"TEL work", "3.0", {"TEL;TYPE=WORK,VOICE:555-0101"}, address_work_phone, "555-0101"},
    {"TEL cell", "3.0", {"TEL;TYPE=CELL:555-0102"}, address_cell_phone, "555-0102"},
    {"TEL mobile is a cell", "3.0", {"TEL;TYPE=mobile:555-0103"}, address_cell_phone, "555-0103"},
    {"TEL work cell is a cell", "3.0", {"TEL;TYPE=WORK,CELL:555-0104"}, address_cell_phone, "555-0104"},
    {"TEL work cell is not Work Phone", "3.0", {"TEL;TYPE=WORK,CELL:555-0104"}, address_work_phone, ""},
    {"TEL no pattern", "3.0", {"TEL;TYPE=HOME:5550100"}, address_home_phone, "5550100"},
    {"TEL work fax is left out", "3.0", {"TEL;TYPE=WORK,FAX:555-0105"}, address_work_phone, ""},
    {"TEL fax that says voice counts", "3.0", {"TEL;TYPE=WORK,FAX,VOICE:555-0106"}, address_work_phone, "555-0106"},
    {"TEL first of a kind", "3.0", {"TEL;TYPE=HOME:1", "TEL;TYPE=HOME:2"}, address_home_phone, "1"},
    {"TEL TYPE=PREF of a kind", "3.0", {"TEL;TYPE=HOME:1", "TEL;TYPE=HOME;TYPE=PREF:2"}, address_home_phone, "2"},
    {"TEL PREF=1", "4.0", {"TEL;TYPE=cell:1", "TEL;TYPE=cell;PREF=1:2"}, address_cell_phone, "2"},
    {"TEL preference of another kind does not count", "3.0", {"TEL;TYPE=HOME:1", "TEL;TYPE=WORK,PREF:2"},
     address_home_phone, "1"},
    {"TEL 2.1 bare types", "2.1", {"TEL;HOME;VOICE:555-0107"}, address_home_phone, "555-0107"},
    {"TEL 2.1 bare cell", "2.1", {"TEL;CELL:555-0108"}, address_cell_phone, "555-0108"},
    {"TEL 4.0 URI", "4.0", {"TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+1-555-0109"}, address_cell_phone,
     "+1-555-0109"},
    {"TEL 4.0 uri without VALUE", "4.0", {"TEL;TYPE=work:tel:+1-555-0110"}, address_work_phone, "+1-555-0110"},
    {"TEL 3.0 keeps a tel: text", "3.0", {"TEL;TYPE=work:tel:+1-555-0110"}, address_work_phone, "tel:+1-555-0110"},
    {"TEL untyped fills Home", "3.0", {"TEL:555-0111"}, address_home_phone, "555-0111"},
    {"TEL typed home before untyped", "3.0", {"TEL:555-0111", "TEL;TYPE=HOME:555-0112"}, address_home_phone,
     "555-0112"},

    {"EMAIL first", "3.0", {"EMAIL:one@example.org", "EMAIL:two@example.org"}, address_email, "one@example.org"},
    {"EMAIL preferred", "3.0", {"EMAIL;TYPE=INTERNET:one@example.org", "EMAIL;TYPE=INTERNET,PREF:two@example.org"},
     address_email, "two@example.org"},
    {"EMAIL case kept", "3.0", {"EMAIL:John.Doe@EXAMPLE.org"}, address_email, "John.Doe@EXAMPLE.org"},
    {"URL first", "3.0", {"URL:https://a.example/", "URL:https://b.example/"}, address_web_site,
     "https://a.example/"},
    {"URL preferred", "4.0", {"URL:https://a.example/", "URL;PREF=3:https://b.example/"}, address_web_site,
     "https://b.example/"},
    {"URL with commas", "3.0", {"URL:https://a.example/x\\,y"}, address_web_site, "https://a.example/x,y"},
    {"MISC1", "3.0", {"X-QUILLFIELD-MISC1:one"}, address_misc1, "one"},
    {"MISC2", "3.0", {"X-QUILLFIELD-MISC2:two\\, too"}, address_misc2, "two, too"},
    {"MISC3", "3.0", {"x-quillfield-misc3:three"}, address_misc3, "three"},
    {"nested card is not read", "2.1", {"AGENT:", "BEGIN:VCARD", "EMAIL:agent@example.org", "END:VCARD"},
     address_email, ""},
    {"base64 value is not read", "3.0", {"X-QUILLFIELD-MISC1;ENCODING=b:b25l"}, address_misc1, ""},
};

// vcard_fields is given the whole card text, built with the row's version and lines.
TEST(VcardMapping, EachKindOfField) {
    for (const MapCase& c : map_cases) {
        SCOPED_TRACE(c.what);
        const AddressFields fields = vcard_fields(card(c.version, c.lines));
        EXPECT_EQ(fields[c.field], c.expected);
    }
}

// line indexes count BEGIN as 0 and VERSION as 1, so N is 2 and the TYPE=PREF phone is 4, since it
// beats the first TEL at 3, and ADR is 5. component is the semicolon part used: given 1, family 0,
// locality 3. A value taken whole gives -1, and a field with no source line, like EMAIL here,
// gives line -1.
TEST(VcardMapping, SourcesNameTheLineAndComponent) {
    const VcardCard parsed = parse_vcard(card("3.0", {"N:Doe;Jane;;;", "TEL;TYPE=HOME:1", "TEL;TYPE=HOME,PREF:2",
                                                      "ADR:;;Street;City;;;"}));
    const CardFields mapped = map_vcard(parsed);
    EXPECT_EQ(mapped.sources[address_first].line, 2);
    EXPECT_EQ(mapped.sources[address_first].component, 1);
    EXPECT_EQ(mapped.sources[address_last].component, 0);
    EXPECT_EQ(mapped.sources[address_home_phone].line, 4);
    EXPECT_EQ(mapped.sources[address_home_phone].component, -1);
    EXPECT_EQ(mapped.sources[address_city].line, 5);
    EXPECT_EQ(mapped.sources[address_city].component, 3);
    EXPECT_EQ(mapped.sources[address_line1].street_line, 0);
    EXPECT_EQ(mapped.sources[address_email].line, -1);
}

// fields holds the 81-character cut for the record, while full keeps the 100-character text the
// merge needs.
TEST(VcardMapping, FullTextIsKeptBesideTheCut) {
    const CardFields mapped = map_vcard(parse_vcard(card("3.0", {"N:" + long_name + ";A;;;"})));
    EXPECT_EQ(mapped.fields[address_last].size(), 81u);
    EXPECT_EQ(mapped.full[address_last], long_name);
}

TEST(VcardMapping, CutNeverSplitsACharacter) {
    std::string name;
    for (int i = 0; i < 60; ++i) name += "e\xCC\x81x";  // "é" decomposed stays "é" after NFC: 2 characters a step
    const AddressFields fields = vcard_fields(card("3.0", {"ORG:" + name + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}));
    EXPECT_TRUE(valid_utf8_text(fields[address_company]));
    EXPECT_EQ(fields[address_company].substr(0, 3), "\xC3\xA9x");
}

// ---- merging a record's changes into the server's card ----------------------------------

// A card as a server keeps it, with properties the record does not map.
const std::string rich_card = card("3.0", {
    "PRODID:-//Other//Phone//EN",
    "UID:7d3e2c1a-0000-4000-8000-000000000001",
    "N:Doe;Jane;Q.;Dr.;",
    "FN:Dr. Jane Q. Doe",
    "ORG:Acme;Research",
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0a",
    " HBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIy",
    "BDAY:1980-04-01",
    "item1.TEL;type=HOME:555-0100",
    "item1.X-ABLabel:_$!<Home>!$_",
    "TEL;TYPE=HOME:555-0199",
    "TEL;TYPE=WORK:555-0101",
    "TEL;TYPE=CELL:555-0102",
    "TEL;TYPE=WORK,FAX:555-0103",
    "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA",
    "ADR;TYPE=WORK:;;9 Lab Rd;Shelbyville;IL;62565;USA",
    "EMAIL;TYPE=INTERNET:jane@example.org",
    "CATEGORIES:friends,lab",
    "X-CUSTOM;X-P=1:keep me\\, please",
    "NOTE:a note",
});

AddressFields mapped_fields(const std::string& text) { return vcard_fields(text); }

// merge_vcard takes the server's text, the fields read from it before and the fields now, and when
// the two sets match it must return the text unchanged.
TEST(VcardMerge, NothingChangedGivesTheCardBack) {
    const AddressFields stored = mapped_fields(rich_card);
    EXPECT_EQ(merge_vcard(rich_card, stored, stored), rich_card);
}

// Each change touches its own line; every other line comes back byte for
// byte and in its place.
struct OneChange {
    const char* what;
    AddressField field;
    // The new text for the field; "" empties it.
    std::string value;
    std::string old_line;  // the line that changes ("" when one is added)
    std::string new_line;  // what it becomes ("" when it goes)
};

// rich_card has two home phones, and "item1.TEL;type=HOME:555-0100" comes first, so that line is
// rewritten with its group and lowercase type kept. The company edit replaces only the first ORG
// part and escapes its comma. The second address line is appended to the street after an escaped
// newline. Added lines go before END, with commas left unescaped in URL while the misc semicolon
// is escaped.
const std::vector<OneChange> one_changes = {
    {"home phone", address_home_phone, "555-7777", "item1.TEL;type=HOME:555-0100", "item1.TEL;type=HOME:555-7777"},
    {"work phone", address_work_phone, "555-8888", "TEL;TYPE=WORK:555-0101", "TEL;TYPE=WORK:555-8888"},
    {"cell emptied", address_cell_phone, "", "TEL;TYPE=CELL:555-0102", ""},
    {"email", address_email, "Jane@Example.org", "EMAIL;TYPE=INTERNET:jane@example.org",
     "EMAIL;TYPE=INTERNET:Jane@Example.org"},
    {"company, units kept", address_company, "Acme, Inc.", "ORG:Acme;Research", "ORG:Acme\\, Inc.;Research"},
    {"city", address_city, "Capital City", "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA",
     "ADR;TYPE=HOME:;;1 Main St;Capital City;IL;62701;USA"},
    {"second address line", address_line2, "Apt 4", "ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA",
     "ADR;TYPE=HOME:;;1 Main St\\nApt 4;Springfield;IL;62701;USA"},
    {"web site added", address_web_site, "https://jane.example/a,b", "", "URL:https://jane.example/a,b"},
    {"misc added", address_misc2, "likes tea; no sugar", "", "X-QUILLFIELD-MISC2:likes tea\\; no sugar"},
};

// Builds the expected lines from the original and then changes, erases or inserts the single
// affected line.
TEST(VcardMerge, OnlyTheChangedPropertyChanges) {
    const AddressFields stored = mapped_fields(rich_card);
    const std::vector<std::string> before = physical_lines(rich_card);
    for (const OneChange& c : one_changes) {
        SCOPED_TRACE(c.what);
        AddressFields now = stored;
        now[c.field] = c.value;
        std::vector<std::string> expected = before;
        if (c.old_line.empty()) {
            // expected.end() - 1 is the END:VCARD line, so the new line lands just before it.
            expected.insert(expected.end() - 1, c.new_line);  // added just before END
        } else {
            const auto at = std::find(expected.begin(), expected.end(), c.old_line);
            ASSERT_NE(at, expected.end());
            if (c.new_line.empty()) expected.erase(at);
            else *at = c.new_line;
        }
        // Reading the merged card back must give the new value, as well as the line-for-line match
        // above.
        const std::string merged = merge_vcard(rich_card, stored, now);
        EXPECT_EQ(physical_lines(merged), expected);
        EXPECT_EQ(mapped_fields(merged)[c.field], c.value);
    }
}

// Only the given component of N changes, and the middle name and "Dr." prefix stay. FN is rebuilt
// from first and last alone, so "Dr. Jane Q. Doe" becomes "Janet Doe".
TEST(VcardMerge, NameChangeRewritesNAndFnOnly) {
    const AddressFields stored = mapped_fields(rich_card);
    AddressFields now = stored;
    now[address_first] = "Janet";
    std::vector<std::string> expected = physical_lines(rich_card);
    *std::find(expected.begin(), expected.end(), "N:Doe;Jane;Q.;Dr.;") = "N:Doe;Janet;Q.;Dr.;";
    *std::find(expected.begin(), expected.end(), "FN:Dr. Jane Q. Doe") = "FN:Janet Doe";
    EXPECT_EQ(physical_lines(merge_vcard(rich_card, stored, now)), expected);
}

struct FnCase {
    const char* what;
    std::vector<std::string> lines;
    // Field edits laid over the fields read from the card before the merge.
    std::vector<std::pair<AddressField, std::string>> changes;
    std::string fn;  // the FN line after the merge
};

// Expected: FN is "First Last", or whichever of the two is left, or the company when both are
// empty. A company edit changes FN only on a card whose N is empty. Unrelated edits leave a
// hand-written FN alone, but a card without FN gets one added. Cher, read from FN into Last, gives
// "Dame Cher".
TEST(VcardMerge, DisplayNameFollowsTheName) {
    const std::vector<FnCase> cases = {
        {"first changed", {"N:Doe;Jane;;;", "FN:Jane Doe"}, {{address_first, "Ann"}}, "FN:Ann Doe"},
        {"last changed", {"N:Doe;Jane;;;", "FN:Jane Doe"}, {{address_last, "Roe"}}, "FN:Jane Roe"},
        {"last emptied", {"N:Doe;Jane;;;", "FN:Jane Doe"}, {{address_last, ""}}, "FN:Jane"},
        {"names emptied: company", {"N:Doe;Jane;;;", "FN:Jane Doe", "ORG:Acme"},
         {{address_first, ""}, {address_last, ""}}, "FN:Acme"},
        {"company of a company card", {"N:;;;;", "FN:Acme", "ORG:Acme"}, {{address_company, "Acme, Inc."}},
         "FN:Acme\\, Inc."},
        {"company of a person's card stays out", {"N:Doe;Jane;;;", "FN:Jane Doe", "ORG:Acme"},
         {{address_company, "Beta"}}, "FN:Jane Doe"},
        {"other fields leave FN", {"N:Doe;Jane;;;", "FN:Ms Jane Doe"}, {{address_email, "j@example.org"}},
         "FN:Ms Jane Doe"},
        {"missing FN is added", {"N:Doe;Jane;;;"}, {{address_email, "j@example.org"}}, "FN:Jane Doe"},
        {"name from FN kept whole", {"N:;;;;", "FN:Cher"}, {{address_first, "Dame"}}, "FN:Dame Cher"},
    };
    for (const FnCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = card("3.0", c.lines);
        const AddressFields stored = mapped_fields(before);
        AddressFields now = stored;
        for (const auto& [field, text] : c.changes) now[field] = text;
        const std::vector<std::string> lines = physical_lines(merge_vcard(before, stored, now));
        // Exactly one FN line after the merge: the rebuilt one replaces the old rather than
        // joining it.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("FN:"); }), 1);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.fn), lines.end());
    }
}

// Last came from FN because N was empty, so the edit writes N with Cher as family and Dame as
// given. Reading the merge back must equal now exactly.
TEST(VcardMerge, NameTakenFromFnMovesIntoN) {
    const std::string before = card("3.0", {"N:;;;;", "FN:Cher"});
    const AddressFields stored = mapped_fields(before);
    ASSERT_EQ(stored[address_last], "Cher");
    AddressFields now = stored;
    now[address_first] = "Dame";
    const std::string merged = merge_vcard(before, stored, now);
    EXPECT_NE(merged.find("\r\nN:Cher;Dame;;;\r\n"), std::string::npos);
    EXPECT_EQ(mapped_fields(merged), now);
}

// The stored Last is the 81-character cut, but the email edit leaves the unchanged N line holding
// all 100 characters.
TEST(VcardMerge, ValueCutHereIsNeverSentBackCut) {
    const std::string before = card("3.0", {"N:" + long_name + ";Ann;;;", "FN:Ann " + long_name, "EMAIL:a@example.org"});
    const AddressFields stored = mapped_fields(before);
    ASSERT_EQ(stored[address_last].size(), 81u);
    AddressFields now = stored;
    now[address_email] = "ann@example.org";
    const std::string merged = merge_vcard(before, stored, now);
    EXPECT_NE(merged.find("\r\nN:" + long_name + ";Ann;;;\r\n"), std::string::npos);
    // A new first name rewrites FN from the whole family name, not the cut one.
    now[address_first] = "Anna";
    const VcardCard renamed = parse_vcard(merge_vcard(before, stored, now));
    EXPECT_EQ(unescape_vcard_text(find_line(renamed, "FN")->value), "Anna " + long_name);
    EXPECT_EQ(vcard_components(find_line(renamed, "N")->value)[0], long_name);
}

TEST(VcardMerge, EmptiedPropertiesGoAndOthersStay) {
    const std::string before = card("3.0", {"N:Doe;Jane;;;", "FN:Jane Doe", "ORG:Acme", "ADR:;;1 Main St;Town;;;",
                                            "ADR;TYPE=WORK:PO 9;;2 Side St;;;;", "EMAIL:j@example.org"});
    const AddressFields stored = mapped_fields(before);
    AddressFields now = stored;
    for (AddressField f : {address_company, address_line1, address_city, address_email}) now[f] = "";
    const std::string merged = merge_vcard(before, stored, now);
    EXPECT_EQ(merged.find("ORG"), std::string::npos);
    EXPECT_EQ(merged.find("EMAIL"), std::string::npos);
    EXPECT_EQ(merged.find("1 Main St"), std::string::npos);
    EXPECT_NE(merged.find("ADR;TYPE=WORK:PO 9;;2 Side St;;;;\r\n"), std::string::npos);
    // An address whose post office box is not mapped keeps the box.
    const std::string boxed = card("3.0", {"ADR:PO 9;;1 Main St;;;;"});
    AddressFields box_stored = mapped_fields(boxed);
    AddressFields box_now = box_stored;
    box_now[address_line1] = "";
    EXPECT_NE(merge_vcard(boxed, box_stored, box_now).find("ADR:PO 9;;;;;;"), std::string::npos);
}

// Properties added to a card that had none use 3.0 TYPE= forms. ADR puts the street in component 2
// and the code in component 5, and END stays the last line.
TEST(VcardMerge, NewPropertiesInVersion3Form) {
    const std::string before = card("3.0", {"N:Doe;Jane;;;", "FN:Jane Doe"});
    const AddressFields stored = mapped_fields(before);
    AddressFields now = stored;
    now[address_home_phone] = "1";
    now[address_work_phone] = "2";
    now[address_cell_phone] = "3";
    now[address_email] = "j@example.org";
    now[address_line1] = "1 Main St";
    now[address_zip] = "12345";
    now[address_company] = "Acme";
    const std::vector<std::string> lines = physical_lines(merge_vcard(before, stored, now));
    for (const std::string expected : {"TEL;TYPE=HOME:1", "TEL;TYPE=WORK:2", "TEL;TYPE=CELL:3",
                                       "EMAIL;TYPE=INTERNET:j@example.org", "ADR;TYPE=HOME:;;1 Main St;;;12345;",
                                       "ORG:Acme"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    EXPECT_EQ(lines.back(), "END:VCARD");
}

// Rewriting a 2.1 quoted-printable N drops CHARSET and ENCODING, writes plain UTF-8 and pads N to
// five parts. The 4.0 check then keeps VALUE=uri and the "tel:" prefix on a rewritten phone.
TEST(VcardMerge, RewrittenLinesDropQuotedPrintableAndKeepTelUri) {
    const std::string old21 = card("2.1", {"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;Hans", "TEL;HOME:1"});
    AddressFields stored = mapped_fields(old21);
    ASSERT_EQ(stored[address_last], "Müller");
    AddressFields now = stored;
    now[address_first] = "Hanna";
    const std::string merged = merge_vcard(old21, stored, now);
    EXPECT_NE(merged.find("\r\nN:Müller;Hanna;;;\r\n"), std::string::npos);
    EXPECT_EQ(mapped_fields(merged), now);

    const std::string v4 = card("4.0", {"FN:A", "TEL;VALUE=uri;TYPE=cell:tel:+1-555-0100"});
    stored = mapped_fields(v4);
    now = stored;
    now[address_cell_phone] = "+1-555-0199";
    EXPECT_NE(merge_vcard(v4, stored, now).find("\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555-0199\r\n"), std::string::npos);
}

TEST(VcardMerge, SecondAddressLineGoesWhereItCameFrom) {
    const std::string extended = card("3.0", {"ADR:;Suite 9;1 Main St;;;;"});
    AddressFields stored = mapped_fields(extended);
    AddressFields now = stored;
    now[address_line2] = "Suite 10";
    EXPECT_NE(merge_vcard(extended, stored, now).find("ADR:;Suite 10;1 Main St;;;;"), std::string::npos);

    const std::string three_lines = card("3.0", {"ADR:;;One\\nTwo\\nThree;;;;"});
    stored = mapped_fields(three_lines);
    now = stored;
    now[address_line1] = "Uno";
    EXPECT_NE(merge_vcard(three_lines, stored, now).find("ADR:;;Uno\\nTwo\\nThree;;;;"), std::string::npos);
}

// Empty, garbage, unclosed and unclosed-nested inputs, merged with no stored fields, must give a
// well-formed card. It must carry the names and come back unchanged from a parse and write.
TEST(VcardMerge, BrokenCardsAreClosed) {
    const AddressFields now = fields_of({{address_first, "Ann"}, {address_last, "Lee"}});
    for (const std::string broken : {"", "garbage", "BEGIN:VCARD\r\nN:Lee;Ann\r\n", "BEGIN:VCARD\r\nAGENT:\r\nBEGIN:VCARD\r\n"}) {
        const std::string merged = merge_vcard(broken, {}, now);
        EXPECT_TRUE(merged.starts_with("BEGIN:VCARD\r\n")) << broken;
        EXPECT_TRUE(merged.ends_with("END:VCARD\r\n")) << broken;
        EXPECT_EQ(mapped_fields(merged)[address_first], "Ann") << broken;
        EXPECT_EQ(mapped_fields(merged)[address_last], "Lee") << broken;
        EXPECT_EQ(write_vcard(parse_vcard(merged)), merged);
    }
}

TEST(VcardMerge, LongValuesAreFolded) {
    const std::string before = card("3.0", {"N:Doe;Jane;;;", "FN:Jane Doe"});
    const AddressFields stored = mapped_fields(before);
    AddressFields now = stored;
    // 30 ASCII bytes, then 2-byte and 3-byte characters, so some folds fall where a plain byte cut
    // would split a character.
    now[address_misc1] = std::string(30, 'a') + "ééééééééééééééééééééééééééééééééééééééé漢漢漢漢漢漢漢";
    const std::string merged = merge_vcard(before, stored, now);
    for (const std::string& line : physical_lines(merged)) {
        EXPECT_LE(line.size(), 75u);
        EXPECT_TRUE(valid_utf8_text(line));
    }
    EXPECT_EQ(mapped_fields(merged)[address_misc1], now[address_misc1]);
}

// ---- new cards ------------------------------------------------------------------------------

const std::vector<AddressFields> sample_records = {
    fields_of({{address_first, "Jane"}, {address_last, "Doe"}}),
    fields_of({{address_company, "Acme, Inc."}, {address_work_phone, "555-0101"}}),
    fields_of({{address_last, "McDonald"}, {address_email, "R.McDonald@Example.org"}}),
    fields_of({{address_first, "Zoë"}, {address_last, "Ørsted"}, {address_line1, "Åbyvej 1"}, {address_line2, "3. sal"},
               {address_city, "Århus"}, {address_zip, "8000"}, {address_country, "Danmark"}}),
    fields_of({{address_last, "Smith; Jones"}, {address_misc1, "a\\b"}, {address_misc3, "c,d"},
               {address_web_site, "http://x.example/a;b,c"}}),
    fields_of({{address_line2, "only a second line"}, {address_cell_phone, "+44 7700 900123"}}),
    fields_of({{address_first, "王"}, {address_last, "小明"}, {address_home_phone, "010-1234"}}),
    fields_of({}),
};

// Fixed head order: BEGIN, VERSION:3.0, PRODID, UID, N, FN, with END last. Mapping the card back
// must equal the record exactly, even for one with semicolons, backslashes and commas, or one with
// no fields at all.
TEST(VcardNew, CardsAreVersion3AndMapBackExactly) {
    for (const AddressFields& fields : sample_records) {
        const std::string uid = random_uuid();
        const std::string text = new_vcard(fields, uid);
        const std::vector<std::string> lines = physical_lines(text);
        ASSERT_GE(lines.size(), 7u);
        EXPECT_EQ(lines[0], "BEGIN:VCARD");
        EXPECT_EQ(lines[1], "VERSION:3.0");
        EXPECT_TRUE(lines[2].starts_with("PRODID:"));
        EXPECT_EQ(lines[3], "UID:" + uid);
        EXPECT_TRUE(lines[4].starts_with("N:"));
        EXPECT_TRUE(lines[5].starts_with("FN:"));
        EXPECT_EQ(lines.back(), "END:VCARD");
        EXPECT_EQ(vcard_fields(text), fields) << text;
        EXPECT_EQ(vcard_uid(text), uid);
        for (const std::string& line : lines) EXPECT_LE(line.size(), 75u);
    }
}

// Matching "\r\n" plus the name finds a property only at a line start. N keeps the empty family
// part before Jane.
TEST(VcardNew, EmptyFieldsMakeNoProperties) {
    const std::string text = new_vcard(fields_of({{address_first, "Jane"}}), "u");
    for (const std::string absent : {"ORG", "ADR", "TEL", "EMAIL", "URL", "X-QUILLFIELD"})
        EXPECT_EQ(text.find("\r\n" + absent), std::string::npos) << absent;
    EXPECT_NE(text.find("\r\nN:;Jane;;;\r\nFN:Jane\r\n"), std::string::npos);
}

// Each value must fully match lowercase 8-4-4-4-12 hex, with 4 leading the third group and one of
// 8, 9, a, b leading the fourth, and all 200 must differ.
TEST(VcardNew, UuidsAreVersion4AndRandom) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = random_uuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

// Order of choice: first and last joined by a space, or the one present, then the company, then
// the email, then a fixed text for an empty record.
TEST(VcardNew, DisplayNames) {
    EXPECT_EQ(display_name(fields_of({{address_first, "Jane"}, {address_last, "Doe"}})), "Jane Doe");
    EXPECT_EQ(display_name(fields_of({{address_last, "Doe"}})), "Doe");
    EXPECT_EQ(display_name(fields_of({{address_company, "Acme"}, {address_email, "a@b"}})), "Acme");
    EXPECT_EQ(display_name(fields_of({{address_email, "a@b"}})), "a@b");
    EXPECT_EQ(display_name(fields_of({})), "a contact without a name");
}

}  // namespace
}  // namespace qf::test
