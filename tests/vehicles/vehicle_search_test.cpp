/*
 * Tests the vehicle log's sort, search and record-writing sequence. Records are either written
 * straight to the file with write_log and read back with load, or built in memory the way the
 * dialogs build them. In that case the order is assemble_record, then finish_record with the
 * texts, then append_scratch. sort_vehicle_log rewrites the file. select_vehicle then chooses
 * whose entries vehicle_ids and entry_ids report, and it applies log.filter. search_entries marks
 * hits, which only show once the filter is filter_search and select_vehicle runs again.
 */
#include "vehicles/vehicle_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vehicles/vehicle_fixture.h"

namespace qf {
namespace {

using namespace std::string_literals;

using test::fuel_record;
using test::maintenance_record;
using test::vehicle_record;
using VehicleSortTest = test::VehicleLogTest;

TEST_F(VehicleSortTest, SortOrdersVehiclesAndEntriesAndDropsDeadRecords) {
    // Clearing byte 8 makes this a dead record; the check after sorting finds its text gone from
    // the file.
    const test::Bytes dead = [] {
        test::Bytes b = maintenance_record(1, 9, 2020, 1, 1, 0, 0, "dead");
        b[8] = 0;
        return b;
    }();
    // Entries come before their vehicle, the manufacturers differ only in case, and one record is
    // dead, so the sort has all of these to undo.
    write_log({maintenance_record(1, 1, 2024, 3, 1, 200, 0, "tyres"),
               vehicle_record(1, 2010, "Toyota", "Yaris"),
               maintenance_record(1, 2, 2024, 3, 1, 200, 0, "Brakes"),
               dead,
               vehicle_record(3, 2010, "", "Beetle"),
               fuel_record(1, 3, 2024, 3, 1, 100, 150, 1, 0, 0),
               vehicle_record(5, 2004, "Zeta", "A"),
               maintenance_record(1, 4, 2024, 2, 29, 9999, 0, "earlier"),
               vehicle_record(7, 2010, "toyota", "Corolla")});
    load();
    std::string error;
    ASSERT_TRUE(sort_vehicle_log(log, error)) << error;
    select_vehicle(log, 1);
    // Same year: manufacturer + model, case-insensitively; an empty
    // manufacturer sorts by its model.
    EXPECT_EQ(vehicle_ids(), (std::vector<int32_t>{5, 3, 7, 1}));
    // Date, then the odometer, then the description.
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{4, 3, 2, 1}));
    // After the rewrite, the file holds exactly log.used() bytes, so nothing from the old layout
    // is left past the kept records.
    EXPECT_EQ(file().size(), static_cast<size_t>(log.used()));
    EXPECT_EQ(file().find("dead"), std::string::npos);

    // Both keys share one layout: year, month and day in 8 digits, the odometer in 9 digits, then
    // the uppercased texts. A vehicle has no date or odometer, so "2004" is followed by 13 zeros
    // and "ZETAA".
    EXPECT_EQ(vehicle_sort_key(log, log.vehicles.at(0)), "20040000000000000ZETAA");
    EXPECT_EQ(vehicle_sort_key(log, log.entries.at(2)), "20240301000000200BRAKES");
}

// Records built in memory, as the dialogs build them.
void add_vehicle(VehicleLog& log, int32_t id, int year, const std::string& maker, const std::string& model) {
    LogRecord v;
    v.kind = kind_vehicle;
    v.vehicle_id = id;
    v.year = year;
    // The texts and their count go in after the fixed fields; append_scratch writes the record
    // only after both steps.
    assemble_record(log, v);
    finish_record(log, {maker, model, "", ""}, 4, ByteBuffer());
    ASSERT_TRUE(append_scratch(log));
}

// The vehicle, date and odometer are fixed, so these entries differ only by description and sort
// by it alone.
void add_maintenance(VehicleLog& log, int32_t entry, const std::string& description) {
    LogRecord m;
    m.kind = kind_maintenance;
    m.vehicle_id = 1;
    m.entry_id = entry;
    m.year = 2024;
    m.month = 3;
    m.day = 1;
    m.odometer = 100;
    assemble_record(log, m);
    finish_record(log, {description, "", "", ""}, 1, ByteBuffer());
    ASSERT_TRUE(append_scratch(log));
}

