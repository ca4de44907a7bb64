/*
 * Checks the vault's rules for hiding secrets: which line names are secret, how many dots stand
 * for a hidden value, and the byte offset where a secret value begins. Each table-driven test
 * names its failing input.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_text.h"
#include "vault/vault_secrets.h"

namespace qf {
namespace {

// The table expects a secret word to count only as a whole word ending the name, so "Passport",
// "Password hint", "Spin" and "PINs" stay visible.
TEST(VaultSecrets, NamesThatHideTheirValues) {
    const struct {
        const char* name;
        bool secret;
    } cases[] = {
        {"Password:", true},      {"password", true},      {"Bank PIN:", true},     {"PIN", true},
        {"Wifi Key:", true},      {"API-Secret:", true},   {"Passcode", true},      {"Mein Passwort:", true},
        {"  Master Password  :", true}, {"Clé: ", false},   {"Passwörd:", true},
        {"Shipping:", false},     {"Passport:", false},    {"Keyboard:", false},    {"Monkey:", false},
        {"Password hint:", false}, {"User Name:", false},  {"", false},             {":", false},
        {"ΚλειδίKey:", false},    {"Пароль Key", true},    {"Spin:", false},        {"PINs", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vault_name_is_secret(c.name), c.secret) << c.name;
    }
}

TEST(VaultSecrets, DotsCountCharactersUpToTheLimit) {
    EXPECT_EQ(char_count(vault_hidden_dots(0)), 0u);
    EXPECT_EQ(char_count(vault_hidden_dots(7)), 7u);
    // Sixty characters give 24 dots, the default limit; the second argument raises it to 40.
    EXPECT_EQ(char_count(vault_hidden_dots(60)), 24u);
    EXPECT_EQ(char_count(vault_hidden_dots(60, 40)), 40u);
    // Each dot is a three-byte UTF-8 character, so two dots take six bytes.
    EXPECT_EQ(std::string(vault_hidden_dots(2)), "\xE2\x80\xA2\xE2\x80\xA2");
}

// Where a line's hidden part begins: after the first colon and one blank,
// only when the name before that colon is secret.
TEST(VaultSecrets, SecretValueStartsAfterTheColonAndItsBlank) {
    // npos marks a line with no hidden part.
    constexpr size_t none = std::string_view::npos;
    const struct {
        const char* line;
        size_t start;
    } cases[] = {
        {"Password: tR7#kq2!", 10}, {"PIN:4711", 4},          {"PIN:", 4},           {"PIN: ", 5},
        {"Bank PIN:  12", 10},      {"Clé: x", none},         {"User: ann", none},   {"Password", none},
        {"", none},                 {": secret", none},       {"Note: PIN: 1", none}, {"Wifi key: a:b", 10},
        {"Passwörd: x", 11},  // the name's bytes count: ö takes two
    };
    for (const auto& c : cases) EXPECT_EQ(vault_secret_value_start(c.line), c.start) << c.line;
}

}  // namespace
}  // namespace qf
