/*
 * Tests the address book: loading and saving its record file, the dialog's text slots, building
 * the index over damaged files, splitting a record's texts, and deleting. The fixture provides the
 * book, an error string, and helpers that write, load and read back the file's bytes. Records are
 * built with address_record(id, kind, selected, texts): kind 1 is listed, kind 0 is a dead record,
 * and kind 2 is another kind. Many tests compare whole files byte for byte.
 */
#include "addresses/address_book.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "address_fixture.h"

namespace qf::test {
namespace {

// Seventeen texts, one for each field, read in field order by anne_fields.
const std::vector<std::string> anne_texts = {
    "Anne", "", "Zeta Corp", "1 Main St", "Suite 2", "Springfield", "IL", "62701", "USA",
    "555-0101", "555-0102", "555-0103", "anne@zeta.example", "zeta.example", "m1", "m2", "m3"};

AddressFields anne_fields() {
    AddressFields fields;
    for (size_t i = 0; i < fields.size(); ++i) fields[i] = anne_texts[i];
    return fields;
}

// ---- the file -------------------------------------------------------------------

using AddressFile = AddressFixture;

// A missing file loads as an empty book and is not created. An empty file loads the same way, and
// reading position 0 then fails.
TEST_F(AddressFile, MissingOrEmptyFileGivesAnEmptyBook) {
    ASSERT_TRUE(load_addresses(book, error));
    EXPECT_EQ(book.count(), 0);
    EXPECT_EQ(book.used(), 0);
    EXPECT_EQ(book.all_selected, 0);
    EXPECT_FALSE(std::filesystem::exists(book.file));

    write_file({});
    ASSERT_TRUE(load_addresses(book, error));
    EXPECT_EQ(book.count(), 0);
    EXPECT_EQ(book.all_selected, 0);
    AddressEntry entry;
    EXPECT_FALSE(read_address(book, 0, entry));
}

TEST_F(AddressFile, SavingAnEmptyBookLeavesTheFileAsItIs) {
    const Bytes stored = address_record(1, 1, 0, {"Ann", "Lee"});
    write_file(stored);
    // Never loaded: nothing in use, so nothing may be written.
    ASSERT_TRUE(save_addresses(book, error));
    EXPECT_EQ(file_bytes(), stored);
}

TEST_F(AddressFile, HandBuiltFileLoadsAsLaidOut) {
    // Anne is live and selected. The extra argument is passed to the builder as it stands.
    const Bytes first = address_record(7, 1, 1, anne_texts, 0xDEADBEEF);
    const Bytes dead = address_record(7, 0, 1, {"Old Anne"});
    const Bytes second = address_record(9, 1, 0, {"Zo\xEB", "M\xFCller"});
    load_file_bytes(joined({first, dead, second}));

    ASSERT_EQ(book.count(), 2);
    // In memory "ë" and "ü" take two bytes each.
    EXPECT_EQ(book.used(), static_cast<int32_t>(first.size() + dead.size() + second.size() + 2));
    EXPECT_EQ(book.all_selected, 0);

    AddressEntry entry;
    ASSERT_TRUE(read_address(book, 0, entry));
    EXPECT_EQ(entry.offset, 0);
    EXPECT_EQ(entry.id, 7);
    EXPECT_EQ(entry.kind, 1);
    EXPECT_EQ(entry.selected, 1);
    EXPECT_EQ(entry.fields, anne_fields());

    ASSERT_TRUE(read_address(book, 1, entry));
    // The dead record is not listed but still takes its place in the buffer, so the second entry's
    // offset skips over it.
    EXPECT_EQ(entry.offset, static_cast<int32_t>(first.size() + dead.size()));
    EXPECT_EQ(entry.id, 9);
    EXPECT_EQ(entry.selected, 0);
    // The file's Windows-1252 texts are UTF-8 in memory.
    EXPECT_EQ(entry.fields, fields_of({"Zoë", "Müller"}));
}

TEST_F(AddressFile, SavedBookHasExactlyTheLayout) {
    ASSERT_TRUE(load_addresses(book, error));
    // 81 characters that Windows-1252 holds: the file keeps them one byte each.
    std::string long_text;
    for (int i = 0; i < 81; ++i) long_text += "é";
    // append returns the size of the record it added, which must equal the size of the record the
    // helper builds.
    EXPECT_EQ(append(anne_fields(), 1), static_cast<int32_t>(address_record(1, 1, 0, anne_texts).size()));
    append(fields_of({"", long_text}), 2);
    index_addresses(book);
    // Position 1 is id 2, so only the second saved record has its selected byte set.
    set_address_selected(book, 1, 1);
    ASSERT_TRUE(save_addresses(book, error)) << error;

    // Each "é" is written back as the single byte 0xE9.
    EXPECT_EQ(file_bytes(), joined({address_record(1, 1, 0, anne_texts),
                                    address_record(2, 1, 1, {"", std::string(81, '\xE9')})}));
}

TEST_F(AddressFile, FieldOf81CharactersSurvivesBuildFileAndReading) {
    // 81 characters of one to four bytes each, and a 82nd that is cut off.
    const char* pieces[] = {"a", "é", "ř", "王", "😀"};
    std::string text;
    // The pieces take 1, 2, 2, 3 and 4 bytes, so 81 characters are 16 rounds of 12 bytes plus "a":
    // 193 bytes.
    for (int i = 0; i < 81; ++i) text += pieces[i % 5];
    ASSERT_TRUE(load_addresses(book, error));
    // Sixteen empty fields are one zero byte each.
    EXPECT_EQ(append(fields_of({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", text + "x"}), 1),
              static_cast<int32_t>(18 + 16 + text.size() + 1));
    ASSERT_TRUE(save_addresses(book, error)) << error;

    AddressBook reloaded;
    reloaded.file = book.file;
    ASSERT_TRUE(load_addresses(reloaded, error));
    AddressEntry entry;
    ASSERT_TRUE(read_address(reloaded, 0, entry));
    EXPECT_EQ(entry.fields[address_misc3], text);
    EXPECT_EQ(entry.fields[address_first], "");
    EXPECT_EQ(entry.fields[address_misc2], "");
}

TEST_F(AddressFile, UnreadableFileIsNeverWrittenOver) {
    // A folder in the file's place cannot be read as the address file.
    std::filesystem::create_directory(book.file);
    // The load fails with a message, and the book is left empty.
    EXPECT_FALSE(load_addresses(book, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(book.count(), 0);
    append(fields_of({"New"}), 1);
    error.clear();
    EXPECT_FALSE(save_addresses(book, error));
    // After a failed load the book refuses to save or delete, even with a new address in memory,
    // and the folder is left standing.
    EXPECT_EQ(error, unreadable_file_sentence(book));
    EXPECT_FALSE(delete_selected_addresses(book, error));
    EXPECT_TRUE(std::filesystem::is_directory(book.file));
}

// ---- dialog slots -----------------------------------------------------------------

using AddressSlots = AddressFixture;

TEST_F(AddressSlots, TextsLongerThanASlotAreCutAt81) {
    AddressFields fields;
    fields[address_first] = std::string(100, 'x');
    fields[address_last] = "Lee";
    put_address_slots(dialog_values, fields);
    // The first slot's length word holds 81, not the 100 characters given.
    EXPECT_EQ(dialog_values.word_at(0), 81);
    const AddressFields back = get_address_slots(dialog_values);
    EXPECT_EQ(back[address_first], std::string(81, 'x'));
    EXPECT_EQ(back[address_last], "Lee");

    // A length that claims more than a slot holds does not reach into the
    // next slot.
    dialog_values.put_word(0, 2000);
    EXPECT_EQ(get_address_slots(dialog_values)[address_first].size(), 81u);
}

// ---- the index ------------------------------------------------------------------

struct DamageCase {
    const char* name;
    Bytes bytes;
    std::vector<int32_t> listed;
};

Bytes record_with_size(Bytes record, uint32_t size) {
    // Writes the size into the record's first four bytes, lowest byte first.
    for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    return record;
}

Bytes with_byte(Bytes record, size_t at, uint8_t value) {
    record[at] = value;
    return record;
}

// Each case is a file with damaged records and the ids that must still be listed, in file order.
class AddressIndexDamage : public AddressFixture, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(AddressIndexDamage, ListsOnlyWholeLiveRecords) {
    load_file_bytes(GetParam().bytes);
    EXPECT_EQ(listed_ids(), GetParam().listed);
    EXPECT_EQ(book.count(), static_cast<int32_t>(GetParam().listed.size()));
}

const Bytes one = address_record(1, 1, 0, {"A", "One"});
const Bytes two = address_record(2, 1, 0, {"B", "Two"});
const Bytes three = address_record(3, 1, 0, {"C", "Three"});

INSTANTIATE_TEST_SUITE_P(
    AddressCases, AddressIndexDamage,
    ::testing::Values(
        DamageCase{"garbage_before", joined({{0xFF, 'Q', 'L'}, one, two}), {1, 2}},
        DamageCase{"dead_between", joined({one, address_record(2, 0, 0, {"B"}), three}), {1, 3}},
        DamageCase{"other_kind_not_listed", joined({one, address_record(2, 2, 0, {"B"}), three}), {1, 3}},
        DamageCase{"broken_signature", joined({with_byte(one, 7, 'X'), two, three}), {2, 3}},
        DamageCase{"size_zero", joined({record_with_size(one, 0), two}), {2}},
        DamageCase{"size_below_header", joined({record_with_size(one, 17), two}), {2}},
        DamageCase{"size_beyond_the_end", joined({one, record_with_size(two, 4000)}), {1}},
        DamageCase{"negative_size", joined({record_with_size(one, 0xFFFFFFF0u), two}), {2}},
        DamageCase{"cut_short", joined({one, Bytes(two.begin(), two.begin() + 12)}), {1}},
        DamageCase{"header_only", joined({record_with_size(Bytes(one.begin(), one.begin() + 18), 18), two}), {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

using AddressIndex = AddressFixture;

TEST_F(AddressIndex, TextWithoutItsZeroByteEndsWithTheRecord) {
    // A record whose size ends inside its first text: the text stops at the
    // record's end and the following record is read as its own.
    Bytes short_record = Bytes(one.begin(), one.begin() + 18);
    // The eight letters have no zero byte after them, and the record's size ends right after them.
    for (char c : std::string("Abcdefgh")) short_record.push_back(static_cast<uint8_t>(c));
    short_record = record_with_size(short_record, static_cast<uint32_t>(short_record.size()));
    load_file_bytes(joined({short_record, two}));

    ASSERT_EQ(book.count(), 2);
    AddressEntry entry;
    ASSERT_TRUE(read_address(book, 0, entry));
    EXPECT_EQ(entry.fields, fields_of({"Abcdefgh"}));
    ASSERT_TRUE(read_address(book, 1, entry));
    EXPECT_EQ(entry.fields, fields_of({"B", "Two"}));
}

// A record's texts are found sixteen bytes at a step. They are the views a
// search for each zero byte in turn gives: blocks of every length up to 80
// bytes (each in memory of just its size), zero bytes at random places, a
// block without any, every count of texts asked for.
TEST(AddressTexts, SplitGivesTheViewsOfAZeroByteSearch) {
    // A plain reference split. Counts beyond the field count give empty views, and the std::min
    // stops a text without a zero byte from running past the block.
    const auto searched = [](std::string_view block, std::string_view* texts, int field_count) {
        for (int i = 0; i < field_count; ++i) {
            if (i >= address_field_count) {
                texts[i] = {};
                continue;
            }
            texts[i] = block.substr(0, block.find('\0'));
            block.remove_prefix(std::min(texts[i].size() + 1, block.size()));
        }
    };
    uint32_t state = 12345;
    // A fixed seed, so every run tests the same blocks.
    const auto next = [&] { return state = state * 1103515245u + 12345u; };
    for (size_t length = 0; length <= 80; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::vector<char> bytes(length);
            // When zeros_in is 1, every byte is zero.
            const uint32_t zeros_in = 1 + next() % 8;  // about one byte in so many is zero
            for (char& b : bytes) b = next() % zeros_in == 0 ? '\0' : static_cast<char>('a' + next() % 26);
            // The first round of each length has no zero byte at all.
            if (round == 0) std::fill(bytes.begin(), bytes.end(), 'x');
            const std::string_view block(bytes.data(), bytes.size());
            // Counts above the field count check the empty views given for slots past the last
            // field.
            for (int count = 0; count <= address_field_count + 2; ++count) {
                std::vector<std::string_view> got(static_cast<size_t>(count)), want(static_cast<size_t>(count));
                split_address_texts(block, got.data(), count);
                searched(block, want.data(), count);
                for (size_t i = 0; i < got.size(); ++i) {
                    // The pointers are compared too, so each view must point into the block, not
                    // into a copy.
                    EXPECT_EQ(got[i].data(), want[i].data()) << length << " " << round << " " << count << " " << i;
                    EXPECT_EQ(got[i].size(), want[i].size()) << length << " " << round << " " << count << " " << i;
                }
            }
        }
    }
}

TEST_F(AddressIndex, ViewModeRebuildsFromTheSameBuffer) {
    load_file_bytes(joined({address_record(1, 1, 1, {"A"}), address_record(2, 1, 0, {"B"}),
                            address_record(3, 0, 1, {"dead"}), address_record(4, 1, 1, {"D"})}));
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(book.all_selected, 0);

    book.selected_only = 1;
    index_addresses(book);
    // In the selected-only view just ids 1 and 4 are listed, and since both are selected,
    // all_selected is 1.
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(book.all_selected, 1);

    book.selected_only = 0;
    index_addresses(book);
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{1, 2, 4}));
    set_address_selected(book, 1, 1);
    update_all_selected(book);
    EXPECT_EQ(book.all_selected, 1);
    // Id 3 is only in a dead record, so it has no position in the list.
    EXPECT_EQ(position_of_id(book, 4), 2);
    EXPECT_EQ(position_of_id(book, 3), -1);
    // Dead records count too: their ids are in the file.
    EXPECT_EQ(next_address_id(book), 5);
    // While synced, an id once paired with a card is never given out again,
    // even after its record is gone.
    book.id_floor = 9;
    // The highest id in the file is 4. A floor of 9 raises the next id to 10, while a floor of 2
    // leaves it at 5.
    EXPECT_EQ(next_address_id(book), 10);
    book.id_floor = 2;
    EXPECT_EQ(next_address_id(book), 5);
}

// ---- deleting -------------------------------------------------------------------

using AddressDelete = AddressFixture;

TEST_F(AddressDelete, DeletingTheOnlyAddressWritesAnEmptyFile) {
    load_file_bytes(address_record(5, 1, 0, {"Only"}));
    ASSERT_TRUE(delete_address(book, 5, error)) << error;
    // The file is kept, now empty, rather than removed.
    EXPECT_TRUE(std::filesystem::exists(book.file));
    EXPECT_TRUE(file_bytes().empty());
    EXPECT_EQ(book.count(), 0);
    EXPECT_EQ(book.used(), 0);
    EXPECT_EQ(book.current, 0);
}

struct DeleteCase {
    int32_t current;         // position of the deleted address
    int32_t current_after;   // position made current
    int32_t current_id;      // and the id there
};

class AddressDeleteCurrent : public AddressFixture, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(AddressDeleteCurrent, TheAddressAboveBecomesCurrent) {
    const Bytes dead_copy = address_record(3, 0, 0, {"C", "old"});
    const std::vector<Bytes> records = {address_record(1, 1, 0, {"A"}), address_record(2, 1, 0, {"B"}),
                                        dead_copy, address_record(3, 1, 0, {"C"}),
                                        address_record(4, 1, 0, {"D"})};
    load_file_bytes(joined(records));
    book.current = GetParam().current;
    // Live ids 1 to 4 are listed at positions 0 to 3. The dead copy of id 3 lies in the file
    // before its live record.
    const int32_t id = listed_ids()[static_cast<size_t>(GetParam().current)];
    ASSERT_TRUE(delete_address(book, id, error)) << error;

    // Every record of that id goes, dead copies included; the rest stay whole.
    Bytes expected;
    for (const Bytes& record : records)
        if (record[8] != id) expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(file_bytes(), expected);
    EXPECT_EQ(book.count(), 3);
    EXPECT_EQ(book.current, GetParam().current_after);
    EXPECT_EQ(listed_ids()[static_cast<size_t>(book.current)], GetParam().current_id);
}

// The address above the deleted one becomes current, or the new first one when the first was
// deleted: deleting position 0 makes id 2 current at position 0.
INSTANTIATE_TEST_SUITE_P(AddressCases, AddressDeleteCurrent,
                         ::testing::Values(DeleteCase{0, 0, 2}, DeleteCase{1, 0, 1}, DeleteCase{2, 1, 2},
                                           DeleteCase{3, 2, 3}));

TEST_F(AddressDelete, DeletingTheSelectedKeepsTheOthers) {
    const Bytes keep1 = address_record(2, 1, 0, {"B"});
    const Bytes keep2 = address_record(4, 1, 0, {"D"});
    // Ids 1 and 3 are selected; only 2 and 4 are left.
    load_file_bytes(joined({address_record(1, 1, 1, {"A"}), keep1, address_record(3, 1, 1, {"C"}), keep2}));
    ASSERT_TRUE(delete_selected_addresses(book, error)) << error;
    EXPECT_EQ(file_bytes(), joined({keep1, keep2}));
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{2, 4}));
}

TEST_F(AddressDelete, StoppedWalkWritesNothing) {
    const Bytes stored = joined({one, two, three});
    load_file_bytes(stored);
    // A poll that returns false stops each walk.
    const WalkPoll quit = [] { return false; };
    error = "old";
    EXPECT_FALSE(delete_address(book, 1, error, quit));
    // A stopped walk clears the error, since it is no failure, and leaves both the file and the
    // list as they were.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(delete_selected_addresses(book, error, quit));
    EXPECT_EQ(file_bytes(), stored);
    EXPECT_EQ(listed_ids(), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
}  // namespace qf::test
