/*
 * Pins down how stored numbers become display texts: mask formatting with thousands grouping and
 * ties to even, the distance, volume, economy, money and cost texts in metric and US units, and
 * dates. The locale tests start from a cleared environment with LOCPATH pointing at locales built
 * for the test. They change one variable at a time and check that the next text call follows it.
 */
#include "shell/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_locales.h"
#include "test_support.h"

namespace qf {
namespace {

class UnitsLocaleTest : public testing::Test {
protected:
    // Clearing LC_ALL, LANG and the two categories used here makes the C locale the starting point
    // of every test, whatever the machine's environment holds.
    void SetUp() override {
        env_.unset("LC_ALL");
        env_.unset("LANG");
        env_.unset("LC_MEASUREMENT");
        env_.unset("LC_TIME");
        env_.set("LOCPATH", test::CompiledLocales::get().path());
        for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8"}) {
            // GTEST_SKIP in SetUp skips the whole test, so a machine that cannot build the locales
            // reports skips, not failures.
            if (!test::CompiledLocales::get().make(locale)) GTEST_SKIP() << "localedef cannot build " << locale;
        }
    }

    test::EnvGuard env_;
};

struct MaskCase {
    double value;
    const char* mask;
    const char* text;
};

TEST(UnitsMaskTest, MasksRoundAndGroupAsDocumented) {
    const std::vector<MaskCase> cases = {
        {1609.34, "#,", "1,609"},
        {1234.56, "#,.0", "1,234.6"},
        {1234.5, "#,.00", "1,234.50"},
        {9.99997, "0.0", "10.0"},
        {30, "0.00", "30.00"},
        {7, "00", "07"},
        {412.5, "000", "412"},
        {187.5, "000", "188"},
        {0.125, "0.00", "0.12"},
        {0.375, "0.00", "0.38"},
        {0, "#,.00", ".00"},
        {0.75, "#,.0", ".8"},
        {0, "#,", ""},
        {0.4, "#,", ""},
        {0.5, "#,", ""},
        {1.5, "#,", "2"},
        {0, "0.00", "0.00"},
        {0.004, "0.00", "0.00"},
        {999.5, "#,", "1,000"},
        {1234567.891, "#,.00", "1,234,567.89"},
        {2147483.647, "#,.00", "2,147,483.65"},
        {123456, "#,", "123,456"},
        {1234.5, "0.0", "1234.5"},
        {2009, "0000", "2009"},
        {3, "0000", "0003"},
        {123, "000000000", "000000123"},
        {1234567890, "000000000", "1234567890"},
        {1.5, "0.000", "1.500"},
        {-1234.5, "#,.0", "-1,234.5"},
        {-0.001, "0.00", "0.00"},
        {-5, "0.00", "-5.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_mask(c.value, c.mask), c.text) << c.value << " with " << c.mask;
    }
    // A value that is not finite gives an empty text rather than digits.
    EXPECT_EQ(format_mask(std::nan(""), "0.00"), "");
    EXPECT_EQ(format_mask(HUGE_VAL, "#,"), "");
}

TEST(UnitsMaskTest, RoundingTiesGoToTheEvenNeighbour) {
    EXPECT_EQ(round_even(2.5), 2);
    EXPECT_EQ(round_even(3.5), 4);
    EXPECT_EQ(round_even(-2.5), -2);
    EXPECT_EQ(round_even(2.6), 3);
    // round1 and round3 use the same tie rule, so 0.25 goes to 0.2. round_to with 30 places is
    // expected to give what 18 places give.
    EXPECT_DOUBLE_EQ(round1(127.545), 127.5);
    EXPECT_DOUBLE_EQ(round1(0.25), 0.2);
    EXPECT_DOUBLE_EQ(round3(300004.43988), 300004.44);
    EXPECT_DOUBLE_EQ(round3(1.609344 * 1000), 1609.344);
    EXPECT_DOUBLE_EQ(round_to(12.5, 0), 12);
    EXPECT_DOUBLE_EQ(round_to(1.23456789, 30), round_to(1.23456789, 18));
}

struct WorkedValue {
    const char* quantity;
    int32_t stored;
    const char* metric;
    const char* us;
};

TEST(UnitsTextTest, WorkedValuesInBothSystems) {
    const std::vector<WorkedValue> cases = {
        {"distance", 160934, "1,609 km", "1,000 mi"},
        {"distance", 0, " km", " mi"},
        {"distance", 5230000, "52,300 km", "32,498 mi"},
        {"volume", 37854, "37.9 liter", "10.0 gal"},
        {"volume", 1234500, "1,234.5 liter", "326.1 gal"},
        {"volume", 4673090, "4,673.1 liter", "1234.5 gal"},
        {"volume", 0, ".0 liter", "0.0 gal"},
        {"economy", 127545, "12.8 km/l", "30.0 mpg"},
        {"economy", 125000, "12.5 km/l", "29.4 mpg"},
        {"economy", 0, ".0 km/l", ".0 mpg"},
    };
    for (const auto& c : cases) {
        const std::string quantity = c.quantity;
        for (const MeasureSystem system : {MeasureSystem::metric, MeasureSystem::us}) {
            std::string text;
            if (quantity == "distance") text = distance_text(c.stored, system);
            if (quantity == "volume") text = volume_text(c.stored, system);
            if (quantity == "economy") text = economy_text(c.stored, system);
            EXPECT_EQ(text, system == MeasureSystem::metric ? c.metric : c.us)
                << quantity << " " << c.stored;
        }
    }
}

// Money is stored in thousandths, so 30000 is 30.00. money_text groups thousands and puts the sign
// after the symbol. cost_text has a leading zero and no grouping, so 5 gives 0.00 and 15 gives
// 0.02.
TEST(UnitsTextTest, MoneyAndCostTexts) {
    EXPECT_EQ(money_text(30000), "$ 30.00");
    EXPECT_EQ(money_text(0), "$ .00");
    EXPECT_EQ(money_text(1234567890), "$ 1,234,567.89");
    EXPECT_EQ(money_text(-2500), "$ -2.50");
    EXPECT_EQ(money_text(int64_t{3} * 2147483647), "$ 6,442,450.94") << "a total past 32 bits";
    EXPECT_EQ(cost_text(30000), "30.00");
    EXPECT_EQ(cost_text(5), "0.00");
    EXPECT_EQ(cost_text(15), "0.02");
    EXPECT_EQ(cost_text(1234567), "1234.57");
}

// Thousandths, millilitres and ten-thousandths are decimal integers: an
// exact half rounds to the even neighbour as the decimal value says. Through
// a binary double about one half-cent cost in sixteen went the wrong way.
TEST(UnitsTextTest, DecimalIntegersRoundTheirExactHalvesToEven) {
    struct Case {
        int64_t value;
        int places;
        const char* mask;
        const char* text;
    };
    // The value is read as value / 10^places. So 545 with 3 places is 0.545, a tie that goes to
    // the even 0.54, while 555 goes to 0.56. The INT64 extremes check that no digits are lost or
    // overflowed, and -4 thousandths round to a zero without a minus sign.
    for (const Case c : {Case{545, 3, "0.00", "0.54"}, Case{1015, 3, "0.00", "1.02"}, Case{555, 3, "0.00", "0.56"},
                         Case{125, 3, "0.00", "0.12"}, Case{135, 3, "0.00", "0.14"}, Case{-545, 3, "0.00", "-0.54"},
                         Case{-4, 3, "0.00", "0.00"}, Case{1234545, 3, "#,.00", "1,234.54"},
                         Case{1050, 3, "#,.0", "1.0"}, Case{1150, 3, "#,.0", "1.2"}, Case{250, 3, "#,.0", ".2"},
                         Case{7, 0, "0.00", "7.00"}, Case{1500, 3, "#,", "2"}, Case{2500, 3, "#,", "2"},
                         Case{INT64_MAX, 3, "#,", "9,223,372,036,854,776"},
                         Case{INT64_MIN, 0, "0", "-9223372036854775808"}}) {
        EXPECT_EQ(format_decimal(c.value, c.places, c.mask), c.text) << c.value << " / 10^" << c.places;
    }
    // Every half cent from 0.005 to 99.995, against the decimal rule worked
    // out on the digits.
    for (int32_t cost = 5; cost < 100000; cost += 10) {
        // Each cost ends in 5 thousandths, so it lies exactly between cents and cents + 1, and the
        // expected cent is the even one. For example, 1015 gives cents 101, which is odd, so 102
        // and the text 1.02.
        const int32_t cents = cost / 10;
        const int32_t expected = cents % 2 == 0 ? cents : cents + 1;
        char want[32];
        std::snprintf(want, sizeof want, "%d.%02d", expected / 100, expected % 100);
        ASSERT_EQ(cost_text(cost), want) << cost;
    }
    EXPECT_EQ(money_text(1015), "$ 1.02");
    EXPECT_EQ(volume_text(1050, MeasureSystem::metric), "1.0 liter");
    EXPECT_EQ(volume_text(1150, MeasureSystem::metric), "1.2 liter");
    // 150 hundredths of a kilometre is 1.5 km, a tie that rounds to the even 2.
    EXPECT_EQ(distance_text(150, MeasureSystem::metric), "2 km");
    // 12.35 km/l: hundredths first, then tenths, each half to even.
    EXPECT_EQ(economy_text(123500, MeasureSystem::metric), "12.4 km/l");
    // 12.45 is already at hundredths, and its tie at tenths goes to the even 12.4.
    EXPECT_EQ(economy_text(124500, MeasureSystem::metric), "12.4 km/l");
    // 12.345 ties at hundredths and goes to the even 12.34, then to 12.3.
    EXPECT_EQ(economy_text(123450, MeasureSystem::metric), "12.3 km/l");
}

// A text call without a system argument reads the locale each time, so setting LC_MEASUREMENT
// between calls changes the unit of the very next text.
TEST_F(UnitsLocaleTest, MeasurementSystemFollowsTheLocaleAtEveryText) {
    EXPECT_EQ(measurement_system(), MeasureSystem::metric) << "C locale";
    env_.set("LC_MEASUREMENT", "en_US.UTF-8");
    EXPECT_EQ(measurement_system(), MeasureSystem::us);
    EXPECT_EQ(distance_text(160934), "1,000 mi");
    env_.set("LC_MEASUREMENT", "de_DE.UTF-8");
    EXPECT_EQ(distance_text(160934), "1,609 km");
    EXPECT_TRUE(metric_locale());
    // LC_ALL wins over the category's own variable, LANG comes last.
    env_.set("LC_ALL", "en_US.UTF-8");
    EXPECT_EQ(volume_text(37854), "10.0 gal");
    env_.unset("LC_ALL");
    env_.unset("LC_MEASUREMENT");
    env_.set("LANG", "en_US.UTF-8");
    EXPECT_EQ(economy_text(127545), "30.0 mpg");
    // A locale that is not installed reads as the C locale: metric.
    env_.set("LANG", "xx_US.UTF-8");
    EXPECT_EQ(measurement_system(), MeasureSystem::metric);
}

// Runs in the C locale left by SetUp, so the months are English abbreviations. Leap days follow
// the Gregorian rule (2000 yes, 1900 no). Out-of-range months or days, year 0 and year 1600 all
// give an empty text.
TEST_F(UnitsLocaleTest, DateTextUsesShortMonthNamesAndRefusesImpossibleDates) {
    EXPECT_EQ(date_text(2003, 9, 3), "Sep 3, 2003");
    EXPECT_EQ(date_text(2024, 2, 29), "Feb 29, 2024");
    EXPECT_EQ(date_text(2000, 2, 29), "Feb 29, 2000");
    EXPECT_EQ(date_text(2009, 12, 31), "Dec 31, 2009");
    const std::vector<std::vector<int>> impossible = {
        {2024, 2, 30}, {2023, 2, 29}, {1900, 2, 29}, {2009, 4, 31}, {2009, 0, 1},
        {2009, 13, 1}, {2009, 1, 0},  {2009, 1, 32}, {0, 1, 1},     {1600, 12, 31}};
    for (const auto& d : impossible) {
        EXPECT_EQ(date_text(d[0], d[1], d[2]), "") << d[0] << "/" << d[1] << "/" << d[2];
    }
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(date_text(2009, m, 23), std::string(months[m - 1]) + " 23, 2009");
    }
    EXPECT_EQ(month_abbreviation(0), "");
    EXPECT_EQ(month_abbreviation(13), "");
}

// Only LC_TIME is set, so the month names follow German while distances keep the metric default.
// Once LC_TIME is unset, the C names return.
TEST_F(UnitsLocaleTest, MonthNamesOfAUtf8LocaleArriveAsUtf8) {
    env_.set("LC_TIME", "de_DE.UTF-8");
    EXPECT_EQ(date_text(2009, 3, 23), "Mär 23, 2009");
    EXPECT_EQ(date_text(2009, 10, 1), "Okt 1, 2009");
    EXPECT_EQ(distance_text(160934), "1,609 km") << "LC_TIME leaves the measurement alone";
    env_.unset("LC_TIME");
    EXPECT_EQ(month_abbreviation(3), "Mar");
}

}  // namespace
}  // namespace qf
