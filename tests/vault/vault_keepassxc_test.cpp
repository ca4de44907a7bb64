// Passwords to and from KeePassXC, with the real keepassxc-cli: its CSV
// export of a database it made comes in with every value, and what the vault
// writes has its layout (header, columns, quoting, line ends and group) byte
// for byte. keepassxc-cli imports only its XML, so the way back into
// KeePassXC is checked against its own export of the same entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "test_support.h"
#include "toolkit/dialog.h"
#include "vault/vault_csv.h"
#include "vault/vault_file.h"

namespace qf {
namespace {

using test::TempFolder;

bool have_keepassxc() { return std::system("command -v keepassxc-cli >/dev/null 2>&1") == 0; }

// A text as one single-quoted shell word (line breaks and all).
std::string shell_word(const std::string& text) {
    std::string word = "'";
    for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// keepassxc-cli with the given arguments, the lines given on its standard
// input (it reads passwords there), without a display.
int keepassxc(const std::string& arguments, const std::vector<std::string>& input, const std::string& out = "/dev/null") {
    std::string command = "printf '%s\\n'";
    for (const std::string& line : input) command += " " + shell_word(line);
    command += " | QT_QPA_PLATFORM=offscreen keepassxc-cli " + arguments + " >" + shell_word(out) + " 2>/dev/null";
    return std::system(command.c_str());
}

struct Entry {
    std::string title, user, password, url, notes;
};

TEST(VaultKeePassXC, ItsExportComesInWholeAndOursHasItsLayout) {
    if (!have_keepassxc()) GTEST_SKIP() << "keepassxc-cli is not installed";
    TempFolder folder;
    const std::string database = folder.path("test.kdbx");
    const std::string master = "kx master";
    // In the order the vault sorts them, so both files list them alike.
    const std::vector<Entry> entries = {
        {"Bänk", "anna", "S3cr,et\"x'", "https://bank.example/login", "Line one\nZweite Zeile: Grüße\n東京"},
        {"Shop, \"Best\"", "carl", "p|w \"q\" ,", "", ""},
        {"Почта", "иван@example.ru", "пароль123", "https://mail.example.ru", "Ελληνικά\nsecond line"},
    };
    ASSERT_EQ(keepassxc("db-create -q -p -t 100 " + shell_word(database), {master, master}), 0);
    for (const Entry& e : entries) {
        std::string arguments = "add -q -p -u " + shell_word(e.user);
        if (!e.url.empty()) arguments += " --url " + shell_word(e.url);
        if (!e.notes.empty()) arguments += " --notes " + shell_word(e.notes);
        ASSERT_EQ(keepassxc(arguments + " " + shell_word(database) + " " + shell_word(e.title), {master, e.password}),
                  0)
            << e.title;
    }
    const std::string exported = folder.path("keepassxc.csv");
    ASSERT_EQ(keepassxc("export -q -f csv " + shell_word(database), {master}, exported), 0);
    const std::string theirs = folder.read("keepassxc.csv");

    // Every title, user name, password, address and note line comes in.
    const VaultCsvImport import = read_vault_csv(theirs);
    ASSERT_EQ(import.status, VaultCsvStatus::read) << theirs.substr(0, 200);
    ASSERT_EQ(import.entries.size(), entries.size());
    const std::vector<std::vector<std::string>> expected = {
        {"Bänk", "User Name: anna", "Password: S3cr,et\"x'", "URL: https://bank.example/login", "Note: Line one",
         "Note: Zweite Zeile: Grüße", "Note: 東京"},
        {"Shop, \"Best\"", "User Name: carl", "Password: p|w \"q\" ,"},
        {"Почта", "User Name: иван@example.ru", "Password: пароль123", "URL: https://mail.example.ru",
         "Note: Ελληνικά", "Note: second line"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<std::string> texts{import.entries[i].title};
        texts.insert(texts.end(), import.entries[i].lines.begin(), import.entries[i].lines.end());
        EXPECT_EQ(texts, expected[i]);
    }

    // The same records written by the vault: KeePassXC's first six columns
    // exactly (its TOTP, icon and dates the vault has no value for).
    Vault vault;
    VaultContext context;
    context.path = folder.path(vault_file_name);
    load_vault(vault, context, master);
    const VaultChange added = add_vault_records(vault, context, master, static_cast<int32_t>(import.entries.size()),
                                                [&](int32_t i, ByteBuffer& slots) {
                                                    const VaultCsvEntry& e = import.entries[static_cast<size_t>(i)];
                                                    put_dialog_slot_text(slots, 0, e.title);
                                                    for (size_t n = 0; n < e.lines.size(); ++n)
                                                        put_dialog_slot_text(slots, static_cast<int>(n) + 1, e.lines[n]);
                                                });
    ASSERT_EQ(added.saved, VaultSave::written) << added.error;
    int32_t written = 0;
    const std::string ours = write_vault_csv(vault, written);
    EXPECT_EQ(written, 3);
    const std::string their_six = std::regex_replace(theirs, std::regex(R"(,"[^"]*","[^"]*","[^"]*","[^"]*"\n)"), "\n");
    EXPECT_TRUE(theirs.starts_with(
        "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n"));
    EXPECT_EQ(ours, their_six);
}

}  // namespace
}  // namespace qf
