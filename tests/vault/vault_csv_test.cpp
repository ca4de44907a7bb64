// Passwords as comma-separated text: the forms password programs and
// browsers write, quoting, character sets, the rows a record cannot hold and
// the summary that names them, hostile files, the KeePassXC layout written
// back, and the way out and in again.
#include "vault/vault_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/text_coding.h"
#include "test_support.h"
#include "toolkit/dialog.h"
#include "vault/vault_file.h"

namespace qf {
namespace {

using test::TempFolder;

// A record as texts: the title, then its lines.
using Texts = std::vector<std::string>;

// Flattens each imported entry into its title followed by its lines, in import order, so a whole
// import can be compared with one EXPECT_EQ against literal vectors.
std::vector<Texts> texts_of(const VaultCsvImport& import) {
    std::vector<Texts> records;
    for (const VaultCsvEntry& entry : import.entries) {
        Texts texts{entry.title};
        texts.insert(texts.end(), entry.lines.begin(), entry.lines.end());
        records.push_back(texts);
    }
    return records;
}

// Reads a file's text and flattens the result; the status, left-out counts and unclosed-quote flag
// are dropped, so tests that need them call read_vault_csv directly.
std::vector<Texts> read(const std::string& file) { return texts_of(read_vault_csv(file)); }

// A vault in memory holding these records (kind 2, or kind 1 when asked),
// listed in the order given.
void fill_vault(Vault& vault, const std::vector<Texts>& records, int32_t kind = vault_lines_kind) {
    // Setting used to zero makes the appends below start at the front of the buffer, so a reused
    // vault ends up holding only these records.
    vault.records.used = 0;
    ByteBuffer slots, work;
    // One slot buffer is created once and reused for every record.
    buffer_create(dialog_values_size, slots);
    int32_t id = 0;
    for (const Texts& record : records) {
        // Every slot is cleared before each record, so a short record does not inherit texts left
        // in the higher slots by a longer one.
        slots.fill(0, dialog_values_size, 0);
        // Slot 0 takes the title and slot i takes the record's i-th line.
        for (size_t i = 0; i < record.size(); ++i) put_dialog_slot_text(slots, static_cast<int>(i), record[i]);
        // Ids start at 1 and rise in the order the records are given; every record gets the same
        // kind.
        build_vault_record(work, slots, ++id, kind);
        // A fatal assertion here returns from fill_vault only: the calling test goes on and sees
        // fewer records than it gave.
        ASSERT_TRUE(append_vault_record(vault, work));
    }
    // Rebuilds the index so that vault.index.at(0), which the tests use, refers to the first
    // record.
    index_vault(vault);
}

// ---- reading the common forms ----------------------------------------------------

TEST(VaultCsvRead, FormsOfPasswordProgramsAndBrowsers) {
    // Each case has a failure label, the file's text and the expected flattened records. Each
    // record lists its title, then User Name, Password, URL and Note lines in that order, whatever
    // the column order in the file. For example, "notes,PASSWORD,Title,UserName" still gives T,
    // then the user, the password and the note. Empty or blank-only rows yield no record at all.
    const struct Case {
        const char* name;
        std::string file;
        std::vector<Texts> records;
    } cases[] = {
        {"KeePassXC 2.7, with its later columns and a note of three lines",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n"
         "\"Passwords\",\"Bänk\",\"anna\",\"S3cr,et\"\"x\",\"https://bank.example/login\","
         "\"Line one\nZweite Zeile: Grüße\n東京\",\"\",\"0\",\"2024-01-05T09:30:07Z\",\"2024-01-05T09:30:07Z\"\n",
         {{"Bänk", "User Name: anna", "Password: S3cr,et\"x", "URL: https://bank.example/login", "Note: Line one",
           "Note: Zweite Zeile: Grüße", "Note: 東京"}}},
        {"columns in another order and letter case, CR LF",
         "\"notes\",\"PASSWORD\",\"Title\",\"UserName\"\r\n\"n\",\"p\",\"T\",\"u\"\r\n",
         {{"T", "User Name: u", "Password: p", "Note: n"}}},
        {"Chrome and Edge: the name, else the address's host",
         "name,url,username,password,note\n"
         "example.com,https://example.com/,ann,pw1,\n"
         ",https://bob@accounts.mail.example:8443/x?y,bob,pw2,hello\n",
         {{"example.com", "User Name: ann", "Password: pw1", "URL: https://example.com/"},
          {"accounts.mail.example", "User Name: bob", "Password: pw2",
           "URL: https://bob@accounts.mail.example:8443/x?y", "Note: hello"}}},
        {"Firefox, its other columns passed over",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
         "\"timeLastUsed\",\"timePasswordChanged\"\r\n"
         "\"https://www.shop.example\",\"carl\",\"pw3\",,\"https://www.shop.example\",\"{0a1b}\","
         "\"1700000000000\",\"1700000000000\",\"1700000000000\"\r\n",
         {{"www.shop.example", "User Name: carl", "Password: pw3", "URL: https://www.shop.example"}}},
        {"a byte-order mark, empty rows, no line end at the end",
         "\xEF\xBB\xBFtitle,password\r\n\r\nA,1\r\n,\r\n\" \",  \r\nB,2",
         {{"A", "Password: 1"}, {"B", "Password: 2"}}},
        {"bytes that are not UTF-8 are Windows-1252",
         "title,username,password\nCaf\xE9,J\xFCrgen,\x80uro\n",
         {{"Café", "User Name: Jürgen", "Password: €uro"}}},
        {"decomposed letters are composed", "title,password\nCafe\xCC\x81,e\xCC\x81t\xC3\xA9\n",
         {{"Café", "Password: été"}}},
        {"a quote inside an unquoted field is kept; text after a closing quote too",
         "title,password\nsay \"hi\",\"ab\"cd\n", {{"say \"hi\"", "Password: abcd"}}},
        {"a lone CR ends a row", "title,password\rA,1\rB,2\r", {{"A", "Password: 1"}, {"B", "Password: 2"}}},
        {"title from the name, then the host, then the user name",
         "title,name,url,username,password\n"
         ",,https://u:p@host.example:80/path,u1,p1\n"
         " ,Named,,u2,p2\n"
         ",,,u3,p3\n"
         ",,[::1]:8080,,p4\n"
         ",,https //mail.example/,u5,p5\n",
         {{"host.example", "User Name: u1", "Password: p1", "URL: https://u:p@host.example:80/path"},
          {"Named", "User Name: u2", "Password: p2"},
          {"u3", "User Name: u3", "Password: p3"},
          {"[::1]", "Password: p4", "URL: [::1]:8080"},
          {"https", "User Name: u5", "Password: p5", "URL: https //mail.example/"}}},
        {"a note's blank lines give no line, a tab is a space, the note's spaces at the ends go",
         "title,password,notes\nA,,\"  one\t two \r\n\r\n   \n\nthree\"\n", {{"A", "Note: one  two", "Note: three"}}},
        {"short and long rows", "title,password,notes\nA\nB,2,n,extra,extra\n",
         {{"A"}, {"B", "Password: 2", "Note: n"}}},
        {"the first column named alike wins", "Title,Password,Title,Password\nA,1,B,2\n", {{"A", "Password: 1"}}},
        {"names other programs give the columns",
         "name,login_uri,login_username,login_password,extra\nX,https://x.example,xu,xp,xn\n",
         {{"X", "User Name: xu", "Password: xp", "URL: https://x.example", "Note: xn"}}},
    };
    // Every form must read with no unclosed quote and with every left-out count at zero. The rows
    // that are empty or hold only spaces are therefore dropped silently rather than counted as
    // left out.
    for (const Case& c : cases) {
        const VaultCsvImport import = read_vault_csv(c.file);
        EXPECT_EQ(import.status, VaultCsvStatus::read) << c.name;
        EXPECT_EQ(texts_of(import), c.records) << c.name;
        EXPECT_FALSE(import.unclosed_quote) << c.name;
        for (const VaultCsvLeftOut& left : import.left_out) EXPECT_EQ(left.count, 0) << c.name;
    }
}

// A file with no usable title row gives no entries. A title and notes alone are not enough, so a
// user name or password column is needed. Data with no title row is itself taken as the title row
// and matches no column. A title row with no data is still read, with zero entries.
TEST(VaultCsvRead, FilesThatAreNoListOfPasswords) {
    const struct Case {
        const char* name;
        std::string file;
        VaultCsvStatus status;
    } cases[] = {
        {"empty", "", VaultCsvStatus::no_text},
        {"only a mark and line ends", "\xEF\xBB\xBF\r\n\r\n", VaultCsvStatus::no_text},
        {"no known column", "First,Last,Address\nAnn,Lee,1 Elm\n", VaultCsvStatus::no_columns},
        {"a title and notes but no user name or password", "title,notes\nA,n\n", VaultCsvStatus::no_columns},
        {"no title line", "Bank,anna,secret\n", VaultCsvStatus::no_columns},
        {"only the titles", "title,password\n", VaultCsvStatus::read},
    };
    // Both the status and the empty entry list are checked for every case.
    for (const Case& c : cases) {
        const VaultCsvImport import = read_vault_csv(c.file);
        EXPECT_EQ(import.status, c.status) << c.name;
        EXPECT_TRUE(import.entries.empty()) << c.name;
    }
}

// A quote that never closes runs to the end of the file: that is the row's
// last field, and the summary says so.
TEST(VaultCsvRead, UnclosedQuoteEndsTheFileAsTheLastField) {
    // The doubled quotes inside the unclosed field still become one quote each, and its line break
    // splits the note into two Note lines.
    const VaultCsvImport import = read_vault_csv("title,password,notes\nA,1,\"runs\nto the end, \"\"still\"\"");
    EXPECT_EQ(texts_of(import),
              (std::vector<Texts>{{"A", "Password: 1", "Note: runs", "Note: to the end, \"still\""}}));
    EXPECT_TRUE(import.unclosed_quote);
    // The second argument is the count of records imported, which opens the summary.
    EXPECT_EQ(vault_csv_summary(import, 1),
              "1 imported. The last row ends inside quotes that are never closed: it was read to the end of the file.");
}

// ---- what a record holds ---------------------------------------------------------------

std::string repeat(const std::string& piece, int times) {
    // Appends the piece the given number of times; zero or a negative count gives an empty string.
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The lines of n notes "n1" ... in one quoted field.
std::string note_of(int lines) {
    std::string note;
    // Lines are joined by line breaks and the whole is quoted so that the breaks stay inside one
    // field. For example, note_of(3) gives "n1", "n2" and "n3" on three lines, in quotes.
    for (int i = 1; i <= lines; ++i) note += (i > 1 ? "\n" : "") + std::string("n") + std::to_string(i);
    return "\"" + note + "\"";
}

// Each row either fits exactly or is left out whole for the reason given;
// limits count characters, not bytes.
TEST(VaultCsvRead, ARowIsKeptWholeOrLeftOutForItsReason) {
    // fits matches no reason index, so a fitting row must leave every left-out count at zero; the
    // other constants index left_out by their reason.
    constexpr int fits = -1;
    const int too_long = static_cast<int>(VaultCsvFault::too_long);
    const int too_many = static_cast<int>(VaultCsvFault::too_many_lines);
    const int control = static_cast<int>(VaultCsvFault::control);
    const int blank = static_cast<int>(VaultCsvFault::password_blank);
    const struct Case {
        const char* name;
        std::string row;  // title,username,password,url,notes
        int fault;
    } cases[] = {
        {"a title of 60 characters", repeat("t", 60) + ",,p,,", fits},
        {"a title of 61 characters", repeat("t", 61) + ",,p,,", too_long},
        {"a title of 60 two-byte letters", repeat("é", 60) + ",,p,,", fits},
        {"a title of 60 letters with a combining mark each (composed: 60)", repeat("e\xCC\x81", 60) + ",,p,,", fits},
        {"a title of 20 letters with two marks each (not composed: 60)", repeat("q\xCC\x81\xCC\x82", 20) + ",,p,,",
         fits},
        {"a password of 50 characters", "T,," + repeat("p", 50) + ",,", fits},
        {"a password of 51 characters", "T,," + repeat("p", 51) + ",,", too_long},
        {"a password of 50 Cyrillic letters", "T,," + repeat("ж", 50) + ",,", fits},
        {"a user name of 49 characters", "T," + repeat("u", 49) + ",p,,", fits},
        {"a user name of 50 characters", "T," + repeat("u", 50) + ",p,,", too_long},
        {"an address of 55 characters", "T,,p," + repeat("w", 55) + ",", fits},
        {"an address of 56 characters", "T,,p," + repeat("w", 56) + ",", too_long},
        {"a note line of 54 characters", "T,,p,,\"a\n" + repeat("n", 54) + "\"", fits},
        {"a note line of 55 characters", "T,,p,,\"a\n" + repeat("n", 55) + "\"", too_long},
        {"a field beyond what any record holds", "T,,p,,\"" + repeat("n", 100000) + "\"", too_long},
        {"15 lines", "T,u,p,w," + note_of(12), fits},
        {"16 lines", "T,u,p,w," + note_of(13), too_many},
        {"16 lines of a note alone", "T,,,," + note_of(16), too_many},
        {"a line break in a password", "T,,\"pa\nss\",,", control},
        {"a tab in a user name", "T,a\tb,p,,", control},
        {"a zero byte in a title", std::string("T\0x,,p,,", 8), control},
        {"a zero byte in a note", std::string("T,,p,,a\0b", 9), control},
        {"a password beginning with a space", "T,, pw,,", blank},
        {"a password ending with a space", "T,,\"pw \",,", blank},
        {"spaces around other values go", "  T  ,  u  ,p,  w  ,  n  ", fits},
    };
    // Every row is read under the same five-column title row, so the status must always be read,
    // whatever the row holds.
    for (const Case& c : cases) {
        const VaultCsvImport import = read_vault_csv("title,username,password,url,notes\n" + c.row + "\n");
        ASSERT_EQ(import.status, VaultCsvStatus::read) << c.name;
        // Only the expected reason counts one row; every other reason must count none.
        for (int f = 0; f < vault_csv_fault_count; ++f) {
            EXPECT_EQ(import.left_out[f].count, f == c.fault ? 1 : 0) << c.name << " reason " << f;
        }
        // A faulty row is left out whole and never cut down to fit.
        EXPECT_EQ(import.entries.size(), c.fault == fits ? 1u : 0u) << c.name;
        // Whatever is kept must itself meet the record's limits: a title of at most 60 characters,
        // at most 15 lines and at most 60 characters a line.
        for (const VaultCsvEntry& entry : import.entries) {
            EXPECT_LE(char_count(entry.title), 60u) << c.name;
            EXPECT_LE(entry.lines.size(), 15u) << c.name;
            for (const std::string& line : entry.lines) EXPECT_LE(char_count(line), 60u) << c.name;
        }
    }
    // What the passing rows hold is the whole value.
    EXPECT_EQ(read("title,password\nT," + repeat("ж", 50) + "\n"), (std::vector<Texts>{{"T", "Password: " + repeat("ж", 50)}}));
    // Spaces around the title, user name and address are trimmed, while a password with a leading
    // or trailing space is left out instead.
    EXPECT_EQ(read("title,username,url\n  T  ,  u  ,  w  \n"), (std::vector<Texts>{{"T", "User Name: u", "URL: w"}}));
}

TEST(VaultCsvRead, SummaryNamesTheRowsLeftOut) {
    // At 51 characters this exceeds the 50 a password may have, so every row using it is left out
    // as too long.
    const std::string long_value = repeat("x", 51);
    // Rows are read under title,password,notes, so the title row is row 1 and the second data row
    // is row 3. Names are listed up to five, then "and N more" (seven rows give a to e and 2
    // more). Long titles are cut and end in an ellipsis. Clauses follow the order of the reasons
    // rather than the order of the rows, so O's control clause comes before N's space clause. Bars
    // and line breaks in a name become spaces.
    const struct Case {
        const char* name;
        std::string rows;  // title,password,notes
        int32_t imported;
        std::string summary;
    } cases[] = {
        {"nothing left out", "A,1,\nB,2,\n", 2, "2 imported."},
        {"two too long", "A,1,\nBank," + long_value + ",\nC,3,\nMail," + long_value + ",\n", 2,
         "2 imported; 2 left out because a value is longer than a line holds: Bank, Mail."},
        {"many are shortened to five names",
         "a," + long_value + ",\nb," + long_value + ",\nc," + long_value + ",\nd," + long_value + ",\ne," +
             long_value + ",\nf," + long_value + ",\ng," + long_value + ",\n",
         0, "0 imported; 7 left out because a value is longer than a line holds: a, b, c, d, e and 2 more."},
        {"a long title is named shortened; one without a title by its row",
         repeat("Very long title ", 5) + ",1,\n," + long_value + ",\n", 0,
         "0 imported; 2 left out because a value is longer than a line holds: Very long title Very lo…, row 3."},
        {"each reason its own clause", "L," + long_value + ",\nM,1," + note_of(16) + "\nN,\" p\",\nO,\"a\nb\",\n", 0,
         "0 imported; 1 left out because a value is longer than a line holds: L; 1 left out because a record holds at "
         "most 15 lines: M; 1 left out because a value holds a line break or a control character: O; 1 left out "
         "because a password begins or ends with a space: N."},
        {"a name with a line break or a bar is shown on one line", "\"a|b\nc\",\"p\nq\",\n", 0,
         "0 imported; 1 left out because a value holds a line break or a control character: a b c."},
    };
    // The imported count is checked before the summary, since the summary is built from that
    // count.
    for (const Case& c : cases) {
        const VaultCsvImport import = read_vault_csv("title,password,notes\n" + c.rows);
        EXPECT_EQ(static_cast<int32_t>(import.entries.size()), c.imported) << c.name;
        EXPECT_EQ(vault_csv_summary(import, c.imported), c.summary) << c.name;
    }
}

// ---- hostile files ------------------------------------------------------------------

TEST(VaultCsvRead, HostileFilesEndWellAndHoldLittle) {
    // 100,000 rows.
    std::string many = "title,password\n";
    // Builds 100,000 small rows; all must be kept, with the last still in place and in order.
    for (int i = 0; i < 100000; ++i) many += "T" + std::to_string(i) + ",p" + std::to_string(i) + "\n";
    const VaultCsvImport rows = read_vault_csv(many);
    ASSERT_EQ(rows.entries.size(), 100000u);
    EXPECT_EQ(rows.entries.back().title, "T99999");
    EXPECT_EQ(rows.entries.back().lines, (std::vector<std::string>{"Password: p99999"}));

    // A million commas in one row, and a title row of a million columns with
    // the password last.
    EXPECT_EQ(read("title,password\nA,p" + std::string(1000000, ',') + "\nB,q\n"),
              (std::vector<Texts>{{"A", "Password: p"}, {"B", "Password: q"}}));
    // The title row has a million empty columns between title and password, so the password column
    // is found at the far end. Likewise the data row's last field lands in it.
    EXPECT_EQ(read("title" + std::string(1000000, ',') + "password\nA" + std::string(1000000, ',') + "p\n"),
              (std::vector<Texts>{{"A", "Password: p"}}));

    // A quote opened early that runs over 20 MB to the end.
    const VaultCsvImport open = read_vault_csv("title,password\nA,\"" + std::string(20 << 20, 'x'));
    EXPECT_TRUE(open.entries.empty());
    EXPECT_TRUE(open.unclosed_quote);
    EXPECT_EQ(open.left_out[static_cast<int>(VaultCsvFault::too_long)].names, (std::vector<std::string>{"A"}));

    // Zero bytes everywhere but in the columns' titles.
    const std::string zeros = "title,password\n" + std::string(1000, '\0') + std::string(",\0\n\0,\0\0\n", 9);
    const VaultCsvImport zero = read_vault_csv(zeros);
    // None of these rows may become a record.
    EXPECT_TRUE(zero.entries.empty());
}

// Random files of the characters that matter: whatever comes out is a record
// the vault can hold as it stands.
TEST(VaultCsvRead, WhateverIsImportedFitsTheVault) {
    // The pieces are separators, quotes, the three line endings, a zero byte, spaces, letters,
    // single bytes and multi-byte sequences, decomposed letters and column names, so random joins
    // reach quoting, encoding and column matching.
    const std::string alphabet[] = {",", "\"", "\"\"", "\n", "\r", "\r\n", std::string(1, '\0'), " ", "\t", "a", "Z",
                                    "\xE9", "\xC3\xA9", "e\xCC\x81", "\xE6\x9D\xB1", "\xFF", "\x80", "title",
                                    "password", "notes", "url", "name", "username", "https://h.example/"};
    // A fixed seed makes every run draw the same files, so a failure can be repeated.
    std::mt19937 random(20240105);
    int imported = 0;
    for (int round = 0; round < 400; ++round) {
        // Even rounds start with a full title row so that data rows can import; odd rounds have
        // none, so the random text itself is taken as the title row.
        std::string file = round % 2 == 0 ? "title,username,password,url,notes,name\n" : "";
        // Each file has up to 399 pieces.
        const int pieces = static_cast<int>(random() % 400);
        for (int i = 0; i < pieces; ++i) file += alphabet[random() % std::size(alphabet)];
        const VaultCsvImport import = read_vault_csv(file);
        for (const VaultCsvEntry& entry : import.entries) {
            ++imported;
            std::vector<std::string> texts{entry.title};
            texts.insert(texts.end(), entry.lines.begin(), entry.lines.end());
            ASSERT_LE(entry.lines.size(), 15u);
            // Each text must be valid UTF-8, unchanged by composition, at most 60 characters long
            // and free of zero bytes, so it fits a record as it stands.
            for (const std::string& text : texts) {
                ASSERT_TRUE(valid_utf8_text(text)) << text;
                ASSERT_EQ(nfc(text), text);
                ASSERT_LE(char_count(text), 60u) << text;
                ASSERT_EQ(text.find('\0'), std::string::npos);
            }
        }
        (void)vault_csv_summary(import, static_cast<int32_t>(import.entries.size()));
    }
    // Guards against rounds that never import anything, which would leave the checks above proving
    // nothing.
    EXPECT_GT(imported, 0);  // the rounds did reach records
}

// ---- writing ------------------------------------------------------------------------------

TEST(VaultCsvWrite, ColumnsOfARecord) {
    // Labels match in any letter case and the first line of each kind wins. Later lines of a kind
    // already taken go to the notes with their label. Values are trimmed, a "Note:" label is
    // stripped, other lines go to the notes as written, joined by line breaks, and empty or blank
    // lines are passed over.
    const struct Case {
        const char* name;
        Texts record;
        std::vector<std::string> columns;  // title, user, password, url, notes
    } cases[] = {
        {"as the import writes them",
         {"Bank", "User Name: anna", "Password: pw", "URL: https://bank.example", "Note: one", "Note: two: 2"},
         {"Bank", "anna", "pw", "https://bank.example", "one\ntwo: 2"}},
        {"other names, any case, the first of each kind",
         {"Mail", "LOGIN: bob", "web site: mail.example", "password:  x y ", "User: second", "Password: other"},
         {"Mail", "bob", "x y", "mail.example", "User: second\nPassword: other"}},
        {"other lines go to the notes as they read; empty lines are passed over",
         {"Car", "PIN: 1234", "", "just text", "Website: car.example", "   ", "Username: c"},
         {"Car", "c", "", "car.example", "PIN: 1234\njust text"}},
        {"no lines", {"Only"}, {"Only", "", "", "", ""}},
    };
    // Each case builds its own one-record vault; index.at(0) is that record's offset.
    for (const Case& c : cases) {
        Vault vault;
        fill_vault(vault, {c.record});
        const VaultCsvColumns got = vault_csv_columns(vault, vault.index.at(0));
        EXPECT_EQ((std::vector<std::string>{got.title, got.user, got.password, got.url, got.notes}), c.columns)
            << c.name;
    }
    // The fixed fields: User Name, Password, PIN, URL, Note 1 ... Note 5.
    Vault fixed;
    // Fixed-kind slots are the title, user name, password, PIN, URL and notes 1 to 5. The password
    // keeps its spaces as stored, the PIN goes to the notes with its label, and empty notes are
    // skipped.
    fill_vault(fixed, {{"Old", "ann", " p w ", "77", "old.example", "n1", "", "n3", "", "n5"}}, vault_fixed);
    const VaultCsvColumns got = vault_csv_columns(fixed, fixed.index.at(0));
    EXPECT_EQ((std::vector<std::string>{got.title, got.user, got.password, got.url, got.notes}),
              (std::vector<std::string>{"Old", "ann", " p w ", "old.example", "PIN: 77\nn1\nn3\nn5"}));
}

// Every field is written in quotes with inner quotes doubled. Commas stay inside their field,
// notes are joined by line breaks inside one field, and the group column is always Passwords.
TEST(VaultCsvWrite, KeePassXCLayoutEveryFieldQuoted) {
    Vault vault;
    fill_vault(vault, {{"Say \"hi\", all", "User Name: a,b", "Password: p\"q", "Note: one", "Note: two"}, {"Empty"}});
    int32_t written = 0;
    const std::string text = write_vault_csv(vault, written);
    EXPECT_EQ(written, 2);
    EXPECT_EQ(text,
              "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
              "\"Passwords\",\"Say \"\"hi\"\", all\",\"a,b\",\"p\"\"q\",\"\",\"one\ntwo\"\n"
              "\"Passwords\",\"Empty\",\"\",\"\",\"\",\"\"\n");
    // Deleted records are not written.
    vault.records.data.put_byte(static_cast<int64_t>(vault.index.at(0)) + 12, vault_deleted);
    // The index is rebuilt after the first record's kind byte is set to vault_deleted, so that
    // record drops out of what is written.
    index_vault(vault);
    // The written text is the fixed title row followed only by the second record, and the count
    // reports one.
    EXPECT_EQ(write_vault_csv(vault, written),
              std::string(vault_csv_header) + "\"Passwords\",\"Empty\",\"\",\"\",\"\",\"\"\n");
    EXPECT_EQ(written, 1);
}

// Records the import made come back the same after the export and another
// import, whatever the characters.
TEST(VaultCsvWrite, ExportThenImportGivesTheSameRecords) {
    const std::string file =
        "name,url,username,password,note\n"
        "Bänk,https://bank.example,anna,\"S3cr,et\"\"x\",\"Line one\nZweite Zeile: Grüße\n東京\"\n"
        ",https://mail.example.ru/in,иван,пароль123,\n"
        "Shop \"Best\",,carl,\"p|w'\\\",\"Note: kept\"\n"
        "Only a title,,u,,\n"
        "Caf\xC3\xA9 \xCE\xB1\xCE\xB2,,,\"" + repeat("p", 50) + "\",\"" + repeat("n", 54) + "\"\n";
    // All five rows must be imported at first, or the comparison after the round trip would prove
    // little.
    const std::vector<Texts> first = read(file);
    ASSERT_EQ(first.size(), 5u);
    Vault vault;
    fill_vault(vault, first);
    int32_t written = 0;
    const std::string exported = write_vault_csv(vault, written);
    EXPECT_EQ(written, 5);
    // Exporting and importing again must give exactly the records of the first import.
    EXPECT_EQ(read(exported), first);
}

// A line of at most 60 characters can take far more than 81 bytes in UTF-8:
// a record keeps it whole, so it comes back whole, whether the file was
// Windows-1252 (each byte from 0x80 two or three in UTF-8) or UTF-8.
TEST(VaultCsvWrite, LinesOfManyBytesComeBackWhole) {
    // Each case writes the same characters in its own encoding: a 50-character password of
    // three-byte euro signs (150 bytes) and a note of 54 two-byte letters (108 bytes).
    const struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"Windows-1252", "title,password,note\nT\xAB,\"" + repeat("\x80", 50) + "\"," + repeat("\xE9", 54) + "\n"},
        {"UTF-8", "title,password,note\nT\xC2\xAB,\"" + repeat("€", 50) + "\"," + repeat("é", 54) + "\n"},
    };
    for (const Case& c : cases) {
        // Labels the failures of each case with its encoding.
        SCOPED_TRACE(c.name);
        const std::vector<Texts> first = read(c.file);
        // Both encodings must read to the same records, so the Windows-1252 bytes are converted to
        // these characters.
        ASSERT_EQ(first, (std::vector<Texts>{{"T«", "Password: " + repeat("€", 50), "Note: " + repeat("é", 54)}}));
        Vault vault;
        fill_vault(vault, first);
        int32_t written = 0;
        // Lines of 160 and 114 bytes must survive the vault and the export unchanged.
        EXPECT_EQ(read(write_vault_csv(vault, written)), first);
    }
}

}  // namespace
}  // namespace qf
