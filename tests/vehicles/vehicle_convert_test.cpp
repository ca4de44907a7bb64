/*
 * Tests conversion of an old vehicle file into the current record layout. It runs both on a folder
 * through convert_vehicle10 and on a bare buffer through convert_vehicle10_records. Old records
 * are built here byte by byte and compared with records from the fixture, so each field's
 * conversion shows as an expected number. The folder tests also check that each file already
 * holding a target name is moved aside and named in a note rather than overwritten.
 */
#include "vehicles/vehicle_convert.h"

#include <gtest/gtest.h>

#include "vehicles/vehicle_fixture.h"

namespace qf {
namespace {

using test::Bytes;

// An old record built from the old layout.
Bytes old_record(uint32_t vehicle_id, uint32_t entry_id, uint8_t kind, const std::vector<std::string>& texts) {
    // The old layout has 18 fixed bytes: a length that finish() fills in, a four-letter tag, the
    // two ids, the kind and one zero byte. NUL-terminated texts follow in order.
    Bytes b;
    test::put_u32(b, 0);
    for (char c : {'Q', 'L', 'R', 'K'}) b.push_back(static_cast<uint8_t>(c));
    test::put_u32(b, vehicle_id);
    test::put_u32(b, entry_id);
    test::put_u8(b, kind);
    test::put_u8(b, 0);
    for (const std::string& t : texts) test::put_text(b, t);
    return test::finish(b);
}

Bytes old_log() {
    // The two junk bytes and the kind-9 record have no counterpart in new_log(), so conversion
    // must skip both. Texts become numbers: "Model 1998" gives the year 1998, "52,300" gives
    // 8416869, 1000 and 1300 give 160934 and 209215, "$45.50" gives 45500 and "10.0" gives 37854.
    // An empty volume gives 0.
    return test::joined({old_record(1, 0, 1, {"Model 1998", "Honda", "Civic", "VIN1", "ABC 123"}),
                         test::Bytes{'x', 'y'},
                         old_record(1, 1, 2, {"2003/09/03", "52,300", "Oil change", "$45.50"}),
                         old_record(1, 2, 3, {"2003/09/10", "1000", "1300", "10.0", "30.00"}),
                         old_record(1, 3, 3, {"2003/09/11", "1300", "1400", "", "5"}),
                         old_record(1, 4, 9, {"unknown kind"})});
}

Bytes new_log() {
    return test::joined({test::vehicle_record(1, 1998, "Honda", "Civic", "VIN1", "ABC 123"),
                         test::maintenance_record(1, 1, 2003, 9, 3, 8416869, 45500, "Oil change"),
                         test::fuel_record(1, 2, 2003, 9, 10, 160934, 209215, 37854, 30000, 127545),
                         test::fuel_record(1, 3, 2003, 9, 11, 209215, 225308, 0, 5000, 0)});
}

class VehicleConvertTest : public ::testing::Test {
protected:
    test::TempFolder folder;
};

TEST_F(VehicleConvertTest, OldRecordsBecomeNewRecordsByteForByte) {
    folder.write("vehicle10.dat", test::as_text(old_log()));
    const ConversionResult result = convert_vehicle10(folder.path());
    EXPECT_TRUE(result.converted);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(folder.read("vehicle11.dat"), test::as_text(new_log()));
    // The old file survives unchanged under the .dax name, and only two files remain.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"vehicle10.dax", "vehicle11.dat"}));
    EXPECT_EQ(folder.read("vehicle10.dax"), test::as_text(old_log()));

    // The renamed file is never converted again.
    folder.write("vehicle11.dat", "newer");
    // With no vehicle10.dat left, a second call converts nothing and leaves the current file
    // alone.
    EXPECT_FALSE(convert_vehicle10(folder.path()).converted);
    EXPECT_EQ(folder.read("vehicle11.dat"), "newer");
}

TEST_F(VehicleConvertTest, NoFileIsLostWhenTheNewNamesAreTaken) {
    folder.write("vehicle10.dat", test::as_text(old_log()));
    folder.write("vehicle10.dax", "older conversion");
    folder.write("vehicle11.dat", "current log");
    folder.write("vehicle11.dat.before-conversion", "an earlier copy");
    const ConversionResult result = convert_vehicle10(folder.path());
    EXPECT_TRUE(result.converted);
    // Both target names and the backup name are taken, so each move takes a ".1" name. The notes
    // name the current file's backup first, then the renamed old file.
    ASSERT_EQ(result.notes.size(), 2u);
    EXPECT_NE(result.notes[0].find("vehicle11.dat.before-conversion.1"), std::string::npos) << result.notes[0];
    EXPECT_NE(result.notes[1].find("vehicle10.dax.1"), std::string::npos) << result.notes[1];
    EXPECT_EQ(folder.read("vehicle10.dax"), "older conversion");
    EXPECT_EQ(folder.read("vehicle10.dax.1"), test::as_text(old_log()));
    EXPECT_EQ(folder.read("vehicle11.dat.before-conversion"), "an earlier copy");
    EXPECT_EQ(folder.read("vehicle11.dat.before-conversion.1"), "current log");
    EXPECT_EQ(folder.read("vehicle11.dat"), test::as_text(new_log()));
}

TEST_F(VehicleConvertTest, DamagedOldRecordsNeverStallTheWalk) {
    Bytes zero = old_record(1, 1, 2, {"2003/09/03", "1", "x", "1"});
    // Three records are damaged three ways: a zeroed length, a top length byte that reaches far
    // past the file, and a dropped last NUL with the shorter length of 34 written back. The
    // trailing three bytes are a cut-off tag.
    for (int i = 0; i < 4; ++i) zero[static_cast<size_t>(i)] = 0;
    Bytes huge = old_record(1, 2, 2, {"2003/09/03", "1", "y", "1"});
    huge[3] = 0x7F;
    Bytes unterminated = old_record(1, 3, 2, {"2003/09/03", "1", "zzz"});
    unterminated.pop_back();
    unterminated[0] = static_cast<uint8_t>(unterminated.size());
    const Bytes file = test::joined({zero, huge, unterminated, Bytes{'Q', 'L', 'R'}});
    ByteBuffer old;
    buffer_create(static_cast<int64_t>(file.size()), old);
    old.put_bytes(0, file.data(), static_cast<int64_t>(file.size()));
    const ByteBuffer converted = convert_vehicle10_records(old);
    VehicleLog log;
    log.records.data = ByteBuffer();
    buffer_create(converted.size(), log.records.data);
    buffer_copy(converted, 0, log.records.data, 0, converted.size());
    // The converted buffer becomes the log's record set directly, with no file, so only the walk
    // over records is exercised.
    log.records.used = static_cast<int32_t>(converted.size());
    select_vehicle(log, 1);
    ASSERT_EQ(log.entry_count(), 1);
    LogRecord r;
    ASSERT_TRUE(read_entry(log, 0, r));
    // Only the unterminated record is listed, and the text that lost its NUL still comes through
    // as the description.
    EXPECT_EQ(r.description(), "zzz");
}

}  // namespace
}  // namespace qf
