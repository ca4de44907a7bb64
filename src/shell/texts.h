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

}  // namespace qf
