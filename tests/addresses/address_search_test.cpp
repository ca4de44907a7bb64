#include "addresses/address_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "address_fixture.h"
#include "addresses/address_changes.h"
#include "platform/unicode_text.h"
#include "shell/texts.h"

namespace qf::test {
namespace {

using namespace std::string_literals;

// Ids of every signed record in the file, in file order, with their kinds.
std::vector<std::pair<int32_t, int32_t>> file_records(const Bytes& bytes) {
    RecordSet set;
    if (!bytes.empty()) {
        buffer_create(static_cast<int64_t>(bytes.size()), set.data);
        set.data.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    set.used = static_cast<int32_t>(bytes.size());
    std::vector<std::pair<int32_t, int32_t>> records;
    scan_records(set, 18, [&](int32_t offset, int32_t) {
        records.emplace_back(set.data.dword_at(offset + 8), set.data.byte_at(offset + 12));
    });
    return records;
}

// ---- the key --------------------------------------------------------------------

using AddressSortKey = AddressFixture;

TEST_F(AddressSortKey, BuiltFromLastFirstAndCompany) {
    struct Case {
        std::vector<std::string> names;  // First, Last, Company
        std::string key;
    };
    const std::vector<Case> cases = {
        {{"John", "Smith", ""}, "SMITH JOHN"},
        {{"", "Adams", ""}, "ADAMS"},
        {{"", "Smith", "Acme"}, "SMITH  ACME"},
        {{" Jo ", " Lee", " Co "}, "LEE  JO   CO"},
        {{"Anne", "", "Zeta"}, std::string("\0 ZETA ANNE", 11)},
        {{"Anne", "", ""}, std::string("\0  ANNE", 7)},
        {{"", "", "Baker Co"}, "BAKER CO"},
        {{"", "", " Baker "}, " BAKER "},
        // Not all ASCII: the shape folded, a zero byte, the shape in upper case.
        {{"zoë", "müller", ""}, "MULLER ZOE\0MÜLLER ZOË"s},
        {{"Anne", "", "Øresund"}, "\0 ORESUND ANNE\0\0 ØRESUND ANNE"s},
        {{"", "", " Straße "}, " STRASSE \0 STRASSE "s},
        {{" Zoë ", "Łódź", ""}, "LODZ  ZOE\0ŁÓDŹ  ZOË"s},
    };
    for (const Case& c : cases) append(fields_of(c.names), 1);
    index_addresses(book);
    ASSERT_EQ(book.count(), static_cast<int32_t>(cases.size()));
    for (int32_t i = 0; i < book.count(); ++i)
        EXPECT_EQ(address_sort_key(book, book.index.at(i)), cases[static_cast<size_t>(i)].key) << i;
}

// A key beyond ASCII is made a character at a time when every character
// allows it, else text by text; either way it is the shape of the texts
// folded, a zero byte and the shape of the texts in upper case, each text
// folded and upper-cased as ICU does it. Every character below U+0300, in
// each of the three shapes of a key.
TEST_F(AddressSortKey, EveryLatinLetterGivesItsTextsFoldedAndUpperCasedInShape) {
    const auto shape = [](const std::vector<std::string>& t) {  // First, Last, Company
        if (!t[1].empty()) return trim_blanks(t[1] + " " + t[0] + " " + t[2]);
        if (!t[0].empty()) return trim_blanks("\0 "s + t[2] + " " + t[0]);
        return t[2];
    };
    std::vector<std::vector<std::string>> names;
    for (char32_t c = 0x80; c < 0x300; ++c) {
        std::string letter;
        letter += static_cast<char>(0xC0 | (c >> 6));
        letter += static_cast<char>(0x80 | (c & 0x3F));
        names.push_back({"jo" + letter, letter + "ller ", "Co"});
        names.push_back({letter + " ", "", letter + "x"});
        names.push_back({"", "", " " + letter + letter + " "});
    }
    for (size_t i = 0; i < names.size(); ++i) append(fields_of(names[i]), static_cast<int32_t>(i + 1));
    index_addresses(book);
    ASSERT_EQ(book.count(), static_cast<int32_t>(names.size()));
    AddressEntry entry;
    for (int32_t i = 0; i < book.count(); ++i) {
        ASSERT_TRUE(read_address(book, i, entry));
        std::vector<std::string> folded, upper;
        for (const int field : {address_first, address_last, address_company}) {
            folded.push_back(unicode_detail::fold_through_icu(entry.fields[static_cast<size_t>(field)]));
            upper.push_back(unicode_detail::upper_through_icu(entry.fields[static_cast<size_t>(field)]));
        }
        EXPECT_EQ(address_sort_key(book, book.index.at(i)), shape(folded) + '\0' + shape(upper))
            << testing::PrintToString(names[static_cast<size_t>(i)]);
    }
}

TEST(AddressSortKeyOrder, UnsignedBytesShorterPrefixFirst) {
    EXPECT_TRUE(sort_key_less(std::string("\0 ZETA", 6), "ADAMS"));
    EXPECT_TRUE(sort_key_less("ZZ", "ΕΛΈΝΗ\0ΕΛΈΝΗ"s));  // other scripts after Z
    EXPECT_TRUE(sort_key_less("MULLER", "MULLER\0MÜLLER"s));
    EXPECT_TRUE(sort_key_less("MULLER\0MÜLLER"s, "MULLERA"));
    EXPECT_TRUE(sort_key_less("SMITH", "SMITH JOHN"));
    EXPECT_FALSE(sort_key_less("SMITH JOHN", "SMITH"));
    EXPECT_FALSE(sort_key_less("SMITH", "SMITH"));
}

// ---- the sort -------------------------------------------------------------------

using AddressSort = AddressFixture;

TEST_F(AddressSort, NameOrderWithFirstNameOnlyFirstAndCompaniesAmongLastNames) {
    write_file({});
    ASSERT_TRUE(load_addresses(book, error));
    append(fields_of({"John", "Smith"}), 1);
    append(fields_of({"", "Élan"}), 2);
    append(fields_of({"Anne", "", "Zeta"}), 3);
    append(fields_of({"", "Carter"}), 4);
    append(fields_of({"", "Adams"}), 5);
    append(fields_of({"", "", "Baker Bros"}), 6);
    append(fields_of({"Bob", "", "Acme"}), 7);
    append(fields_of({"", "adams"}), 8);  // same key as 5: buffer order kept
    ASSERT_TRUE(sort_addresses(book, error)) << error;

    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{7, 3, 5, 8, 6, 4, 2, 1}));  // Élan among the E's
    // The file is the sorted set, its texts in Windows-1252 ("Élan" fits it).
    std::string image;
    ASSERT_TRUE(file_image(book.records, address_text_layout(), image));
    EXPECT_EQ(file_bytes(), Bytes(image.begin(), image.end()));
}

// Names with letters beyond ASCII sort with the ASCII letters they fold to,
// right after the names that fold alike in ASCII; other scripts after Z.
TEST_F(AddressSort, LatinLettersSortWithTheirAsciiForms) {
    const std::vector<std::string> names = {
        "Zeta",  "Öztürk", "Dvorakova", "Ångström", "Ελένη", "Müller", "Oz",     "Dvořák",  "Andersen",
        "Øberg", "Mullera", "Dyer",     "Dvorak",   "Muller", "Olsen", "Łukasiewicz", "Lukas", "Дмитрий",
        "Azoulay", "MULLER", "Ostby",   "Straße",   "Strasser", "Strasse",
    };
    write_file({});
    ASSERT_TRUE(load_addresses(book, error));
    for (size_t i = 0; i < names.size(); ++i) append(fields_of({"", names[i]}), static_cast<int32_t>(i + 1));
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "Andersen", "Ångström", "Azoulay",                      // ANGSTROM between them
                            "Dvorak", "Dvořák", "Dvorakova", "Dyer",               // the fold ties, then longer
                            "Lukas", "Łukasiewicz",                                 //
                            "Muller", "MULLER", "Müller", "Mullera",                // ties keep buffer order
                            "Øberg", "Olsen", "Ostby", "Oz", "Öztürk",              //
                            "Strasse", "Straße", "Strasser",                         // ß as SS
                            "Zeta", "Ελένη", "Дмитрий"}));                          // other scripts last
}

