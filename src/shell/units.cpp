/*
 * Turns stored numbers into display texts: numbers through masks, dates, distances, volumes, fuel
 * economy and money. The locale-dependent answers come from one shared LocaleState behind a mutex,
 * whose CategoryLocale objects are rebuilt only when the variables choosing them change; month
 * names are cached there after iconv turns them into UTF-8. format_mask (from a double) and
 * format_decimal (from an integer with its decimal places) both read the mask with mask_shape,
 * produce the digits of the magnitude times 10^decimals, and pass them to masked_text for padding,
 * grouping and the decimal point.
 */
#include "shell/units.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qf {

namespace {

// The locale name that decides one category, as the C library picks it:
// LC_ALL, then the category's own variable, then LANG.
std::string locale_name_for(const char* category) {
    // A variable that is set but empty is skipped as if unset.
    for (const char* variable : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// One category's locale object, made again only when the environment that
// chooses it has changed. A locale that is not installed counts as "C".
class CategoryLocale {
public:
    CategoryLocale(int mask, const char* variable) : mask_(mask), variable_(variable) {}
    ~CategoryLocale() {
        if (locale_ != locale_t{}) freelocale(locale_);
    }
    CategoryLocale(const CategoryLocale&) = delete;
    CategoryLocale& operator=(const CategoryLocale&) = delete;

    // Brings the locale up to date; true when it was made afresh.
    bool refresh() {
        // The key joins the chosen name and LOCPATH, so a change to either one rebuilds the
        // locale.
        std::string key = locale_name_for(variable_);
        key += '\n';
        if (const char* path = std::getenv("LOCPATH")) key += path;
        // The first call always builds, because locale_ starts null.
        if (locale_ != locale_t{} && key == key_) return false;
        if (locale_ != locale_t{}) freelocale(locale_);
        locale_ = newlocale(mask_, locale_name_for(variable_).c_str(), locale_t{});
        // A name newlocale rejects falls back to "C".
        if (locale_ == locale_t{}) locale_ = newlocale(mask_, "C", locale_t{});
        key_ = std::move(key);
        return true;
    }
    locale_t get() const { return locale_; }

private:
    int mask_;
    const char* variable_;
    std::string key_;
    locale_t locale_{};
};

// Text in the locale's own character set as UTF-8; a character that cannot
// be converted becomes '?'.
std::string to_utf8(const char* text, const char* codeset) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", codeset);
    // Without a converter, ASCII bytes are kept and every other byte becomes '?'.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (const char* p = text; *p != '\0'; ++p) {
            out += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
        }
        return out;
    }
    // iconv wants a non-const input pointer, so the text is copied.
    std::string in = text;
    char* inp = in.data();
    size_t in_left = in.size();
    while (in_left > 0) {
        char buffer[64];
        char* outp = buffer;
        size_t out_left = sizeof buffer;
        const size_t done = iconv(cd, &inp, &in_left, &outp, &out_left);
        out.append(buffer, static_cast<size_t>(outp - buffer));
        // E2BIG only means the 64-byte buffer filled; the loop appends it and goes on from where
        // iconv stopped. Any other error skips one byte plus the bytes of the form 10xxxxxx after
        // it.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or broken character: skip it whole.
            out += '?';
            ++inp;
            --in_left;
            while (in_left > 0 && (static_cast<unsigned char>(*inp) & 0xC0) == 0x80) {
                ++inp;
                --in_left;
            }
        }
    }
    iconv_close(cd);
    return out;
}

// One instance serves every call; the mutex guards both locales and the month cache.
struct LocaleState {
    std::mutex lock;
    CategoryLocale measurement{LC_MEASUREMENT_MASK, "LC_MEASUREMENT"};
    // The character set of the month names comes with the same locale's LC_CTYPE.
    CategoryLocale time{LC_TIME_MASK | LC_CTYPE_MASK, "LC_TIME"};
    std::array<std::string, 12> months;
};

LocaleState& locale_state() {
    static LocaleState state;
    return state;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1…12; date_text checks that before calling.
    return (month == 2 && leap_year(year)) ? 29 : days[month - 1];
}

}  // namespace

