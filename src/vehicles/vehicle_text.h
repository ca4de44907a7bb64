// The vehicle log's text rules: reading what the user typed into the entry
// dialogs (numbers, dates, units) and the texts that describe an entry in
// the list, the search and the CSV export.
#pragma once

#include <cstdint>
#include <string>

#include "shell/units.h"
#include "vehicles/vehicle_log.h"

namespace qf {

// ---- reading typed texts -------------------------------------------------------------

// The text with every character removed that is not in "0123456789".
std::string digits_of(const std::string& text);
// The text with every character removed that is not in ".0123456789".
std::string number_of(const std::string& text);
// The longest leading run of digits with at most one decimal point, as a
// number; an empty or non-numeric start reads as 0.
double value_of(const std::string& text);
// True when `part` occurs in the text once it is lower-cased (lower_text).
bool contains_text(const std::string& text, const std::string& part);

// A date field read by position: year = characters 1-4, month 6-7, day
// 9-10 ("YYYY/MM/DD" with any single separators). Valid for years
// 1900-2500, months 1-12 and days 1-31 (the month's length is not checked).
struct TypedDate {
    int year = 0, month = 0, day = 0;
    bool valid() const { return year >= 1900 && year <= 2500 && month >= 1 && month <= 12 && day >= 1 && day <= 31; }
};
TypedDate read_date_field(const std::string& text);
// "YYYY/MM/DD" with leading zeros.
std::string date_field_text(int year, int month, int day);

// An odometer field in hundredths of a kilometre, before the range check:
// "mi" anywhere means miles, "km" kilometres, else the locale's unit.
double typed_odometer(const std::string& text, MeasureSystem system);
// A volume field in millilitres: "g" anywhere means gallons, "l" litres,
// else the locale's unit.
double typed_volume(const std::string& text, MeasureSystem system);
// A cost field in thousandths.
double typed_cost(const std::string& text);
// Whether a computed amount can be stored in a 32-bit field.
bool fits_int32(double value);

// Economy in ten-thousandths of a km per litre from the stored odometers
// (hundredths of a km) and volume (millilitres); 0 for no volume. A value
// beyond the field is held at its limit.
int32_t new_economy(int32_t odometer_start, int32_t odometer_end, int32_t volume);

// ---- describing an entry ---------------------------------------------------------------

// The price per unit as shown in a fuel entry: cost over the volume as the
// volume text shows it, with "0.00".
std::string fuel_price_text(const LogRecord& fuel, MeasureSystem system);
// economy + "   (" + distance + " using " + volume + " at $" + price + ")"
std::string fuel_detail_text(const LogRecord& fuel, MeasureSystem system);
// The line the search looks in (before folding).
std::string search_line(const LogRecord& entry, MeasureSystem system);
// The record column of an entry: "GAS: " + the fuel detail, or the description.
std::string entry_record_text(const LogRecord& entry, MeasureSystem system);

// ---- the CSV export ------------------------------------------------------------------------

// One exported field: enclosed in double quotes when it holds a ",".
std::string csv_field(const std::string& text);
// Date, odometer, cost and record of an entry, joined by "," (no line end).
std::string csv_line(const LogRecord& entry, MeasureSystem system);
// A typed export name trimmed and lower-cased (lower_text, composed),
// ".csv" added when it has no "." or its last "." stands before the last
// four characters (characters, not bytes).
std::string export_file_name(const std::string& typed);

}  // namespace qf
