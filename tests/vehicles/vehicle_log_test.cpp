/*
 * Tests loading the vehicle file into a VehicleLog and what is then listed, computed and written
 * back. Most tests write hand-built records with write_log and call load(). They then choose a
 * vehicle with select_vehicle, which fills the entry list for the current filter and the
 * statistics, before reading rows with read_vehicle or read_entry. Other tests cover new ids,
 * damaged or unreadable files, stored photos, and how texts keep their encoding through a save.
 */
#include "vehicles/vehicle_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "vehicles/vehicle_fixture.h"
#include "vehicles/vehicle_search.h"

namespace qf {
namespace {

using test::fuel_record;
using test::maintenance_record;
using test::vehicle_record;
using VehicleLogData = test::VehicleLogTest;

TEST_F(VehicleLogData, MissingAndEmptyFilesGiveAnEmptyLog) {
    // No file exists yet at the path, and loading still gives an empty log. An empty file then
    // does the same, and both kinds of id start from 1.
    load();
    EXPECT_EQ(log.vehicle_count(), 0);
    EXPECT_EQ(log.entry_count(), 0);
    EXPECT_EQ(log.used(), 0);
    folder.write("vehicle11.dat", "");
    load();
    EXPECT_EQ(log.vehicle_count(), 0);
    EXPECT_EQ(new_vehicle_id(log), 1);
    EXPECT_EQ(new_entry_id(log), 1);
}

TEST_F(VehicleLogData, HandBuiltFileListsVehiclesAndTheSelectedVehiclesEntries) {
    // Vehicle 3's fuel entry also has entry id 1, so entry ids are per vehicle, and only the
    // selected vehicle's entries are listed.
    write_log({vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123"),
               maintenance_record(1, 1, 2024, 1, 5, 5230000, 45500, "Oil change"),
               vehicle_record(3, 2010, "Ford", "Focus"),
               fuel_record(1, 2, 2024, 2, 1, 160934, 209215, 37854, 30000, 127545),
               fuel_record(3, 1, 2024, 3, 1, 100000, 150000, 40000, 50000, 125000)});
    load();
    EXPECT_EQ(vehicle_ids(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(log.entry_count(), 0) << "loading lists no entries";

    select_vehicle(log, 1);
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{1, 2}));
    LogRecord r;
    ASSERT_TRUE(read_vehicle(log, 0, r));
    EXPECT_EQ(vehicle_name(r), "2004 Honda Civic");
    EXPECT_EQ(r.vin(), "VIN1");
    EXPECT_EQ(r.license(), "ABC 123");
    // The record has no photo bytes, so photo_fits is false.
    EXPECT_FALSE(r.photo_fits);
    ASSERT_TRUE(read_entry(log, 0, r));
    EXPECT_EQ(r.kind, kind_maintenance);
    EXPECT_EQ(r.description(), "Oil change");
    EXPECT_EQ(r.odometer, 5230000);
    EXPECT_EQ(r.cost, 45500);
    ASSERT_TRUE(read_entry(log, 1, r));
    EXPECT_EQ(r.kind, kind_fuel);
    EXPECT_EQ((std::vector<int32_t>{r.year, r.month, r.day, r.odometer_start, r.odometer, r.volume, r.economy}),
              (std::vector<int32_t>{2024, 2, 1, 160934, 209215, 37854, 127545}));

    // find_vehicle_position turns an id into a list index: id 3 is the second vehicle, index 1.
    find_vehicle_position(log, 3);
    EXPECT_EQ(log.current_vehicle, 1);
    EXPECT_EQ(current_vehicle_id(log), 3);
    find_vehicle_position(log, 99);
    EXPECT_EQ(log.current_vehicle, 0) << "an unknown id falls back to the first";
    log.current_vehicle = 1;
    find_vehicle_position(log, 0);
    EXPECT_EQ(log.current_vehicle, 1) << "id 0 changes nothing";
    // Entry id 2 is the second listed entry, so current_entry becomes 1.
    find_entry_position(log, 2);
    EXPECT_EQ(log.current_entry, 1);
}

TEST_F(VehicleLogData, FiltersListOnlyTheirKindsAndKeepEveryVehicle) {
    // Flags value 1 marks the entries filter_search lists. Vehicle 3's flagged entry never appears
    // for vehicle 1.
    write_log({vehicle_record(1, 2004, "Honda", "Civic"), vehicle_record(3, 2010, "Ford", "Focus"),
               maintenance_record(1, 1, 2024, 1, 5, 100, 1000, "Oil"),
               fuel_record(1, 2, 2024, 2, 1, 100, 200, 1000, 2000, 100000, 1),
               maintenance_record(1, 3, 2024, 3, 1, 300, 3000, "Tyres", 1),
               maintenance_record(3, 1, 2024, 3, 1, 300, 7000, "Other car", 1)});
    load();
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> cases = {
        {filter_all, {1, 2, 3}}, {filter_fuel, {2}}, {filter_maintenance, {1, 3}}, {filter_search, {2, 3}}};
    // select_vehicle runs after each filter change because the list is built there.
    for (const auto& [filter, ids] : cases) {
        log.filter = filter;
        select_vehicle(log, 1);
        EXPECT_EQ(entry_ids(), ids) << "filter " << filter;
        EXPECT_EQ(log.vehicle_count(), 2);
    }
    // Statistics follow the filter. The maintenance filter sums 1000 + 3000 = 4000 and leaves fuel
    // at 0, while the fuel filter gives the one fuel cost, 2000.
    log.filter = filter_maintenance;
    select_vehicle(log, 1);
    EXPECT_EQ(log.stats.maintenance_total, 4000);
    EXPECT_EQ(log.stats.fuel_total, 0);
    EXPECT_EQ(log.stats.best_economy, 0);
    log.filter = filter_fuel;
    select_vehicle(log, 1);
    EXPECT_EQ(log.stats.maintenance_total, 0);
    EXPECT_EQ(log.stats.fuel_total, 2000);
}

TEST_F(VehicleLogData, StatisticsTakeBestWorstAndTheLastThreeMonths) {
    // Today is 31 May 2024: the cut-off is the (non-existent) 31 February.
    write_log({vehicle_record(1, 2004, "Honda", "Civic"),
               fuel_record(1, 1, 2024, 2, 28, 0, 0, 1, 10000, 90000),
               fuel_record(1, 2, 2024, 3, 1, 0, 0, 1, 20000, 120000),
               fuel_record(1, 3, 2024, 4, 1, 0, 0, 1, 30000, 0),
               fuel_record(1, 4, 2024, 5, 1, 0, 0, 1, 40000, 110000),
               maintenance_record(1, 5, 2024, 5, 2, 0, 55555, "Brakes"),
               fuel_record(3, 1, 2024, 5, 1, 0, 0, 1, 40000, 999999)});
    load();
    select_vehicle(log, 1);
    // Fuel costs add up to 10000 + 20000 + 30000 + 40000 = 100000. The economies 90000, 120000 and
    // 110000 give best and worst, and vehicle 3's 999999 never counts.
    EXPECT_EQ(log.stats.maintenance_total, 55555);
    EXPECT_EQ(log.stats.fuel_total, 100000);
    EXPECT_EQ(log.stats.best_economy, 120000);
    EXPECT_EQ(log.stats.worst_economy, 90000) << "economy 0 changes neither";
    // (120000 + 110000) / 2 = 115000: the 1 April fill-up falls in the period, but its economy of
    // 0 is left out.
    EXPECT_EQ(log.stats.three_month_economy, 115000) << "1 March and 1 May count, 28 February does not";

    // On 15 January the cut-off is 15 October of the year before, inclusive.
    write_log({vehicle_record(1, 2004, "Honda", "Civic"), fuel_record(1, 1, 2023, 10, 14, 0, 0, 1, 0, 50000),
               fuel_record(1, 2, 2023, 10, 15, 0, 0, 1, 0, 60001)});
    // today_override is set before loading. 14 October falls just outside the inclusive cut-off,
    // 15 October just inside.
    log.today_override = {2024, 1, 15};
    load();
    select_vehicle(log, 1);
    EXPECT_EQ(log.stats.three_month_economy, 60001);
    EXPECT_EQ(log.stats.best_economy, 60001);
    EXPECT_EQ(log.stats.worst_economy, 50000);

    // There is no reload here: select_vehicle alone recomputes the statistics against the new
    // today.
    log.today_override = {2025, 1, 15};
    select_vehicle(log, 1);
    EXPECT_EQ(log.stats.three_month_economy, 0) << "no fill-up in the period";

    write_log({vehicle_record(1, 2004, "Honda", "Civic"), fuel_record(1, 1, 2024, 1, 1, 0, 0, 1, 0, 70000)});
    load();
    select_vehicle(log, 1);
    EXPECT_EQ(log.stats.best_economy, log.stats.worst_economy) << "a single fill-up is best and worst";
}

TEST(VehicleLogDates, ThreeMonthsBackKeepsTheDay) {
    // The day is kept even where the month lacks it. date_key orders such a key after the month's
    // real last day and before the next month's first, as the last two checks pin down.
    EXPECT_EQ(three_months_back_key({2024, 5, 31}), date_key(2024, 2, 31));
    EXPECT_EQ(three_months_back_key({2024, 1, 15}), date_key(2023, 10, 15));
    EXPECT_EQ(three_months_back_key({2024, 3, 1}), date_key(2023, 12, 1));
    EXPECT_LT(date_key(2024, 2, 28), date_key(2024, 2, 31));
    EXPECT_LT(date_key(2024, 2, 31), date_key(2024, 3, 1));
}

TEST_F(VehicleLogData, NewIdsFollowTheirRules) {
    write_log({vehicle_record(1, 2004, "A", "B"), vehicle_record(5, 2005, "C", "D"),
               maintenance_record(1, 4, 2024, 1, 1, 0, 0, "x"), maintenance_record(1, 2, 2024, 1, 2, 0, 0, "y")});
    load();
    // With vehicle ids 1 and 5 the next vehicle id is 7. Entry ids are per vehicle: vehicle 1's
    // highest, 4, gives 5, and vehicle 5, with none, starts at 1.
    EXPECT_EQ(new_vehicle_id(log), 7);
    select_vehicle(log, 1);
    EXPECT_EQ(new_entry_id(log), 5);
    select_vehicle(log, 5);
    EXPECT_EQ(new_entry_id(log), 1);
}

TEST_F(VehicleLogData, DamageIsSkippedAndNoWalkStallsOrReadsPastTheSet) {
    // The damage covers leading junk, a zeroed length, a three-byte fragment and a length whose
    // low bytes are 0xFF, reaching past the file. The walk must step past each and still find
    // vehicles 1 and 3 and entry 1.
    test::Bytes zero_length = vehicle_record(9, 1999, "Zero", "Length");
    for (int i = 0; i < 4; ++i) zero_length[static_cast<size_t>(i)] = 0;
    test::Bytes too_long = vehicle_record(11, 1999, "Too", "Long");
    too_long[0] = 0xFF;
    too_long[1] = 0xFF;
    write_log({test::Bytes{'j', 'u', 'n', 'k'}, vehicle_record(1, 2004, "Honda", "Civic"), zero_length,
               maintenance_record(1, 1, 2024, 1, 5, 100, 200, "Oil"), test::Bytes{0, 'Q', 'L'},
               vehicle_record(3, 2010, "Ford", "Focus"), too_long});
    load();
    EXPECT_EQ(vehicle_ids(), (std::vector<int32_t>{1, 3}));
    select_vehicle(log, 1);
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{1}));
}