MeasureSystem measurement_system() {
    LocaleState& state = locale_state();
    std::lock_guard guard(state.lock);
    state.measurement.refresh();
    // 1 is metric and 2 the US system in the C library's measurement data.
    const char* value = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, state.measurement.get());
    // The first byte of the answer holds the number itself, not a digit character.
    return (value != nullptr && value[0] == 2) ? MeasureSystem::us : MeasureSystem::metric;
}

// nearbyint follows the current rounding mode, which by default sends ties to even.
double round_even(double x) { return std::nearbyint(x); }

double round_to(double x, int decimals) {
    decimals = std::clamp(decimals, 0, 18);
    const double scale = std::pow(10.0, decimals);
    // For example round_to(1.25, 1) scales to 12.5, rounds to 12 and gives 1.2.
    return std::nearbyint(x * scale) / scale;
}

namespace {

struct MaskShape {
    int decimals = 0;
    bool grouped = false;
    size_t min_digits = 0;
};

MaskShape mask_shape(const std::string& mask) {
    const size_t dot = mask.find('.');
    const std::string whole_part = mask.substr(0, dot);
    MaskShape shape;
    // "#,.0" gives 1 decimal, grouping and no forced digits; "0.00" gives 2 decimals and one
    // forced digit; "000000000" gives no decimals and nine forced digits.
    shape.decimals = dot == std::string::npos ? 0 : static_cast<int>(mask.size() - dot - 1);
    shape.grouped = whole_part.find(',') != std::string::npos;
    shape.min_digits = static_cast<size_t>(std::count(whole_part.begin(), whole_part.end(), '0'));
    return shape;
}

// The text of a number already rounded to the mask's decimals, given as the
// decimal digits of its magnitude times 10^decimals.
std::string masked_text(bool negative, std::string digits, const MaskShape& shape) {
    const auto decimals = static_cast<size_t>(shape.decimals);
    // Pads so at least one whole digit exists: "8" with one decimal becomes "08", whole "0",
    // fraction "8".
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(whole.size());
    // A lone 0 is dropped so "#" masks show nothing there; min_digits puts zeros back for "0"
    // masks.
    if (whole == "0") whole.clear();
    if (whole.size() < shape.min_digits) whole.insert(0, shape.min_digits - whole.size(), '0');
    if (shape.grouped) {
        // "1234567": a comma goes in at 4, then at 1, giving "1,234,567".
        for (size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, ",");
    }
    std::string text = negative ? "-" : "";
    text += whole;
    if (decimals > 0) text += "." + fraction;
    return text;
}

}  // namespace

std::string format_mask(double value, const std::string& mask) {
    const MaskShape shape = mask_shape(mask);
    const double scaled = std::nearbyint(value * std::pow(10.0, shape.decimals));
    if (!std::isfinite(scaled)) return {};
    // %.0f of the largest finite double needs 309 digits, which this buffer holds.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(scaled));
    // A small negative that rounds to -0.0 is not below 0, so no "-" appears: -0.04 with "0.0"
    // gives "0.0".
    return masked_text(scaled < 0, buffer, shape);
}

namespace {

// |value| / 10^places to the nearest whole number, an exact half going to
// the even neighbour; false when the result would not fit.
bool decimal_magnitude(int64_t value, int places, uint64_t& out) {
    // Negating in unsigned arithmetic also handles INT64_MIN.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Negative places, where the mask has more decimals than the value, multiply instead: 5 with
    // places 0 and "0.00" becomes 500, then "5.00".
    for (; places < 0; ++places) {
        if (magnitude > UINT64_MAX / 10) return false;
        magnitude *= 10;
    }
    if (places > 0) {
        uint64_t divisor = 1;
        // 10^19 is the largest power of ten a uint64_t holds.
        for (int d = 0; d < std::min(places, 19); ++d) divisor *= 10;
        const uint64_t quotient = magnitude / divisor, remainder = magnitude % divisor;
        const uint64_t half = divisor / 2;
        // With divisor 10: 1025 gives quotient 102, remainder 5, even, so 102; 1035 gives 103,
        // odd, so 104.
        const bool up = remainder > half || (remainder == half && (quotient & 1) != 0);
        magnitude = quotient + (up ? 1 : 0);
    }
    out = magnitude;
    return true;
}

}  // namespace