// Texts beyond ASCII sort with the ASCII letters they fold to; keys of ASCII
// texts are as they always were.
TEST_F(VehicleSortTest, LatinTextsSortWithTheirAsciiForms) {
    load();
    add_vehicle(log, 1, 2010, "Subaru", "Impreza");
    add_vehicle(log, 3, 2010, "Škoda", "Octavia");
    add_vehicle(log, 5, 2010, "Seat", "Leon");
    add_vehicle(log, 7, 2010, "Λάντα", "Niva");
    add_vehicle(log, 9, 2010, "SKODA", "Fabia");
    add_vehicle(log, 11, 2010, "Citroën", "C3");
    add_vehicle(log, 13, 2010, "Citroen", "C4");
    add_maintenance(log, 1, "Zündkerzen");
    add_maintenance(log, 2, "Ölwechsel");
    add_maintenance(log, 3, "Zahnriemen");
    add_maintenance(log, 4, "Oil change");
    add_maintenance(log, 5, "Øl");
    std::string error;
    ASSERT_TRUE(sort_vehicle_log(log, error)) << error;
    select_vehicle(log, 1);
    // Citroën and Citroen both fold to CITROEN, so C3 comes before C4. Škoda and SKODA sit with
    // Seat and Subaru, and the Greek name sorts last. For the entries, OILCHANGE < OL (Øl) <
    // OLWECHSEL (Ölwechsel) < ZAHNRIEMEN < ZUNDKERZEN.
    EXPECT_EQ(vehicle_ids(), (std::vector<int32_t>{11, 13, 5, 9, 3, 1, 7}));
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{4, 5, 2, 3, 1}));
    // A key with non-ASCII text is the folded key, a NUL, then the unfolded uppercase key, so
    // texts that fold alike still order by their originals.
    EXPECT_EQ(vehicle_sort_key(log, log.vehicles.at(0)), "20100000000000000CITROENC3\0" "20100000000000000CITROËNC3"s);
    // The key of an all-ASCII text ends without the NUL suffix.
    EXPECT_EQ(vehicle_sort_key(log, log.vehicles.at(3)), "20100000000000000SKODAFABIA");

    // The search folds both sides too.
    const struct {
        std::string text;
        std::vector<int32_t> found;
    } searches[] = {{"olwechsel", {2}}, {"ÖLWECHSEL", {2}}, {"zund", {1}}, {"ol", {2, 5}}, {"ØL", {2, 5}}};
    for (const auto& c : searches) {
        ASSERT_TRUE(search_entries(log, 1, c.text, MeasureSystem::metric, error)) << error;
        // The filter must be set before select_vehicle lists the entries again, or the hits are
        // not shown.
        log.filter = filter_search;
        select_vehicle(log, 1);
        std::vector<int32_t> found = entry_ids();
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST_F(VehicleSortTest, TheChangeSequenceWritesExactlyTheRecordLayout) {
    load();
    LogRecord v;
    v.kind = kind_vehicle;
    // On an empty log this yields 1, the id the expected vehicle record carries.
    v.vehicle_id = new_vehicle_id(log);
    v.year = 2004;
    assemble_record(log, v);
    finish_record(log, {"Honda", "Civic", "VIN1", "ABC 123"}, 4, ByteBuffer());
    ASSERT_TRUE(append_scratch(log));
    LogRecord m;
    m.kind = kind_maintenance;
    m.vehicle_id = 1;
    m.entry_id = 1;
    m.year = 2024;
    m.month = 1;
    m.day = 5;
    // The odometer counts hundredths of a kilometre: 5230000 is 52,300 km.
    m.odometer = 5230000;
    m.cost = 45500;
    assemble_record(log, m);
    finish_record(log, {"Oil change", "", "", ""}, 1, ByteBuffer());
    ASSERT_TRUE(append_scratch(log));
    LogRecord f;
    f.kind = kind_fuel;
    f.vehicle_id = 1;
    f.entry_id = 2;
    f.year = 2024;
    f.month = 2;
    f.day = 1;
    f.odometer_start = 160934;
    f.odometer = 209215;
    f.volume = 37854;
    f.cost = 30000;
    // The economy follows from the other fields. 209215 − 160934 = 48281 hundredths, which is
    // 482.81 km, and 482.81 km over 37.854 l gives 12.7545 km/l.
    f.economy = 127545;
    assemble_record(log, f);
    // A fuel entry is written with no texts.
    finish_record(log, {}, 0, ByteBuffer());
    ASSERT_TRUE(append_scratch(log));
    std::string error;
    ASSERT_TRUE(sort_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), test::as_text(test::joined({vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123"),
                                                  maintenance_record(1, 1, 2024, 1, 5, 5230000, 45500, "Oil change"),
                                                  fuel_record(1, 2, 2024, 2, 1, 160934, 209215, 37854, 30000,
                                                              127545)})));

    // An edit appends the new copy and kills the old one; the rewrite keeps one.
    select_vehicle(log, 1);
    LogRecord old;
    // old.offset is read here and still points at the stored copy when mark_dead runs after the
    // new copy is assembled.
    ASSERT_TRUE(read_entry(log, 0, old));
    old.cost = 50000;
    assemble_record(log, old);
    finish_record(log, {"Oil and filter", "", "", ""}, 1, ByteBuffer());
    mark_dead(log, old.offset);
    ASSERT_TRUE(append_scratch(log));
    // The sort drops the killed copy, so only the edited record remains in place.
    ASSERT_TRUE(sort_vehicle_log(log, error)) << error;
    EXPECT_EQ(file(), test::as_text(test::joined(
                          {vehicle_record(1, 2004, "Honda", "Civic", "VIN1", "ABC 123"),
                           maintenance_record(1, 1, 2024, 1, 5, 5230000, 50000, "Oil and filter"),
                           fuel_record(1, 2, 2024, 2, 1, 160934, 209215, 37854, 30000, 127545)})));
}