TEST_F(VehicleLogData, ADamagedFileIsToldAndKeptBeforeItIsRewritten) {
    const std::string damaged = test::as_text(test::joined(
        {vehicle_record(1, 2004, "Honda", "Civic"), test::Bytes{'j', 'u', 'n', 'k'},
         maintenance_record(1, 1, 2024, 1, 5, 100, 200, "Oil")}));
    folder.write("vehicle11.dat", damaged);
    std::string error;
    // A damaged file still loads and returns true. The error text tells the user and names the
    // kept copy.
    EXPECT_TRUE(load_vehicle_log(log, error));
    EXPECT_NE(error.find("vehicle11.dat is damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("The vehicles and entries that could be read are listed."), std::string::npos) << error;
    std::string copy;
    // The copy's name varies after "vehicle11.dat.damaged-", so it is found by that prefix.
    for (const std::string& name : folder.names())
        if (name.rfind("vehicle11.dat.damaged-", 0) == 0) copy = name;
    ASSERT_FALSE(copy.empty());
    EXPECT_NE(error.find(copy), std::string::npos);
    EXPECT_EQ(folder.read(copy), damaged);
    EXPECT_EQ(vehicle_ids(), (std::vector<int32_t>{1}));

    // The next rewrite leaves the damage out; the copy stays as it was.
    ASSERT_TRUE(sort_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), test::as_text(test::joined({vehicle_record(1, 2004, "Honda", "Civic"),
                                                  maintenance_record(1, 1, 2024, 1, 5, 100, 200, "Oil")})));
    EXPECT_EQ(folder.read(copy), damaged);
}

TEST_F(VehicleLogData, AStoredPhotoIsUsedOnlyWhenItFitsItsRecord) {
    const test::Bytes photo(100, 7);
    test::Bytes lying = vehicle_record(3, 2010, "Ford", "Focus", "", "", photo);
    lying[44] = 101;  // one byte more than the record holds after its texts
    write_log({vehicle_record(1, 2004, "Honda", "Civic", "", "", photo), lying});
    load();
    LogRecord r;
    ASSERT_TRUE(read_vehicle(log, 0, r));
    EXPECT_TRUE(r.photo_fits);
    EXPECT_EQ(r.photo_size, 100);
    // The photo sits at the very end of its record, 100 bytes before the record's length.
    EXPECT_EQ(r.photo_at, r.length - 100);
    ASSERT_TRUE(read_vehicle(log, 1, r));
    EXPECT_FALSE(r.photo_fits);
}

TEST_F(VehicleLogData, UnreadableFileIsNeverWritten) {
    folder.write("vehicle11.dat", "data");
    // Removing all rights makes the read fail. A process that can still read skips the test, since
    // the failure cannot be produced.
    std::filesystem::permissions(log.file, std::filesystem::perms::none);
    if (::access(log.file.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights to read anything";
    std::string error;
    EXPECT_FALSE(load_vehicle_log(log, error));
    EXPECT_NE(error.find("vehicle11.dat could not be read"), std::string::npos) << error;
    EXPECT_TRUE(log.file_unreadable);
    // After the failed load the save also fails, and once rights are restored the file still holds
    // its four original bytes.
    EXPECT_FALSE(save_vehicle_log(log, error));
    std::filesystem::permissions(log.file, std::filesystem::perms::owner_all);
    EXPECT_EQ(file(), "data");
}

}  // namespace
}  // namespace qf

namespace qf::test {

// The vehicle file keeps Windows-1252 while its texts fit it; a text beyond
// it writes the file in UTF-8 behind the marker record, and the photo's bytes
// are never converted.
TEST_F(VehicleLogTest, TextsStayWindows1252UntilOneNeedsUtf8) {
    // These photo bytes must come back unchanged after each save, whatever encoding the texts get.
    const Bytes photo = {'B', 'M', 0xE9, 0x80, 0xFF, 0x00, 0xC3};
    const Bytes plain = joined({vehicle_record(1, 2004, "Citro\xEBn", "2CV", "", "", photo),
                                maintenance_record(1, 1, 2024, 5, 1, 100, 2500, "Pneus \x80")});
    write_log({plain});
    load();
    LogRecord vehicle;
    ASSERT_TRUE(read_vehicle(log, 0, vehicle));
    // The single Windows-1252 byte in the manufacturer reads back as the text "Citroën". The save
    // still writes the original byte.
    EXPECT_EQ(vehicle.texts[0], "Citroën");
    std::string error;
    ASSERT_TRUE(save_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), as_text(plain));

    // A vehicle named in Czech: the file holds UTF-8 behind its marker, and
    // is written back so.
    const std::string& marker = vehicle_text_layout().marker;
    const Bytes czech = vehicle_record(2, 1999, "Škoda", "Fabia", "", "Řidič");
    const Bytes utf8 = joined({vehicle_record(1, 2004, "Citroën", "2CV", "", "", photo),
                               maintenance_record(1, 1, 2024, 5, 1, 100, 2500, "Pneus €"), czech});
    // The file is the marker followed directly by the records, whose texts are UTF-8 as written in
    // the source.
    folder.write("vehicle11.dat", marker + as_text(utf8));
    load();
    ASSERT_EQ(log.vehicle_count(), 2);
    ASSERT_TRUE(read_vehicle(log, 1, vehicle));
    EXPECT_EQ(vehicle.texts[0], "Škoda");
    ASSERT_TRUE(save_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), marker + as_text(utf8));

    // Without its marker (a program that drops dead records) it reads as
    // Windows-1252, every byte kept.
    write_log({utf8});
    // Loading and saving keep every byte, and no marker is added.
    load();
    ASSERT_TRUE(save_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), as_text(utf8));
}

}  // namespace qf::test
