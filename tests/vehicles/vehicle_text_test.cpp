/*
 * Checks the text helpers that turn typed odometer, volume, cost and date fields into stored
 * integers, and turn stored log records back into display, search, CSV and file-name text. Each
 * test feeds literal input through one helper and compares the result with a hand-worked value.
 * Those expected numbers show the units the stored fields use: hundredths of a kilometre,
 * millilitres, thousandths of a currency unit and ten-thousandths of a km/l.
 */
#include "vehicles/vehicle_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qf {
namespace {

TEST(VehicleTextTest, TypedNumbersKeepTheirLeadingRun) {
    EXPECT_EQ(digits_of("52,300 mi"), "52300");
    EXPECT_EQ(number_of("$1,234.50"), "1234.50");
    // value_of reads one leading number, so the second dot ends it at 12.5. Empty, dot-only and
    // letter-only input give 0, while a bare leading dot still reads as a fraction.
    EXPECT_DOUBLE_EQ(value_of("12.5.6"), 12.5);
    EXPECT_DOUBLE_EQ(value_of(""), 0);
    EXPECT_DOUBLE_EQ(value_of("."), 0);
    EXPECT_DOUBLE_EQ(value_of(".5x"), 0.5);
    EXPECT_DOUBLE_EQ(value_of("abc"), 0);
    EXPECT_TRUE(contains_text("52300 MI", "mi"));
    // Matching ignores case beyond ASCII too, as the Polish capitals show.
    EXPECT_TRUE(contains_text("ŁÓDŹ 52300 KM", "łódź"));
}

// One row: the typed text, the locale's measure system (used when the text names no unit) and the
// expected stored integer.
struct UnitCase {
    const char* typed;
    MeasureSystem system;
    double stored;
};

TEST(VehicleTextTest, OdometerAndVolumeUnitsFollowTheTextThenTheLocale) {
    // Worked: 52,300 mi is 52300 × 1.609344 = 84168.69 km, stored as 8416869 hundredths. A bare
    // 52300 takes the locale's unit: km for metric, miles for US. An empty field stores 0.
    const std::vector<UnitCase> odometers = {
        {"52,300 mi", MeasureSystem::metric, 8416869}, {"52,300 mi", MeasureSystem::us, 8416869},
        {"52300 km", MeasureSystem::metric, 5230000},  {"52300 km", MeasureSystem::us, 5230000},
        {"52300", MeasureSystem::metric, 5230000},     {"52300", MeasureSystem::us, 8416869},
        {"52300 Miles", MeasureSystem::metric, 8416869}, {"", MeasureSystem::us, 0},
    };
    for (const auto& c : odometers) {
        EXPECT_EQ(typed_odometer(c.typed, c.system), c.stored) << c.typed << " " << static_cast<int>(c.system);
    }
    // Worked: 12 gal is 12 × 3.785411784 = 45.425 litres, stored as 45425 ml. A named unit wins
    // over the locale in either direction.
    const std::vector<UnitCase> volumes = {
        {"12 gal", MeasureSystem::metric, 45425}, {"12 gal", MeasureSystem::us, 45425},
        {"45 l", MeasureSystem::metric, 45000},   {"45 l", MeasureSystem::us, 45000},
        {"12", MeasureSystem::metric, 12000},     {"12", MeasureSystem::us, 45425},
        {"37.9 liter", MeasureSystem::us, 37900},
    };
    for (const auto& c : volumes) {
        EXPECT_EQ(typed_volume(c.typed, c.system), c.stored) << c.typed << " " << static_cast<int>(c.system);
    }
    // Cost keeps thousandths, so $30.00 becomes 30000; the dollar sign and the space before the
    // number are skipped.
    EXPECT_EQ(typed_cost("$ 30.00"), 30000);
    EXPECT_EQ(typed_cost(""), 0);
    EXPECT_TRUE(fits_int32(2147483647));
    EXPECT_FALSE(fits_int32(2147483648.0));
    // An eleven-digit odometer scaled to hundredths exceeds 2147483647, so fits_int32 rejects it.
    EXPECT_FALSE(fits_int32(typed_odometer("99999999999", MeasureSystem::metric)));
}

TEST(VehicleTextTest, DateFieldsAreReadByPosition) {
    struct Case {
        const char* typed;
        int year, month, day;
        bool valid;
    };
    // Fields sit at fixed positions. So "2024/2/30" reads month 2 from "2/" and day 0 from the
    // lone "0", and is invalid. valid() wants year 1900 to 2500, month 1 to 12 and day 1 to 31,
    // with no per-month check, which is why February 30 passes.
    const std::vector<Case> cases = {
        {"2024/02/30", 2024, 2, 30, true},  {"2024/2/30", 2024, 2, 0, false}, {"2024-12-31", 2024, 12, 31, true},
        {"1899/01/01", 1899, 1, 1, false},  {"1900/01/01", 1900, 1, 1, true}, {"2500/12/31", 2500, 12, 31, true},
        {"2501/01/01", 2501, 1, 1, false},  {"2024/13/01", 2024, 13, 1, false}, {"2024/00/10", 2024, 0, 10, false},
        {"2024/01/32", 2024, 1, 32, false}, {"", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const TypedDate d = read_date_field(c.typed);
        EXPECT_EQ((std::vector<int>{d.year, d.month, d.day}), (std::vector<int>{c.year, c.month, c.day})) << c.typed;
        EXPECT_EQ(d.valid(), c.valid) << c.typed;
    }
    // Formatting pads month and day to two digits, at the same positions the reader expects.
    EXPECT_EQ(date_field_text(2024, 5, 3), "2024/05/03");
}

TEST(VehicleTextTest, EconomyIsTenThousandthsOfAKilometrePerLitre) {
    EXPECT_EQ(new_economy(0, 10000, 8000), 125000) << "100 km on 8 litres";
    // Worked: 209215 − 160934 = 48281 hundredths, or 482.81 km. Over 37.854 l that gives 12.7545
    // km/l, stored as 127545.
    EXPECT_EQ(new_economy(160934, 209215, 37854), 127545);
    // Zero volume yields 0 instead of dividing.
    EXPECT_EQ(new_economy(100, 200, 0), 0);
    // 21474836.47 km on 0.001 l would be far more than 2147483647 ten-thousandths of a km/l.
    EXPECT_EQ(new_economy(0, 2147483647, 1), 2147483647) << "held at the field's limit";
}

// Builds a fuel record dated Mar 9, 2024 from the given raw fields; start and end odometer
// together give the distance that the economy and price texts use.
LogRecord fuel(int32_t start, int32_t end, int32_t volume, int32_t cost, int32_t economy) {
    LogRecord r;
    r.kind = kind_fuel;
    r.year = 2024;
    r.month = 3;
    r.day = 9;
    r.odometer_start = start;
    r.odometer = end;
    r.volume = volume;
    r.cost = cost;
    r.economy = economy;
    return r;
}

TEST(VehicleTextTest, FuelEntriesDescribeThemselvesInTheLocalesUnits) {
    const LogRecord r = fuel(160934, 209215, 37854, 30000, 127545);
    // US view of 482.81 km on 37.854 l: 300 mi, 10.0 gal, 30.0 mpg, and $30.00 / 10.0 gal gives
    // $3.00 per gallon.
    EXPECT_EQ(fuel_detail_text(r, MeasureSystem::us), "30.0 mpg   (300 mi using 10.0 gal at $3.00)");
    // Metric price is $30.00 / 37.9 l, about $0.79 per litre, worked from the rounded volume.
    EXPECT_EQ(fuel_detail_text(r, MeasureSystem::metric), "12.8 km/l   (483 km using 37.9 liter at $0.79)");
    EXPECT_EQ(search_line(r, MeasureSystem::us),
              "Mar 9, 2024 - 1,300 mi - 30.00 - 10.0 gal at $3.00 - 300 mi - 30.0 mpg");
    // The price takes the volume as shown, thousands separator and all.
    EXPECT_EQ(fuel_price_text(fuel(0, 1, 1234500, 1234500, 1), MeasureSystem::metric), "1.00");
    // A volume that rounds to zero on display gives 0.00 rather than a division by zero.
    EXPECT_EQ(fuel_price_text(fuel(0, 1, 40, 1000, 1), MeasureSystem::metric), "0.00") << ".0 liter shown";
}

TEST(VehicleTextTest, CsvFieldsAreQuotedOnlyWhenTheyHoldACommaAndNamesGetCsv) {
    LogRecord m;
    m.kind = kind_maintenance;
    m.year = 2024;
    m.month = 1;
    m.day = 5;
    m.odometer = 5230000;
    m.cost = 45500;
    m.texts[0] = "Oil, filter";
    // Date and odometer are quoted only because their text holds a comma; $45.50 has none and goes
    // bare.
    EXPECT_EQ(csv_line(m, MeasureSystem::metric), "\"Jan 5, 2024\",\"52,300 km\",$45.50,\"Oil, filter\"");
    m.texts[0] = "Oil \"synthetic\"";
    m.odometer = 0;
    m.cost = 0;
    // Zero odometer and cost leave empty fields. Quotes inside a field without a comma are neither
    // doubled nor wrapped.
    EXPECT_EQ(csv_line(m, MeasureSystem::metric), "\"Jan 5, 2024\",,,Oil \"synthetic\"");
    // A fuel entry's text column is GAS: followed by its metric detail text, unquoted since that
    // text holds no comma.
    EXPECT_EQ(csv_line(fuel(100000, 150000, 40000, 50000, 125000), MeasureSystem::metric),
              "\"Mar 9, 2024\",\"1,500 km\",$50.00,GAS: 12.5 km/l   (500 km using 40.0 liter at $1.25)");

    // Names are trimmed and lower-cased, then .csv is appended unless the name already has a short
    // extension: trip.24 and costs.txt keep their names while trip.2024 gets .csv, and an empty
    // name stays empty.
    const std::vector<std::pair<const char*, const char*>> names = {
        {"costs", "costs.csv"},         {"costs.txt", "costs.txt"}, {"trip.2024", "trip.2024.csv"},
        {"trip.24", "trip.24"},         {"  Costs  ", "costs.csv"}, {"", ""},
        {"a.b.csv", "a.b.csv"},
        // Lower case beyond ASCII, and the extension counted in characters.
        {"Kosten ÜBERSICHT", "kosten übersicht.csv"}, {"ŁÓDŹ", "łódź.csv"}, {"Reise.ÉTÉ", "reise.été"},
        {"Reise.ÉTÉS", "reise.étés.csv"},
    };
    for (const auto& [typed, name] : names) EXPECT_EQ(export_file_name(typed), name) << typed;
}

}  // namespace
}  // namespace qf
