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

// Where the value of a "Name: Value" line starts when its name (the text
// before the first colon) is secret: after that colon and the blank that
// follows it, if any. std::string_view::npos for a line without a colon or
// with a name that is not secret.
size_t vault_secret_value_start(std::string_view line);

}  // namespace qf
