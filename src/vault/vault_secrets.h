// Which vault values are secrets: shown as dots until the user asks to see
// them, and never in a hint.
#pragma once

#include <cstddef>
#include <string_view>

namespace qf {

// True when a line's name (with or without its colon) is, or ends with, one
// of the words Password, Passwort, Passcode, PIN, Secret or Key, in any case
// and with any accents: "Bank PIN" and "wifi key:" are secret; "Shipping",
// "Passport" and "Keyboard" are not.
bool vault_name_is_secret(std::string_view name);

// The dots a hidden value is drawn as: one per character, at most `most`.
std::string_view vault_hidden_dots(size_t characters, size_t most = 24);

}  // namespace qf
