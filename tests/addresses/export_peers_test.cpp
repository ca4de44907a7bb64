// Exports read back by other programs' readers: the CSV by Python's csv
// module, vCard 4.0 by python3-vobject, and vCard 4.0 by our own importer,
// each field for field.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "addresses/address_export.h"
#include "addresses/address_fixture.h"
#include "addresses/address_import.h"
#include "addresses/address_search.h"
#include "shell/text_coding.h"

extern char** environ;

namespace qf {
namespace {

using test::fields_of;

// Debian's interpreter, where its packages (python3-vobject) are found.
const char* const python = "/usr/bin/python3";

constexpr int python_module_missing = 3;

// Reads the rows of a CSV file with the csv module in strict mode (a stray
// quote is an error) and prints each field as hex of its bytes, fields
// separated by tabs, one row a line.
const char* const csv_reader = R"(import csv, sys
with open(sys.argv[1], newline='', encoding='latin-1') as f:
    for row in csv.reader(f, strict=True):
        print('\t'.join(field.encode('latin-1').hex() for field in row))
)";

// Reads the cards with vobject and prints "card<TAB>property<TAB>hex of the
// UTF-8 value" for every value it finds. A value that vobject split into a
// list (at a comma, or at a semicolon of ORG, that was not escaped) keeps
// its parts apart with control characters, so it never equals the text.
const char* const vcard_reader = R"(import sys
try:
    import vobject
except ImportError:
    sys.exit(3)
text = open(sys.argv[1], encoding='utf-8', newline='').read()
def flat(value):
    return '\x1f'.join(value) if isinstance(value, list) else value
for i, card in enumerate(vobject.readComponents(text)):
    def put(key, value):
        print(i, key, flat(value).encode('utf-8').hex(), sep='\t')
    for line in card.getChildren():
        name = line.name.lower()
        if name == 'n':
            for part in ('family', 'given', 'additional', 'prefix', 'suffix'):
                put('n.' + part, getattr(line.value, part))
        elif name == 'adr':
            for part in ('box', 'extended', 'street', 'city', 'region', 'code', 'country'):
                put('adr.' + part, getattr(line.value, part))
            put('adr.type', ','.join(line.params.get('TYPE', [])))
        elif name == 'org':
            put('org', '\x1e'.join(flat(unit) for unit in line.value))
        elif name == 'tel':
            put('tel.' + ','.join(line.params.get('TYPE', [])), line.value)
        else:
            put(name, line.value)
)";

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

class ExportPeersTest : public test::AddressFixture {
protected:
    std::string stdout_text, stderr_text;

