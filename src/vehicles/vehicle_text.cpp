/*
 * Turns what the user typed into stored amounts and builds the texts that show an entry in the
 * list, the search and the CSV export. Odometer, volume and cost fields all pass through number_of
 * and value_of, are converted by their unit, then scaled to whole hundredths, millilitres or
 * thousandths. The fuel price, detail, search and CSV texts are built from the same distance,
 * volume and cost texts, so an amount reads alike in each.
 */
#include "vehicles/vehicle_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/unicode_text.h"
#include "shell/texts.h"

namespace qf {

namespace {

// The check against '\0' is needed because strchr also finds the terminator of `allowed`, which
// would let NUL bytes of the text through.
std::string keep_only(const std::string& text, const char* allowed) {
    std::string kept;
    for (char c : text)
        if (std::strchr(allowed, c) != nullptr && c != '\0') kept += c;
    return kept;
}

// Callers subtract two int32 values in int64; clamping before narrowing keeps a difference such as
// 2e9 - (-2e9) = 4e9 at INT32_MAX instead of wrapping.
int32_t clamp_to_int32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The leading number of a volume text as shown ("1,234.5 liter" is 1234.5).
double shown_volume(const std::string& volume_text) {
    std::string number;
    for (char c : volume_text) {
        if (c == ',') continue;
        // A second '.' is still copied, but value_of stops at it, so "1.2.3 gal" reads as 1.2.
        if ((c < '0' || c > '9') && c != '.') break;
        number += c;
    }
    return value_of(number);
}

}  // namespace

// ---- reading typed texts -------------------------------------------------------------

std::string digits_of(const std::string& text) { return keep_only(text, "0123456789"); }

std::string number_of(const std::string& text) { return keep_only(text, ".0123456789"); }

double value_of(const std::string& text) {
    std::string run;
    bool point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            run += c;
        } else if (c == '.' && !point) {
            point = true;
            run += c;
        } else {
            break;
        }
    }
    // There is no sign, so "-5" reads as 0; strtod only ever sees digits with at most one point.
    if (run.empty() || run == ".") return 0;
    return std::strtod(run.c_str(), nullptr);
}

bool contains_text(const std::string& text, const std::string& part) {
    // Only `text` is lower-cased, so `part` must already be lower case to match.
    return lower_text(text).find(part) != std::string::npos;
}

TypedDate read_date_field(const std::string& text) {
    const auto piece = [&](size_t from, size_t count) {
        // substr clips the count at the end of the text, and a start past the end reads as 0. For
        // "2024/3/5", the month piece "3/" gives 3, the day starts at index 8 of an 8-character
        // text and gives 0, so valid() fails.
        return from < text.size() ? value_of(text.substr(from, count)) : 0.0;
    };
    // Holding values above a million at 1000000 keeps the int conversion in range.
    const auto whole = [](double v) { return v > 1e6 ? 1000000 : static_cast<int>(v); };
    TypedDate date;
    date.year = whole(piece(0, 4));
    date.month = whole(piece(5, 2));
    date.day = whole(piece(8, 2));
    return date;
}

std::string date_field_text(int year, int month, int day) {
    return format_mask(year, "0000") + "/" + format_mask(month, "00") + "/" + format_mask(day, "00");
}

double typed_odometer(const std::string& text, MeasureSystem system) {
    const double typed = value_of(number_of(text));
    double km = typed;
    // "mi" is checked before "km", and the check ignores case, so "12 MI" is miles.
    if (contains_text(text, "mi")) km = km_per_mile * typed;
    else if (contains_text(text, "km")) km = typed;
    else if (system != MeasureSystem::metric) km = km_per_mile * typed;
    return round_even(100 * round3(km));
}

double typed_volume(const std::string& text, MeasureSystem system) {
    const double typed = value_of(number_of(text));
    double litres = typed;
    // "g" wins over "l", so "5 gal" counts as gallons even though it also holds an "l".
    if (contains_text(text, "g")) litres = litres_per_gallon * typed;
    else if (contains_text(text, "l")) litres = typed;
    else if (system != MeasureSystem::metric) litres = litres_per_gallon * typed;
    return round_even(1000 * round3(litres));
}