// A book of ASCII names sorts exactly as before Unicode came in: the order
// below was taken from the sort of the Windows-1252 program on the same book.
TEST_F(AddressSort, AsciiBookKeepsItsOrder) {
    const std::vector<std::vector<std::string>> names = {
        {"John", "Smith", ""}, {"", "smith", ""}, {"", "Smith", ""}, {"Anne", "", "Zeta"}, {"anne", "", ""},
        {"", "", "Baker Bros"}, {"", "", "baker bros"}, {"Bob", "", "Acme"}, {"", "Smithers", ""},
        {"Mary", "O'Neil", ""}, {"", "ONeil", ""}, {"", "O Neil", ""}, {"", "Mc Donald", ""},
        {"", "McDonald", ""}, {"", "van der Berg", ""}, {"", "Van Der Berg", ""}, {"", "_Under", ""},
        {"", "[Bracket]", ""}, {"", "~Tilde", ""}, {"", "`Grave", ""}, {"", "{Brace}", ""},
        {"", "3M", ""}, {"", "", "3M Company"}, {"", "Zz", ""}, {"", "zZ", ""}, {"", "a-b", ""}, {"", "A B", ""},
        {" Jo ", " Lee", " Co "}, {"", "Lee", "Co"}, {"Al", "Lee", ""}, {"al", "LEE", ""}, {"", "", " Spaced"},
        {"Zed", "", ""}, {"", "", ""}, {"", "Muller", ""}, {"", "MULLER", ""}, {"", "Mullera", ""},
        {"Ann", "Adams", "Acme"}, {"Ann", "Adams", ""}, {"", "Adams", "Acme"}, {"", "@home", ""}, {"", "!Bang", ""},
    };
    write_file({});
    ASSERT_TRUE(load_addresses(book, error));
    for (size_t i = 0; i < names.size(); ++i) append(fields_of(names[i]), static_cast<int32_t>(i + 1));
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{34, 5,  33, 8,  4,  32, 42, 22, 23, 41, 27, 26, 40, 39,
                                                  38, 6,  7,  29, 28, 30, 31, 13, 14, 35, 36, 37, 12, 10,
                                                  11, 2,  3,  1,  9,  15, 16, 24, 25, 18, 17, 20, 21, 19}));
}