std::string format_decimal(int64_t value, int places, const std::string& mask) {
    const MaskShape shape = mask_shape(mask);
    uint64_t magnitude = 0;
    if (!decimal_magnitude(value, std::clamp(places, 0, 18) - shape.decimals, magnitude)) return {};
    // The sign is kept only for a nonzero result, so -4 thousandths with "0.00" shows "0.00".
    return masked_text(value < 0 && magnitude != 0, std::to_string(magnitude), shape);
}

std::string month_abbreviation(int month) {
    if (month < 1 || month > 12) return {};
    LocaleState& state = locale_state();
    std::lock_guard guard(state.lock);
    // An empty first name also reloads the names at the next call.
    if (state.time.refresh() || state.months[0].empty()) {
        // The character set comes from the LC_CTYPE part of this same locale object.
        const char* codeset = nl_langinfo_l(CODESET, state.time.get());
        for (int m = 0; m < 12; ++m) {
            const char* name = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + m), state.time.get());
            state.months[static_cast<size_t>(m)] = to_utf8(name != nullptr ? name : "", codeset);
        }
    }
    // A copy made under the lock is returned.
    return state.months[static_cast<size_t>(month - 1)];
}

std::string date_text(int year, int month, int day) {
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 ||
        day > days_in_month(year, month)) {
        return {};
    }
    // In a "C" locale, (2004, 2, 29) gives "Feb 29, 2004".
    return month_abbreviation(month) + " " + std::to_string(day) + ", " + std::to_string(year);
}

std::string distance_text(int32_t hundredths_km, MeasureSystem system) {
    if (system == MeasureSystem::metric) {
        // 123456 hundredths: 1234 remainder 56 rounds up, giving "1,235 km".
        return format_decimal(hundredths_km, 2, "#,") + " km";
    }
    // 160934 hundredths divide to about 999.9997, giving "1,000 mi".
    return format_mask(round_even(hundredths_km / hundredths_km_per_mile), "#,") + " mi";
}

std::string volume_text(int32_t millilitres, MeasureSystem system) {
    if (system == MeasureSystem::metric) {
        // 1250 ml to tenths: 12 remainder 50 is a tie with 12 even, giving "1.2 liter"; 1350 gives
        // "1.4".
        return format_decimal(millilitres, 3, "#,.0") + " liter";
    }
    // 3785 ml is about 0.9999 gallons, giving "1.0 gal".
    return format_mask(millilitres / millilitres_per_gallon, "0.0") + " gal";
}

std::string economy_text(int32_t economy, MeasureSystem system) {
    if (system == MeasureSystem::metric) {
        // Rounded to hundredths of a km/l first, then to the tenths shown,
        // both as the decimal value says.
        uint64_t hundredths = 0;
        // With places above zero this never fails. 122501 gives 1225 hundredths, then the tie at
        // the tenths goes to even: "12.2 km/l", where one rounding of 12.2501 would give 12.3.
        decimal_magnitude(economy, 2, hundredths);
        return format_decimal(economy < 0 ? -static_cast<int64_t>(hundredths) : static_cast<int64_t>(hundredths), 2,
                              "#,.0") +
               " km/l";
    }
    // The product is mpg times 10000: 100000 (10 km/l) gives 235214.583, so "23.5 mpg".
    return format_mask(round3(mpg_per_km_per_litre * economy) / 10000.0, "#,.0") + " mpg";
}

// Each of these overloads reads the measurement system afresh.
std::string distance_text(int32_t hundredths_km) {
    return distance_text(hundredths_km, measurement_system());
}
std::string volume_text(int32_t millilitres) { return volume_text(millilitres, measurement_system()); }
std::string economy_text(int32_t economy) { return economy_text(economy, measurement_system()); }

// 1234567 gives "$ 1,234.57"; with no forced digit, 450 gives "$ .45".
std::string money_text(int64_t thousandths) { return "$ " + format_decimal(thousandths, 3, "#,.00"); }

// The forced whole digit makes 450 thousandths "0.45".
std::string cost_text(int32_t thousandths) { return format_decimal(thousandths, 3, "0.00"); }

}  // namespace qf