TEST_F(VehicleSortTest, SearchMarksOnlyTheSelectedVehiclesHitsAndWritesThem) {
    write_log({vehicle_record(1, 2004, "Honda", "Civic"), vehicle_record(3, 2010, "Ford", "Focus"),
               maintenance_record(1, 1, 2024, 1, 5, 100, 0, "OIL change"),
               maintenance_record(1, 2, 2024, 1, 6, 100, 0, "Tyres"),
               fuel_record(1, 3, 2024, 1, 7, 100, 200, 1000, 1000, 100000),
               maintenance_record(3, 1, 2024, 1, 5, 100, 0, "Oil", 1)});
    load();
    std::string error;
    // "oil" matches "OIL change" regardless of case. The marks of vehicle 3's entries are cleared.
    ASSERT_TRUE(search_entries(log, 1, "oil", MeasureSystem::metric, error)) << error;
    log.filter = filter_search;
    select_vehicle(log, 1);
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{1}));
    select_vehicle(log, 3);
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{})) << "other vehicles lose their hits";

    // The hits are in the file.
    VehicleLog again;
    again.file = log.file;
    // A fresh load of the same file still lists the hit, so search_entries wrote its marks to
    // disk.
    ASSERT_TRUE(load_vehicle_log(again, error));
    again.filter = filter_search;
    select_vehicle(again, 1);
    EXPECT_EQ(again.entry_count(), 1);

    // Fuel entries are found by their texts: the volume, the price, the economy.
    ASSERT_TRUE(search_entries(log, 1, "km/l", MeasureSystem::metric, error));
    select_vehicle(log, 1);
    EXPECT_EQ(entry_ids(), (std::vector<int32_t>{3}));
}

}  // namespace
}  // namespace qf
