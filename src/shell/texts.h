// Small text helpers every floor uses.
#pragma once

#include <string>
#include <string_view>

namespace qf {

// The text without the leading and trailing characters of `blanks` (by
// default the space character only).
std::string trim_blanks(std::string_view text, std::string_view blanks = " ");
// The same where the text lies, its room kept.
void trim_blanks_in_place(std::string& text, std::string_view blanks = " ");
// The text without the spaces at either end, as a view into it.
std::string_view trim_spaces_view(std::string_view text);

// A count with its noun as people say it: "1 address", "2 addresses",
// "0 addresses".
std::string count_text(long long count, std::string_view one, std::string_view many);

}  // namespace qf