double typed_cost(const std::string& text) { return round_even(1000 * value_of(number_of(text))); }

// A NaN fails both comparisons, so it never fits.
bool fits_int32(double value) { return value >= INT32_MIN && value <= INT32_MAX; }

int32_t new_economy(int32_t odometer_start, int32_t odometer_end, int32_t volume) {
    if (volume == 0) return 0;
    // The subtraction is done in double so it cannot overflow. For start 0, end 50000 (500 km) and
    // volume 40000 (40 L): 100 * 50000 / 40000 = 125, times 1000 gives 125000, which is 12.5 km
    // per litre.
    const double distance = static_cast<double>(odometer_end) - odometer_start;
    const double economy = round_even(1000 * round3(100 * distance / volume));
    return static_cast<int32_t>(std::clamp<double>(economy, INT32_MIN, INT32_MAX));
}

// ---- describing an entry ---------------------------------------------------------------

std::string fuel_price_text(const LogRecord& fuel, MeasureSystem system) {
    // The price divides by the volume as displayed, in gallons or litres, so it agrees with the
    // volume beside it. A zero shown volume gives "0.00" rather than a division by zero. For cost
    // 50000 and 40 shown: 50000 / 40 / 1000 = 1.25.
    const double shown = shown_volume(volume_text(fuel.volume, system));
    if (shown == 0) return format_mask(0, "0.00");
    return format_mask(fuel.cost / shown / 1000, "0.00");
}

std::string fuel_detail_text(const LogRecord& fuel, MeasureSystem system) {
    const int32_t distance = clamp_to_int32(static_cast<int64_t>(fuel.odometer) - fuel.odometer_start);
    return economy_text(fuel.economy, system) + "   (" + distance_text(distance, system) + " using " +
           volume_text(fuel.volume, system) + " at $" + fuel_price_text(fuel, system) + ")";
}

std::string search_line(const LogRecord& entry, MeasureSystem system) {
    std::string line = date_text(entry.year, entry.month, entry.day) + " - " + distance_text(entry.odometer, system) +
                       " - " + cost_text(entry.cost) + " - ";
    // Vehicle records get only the date, odometer and cost part.
    if (entry.kind == kind_maintenance) {
        line += entry.description();
    } else if (entry.kind == kind_fuel) {
        const int32_t distance = clamp_to_int32(static_cast<int64_t>(entry.odometer) - entry.odometer_start);
        line += volume_text(entry.volume, system) + " at $" + fuel_price_text(entry, system) + " - " +
                distance_text(distance, system) + " - " + economy_text(entry.economy, system);
    }
    return line;
}

std::string entry_record_text(const LogRecord& entry, MeasureSystem system) {
    if (entry.kind == kind_fuel) return "GAS: " + fuel_detail_text(entry, system);
    return entry.description();
}

// ---- the CSV export ------------------------------------------------------------------------

std::string csv_field(const std::string& text) {
    return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
}

std::string csv_line(const LogRecord& entry, MeasureSystem system) {
    // A zero odometer or cost is exported as an empty field.
    const std::string odometer = entry.odometer != 0 ? distance_text(entry.odometer, system) : "";
    const std::string cost = entry.cost != 0 ? "$" + cost_text(entry.cost) : "";
    return csv_field(date_text(entry.year, entry.month, entry.day)) + "," + csv_field(odometer) + "," +
           csv_field(cost) + "," + csv_field(entry_record_text(entry, system));
}

std::string export_file_name(const std::string& typed) {
    std::string name = nfc(lower_text(trim_blanks(typed)));
    if (name.empty()) return name;
    const size_t dot = name.rfind('.');
    // An extension of four or more characters counts as part of the name: "trip.data" becomes
    // "trip.data.csv", "trip.txt" stays, "report" becomes "report.csv". An empty name is returned
    // empty.
    if (dot == std::string::npos || char_count(std::string_view(name).substr(dot + 1)) >= 4) name += ".csv";
    return name;
}

}  // namespace qf
