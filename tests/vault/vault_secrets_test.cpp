#include <gtest/gtest.h>

#include <string>

#include "platform/unicode_text.h"
#include "vault/vault_secrets.h"

namespace qf {
namespace {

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
    EXPECT_EQ(char_count(vault_hidden_dots(60)), 24u);
    EXPECT_EQ(char_count(vault_hidden_dots(60, 40)), 40u);
    EXPECT_EQ(std::string(vault_hidden_dots(2)), "\xE2\x80\xA2\xE2\x80\xA2");
}

}  // namespace
}  // namespace qf