// The same names give the same keys and the same order whatever order they
// were added in and however often the keys are made.
TEST_F(AddressSort, KeysAndOrderDoNotDependOnBufferOrder) {
    const std::vector<std::string> names = {"Müller", "Mûller", "Muller", "Mùller", "MÜLLER", "Mullér", "Ελένη", "Øberg"};
    std::vector<std::vector<std::string>> orders;
    for (const bool reversed : {false, true}) {
        book = AddressBook();
        book.file = folder + "/address10.dat";
        write_file({});
        ASSERT_TRUE(load_addresses(book, error));
        for (size_t i = 0; i < names.size(); ++i)
            append(fields_of({"", names[reversed ? names.size() - 1 - i : i]}), static_cast<int32_t>(i + 1));
        index_addresses(book);
        std::vector<std::string> keys;
        for (int32_t i = 0; i < book.count(); ++i) keys.push_back(address_sort_key(book, book.index.at(i)));
        for (int32_t i = 0; i < book.count(); ++i) EXPECT_EQ(address_sort_key(book, book.index.at(i)), keys[i]);
        ASSERT_TRUE(sort_addresses(book, error)) << error;
        orders.push_back(listed());
    }
    // "Müller" and "MÜLLER" tie (as "smith" and "Smith" do), so they keep
    // buffer order; every other pair is ordered by its keys alone.
    EXPECT_EQ(orders[0], (std::vector<std::string>{"Muller", "Mullér", "Mùller", "Mûller", "Müller", "MÜLLER",
                                                   "Øberg", "Ελένη"}));
    EXPECT_EQ(orders[1], (std::vector<std::string>{"Muller", "Mullér", "Mùller", "Mûller", "MÜLLER", "Müller",
                                                   "Øberg", "Ελένη"}));
}

TEST_F(AddressSort, DropsDeadCopiesAndDamageKeepsOtherKinds) {
    const Bytes kept = address_record(4, 2, 0, {"", "Kind two"});
    load_file_bytes(joined({address_record(1, 1, 0, {"", "Zed"}), {0xEE, 0xEE, 0xEE},
                            address_record(2, 0, 0, {"", "Dead"}), kept, address_record(3, 1, 1, {"", "Ann"})}));
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    EXPECT_EQ(file_records(file_bytes()), (std::vector<std::pair<int32_t, int32_t>>{{3, 1}, {4, 2}, {1, 1}}));
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{3, 1}));
}

TEST_F(AddressSort, SingleRecordIsWrittenBackUnchanged) {
    const Bytes only = address_record(12, 1, 1, {"Sam", "Hill", "", "x"}, 0x01020304);
    load_file_bytes(only);
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    EXPECT_EQ(file_bytes(), only);
}

