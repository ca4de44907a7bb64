// The secret-name rule behind the vault's masked values.
#include "vault/vault_secrets.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/unicode_text.h"

namespace qf {

namespace {

constexpr std::array<std::string_view, 6> secret_words{"PASSWORD", "PASSWORT", "PASSCODE", "PIN", "SECRET", "KEY"};

// The name without its colon and the blanks around it.
std::string_view bare_name(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == ':' || name.back() == '\t')) name.remove_suffix(1);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    return name;
}

// A word ends where a letter or digit stops; anything beyond ASCII that the
// fold kept (a letter of another script) counts as part of a word.
bool word_character(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 0x80;
}

}  // namespace

bool vault_name_is_secret(std::string_view name) {
    const std::string folded = fold_to_ascii_upper(bare_name(name));
    const std::string_view text = folded;
    for (const std::string_view word : secret_words) {
        if (text.size() < word.size() || text.substr(text.size() - word.size()) != word) continue;
        const size_t before = text.size() - word.size();
        if (before == 0 || !word_character(text[before - 1])) return true;
    }
    return false;
}

std::string_view vault_hidden_dots(size_t characters, size_t most) {
    // U+2022 BULLET, three bytes each.
    static const std::string dots = [] {
        std::string all;
        for (int i = 0; i < 64; ++i) all += "\xE2\x80\xA2";
        return all;
    }();
    const size_t shown = std::min<size_t>({characters, most, 64});
    return std::string_view(dots).substr(0, shown * 3);
}

size_t vault_secret_value_start(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !vault_name_is_secret(line.substr(0, colon))) return std::string_view::npos;
    return colon + 1 < line.size() && line[colon + 1] == ' ' ? colon + 2 : colon + 1;
}

}  // namespace qf