    // The addresses appended and sorted; their offsets in the listed order.
    std::vector<int32_t> add_sorted(const std::vector<AddressFields>& addresses) {
        int32_t id = 1;
        for (const AddressFields& f : addresses) append(f, id++);
        EXPECT_TRUE(sort_addresses(book, error)) << error;
        std::vector<int32_t> offsets;
        for (int32_t i = 0; i < book.count(); ++i) offsets.push_back(book.index.at(i));
        return offsets;
    }
    std::vector<AddressFields> listed_fields() const {
        std::vector<AddressFields> all;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i) {
            EXPECT_TRUE(read_address(book, i, entry));
            all.push_back(entry.fields);
        }
        return all;
    }
    std::string write_text(const std::string& name, const std::string& text) const {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the script on the file with Debian's python3; its exit status,
    // -1 when it could not be started.
    int run_python(const char* script, const std::string& file) {
        const std::string script_path = write_text("reader.py", script);
        const std::string out_path = folder + "/reader.out", err_path = folder + "/reader.err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = {python, "-I", script_path, file};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int started = posix_spawn(&pid, python, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (started != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        stdout_text = read_all(out_path);
        stderr_text = read_all(err_path);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// ---- CSV ------------------------------------------------------------------------------------

TEST_F(ExportPeersTest, CsvIsReadFieldForFieldByPythonsCsvModule) {
    if (access(python, X_OK) != 0) GTEST_SKIP() << python << " is not installed";
    const char* const tricky[] = {
        "Smith \"Bud\", Inc", "\"", "\"\"", ",", ",,", "\"quoted\"", "a,\"b\",c", "\"lead, quote", "trail\"",
        "Say \"hi\"", "semi;colon", "back\\slash", "'single'", "tab\there", "Zoë € “x”, „ok“",
        "plain"};
    std::vector<AddressFields> addresses;
    int n = 0;
    // Each text in the first, a middle and the last column, with a name that
    // keeps the addresses apart.
    for (const char* text : tricky)
        addresses.push_back(fields_of({text, "Name " + std::to_string(n++), text, "", "", "", "", "", "", "", "", "",
                                       "", text, "", "", text}));
    const std::vector<int32_t> offsets = add_sorted(addresses);
    std::string csv;
    ASSERT_EQ(write_csv_file(book, offsets, csv), static_cast<int32_t>(std::size(tricky)));
    ASSERT_EQ(run_python(csv_reader, write_text("export.csv", csv)), 0) << stderr_text;

    const std::vector<std::string> rows = split(stdout_text, '\n');
    const std::vector<AddressFields> stored = listed_fields();
    ASSERT_EQ(rows.size(), stored.size() + 2) << stdout_text;  // the title line, and nothing after the last end
    EXPECT_EQ(rows.back(), "");
    EXPECT_EQ(split(rows[0], '\t').size(), 17u);
    for (size_t r = 0; r < stored.size(); ++r) {
        const std::vector<std::string> hex = split(rows[r + 1], '\t');
        ASSERT_EQ(hex.size(), 17u) << "row " << r;
        // Every text fits Windows-1252, so the file is written in it.
        for (size_t k = 0; k < hex.size(); ++k)
            EXPECT_EQ(cp1252_to_utf8_exact(from_hex(hex[k])), stored[r][k]) << "row " << r << " field " << k;
    }
}

// ---- vCard 4.0 ------------------------------------------------------------------------------

// Addresses the import's tidying leaves as they are (names capitalised as it
// capitalises them, e-mail addresses in lower case, two-letter states, phones
// not in the "(555)" pattern, no name twice, Misc filled from the top, no
// Address 2 without Address 1) with escapes, Windows-1252 letters and lines
// long enough to fold.
const std::vector<AddressFields> round_trip_set = {
    fields_of({"John", "Smith", "Acme, Inc; Ltd", "1 Main St", "Suite 5, Floor 2", "Albany", "NY", "12207", "USA",
               "555-0001", "555-0002", "555-0003", "john@example.com", "www.example.com", "m1", "m2", "m3"}),
    fields_of({"Zoë", "Müller-Lü" "denscheidt", "", "Hauptstraß" "e 1", "", "Köln", "NRW", "50667",
               "Germany", "", "", "+49 221 0", "zoe@example.de", "", "Birthdate: 1970-01-31"}),
    fields_of({"", "", "Baker\\Sons; “" "Fine” Breads", "", "", "Paris", "", "75001", "France", "", "555-7"}),
    fields_of({"Chloé", "O'neil", "", "12 Rue de l’Église", "Bâtiment B; 3e étage", "Saint-Étienne",
               "", "42000", "France", "", "", "", "chloe@example.fr", "example.fr/~chloé",
               "Prices in €: 5,00 € a day; 7,50 € at weekends – “" "café” included \\ ok",
               "Second line; with a semicolon, a comma and a \\ backslash"}),
    fields_of({"Al"}),
    fields_of({"Henry", "Ford III", "Ford Motor Company", "", "", "Dearborn", "MI", "48126", "", "", "313-555-0100"}),
};

const std::string stamp = "20240105T093007Z";

// What a vCard 4.0 reader should find in the card of `f`, in UTF-8.
std::map<std::string, std::string> expected_card(const AddressFields& f) {
    std::map<std::string, std::string> card = {{"version", "4.0"},
                                               {"n.family", f[address_last]},
                                               {"n.given", f[address_first]},
                                               {"n.additional", ""},
                                               {"n.prefix", ""},
                                               {"n.suffix", ""},
                                               {"rev", stamp}};
    const std::string name = f[address_first] + (f[address_first].empty() || f[address_last].empty() ? "" : " ") +
                             f[address_last];
    card["fn"] = name.empty() ? f[address_company] : name;
    const auto optional = [&](const char* key, AddressField field) {
        if (!f[field].empty()) card[key] = f[field];
    };
    optional("org", address_company);
    optional("tel.home", address_home_phone);
    optional("tel.work", address_work_phone);
    optional("tel.cell", address_cell_phone);
    optional("email", address_email);
    optional("url", address_web_site);
    std::string place;
    for (const AddressField field : {address_line1, address_line2, address_city, address_state, address_zip,
                                     address_country})
        place += f[field];
    if (!place.empty()) {
        const std::string& line1 = f[address_line1];
        const std::string& line2 = f[address_line2];
        card["adr.box"] = card["adr.extended"] = "";
        card["adr.street"] = line1 + (line1.empty() || line2.empty() ? "" : "\n") + line2;
        card["adr.city"] = f[address_city];
        card["adr.region"] = f[address_state];
        card["adr.code"] = f[address_zip];
        card["adr.country"] = f[address_country];
        card["adr.type"] = f[address_company].empty() ? "home" : "work";
    }
    std::string note;
    for (const AddressField field : {address_misc1, address_misc2, address_misc3})
        if (!f[field].empty()) note += (note.empty() ? "" : "\n") + f[field];
    if (!note.empty()) card["note"] = note;
    return card;
}

TEST_F(ExportPeersTest, Vcard4IsReadValueForValueByVobject) {
    if (access(python, X_OK) != 0) GTEST_SKIP() << python << " is not installed";
    const std::vector<int32_t> offsets = add_sorted(round_trip_set);
    std::string cards;
    ASSERT_EQ(write_vcard4_file(book, offsets, stamp, cards), static_cast<int32_t>(round_trip_set.size()));
    const int status = run_python(vcard_reader, write_text("export.vcf", cards));
    if (status == python_module_missing) GTEST_SKIP() << "python3-vobject is not installed";
    ASSERT_EQ(status, 0) << stderr_text;

    std::vector<std::map<std::string, std::string>> read(round_trip_set.size());
    for (const std::string& line : split(stdout_text, '\n')) {
        if (line.empty()) continue;
        const std::vector<std::string> parts = split(line, '\t');
        ASSERT_EQ(parts.size(), 3u) << line;
        const size_t card = std::stoul(parts[0]);
        ASSERT_LT(card, read.size()) << line;
        std::string key = parts[1];
        while (read[card].count(key)) key += " again";  // a property given twice shows as such
        read[card][key] = from_hex(parts[2]);
    }
    const std::vector<AddressFields> stored = listed_fields();
    ASSERT_EQ(stored.size(), round_trip_set.size());
    for (size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(read[k], expected_card(stored[k])) << "card " << k;
}

// Names in many scripts, as their owners write them.
const std::vector<AddressFields> world_names = {
    fields_of({"Antonín", "Dvořák", "", "Žitná 12", "", "Praha", "", "110 00", "Česko"}),
    fields_of({"Łukasz", "Wiśniewski", "", "ul. Żółta 3", "", "Łódź"}),
    fields_of({"Şükrü", "Öztürk", "", "İstiklal Caddesi 5", "", "İstanbul"}),
    fields_of({"Thị Minh Khai", "Nguyễn", "", "12 Đường Lê Lợi", "", "Hà Nội"}),
    fields_of({"Ελένη", "Παπαδοπούλου", "", "Οδός Ερμού 5", "", "Αθήνα"}),
    fields_of({"Дмитрий", "Шостакович", "", "ул. Тверская 1", "", "Москва"}),
    fields_of({"小明", "王", "", "长安街 1号", "", "北京"}),
    fields_of({"محمد", "أحمد", "", "شارع النيل", "", "القاهرة"}),
    fields_of({"Zoë 😀", "Smiley", "", "1 Emoji Way, a street long enough to need a soft line break in its line", "",
               "Leeds"}),
};

// vCard 2.1 beyond Windows-1252 is written as phones write it (CHARSET=UTF-8,
// quoted-printable, soft line breaks), and vobject reads every name and
// street back.
TEST_F(ExportPeersTest, Vcard21InUtf8IsReadValueForValueByVobject) {
    if (access(python, X_OK) != 0) GTEST_SKIP() << python << " is not installed";
    const std::vector<int32_t> offsets = add_sorted(world_names);
    std::string cards;
    ASSERT_EQ(write_vcard_file(book, offsets, stamp, cards), static_cast<int32_t>(world_names.size()));
    EXPECT_NE(cards.find("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Dvo=C5=99=C3=A1k;Anton=C3=ADn;"), std::string::npos);
    // Lines in UTF-8 keep to 76 bytes (and the CR); ASCII lines are written as
    // they always were.
    for (const std::string& line : split(cards, '\n')) {
        if (line.find("CHARSET=UTF-8") != std::string::npos) {
            EXPECT_LE(line.size(), 77u) << line;
        }
    }
    // vobject joins quoted-printable soft line breaks when asked to (allowQP).
    std::string reader = vcard_reader;
    const std::string plain_call = "vobject.readComponents(text)";
    reader.replace(reader.find(plain_call), plain_call.size(), "vobject.readComponents(text, allowQP=True)");
    const int status = run_python(reader.c_str(), write_text("export.vcf", cards));
    if (status == python_module_missing) GTEST_SKIP() << "python3-vobject is not installed";
    ASSERT_EQ(status, 0) << stderr_text;
    std::vector<std::map<std::string, std::string>> read(world_names.size());
    for (const std::string& line : split(stdout_text, '\n')) {
        const std::vector<std::string> parts = split(line, '\t');
        if (parts.size() != 3) continue;
        read[std::stoul(parts[0])][parts[1]] = from_hex(parts[2]);
    }
    const std::vector<AddressFields> stored = listed_fields();
    ASSERT_EQ(stored.size(), world_names.size());
    for (size_t k = 0; k < stored.size(); ++k) {
        EXPECT_EQ(read[k]["n.family"], stored[k][address_last]) << k;
        EXPECT_EQ(read[k]["n.given"], stored[k][address_first]) << k;
        EXPECT_EQ(read[k]["adr.city"], stored[k][address_city]) << k;
        EXPECT_EQ(read[k]["adr.street"], stored[k][address_line1]) << k;
    }

    // Our own importer gives back every field too.
    AddressBook other;
    other.file = folder + "/other.dat";
    AddressImport target(other);
    ASSERT_EQ(import_vcard_file(write_text("export.vcf", cards), target, {}, error), ImportStatus::done) << error;
    ASSERT_TRUE(finish_import(other, error)) << error;
    AddressEntry a, b;
    ASSERT_EQ(other.count(), book.count());
    for (int32_t i = 0; i < book.count(); ++i) {
        ASSERT_TRUE(read_address(book, i, a));
        ASSERT_TRUE(read_address(other, i, b));
        EXPECT_EQ(b.fields, a.fields) << i;
    }
}

// Through our own importer into an empty book every one of the 17 fields
// comes back.
TEST_F(ExportPeersTest, Vcard4ComesBackThroughOurImporter) {
    const std::vector<int32_t> offsets = add_sorted(round_trip_set);
    std::string cards;
    ASSERT_EQ(write_vcard4_file(book, offsets, stamp, cards), static_cast<int32_t>(round_trip_set.size()));
    AddressBook other;
    other.file = folder + "/other.dat";
    AddressImport target(other);
    ASSERT_EQ(import_vcard_file(write_text("export.vcf", cards), target, {}, error), ImportStatus::done) << error;
    ASSERT_TRUE(finish_import(other, error)) << error;
    ASSERT_EQ(other.count(), book.count());
    AddressEntry a, b;
    for (int32_t i = 0; i < book.count(); ++i) {
        ASSERT_TRUE(read_address(book, i, a));
        ASSERT_TRUE(read_address(other, i, b));
        for (size_t k = 0; k < a.fields.size(); ++k)
            EXPECT_EQ(b.fields[k], a.fields[k]) << "address " << i << " field " << k;
    }
}

}  // namespace
}  // namespace qf