TEST_F(AddressSort, EmptyBookLeavesTheFileAsItWas) {
    const Bytes stored = address_record(1, 1, 0, {"A"});
    write_file(stored);
    ASSERT_TRUE(sort_addresses(book, error));  // never loaded: nothing in use
    EXPECT_EQ(file_bytes(), stored);
}

TEST_F(AddressSort, StoppedSortWritesNothing) {
    const Bytes stored = joined({address_record(1, 1, 0, {"", "B"}), address_record(2, 1, 0, {"", "A"})});
    load_file_bytes(stored);
    EXPECT_FALSE(sort_addresses(book, error, [] { return false; }));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(file_bytes(), stored);
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{1, 2}));
}

// ---- adding and editing ---------------------------------------------------------------

using AddressEdit = AddressFixture;

TEST_F(AddressEdit, EditKeepsIdAndSelectionAndLeavesNoOldCopy) {
    load_file_bytes(joined({address_record(1, 1, 0, {"", "Adams"}), address_record(2, 1, 1, {"Ben", "Baker"}),
                            address_record(3, 1, 0, {"", "Carter"})}));
    int32_t id = 0;
    put_address_slots(dialog_values, fields_of({"Ben", "Young"}));
    ASSERT_TRUE(store_edited_address(book, 1, dialog_values, id, error)) << error;

    EXPECT_EQ(id, 2);
    EXPECT_EQ(file_records(file_bytes()), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {3, 1}, {2, 1}}));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Adams", "Carter", "Young"}));
    AddressEntry entry;
    ASSERT_TRUE(read_address(book, 2, entry));
    EXPECT_EQ(entry.selected, 1);
    EXPECT_EQ(book.current, 0);
    const Bytes bytes = file_bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Baker"), std::string::npos);
}

TEST_F(AddressEdit, AddSwitchesToAllAddressesAndTakesTheNextId) {
    load_file_bytes(joined({address_record(4, 1, 1, {"", "Lee"}), address_record(9, 0, 0, {"", "Old"})}));
    book.selected_only = 1;
    int32_t id = 0;
    put_address_slots(dialog_values, fields_of({"", "Kim"}));
    ASSERT_TRUE(store_new_address(book, dialog_values, id, error)) << error;
    EXPECT_EQ(id, 10);
    EXPECT_EQ(book.selected_only, 0);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Kim", "Lee"}));
    EXPECT_EQ(file_bytes(), joined({address_record(10, 1, 0, {"", "Kim"}), address_record(4, 1, 1, {"", "Lee"})}));
}

TEST_F(AddressEdit, StoppedRewriteKeepsTheChangeInMemory) {
    load_file_bytes(address_record(1, 1, 0, {"", "Adams"}));
    int32_t id = 0;
    put_address_slots(dialog_values, fields_of({"", "Brown"}));
    EXPECT_FALSE(store_edited_address(book, 0, dialog_values, id, error, [] { return false; }));
    // The index is not rebuilt completely after a stop, but the set holds the
    // new copy live and the old one dead, for the save on leaving.
    EXPECT_EQ(file_records(Bytes(book.records.data.data(), book.records.data.data() + book.used())),
              (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 1}}));
    EXPECT_EQ(file_bytes(), address_record(1, 1, 0, {"", "Adams"}));
}

// ---- the search -----------------------------------------------------------------

struct SearchCase {
    const char* name;
    std::string text;
    SearchMode mode;
    std::vector<int32_t> selected;  // ids selected afterwards, in file order
};

class AddressSearch : public AddressFixture, public ::testing::WithParamInterface<SearchCase> {
protected:
    // Ids 1-3 contain "smi" in some field and letter case; 4 and 6 do not
    // (6 only across a field boundary); 5 is a dead copy that contains it.
    // Selected before the search: 2, 4, 5 and 6.
    void SetUp() override {
        AddressFixture::SetUp();
        load_file_bytes(joined({address_record(1, 1, 0, {"John", "Smith"}),
                                address_record(2, 1, 1, {"Ann", "Blacksmith"}),
                                address_record(3, 1, 0, {"Mary", "Jones", "", "", "", "", "", "", "", "", "", "",
                                                         "mary@SMIth.example"}),
                                address_record(4, 1, 1, {"Bob", "Brown"}),
                                address_record(5, 0, 1, {"Old", "Smith"}),
                                address_record(6, 1, 1, {"xxSM", "Ixx"})}));
        // The search covers every live address, listed or not.
        book.selected_only = 1;
        index_addresses(book);
        book.current = 2;
        book.top = 1;
    }

