// The character set of the address file: Windows-1252 byte for byte while
// every text fits it, UTF-8 behind the marker record once one does not, and
// read as Windows-1252 again when a program that knows no marker dropped it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "address_fixture.h"
#include "addresses/address_changes.h"
#include "addresses/address_export.h"
#include "addresses/address_search.h"
#include "shell/file_texts.h"
#include "shell/text_coding.h"
#include "vault/vault_file_parts.h"
#include "vehicles/vehicle_log.h"

namespace qf {
namespace {

using test::address_record;
using test::AddressFixture;
using test::Bytes;
using test::fields_of;
using test::joined;

Bytes marker_record() {
    const std::string& marker = address_text_layout().marker;
    return Bytes(marker.begin(), marker.end());
}

std::vector<std::string> listed_lasts(const AddressBook& book) {
    std::vector<std::string> lasts;
    AddressEntry entry;
    for (int32_t i = 0; i < book.count(); ++i)
        if (read_address(book, i, entry)) lasts.push_back(entry.fields[address_last]);
    return lasts;
}

using AddressFileTexts = AddressFixture;

TEST_F(AddressFileTexts, TheMarkerIsADeadRecordOfTheFullCountOfTexts) {
    Bytes expected = address_record(0, 0, 0, {"UTF-8"});
    EXPECT_EQ(marker_record(), expected);
    EXPECT_EQ(marker_record().size(), 18u + 6u + 16u);
}

// Files whose texts all fit Windows-1252 load and are written back byte for
// byte, every byte from 0x80 to 0xFF (the code page's five holes included).
TEST_F(AddressFileTexts, Windows1252BooksAreWrittenBackByteForByte) {
    std::string every_high_byte;
    for (int b = 0x80; b <= 0xFF; ++b) every_high_byte += static_cast<char>(b);
    const std::vector<Bytes> files = {
        joined({address_record(1, 1, 0, {"Ann", "Lee"}), address_record(2, 1, 1, {"Bob", "Ray", "Acme"})}),
        joined({address_record(1, 1, 0, {"", "M\xFCller", "Stra\xDF" "e"}), address_record(1, 0, 0, {"old"}),
                address_record(3, 1, 0, {"\x80", every_high_byte.substr(0, 64), every_high_byte.substr(64)})}),
        joined({address_record(1, 1, 0, {"Ann", "Lee"}), address_record(2, 1, 0, {"Zo\xEB", "Ng"}),
                address_record(3, 1, 0, {"Bob", "Ray"}), address_record(4, 1, 0, {"\xC9mile", "\x8A"}),
                address_record(5, 1, 0, {"Cy", "Orr"})}),
    };
    for (const Bytes& file : files) {
        load_file_bytes(file);
        mark_address_change(book);
        ASSERT_TRUE(save_addresses(book, error)) << error;
        EXPECT_EQ(file_bytes(), file);
    }
    // In memory the texts are UTF-8.
    load_file_bytes(files[1]);
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Müller", cp1252_to_utf8_exact(every_high_byte.substr(0, 64))}));
    EXPECT_TRUE(valid_utf8_text(listed_lasts(book)[1]));
    load_file_bytes(files[2]);
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Lee", "Ng", "Ray", "Š", "Orr"}));
}

TEST_F(AddressFileTexts, ATextBeyondWindows1252MarksTheFileAndComesBack) {
    const Bytes plain = address_record(1, 1, 0, {"Hans", "M\xFCller"});
    load_file_bytes(plain);
    append(fields_of({"Antonín", "Dvořák"}), 2);
    ASSERT_TRUE(save_addresses(book, error)) << error;

    const Bytes expected = joined({marker_record(), address_record(1, 1, 0, {"Hans", "Müller"}),
                                   address_record(2, 1, 0, {"Antonín", "Dvořák"})});
    EXPECT_EQ(file_bytes(), expected);

    ASSERT_TRUE(load_addresses(book, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Müller", "Dvořák"}));

    // Deleting the one text that needed UTF-8 gives a Windows-1252 file again.
    ASSERT_TRUE(delete_address(book, 2, error)) << error;
    EXPECT_EQ(file_bytes(), plain);
}

TEST_F(AddressFileTexts, SortAndCommandLineWritesKeepTheMarkerFirst) {
    load_file_bytes({});
    append(fields_of({"", "Zeta"}), 1);
    append(fields_of({"", "Ελένη"}), 2);
    append(fields_of({"", "Öztürk"}), 3);
    ASSERT_TRUE(sort_addresses(book, error)) << error;
    const Bytes sorted = joined({marker_record(), address_record(3, 1, 0, {"", "Öztürk"}),
                                 address_record(1, 1, 0, {"", "Zeta"}), address_record(2, 1, 0, {"", "Ελένη"})});
    EXPECT_EQ(file_bytes(), sorted);
    write_file({});
    ASSERT_TRUE(save_sorted_addresses(book, error)) << error;
    EXPECT_EQ(file_bytes(), sorted);
}

// A program that knows no marker drops the dead record when it sorts: the
// file then reads as Windows-1252, every byte kept.
TEST_F(AddressFileTexts, AFileThatLostItsMarkerReadsAsWindows1252) {
    load_file_bytes(joined({address_record(1, 1, 0, {"", "Dvořák"})}));
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{cp1252_to_utf8_exact("Dvořák")}));
    mark_address_change(book);
    ASSERT_TRUE(save_addresses(book, error)) << error;
    EXPECT_EQ(file_bytes(), address_record(1, 1, 0, {"", "Dvořák"}));
}

TEST_F(AddressFileTexts, DamagedUtf8IsKeptToldAndReadAsWindows1252) {
    const Bytes damaged =
        joined({marker_record(), address_record(1, 1, 0, {"Ann", "M\xFCller"}), address_record(2, 1, 0, {"", "Dvořák"})});
    load_file_bytes(damaged);
    EXPECT_NE(error.find("not the UTF-8 text"), std::string::npos) << error;
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Müller", "Dvořák"}));
    // The file as it was lies beside it.
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        kept = kept || entry.path().filename().string().starts_with("address10.dat.damaged-");
    EXPECT_TRUE(kept);
}

TEST_F(AddressFileTexts, ASecondMarkerOrOneInTheMiddleIsHarmless) {
    const Bytes file = joined({marker_record(), address_record(1, 1, 0, {"", "Dvořák"}), marker_record(),
                               address_record(2, 1, 0, {"", "Łukasz"})});
    load_file_bytes(file);
    EXPECT_EQ(error, "");
    EXPECT_EQ(book.count(), 2);
    EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Dvořák", "Łukasz"}));
    mark_address_change(book);
    ASSERT_TRUE(save_addresses(book, error)) << error;
    EXPECT_EQ(file_bytes(), joined({marker_record(), address_record(1, 1, 0, {"", "Dvořák"}),
                                    address_record(2, 1, 0, {"", "Łukasz"})}));
}

// The 81-character limit counts characters (code points): four-byte ones fit
// whole, and a cut never parts a letter from its marks.
TEST_F(AddressFileTexts, FieldsHoldEightyOneCharactersOfAnyWidth) {
    load_file_bytes({});
    std::string emoji;
    for (int i = 0; i < 90; ++i) emoji += "😀";
    const std::string marks = "e\u0301\u0323";  // three code points, one letter
    const std::string fits = std::string(78, 'x') + marks;
    const std::string spills = std::string(79, 'x') + marks;
    append(fields_of({emoji, fits, spills}), 1);
    index_addresses(book);
    AddressEntry entry;
    ASSERT_TRUE(read_address(book, 0, entry));
    EXPECT_EQ(entry.fields[address_first].size(), 81u * 4u);
    EXPECT_EQ(entry.fields[address_last], fits);
    EXPECT_EQ(entry.fields[address_company], std::string(79, 'x'));
}

// The file of these addresses (first and last name, ids from 1) as its
// layout asks: Windows-1252 when every text fits it, else the marker and the
// texts in UTF-8.
Bytes file_of(const std::vector<std::pair<std::string, std::string>>& people) {
    bool fits = true;
    for (const auto& [first, last] : people) fits = fits && fits_cp1252(first) && fits_cp1252(last);
    std::vector<Bytes> records;
    if (!fits) records.push_back(marker_record());
    uint32_t id = 1;
    for (const auto& [first, last] : people) {
        std::string stored_first = first, stored_last = last;
        if (fits) {
            EXPECT_TRUE(utf8_to_cp1252_exact(first, stored_first));
            EXPECT_TRUE(utf8_to_cp1252_exact(last, stored_last));
        }
        records.push_back(address_record(id++, 1, 0, {stored_first, stored_last}));
    }
    return joined(records);
}

// The book remembers the character set its file had, but every save judges
// every text again: a change since the load decides the layout, whichever way
// it goes, through an edit's rewrite and through a plain save.
TEST_F(AddressFileTexts, EverySaveJudgesTheTextsWhateverTheFileWasBefore) {
    using People = std::vector<std::pair<std::string, std::string>>;
    const People ascii = {{"Ann", "Adams"}, {"Bob", "Baker"}};
    const People cp1252 = {{"Ann", "Adams"}, {"Hans", "Müller"}};
    const People utf8 = {{"Ann", "Adams"}, {"Antonín", "Dvořák"}};
    struct Case {
        const char* what;
        People people;
        std::string new_last;  // record 2's last name after the edit; all sort after Adams
    };
    const Case cases[] = {
        {"ASCII, then beyond Windows-1252", ascii, "Łukasz"},
        {"ASCII, then Windows-1252", ascii, "Zoë"},
        {"Windows-1252, then beyond it", cp1252, "Dvořák"},
        {"Windows-1252, then ASCII", cp1252, "Muller"},
        {"UTF-8, then Windows-1252", utf8, "Dvorák"},
        {"UTF-8, then ASCII", utf8, "Dvorak"},
        {"UTF-8, then beyond Windows-1252 still", utf8, "Nguyễn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        People edited = c.people;
        edited[1].second = c.new_last;
        load_file_bytes(file_of(c.people));
        AddressEntry entry;
        ASSERT_TRUE(read_address(book, 1, entry));
        entry.fields[address_last] = c.new_last;
        put_address_slots(dialog_values, entry.fields);
        int32_t id = 0;
        ASSERT_TRUE(store_edited_address(book, 1, dialog_values, id, error)) << error;
        EXPECT_EQ(file_bytes(), file_of(edited));
        ASSERT_TRUE(load_addresses(book, error)) << error;
        EXPECT_EQ(listed_lasts(book), (std::vector<std::string>{"Adams", c.new_last}));

        // An address added and written by a plain save.
        People added = c.people;
        added.emplace_back("Cy", c.new_last);
        load_file_bytes(file_of(c.people));
        append(fields_of({"Cy", c.new_last}), 3);
        ASSERT_TRUE(save_addresses(book, error)) << error;
        EXPECT_EQ(file_bytes(), file_of(added));
    }
}

// A book read again is read into the set's own block when it has the room,
// and its Windows-1252 texts are turned into UTF-8 where they lie: books of
// many sizes read one after another, larger and smaller, each give exactly
// their own addresses, whatever the one before left in the block.
TEST_F(AddressFileTexts, ReadingOneBookAfterAnotherGivesEachItsOwnTexts) {
    const std::vector<std::string> lasts_cp1252 = {"M\xFCller", "Smith", "\x80uro \x9Cuvre", "\xC9mile Zo\xEB",
                                                   "Jones", "Stra\xDF" "e", "\xFF\xFE\xFD", "Lee"};
    const std::vector<std::string> lasts_utf8 = {"Müller", "Smith", "€uro œuvre", "Émile Zoë",
                                                 "Jones", "Straße", "ÿþý", "Lee"};
    for (const int count : {40, 3, 200, 1, 17, 120}) {
        SCOPED_TRACE(count);
        std::vector<Bytes> records;
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(i * 7 + count) % lasts_cp1252.size();
            records.push_back(address_record(static_cast<uint32_t>(i + 1), 1, 0,
                                             {std::to_string(i), lasts_cp1252[k], i % 3 ? "" : "Caf\xE9"}));
            expected.push_back(lasts_utf8[k]);
        }
        load_file_bytes(joined(records));
        EXPECT_EQ(error, "");
        EXPECT_EQ(listed_lasts(book), expected);
        EXPECT_EQ(listed(address_company)[0], "Café");
        EXPECT_EQ(book.records.used, static_cast<int32_t>(book.records.data.size()));
        // Written back byte for byte.
        mark_address_change(book);
        ASSERT_TRUE(save_addresses(book, error)) << error;
        EXPECT_EQ(file_bytes(), joined(records));
    }
}

// A book read from a file without a marker whose every byte beyond ASCII
// lies in a text fits Windows-1252 again, which the command-line export takes
// without judging the texts; whenever that is said, the judgement agrees. A
// byte from 0x80 up past a record's texts, or a marker, leaves the judgement
// to be made, and so does any change.
TEST_F(AddressFileTexts, ABookReadFromWindows1252IsKnownToFitItAgain) {
    const auto with_past = [](Bytes record, const Bytes& past) {
        record.insert(record.end(), past.begin(), past.end());
        for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(record.size() >> (8 * i));
        return record;
    };
    const Bytes people = address_record(1, 1, 0, {"Zo\xEB", "M\xFCller"});
    const struct {
        const char* what;
        Bytes file;
        bool known;
        ExportCoding judged;
    } cases[] = {
        {"ASCII", address_record(1, 1, 0, {"Ann", "Lee"}), true, ExportCoding::cp1252},
        {"Windows-1252", joined({people, address_record(2, 1, 0, {"\x80", "\xC9mile"})}), true, ExportCoding::cp1252},
        {"a character beyond it past the texts", joined({people, with_past(address_record(2, 1, 0, {"Al"}), {0xC5, 0x81})}),
         false, ExportCoding::utf8},
        {"a character of it past the texts", with_past(address_record(2, 1, 0, {"Al"}), {0xC3, 0xA9}), false,
         ExportCoding::cp1252},
        {"marked, every text fitting", joined({marker_record(), address_record(1, 1, 0, {"Zoë"})}), false,
         ExportCoding::cp1252},
        {"marked, a text beyond it", joined({marker_record(), address_record(1, 1, 0, {"Łukasz"})}), false,
         ExportCoding::utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load_file_bytes(c.file);
        EXPECT_EQ(book.read_texts_fit_cp1252, c.known);
        EXPECT_EQ(export_coding(ExportFormat::csv, book, every_address(book, false)), c.judged);
        set_address_selected(book, 0, 1);
        EXPECT_FALSE(book.read_texts_fit_cp1252);
    }
}

// A save turns a record's texts into Windows-1252, and a load turns them
// back into UTF-8, sixteen bytes at a step, and counts the texts' ends only
// where a byte from 0x80 up lies. A character beyond ASCII at every place of
// texts of lengths around a step, in records first in a set and last (whose
// steps may not read past the set), and bytes past a record's last text
// (which are no text, so they stay as they are both ways, even when they are
// no Windows-1252 or no UTF-8), come back byte for byte, in set order and in
// the order a sorted write hands the records on.
TEST(RecordFileTexts, CharactersBeyondAsciiAtEveryPlaceComeBackByteForByte) {
    const RecordTextLayout& layout = address_text_layout();
    const Bytes past = {0xC5, 0x81, 0x00, 0xE9, 0x80};  // "Ł" in UTF-8, then bytes that are not
    const auto record = [&](const std::string& text, uint32_t id, bool with_past) {
        std::vector<std::string> texts(17);
        texts[address_last] = texts[16] = text;
        Bytes bytes = address_record(id, 1, 0, texts);
        if (with_past) {
            bytes.insert(bytes.end(), past.begin(), past.end());
            for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(bytes.size() >> (8 * i));
        }
        return bytes;
    };
    const auto records = [&](const std::string& text) {
        return std::vector<Bytes>{record(text, 1, false), record(text, 2, true), record(text, 3, false)};
    };
    const auto set_of = [](const Bytes& bytes) {
        RecordSet set;
        buffer_create(static_cast<int64_t>(bytes.size()), set.data);
        set.data.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
        set.used = static_cast<int32_t>(bytes.size());
        return set;
    };
    const auto bytes_of = [](const RecordSet& set) { return Bytes(set.data.data(), set.data.data() + set.used); };
    for (const std::string high : {"\xE9", "\x80", "\x9F"}) {  // é, €, Ÿ: two and three bytes in UTF-8
        for (const size_t length : {1u, 15u, 16u, 17u, 31u, 33u}) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text.replace(at, 1, high);
                SCOPED_TRACE(testing::PrintToString(text));
                const std::vector<Bytes> in_file = records(text), in_memory = records(cp1252_to_utf8_exact(text));
                RecordSet set = set_of(joined(in_file));
                const FileTexts taken = texts_from_file(set, layout);
                EXPECT_EQ(taken.coding, FileCoding::cp1252);
                EXPECT_EQ(bytes_of(set), joined(in_memory));
                std::string image;
                ASSERT_TRUE(file_image(set, layout, image));
                EXPECT_EQ(Bytes(image.begin(), image.end()), joined(in_file));
                // Last first, as a sort may hand them on.
                std::vector<RecordPlace> order;
                walk_records(set, layout.min_length, [&](int32_t offset, int32_t record_length) {
                    order.insert(order.begin(), RecordPlace{offset, record_length});
                    return true;
                });
                Bytes written;
                ASSERT_TRUE(write_file_records_in_order(set, layout, order, [&](const uint8_t* bytes, int64_t count) {
                    written.insert(written.end(), bytes, bytes + count);
                    return true;
                }));
                EXPECT_EQ(written, joined({in_file[2], in_file[1], in_file[0]}));
            }
        }
    }
}

// A save and a load look for bytes from 0x80 up from where a layout's
// records end their header (min_length) before they ask where the texts lie,
// so no layout may keep texts before that.
TEST(RecordTextLayouts, TextsNeverStartInsideTheHeader) {
    const std::pair<const char*, const RecordTextLayout*> layouts[] = {
        {"addresses", &address_text_layout()}, {"vault", &vault_text_layout()}, {"vehicles", &vehicle_text_layout()}};
    for (const auto& [name, layout] : layouts) {
        for (int kind = 0; kind < 256; ++kind) {
            ByteBuffer record;
            buffer_create(256, record);
            buffer_fill(record, 0, 256, kind);
            const TextSpan span = layout->texts(record, 0, 256);
            if (span.count > 0) {
                EXPECT_GE(span.at, layout->min_length) << name << " kind " << kind;
            }
        }
    }
}

}  // namespace
}  // namespace qf
