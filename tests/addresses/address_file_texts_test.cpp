// The character set of the address file: Windows-1252 byte for byte while
// every text fits it, UTF-8 behind the marker record once one does not, and
// read as Windows-1252 again when a program that knows no marker dropped it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address_fixture.h"
#include "addresses/address_search.h"
#include "shell/text_coding.h"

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

}  // namespace
}  // namespace qf
