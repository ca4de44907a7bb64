// Small text helpers every floor uses.
#pragma once

#include <string>
#include <string_view>

namespace qf {

// The text without the leading and trailing characters of `blanks` (by
// default the space character only).
std::string trim_blanks(std::string_view text, std::string_view blanks = " ");

}  // namespace qf
