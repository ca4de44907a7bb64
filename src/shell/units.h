// Units, dates and number masks. The vehicle log stores every quantity as a
// scaled integer in fixed metric units; these helpers turn stored values into
// the texts the screens, dialogs, search, export and printouts show, in the
// units of the user's locale. Every text returned is Windows-1252 bytes.
#pragma once

#include <cstdint>
#include <string>

namespace qf {

inline constexpr double km_per_mile = 1.609344;
inline constexpr double hundredths_km_per_mile = 160.9344;
inline constexpr double litres_per_gallon = 3.78541178;
inline constexpr double millilitres_per_gallon = 3785.41178;
inline constexpr double mpg_per_km_per_litre = 2.35214583;

// The measurement system of the user's locale (LC_MEASUREMENT, else LC_ALL /
// LANG): US units where the locale says so, metric everywhere else. Read
// afresh at every call, so a change of the environment shows at the next text.
enum class MeasureSystem { metric, us };
MeasureSystem measurement_system();
inline bool metric_locale() { return measurement_system() == MeasureSystem::metric; }

// Nearest whole number, an exact half going to the even neighbour.
double round_even(double x);
// x rounded to `decimals` places (0…18) with the same tie rule.
double round_to(double x, int decimals);
inline double round1(double x) { return round_to(x, 1); }
inline double round3(double x) { return round_to(x, 3); }

// A number through a display mask: "#," "#,.0" "#,.00" "0.0" "0.00" "0.000"
// and runs of "0" such as "00" or "000000000". The number is first rounded to
// the mask's decimals (ties to even). A "0" position always shows a digit, a
// "#" position only when the number has one there, so 0 with "#," is "" and
// 0.75 with "#,.0" is ".8". Grouping uses "," and decimals "." whatever the
// locale. A value that is not a finite number gives "".
std::string format_mask(double value, const std::string& mask);

// value / 10^places (a decimal integer such as thousandths or millilitres,
// places 0 ... 18) through the same masks, rounded in integers: an exact half
// goes to the even neighbour as the decimal value says (545 thousandths with
// "0.00" is 0.54, 1015 is 1.02), not as a binary double happens to fall.
std::string format_decimal(int64_t value, int places, const std::string& mask);

// Abbreviated month name (1…12) of the locale's LC_TIME, in Windows-1252;
// "" for a month outside 1…12.
std::string month_abbreviation(int month);

// "MMM d, yyyy" with the locale's abbreviated month name, such as
// "Sep 3, 2003". A date that does not exist (February 30, month 0, a year
// outside 1601…30827) gives "".
std::string date_text(int year, int month, int day);

// Hundredths of a kilometre as whole kilometres " km" or whole miles " mi".
std::string distance_text(int32_t hundredths_km);
std::string distance_text(int32_t hundredths_km, MeasureSystem system);
// Millilitres as litres "#,.0 liter" or US gallons "0.0 gal".
std::string volume_text(int32_t millilitres);
std::string volume_text(int32_t millilitres, MeasureSystem system);
// Ten-thousandths of a kilometre per litre as " km/l" or " mpg".
std::string economy_text(int32_t economy);
std::string economy_text(int32_t economy, MeasureSystem system);
// Thousandths of the currency unit as "$ " + "#,.00" (totals and statistics,
// which may sum beyond 32 bits).
std::string money_text(int64_t thousandths);
// Thousandths as "0.00" without a currency sign (rows, dialogs, search, export).
std::string cost_text(int32_t thousandths);

}  // namespace qf