    std::vector<int32_t> selected_ids() const {
        std::vector<int32_t> ids;
        scan_records(book.records, 18, [&](int32_t offset, int32_t) {
            if (book.records.data.byte_at(offset + 13) != 0) ids.push_back(book.records.data.dword_at(offset + 8));
        });
        return ids;
    }
};

TEST_P(AddressSearch, UpdatesSelectionShowsItAndSaves) {
    const SearchCase& c = GetParam();
    ASSERT_TRUE(search_addresses(book, c.text, c.mode, error)) << error;
    std::vector<int32_t> expected = c.selected;
    std::vector<int32_t> listed = expected;
    expected.insert(std::lower_bound(expected.begin(), expected.end(), 5), 5);  // the dead copy is left alone
    EXPECT_EQ(selected_ids(), expected);
    EXPECT_EQ(book.selected_only, 1);
    EXPECT_EQ(listed_ids(), listed);
    EXPECT_EQ(book.current, 0);
    EXPECT_EQ(book.top, 0);
    EXPECT_EQ(file_bytes(), Bytes(book.records.data.data(), book.records.data.data() + book.used()));
}

INSTANTIATE_TEST_SUITE_P(
    AddressModes, AddressSearch,
    ::testing::Values(SearchCase{"ok", "smi", SearchMode::ok, {1, 2, 3}},
                      SearchCase{"ok_nothing", "zzz", SearchMode::ok, {}},
                      SearchCase{"narrow", "SMI", SearchMode::narrow, {2}},
                      SearchCase{"narrow_nothing", "zzz", SearchMode::narrow, {}},
                      SearchCase{"widen", "sMi", SearchMode::widen, {1, 2, 3, 4, 6}},
                      SearchCase{"exclude", "smi", SearchMode::exclude, {4, 6}}),
    [](const auto& info) { return std::string(info.param.name); });

using AddressSearchEdges = AddressFixture;

// Both the search text and the addresses are folded: case and accents do
// not count, and letters such as Ł, Ø and ß match their ASCII forms.
TEST_F(AddressSearchEdges, FoldsCaseAndAccentsOnBothSides) {
    write_file({});
    ASSERT_TRUE(load_addresses(book, error));
    append(fields_of({"Antonín", "Dvořák"}), 1);
    append(fields_of({"", "Dvorak"}), 2);
    append(fields_of({"", "Müller", "", "", "", "Łódź"}), 3);
    append(fields_of({"", "Muller", "", "Hauptstraße 1"}), 4);
    append(fields_of({"", "Øberg", "", "", "", "", "", "", "", "", "", "", "ØBERG@EXAMPLE.DK"}), 5);
    append(fields_of({"", "Ελένη"}), 6);
    const struct {
        std::string text;
        std::vector<int32_t> found;
    } cases[] = {
        {"dvorak", {1, 2}}, {"DVOŘÁK", {1, 2}}, {"dvořák", {1, 2}}, {"antonin", {1}},  {"mül", {3, 4}},
        {"lodz", {3}},      {"ŁÓDŹ", {3}},      {"strasse", {4}},   {"STRAẞE", {4}},  {"oberg@", {5}},
        {"øb", {5}},        {"ελένη", {6}},     {"ΕΛΈΝΗ", {6}},     {"ελενη", {}},     {"zzz", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(search_addresses(book, c.text, SearchMode::ok, error)) << error;
        std::vector<int32_t> found = listed_ids();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST_F(AddressSearchEdges, WithCancelEmptyTextOrStopChangesNothing) {
    load_file_bytes(joined({address_record(1, 1, 0, {"", "Smith"}), address_record(2, 1, 1, {"", "Jones"})}));
    std::filesystem::remove(book.file);  // any write would bring it back
    const Bytes before(book.records.data.data(), book.records.data.data() + book.used());
    EXPECT_TRUE(search_addresses(book, "smi", SearchMode::cancel, error));
    EXPECT_TRUE(search_addresses(book, "", SearchMode::ok, error));
    EXPECT_FALSE(search_addresses(book, "smi", SearchMode::ok, error, [] { return false; }));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Bytes(book.records.data.data(), book.records.data.data() + book.used()), before);
    EXPECT_EQ(book.selected_only, 0);
    EXPECT_FALSE(std::filesystem::exists(book.file));
}

}  // namespace
}  // namespace qf::test
