/*
 * Parses display scale text: plain unsigned decimals, user scale settings that must lie on the
 * ui_scale_step grid within the allowed range, and the Xft.dpi entry of X resource text. Every
 * parser returns 0 when the text gives no usable value, and nearest_quarter_scale returns 0 for a
 * scale that is not positive.
 */
#include "platform/display_scale.h"

#include <cmath>
#include <cstddef>

namespace qf {

namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Accepts only digits with at most one point, after trimming, and at most 12 characters. For
// example, '1.25' gives 1 + 0.2 + 0.05 and '.5' gives 0.5, while '.', '-1' or '1.2.3' give 0.
double parse_scale_number(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 12) return 0;
    double whole = 0, fraction = 0, unit = 1;
    bool point = false, digits = false;
    for (char c : t) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) fraction += (c - '0') * (unit /= 10);
            else whole = whole * 10 + (c - '0');
        } else {
            return 0;
        }
    }
    return digits ? whole + fraction : 0;
}

double ui_scale_setting(const std::string& text) {
    const double value = parse_scale_number(text);
    if (value < smallest_ui_scale || value > largest_ui_scale) return 0;
    const double steps = value / ui_scale_step;
    // Values off the step grid are rejected rather than rounded; the tolerance only absorbs
    // floating-point error in the division.
    if (std::fabs(steps - std::round(steps)) > 1e-9) return 0;
    return std::round(steps) * ui_scale_step;
}

double nearest_quarter_scale(double scale) {
    // Also catches NaN, which fails every comparison.
    if (!(scale > 0)) return 0;
    const double quarter = std::round(scale / ui_scale_step) * ui_scale_step;
    if (quarter < smallest_ui_scale) return smallest_ui_scale;
    if (quarter > largest_ui_scale) return largest_ui_scale;
    return quarter;
}

double xft_dpi(const std::string& resources) {
    const std::string name = "Xft.dpi:";
    size_t at = 0;
    while (at < resources.size()) {
        size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        const std::string line = trimmed(resources.substr(at, end - at));
        // Only the first line starting with the name counts, so 'Xft.dpi: 144' gives 144.
        if (line.compare(0, name.size(), name) == 0) return parse_scale_number(line.substr(name.size()));
        at = end + 1;
    }
    return 0;
}

}  // namespace qf
