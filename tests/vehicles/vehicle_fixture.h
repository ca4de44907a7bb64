// Vehicle log records built byte by byte from the file layout, independent of
// the code under test, and a log over a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "vehicles/vehicle_log.h"

namespace qf::test {

using Bytes = std::vector<uint8_t>;

// Keeps only the low byte of v. put_u16 and put_u32 build on it and write little-endian, so
// put_u32(b, 0x01020304) appends 04 03 02 01.
inline void put_u8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
inline void put_u16(Bytes& b, uint32_t v) {
    put_u8(b, v);
    put_u8(b, v >> 8);
}
inline void put_u32(Bytes& b, uint32_t v) {
    put_u16(b, v);
    put_u16(b, v >> 16);
}
// Each text ends in a NUL byte, so an empty text is that byte alone.
inline void put_text(Bytes& b, const std::string& text) {
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// The fixed 52 bytes of a record; the length at 0 is filled in by finish().
struct FixedFields {
    uint8_t kind = 0, flags = 0;
    uint32_t vehicle_id = 0, entry_id = 0;
    uint16_t year = 0;
    uint8_t month = 0, day = 0;
    // These six are written from offset 24, four bytes each, so photo_size sits at offset 44.
    // Negative values keep their two's-complement bits.
    int32_t odometer_start = 0, odometer = 0, volume = 0, cost = 0, economy = 0, photo_size = 0;
};

// Kind lands at 8, flags at 9, the vehicle id at 12, the entry id at 16, the year at 20, and month
// and day at 22 and 23. The length at 0 stays zero until finish().
inline Bytes fixed_part(const FixedFields& f) {
    Bytes b;
    put_u32(b, 0);
    for (char c : {'Q', 'L', 'R', 'K'}) b.push_back(static_cast<uint8_t>(c));
    put_u8(b, f.kind);
    put_u8(b, f.flags);
    put_u16(b, 0);
    put_u32(b, f.vehicle_id);
    put_u32(b, f.entry_id);
    put_u16(b, f.year);
    put_u8(b, f.month);
    put_u8(b, f.day);
    for (int32_t v : {f.odometer_start, f.odometer, f.volume, f.cost, f.economy, f.photo_size}) {
        put_u32(b, static_cast<uint32_t>(v));
    }
    put_u32(b, 0);
    return b;
}

// Writes the record's whole size, counting the four length bytes themselves, little-endian into
// bytes 0 to 3. b must already hold at least four bytes.
inline Bytes finish(Bytes b) {
    const auto n = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    return b;
}

// The texts follow the fixed part as manufacturer, model, VIN and license, and the photo's raw
// bytes come last. photo_size is taken from the vector, so a test that edits offset 44 afterwards
// makes the two disagree.
inline Bytes vehicle_record(uint32_t id, uint16_t year, const std::string& manufacturer, const std::string& model,
                            const std::string& vin = "", const std::string& license = "", const Bytes& photo = {}) {
    FixedFields f;
    f.kind = 1;
    f.vehicle_id = id;
    f.year = year;
    f.photo_size = static_cast<int32_t>(photo.size());
    Bytes b = fixed_part(f);
    for (const std::string* t : {&manufacturer, &model, &vin, &license}) put_text(b, *t);
    b.insert(b.end(), photo.begin(), photo.end());
    return finish(b);
}

// A maintenance record carries one text, the description; odometer_start stays 0.
inline Bytes maintenance_record(uint32_t vehicle_id, uint32_t entry_id, int year, int month, int day,
                                int32_t odometer, int32_t cost, const std::string& description, uint8_t flags = 0) {
    FixedFields f;
    f.kind = 2;
    f.flags = flags;
    f.vehicle_id = vehicle_id;
    f.entry_id = entry_id;
    f.year = static_cast<uint16_t>(year);
    f.month = static_cast<uint8_t>(month);
    f.day = static_cast<uint8_t>(day);
    f.odometer = odometer;
    f.cost = cost;
    Bytes b = fixed_part(f);
    put_text(b, description);
    return finish(b);
}

// A fuel record carries no texts: start and end fill odometer_start and odometer.
inline Bytes fuel_record(uint32_t vehicle_id, uint32_t entry_id, int year, int month, int day, int32_t start,
                         int32_t end, int32_t volume, int32_t cost, int32_t economy, uint8_t flags = 0) {
    FixedFields f;
    f.kind = 3;
    f.flags = flags;
    f.vehicle_id = vehicle_id;
    f.entry_id = entry_id;
    f.year = static_cast<uint16_t>(year);
    f.month = static_cast<uint8_t>(month);
    f.day = static_cast<uint8_t>(day);
    f.odometer_start = start;
    f.odometer = end;
    f.volume = volume;
    f.cost = cost;
    f.economy = economy;
    return finish(fixed_part(f));
}

// Plain concatenation with nothing between parts, so junk bytes put in the list land inside the
// file as they are.
inline Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Every byte is kept, NULs included.
inline std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A log on a private folder; the file is written by the test.
class VehicleLogTest : public ::testing::Test {
protected:
    TempFolder folder;
    VehicleLog log;

    void SetUp() override {
        // Each test gets its own file path and a fixed today of 31 May 2024, so date-based
        // statistics do not depend on the clock.
        log.file = folder.path("vehicle11.dat");
        log.today_override = {2024, 5, 31};
    }
    // Replaces the whole file. The log sees it only after load().
    void write_log(const std::vector<Bytes>& records) { folder.write("vehicle11.dat", as_text(joined(records))); }
    std::string file() const { return folder.read("vehicle11.dat"); }
    void load() {
        std::string error;
        // On failure the ASSERT ends only this helper; the calling test carries on.
        ASSERT_TRUE(load_vehicle_log(log, error)) << error;
    }
    // The listed entries' entry ids, in list order.
    std::vector<int32_t> entry_ids() const {
        // Entries that read_entry refuses are left out, so the result can be shorter than
        // entry_count().
        std::vector<int32_t> ids;
        LogRecord r;
        for (int32_t i = 0; i < log.entry_count(); ++i)
            if (read_entry(log, i, r)) ids.push_back(r.entry_id);
        return ids;
    }
    std::vector<int32_t> vehicle_ids() const {
        std::vector<int32_t> ids;
        LogRecord r;
        for (int32_t i = 0; i < log.vehicle_count(); ++i)
            if (read_vehicle(log, i, r)) ids.push_back(r.vehicle_id);
        return ids;
    }
};

}  // namespace qf::test
