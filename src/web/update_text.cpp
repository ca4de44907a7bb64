/*
 * Reads the update server's texts and builds its requests: values of the versions file, dates in
 * the window's forms, request lines, and the body and Content-Length of an HTTP answer. Each
 * function stands alone and works on plain strings. What the answers say is checked before use:
 * control characters end a shown value, a request target with blanks or control bytes is refused,
 * and a length must be a plain number of at most 15 digits.
 */
#include "web/update_text.h"

#include <cstring>

#include "platform/unicode_text.h"
#include "shell/texts.h"

namespace qf {

namespace {

const std::string product = "Quillfield";
// Three letters per month, so month m starts at offset (m - 1) * 3.
const char* const months = "JanFebMarAprMayJunJulAugSepOctNovDec";

bool all_digits(const std::string& s) {
    // An empty text is not counted as a number.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string versions_value(const std::string& text, const std::string& key) {
    const std::string full_key = product + " " + key;
    // Only the first occurrence counts, and the key is matched exactly, case included.
    const size_t found = text.find(full_key);
    if (found == std::string::npos) return {};
    const size_t start = found + full_key.size();
    const size_t end = text.find('\r', start);
    // A value followed by "\r\n" stops at the CR. For example, " 2.13 beta" is trimmed to "2.13
    // beta", and version_number makes that "2.13".
    return trim_blanks(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

std::string version_number(const std::string& version_value) {
    return shown_value(trim_blanks(version_value.substr(0, version_value.find(' '))));
}

std::string shown_value(const std::string& value, size_t max_chars) {
    size_t end = 0;
    while (end < value.size() && static_cast<unsigned char>(value[end]) >= 32 && value[end] != 127) ++end;
    const std::string line = value.substr(0, end);
    if (char_count(line) <= max_chars) return line;
    // Three characters are kept for the dots. For example, 45 characters with a limit of 40 become
    // 37 and "...". A limit of 3 or less leaves only "...".
    const size_t room = max_chars > 3 ? max_chars - 3 : 0;
    return line.substr(0, cut_at_chars(line, room)) + "...";
}

bool release_is_newer(const std::string& released, const std::string& build_date) {
    // A plain text comparison. It puts dates in order because both have the zero-padded form
    // year/month/day. An equal date is not newer.
    return released > build_date;
}

std::string display_release_date(const std::string& date) {
    if (date.size() < 10) return date;
    // Only the digit positions are checked; the separators at offsets 4 and 7 may be any
    // character.
    const std::string year = date.substr(0, 4), month = date.substr(5, 2), day = date.substr(8, 2);
    if (!all_digits(year) || !all_digits(month) || !all_digits(day)) return date;
    const int m = std::stoi(month);
    if (m < 1 || m > 12) return date;
    // For "2010/12/16": m is 12, the offset is 33, and std::stoi drops a leading zero of the day,
    // giving "Dec 16, 2010".
    return std::string(months + (m - 1) * 3, 3) + " " + std::to_string(std::stoi(day)) + ", " + year;
}

std::string about_release_date(int year, int month, int day) {
    if (month < 1 || month > 12) return {};
    char text[32];
    // Unlike display_release_date, the day keeps its leading zero: day 3 is shown as "03".
    std::snprintf(text, sizeof text, "%.3s %02d, %04d", months + (month - 1) * 3, day, year);
    return text;
}

std::string versions_request(const std::string& host) {
    return "GET  http://" + host + "/demos/versions.txt  HTTP/1.0\r\n\r\n";
}

std::string size_request(const std::string& target) { return "HEAD  " + target + "  HTTP/1.0\r\n\r\n"; }
std::string download_request(const std::string& target) { return "GET " + target + " HTTP/1.0\r\n\r\n"; }
std::string signature_request(const std::string& target) {
    return "GET " + target + ".sig HTTP/1.0\r\n\r\n";
}

bool usable_target(const std::string& target) {
    if (target.empty()) return false;
    for (char c : target)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    return true;
}

size_t body_start(const char* response, size_t length) {
    static const char separator[] = "\r\n\r\n";
    // The loop alone would also give npos for a short text; this returns early.
    if (length < 4) return std::string::npos;
    for (size_t i = 0; i + 4 <= length; ++i)
        if (std::memcmp(response + i, separator, 4) == 0) return i + 4;
    return std::string::npos;
}

std::string response_body(const std::string& response) {
    const size_t start = body_start(response.data(), response.size());
    return start == std::string::npos ? std::string() : response.substr(start);
}

int64_t content_length(const std::string& response) {
    static const std::string key = "Content-Length:";
    const size_t found = response.find(key);
    if (found == std::string::npos) return 0;
    const size_t start = found + key.size();
    const size_t end = response.find('\r', start);
    const std::string value =
        trim_blanks(response.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Anything but a plain number (a sign, a fraction, letters) is no length;
    // so is one too long to mean anything.
    if (!all_digits(value) || value.size() > 15) return 0;
    return std::stoll(value);
}

}  // namespace qf
