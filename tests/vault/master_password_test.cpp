// The master password: the default on first use, the warning, the prompt
// with its retries and Cancel, creating one when there is no default, and
// Change Master with a restart. The file is read back with the file layer.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/config.h"
#include "vault/vault_screen.h"
#include "vault_screen_fixture.h"

namespace qf {
namespace {

using test::TempFolder;
using test::VaultFileView;
using test::VaultRun;

const std::string warning_line = "Quillfield is currently using the default 'Plume' password.";
const std::string prompt_line = "Please Enter Your Master Password";

// The password must not show up anywhere but in memory and the enciphered
// file: not drawn, not logged, not left in the dialog slots.
void expect_kept_secret(const VaultRun& run, const TempFolder& folder, const std::string& secret) {
    EXPECT_FALSE(run.drew_part(secret)) << "drawn in the clear";
    EXPECT_EQ(folder.read("error.log").find(secret), std::string::npos) << "in the error log";
    EXPECT_EQ(folder.read(vault_file_name).find(secret), std::string::npos) << "in the file in the clear";
    EXPECT_EQ(folder.read(sealed_vault_file_name).find(secret), std::string::npos) << "in the sealed file";
    EXPECT_TRUE(run.dialog_values_clear());
}

// No file yet: the user chooses a master password, and the vault is a
// sealed file from the start; the built-in default creates nothing.
TEST(MasterPassword, FirstUseAsksForAMasterPasswordAndCreatesASealedFile) {
    TempFolder folder;
    VaultRun run(folder);
    run.fill_fields({"Fresh start", "Fresh start"});
    run.enter();
    run.settle();
    run.run();
    EXPECT_TRUE(run.t.drew("Before you can start saving passwords"));
    EXPECT_FALSE(run.t.drew(warning_line));
    ASSERT_TRUE(run.session.open());
    EXPECT_EQ(run.session.vault.master, "Fresh start");
    EXPECT_TRUE(run.t.drew("0 passwords"));
    EXPECT_FALSE(file_exists(folder.path(vault_file_name)));
    EXPECT_TRUE(file_exists(folder.path(sealed_vault_file_name)));
    EXPECT_FALSE(VaultFileView(folder.path(vault_file_name), "Fresh start").locked);
    EXPECT_TRUE(VaultFileView(folder.path(vault_file_name), "Plume").locked);
    expect_kept_secret(run, folder, "Fresh start");
}

TEST(MasterPassword, FirstUseLeftWithoutAPasswordCreatesNothing) {
    TempFolder folder;
    VaultRun run(folder);
    run.enter();  // Save with both entries empty
    run.settle();
    run.run();
    EXPECT_FALSE(run.session.open());
    EXPECT_TRUE(run.t.drew("There is no password file yet."));
    EXPECT_TRUE(run.t.drew("Locked"));
    EXPECT_FALSE(run.t.drew("0 passwords"));
    EXPECT_FALSE(file_exists(folder.path(vault_file_name)));
    EXPECT_FALSE(file_exists(folder.path(sealed_vault_file_name)));
}

// A picture of the screen works on no file: nothing is asked.
TEST(MasterPassword, WithoutAFilePathNothingIsAsked) {
    TempFolder folder;
    VaultRun run(folder);
    run.session.vault_file.clear();
    run.run();
    EXPECT_FALSE(run.t.drew("Before you can start saving passwords"));
    EXPECT_FALSE(run.t.drew(prompt_line));
    EXPECT_TRUE(run.t.drew("0 passwords"));
}

TEST(MasterPassword, WarningOnTheNextRunOnceARecordExists) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an older file under the default, empty
    {
        VaultRun first(folder);
        first.click_button(button_add);
        first.fill_fields({"Bank", "User: ann"});
        first.click_dialog_button(test::add_dialog, 0);
        first.settle();
        first.run();
        EXPECT_FALSE(first.t.drew(warning_line));
        EXPECT_FALSE(first.t.drew(prompt_line));
        EXPECT_EQ(first.session.count(), 1);
    }
    const VaultFileView file(folder.path(vault_file_name), "Plume");
    ASSERT_FALSE(file.locked);
    EXPECT_EQ(file.titles, std::vector<std::string>{"Bank"});

    VaultRun second(folder);
    second.dismiss_warning();
    second.run();
    EXPECT_TRUE(second.t.drew(warning_line));
    EXPECT_TRUE(second.t.drew("Please click the 'Change Master' button to define a unique password"));
    EXPECT_FALSE(second.t.drew(prompt_line));
    EXPECT_EQ(second.session.count(), 1);
}

TEST(MasterPassword, WrongTryThenTheRightOne) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Secret", {{"Bank", "User: ann"}});
    VaultRun run(folder);
    run.script().type("wrong");
    run.enter();
    run.script().key(Key::escape);  // the last entry still stands in the field
    run.script().type("Secret");
    run.enter();
    run.settle();
    run.run();

    EXPECT_TRUE(run.t.drew(prompt_line));
    EXPECT_TRUE(run.t.drew("Incorrect Password"));
    EXPECT_TRUE(run.drew_in_field(test::password_prompt_again, 0, "*****"));  // "wrong", masked, offered again
    EXPECT_FALSE(run.t.drew(warning_line));
    ASSERT_FALSE(run.session.locked());
    EXPECT_EQ(run.session.count(), 1);
    EXPECT_EQ(run.session.vault.master, "Secret");
    EXPECT_TRUE(run.t.drew("Bank"));
    expect_kept_secret(run, folder, "Secret");
    expect_kept_secret(run, folder, "wrong");
}

// Saved passwords are trimmed, typed ones are taken as they are, and the
// comparison minds letter case.
struct TypedCase {
    const char* name;
    std::string typed;
    bool opens;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class MasterPasswordTyped : public testing::TestWithParam<TypedCase> {};

TEST_P(MasterPasswordTyped, OpensOnlyWithTheExactPassword) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "  Secret ", {{"Bank"}});
    VaultRun run(folder);
    run.script().type(GetParam().typed);
    run.enter();
    run.settle();
    if (!GetParam().opens) run.click_dialog_button(test::password_prompt_again, 1);  // Cancel
    run.run();
    EXPECT_EQ(run.session.locked(), !GetParam().opens);
    EXPECT_EQ(run.session.count(), GetParam().opens ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(MasterPassword, MasterPasswordTyped,
                         testing::Values(TypedCase{"Exact", "Secret", true}, TypedCase{"LowerCase", "secret", false},
                                         TypedCase{"LeadingSpace", " Secret", false},
                                         TypedCase{"TrailingSpace", "Secret ", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MasterPassword, CancelLeavesALockedEmptyListAndAddAsksAgain) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Secret", {{"Bank", "PIN: 1234"}});
    const std::string before = folder.read(vault_file_name);
    VaultRun run(folder);
    run.click_dialog_button(test::password_prompt, 1);  // Cancel
    run.click_button(button_find);
    run.enter();  // "No Passwords In Database"
    run.click_button(button_edit);
    run.enter();
    run.click_button(button_add);  // asks for the password first
    run.script().type("Secret");
    run.enter();
    run.settle();
    run.click_dialog_button(test::add_dialog, 1);  // then the add dialog: Cancel
    run.run();

    EXPECT_EQ(run.times_drawn("No Passwords In Database"), 2);
    EXPECT_EQ(run.times_drawn(prompt_line), 2);
    EXPECT_TRUE(run.t.drew("Add New Password"));
    // Before Add unlocked it the screen said it was locked, never "0 passwords".
    EXPECT_TRUE(run.t.drew("Locked"));
    EXPECT_FALSE(run.t.drew("0 passwords"));
    EXPECT_FALSE(run.session.locked());
    EXPECT_EQ(run.session.count(), 1);
    EXPECT_EQ(folder.read(vault_file_name), before);  // nothing was written
}

TEST(MasterPassword, CancelKeepsTheVaultLocked) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Secret", {{"Bank"}});
    VaultRun run(folder);
    run.click_dialog_button(test::password_prompt, 1);
    run.run();
    EXPECT_TRUE(run.session.locked());
    EXPECT_EQ(run.session.count(), 0);
    EXPECT_TRUE(run.session.vault.master.empty());
    EXPECT_TRUE(run.t.drew("Your passwords are locked."));
    EXPECT_FALSE(run.t.drew("0 passwords"));
    EXPECT_FALSE(run.t.drew("Bank"));
}

TEST(MasterPassword, ChangeMasterThenARestartOpensOnlyWithTheNewOne) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Bank", "User: ann"}});
    {
        VaultRun first(folder);
        first.dismiss_warning();
        first.click_button(button_change_master);
        // Both entries are trimmed, so trailing spaces do not count.
        first.fill_fields({"N3w pass", "N3w pass  "});
        first.enter();  // Enter on the last field saves
        first.settle();
        first.enter();  // "... is now active!"
        first.run();
        EXPECT_TRUE(first.t.drew("Old Password: *****"));
        EXPECT_TRUE(first.t.drew("New Password: ********"));
        EXPECT_TRUE(first.t.drew("is now active!"));
        EXPECT_EQ(first.session.vault.master, "N3w pass");
        EXPECT_EQ(first.session.count(), 1);  // the records are back in memory
        expect_kept_secret(first, folder, "N3w pass");
    }
    EXPECT_TRUE(VaultFileView(path, "Plume").locked);
    const VaultFileView file(path, "N3w pass");
    ASSERT_FALSE(file.locked);
    EXPECT_EQ(file.titles, std::vector<std::string>{"Bank"});
    EXPECT_EQ(file.lines[0][0], "User: ann");

    VaultRun second(folder);
    second.script().type("Plume");  // the default no longer opens it
    second.enter();
    second.script().key(Key::escape);
    second.script().type("N3w pass");
    second.enter();
    second.settle();
    second.run();
    EXPECT_TRUE(second.t.drew(prompt_line));
    EXPECT_TRUE(second.t.drew("Incorrect Password"));
    EXPECT_FALSE(second.t.drew(warning_line));
    EXPECT_FALSE(second.session.locked());
    EXPECT_EQ(second.session.count(), 1);
}

// Change Master that must not change anything.
struct UnchangedCase {
    const char* name;
    std::vector<std::string> entries;  // typed into the two fields
    bool cancel;
    const char* message;  // shown afterwards, or null
};

void PrintTo(const UnchangedCase& c, std::ostream* os) { *os << c.name; }

class MasterPasswordUnchanged : public testing::TestWithParam<UnchangedCase> {};

TEST_P(MasterPasswordUnchanged, LeavesTheFileUnderTheOldPassword) {
    const UnchangedCase& c = GetParam();
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {{"Bank"}});
    const std::string before = folder.read(vault_file_name);
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_button(button_change_master);
    run.fill_fields(c.entries);
    if (c.cancel) {
        run.click_dialog_button(test::DialogShape{4, 2, 2}, 1);
    } else {
        run.enter();
        run.enter();  // the message, when there is one
    }
    run.run();
    if (c.message) {
        EXPECT_TRUE(run.t.drew(c.message));
    }
    EXPECT_FALSE(run.t.drew("is now active!"));
    EXPECT_EQ(run.session.vault.master, "Plume");
    EXPECT_EQ(folder.read(vault_file_name), before);
}

INSTANTIATE_TEST_SUITE_P(
    MasterPassword, MasterPasswordUnchanged,
    testing::Values(UnchangedCase{"Mismatch", {"abc", "abd"}, false, "Confirmation did not match master password"},
                    UnchangedCase{"Cancel", {"abc", "abc"}, true, nullptr},
                    UnchangedCase{"BothEmpty", {"  ", ""}, false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MasterPassword, AFileThatCannotBeWrittenKeepsTheRecordsInMemory) {
    TempFolder folder;
    VaultRun run(folder);
    run.session.vault_file = folder.path("missing/") + vault_file_name;
    run.fill_fields({"abc", "abc"});
    run.enter();  // Save
    run.settle();
    run.enter();  // the failure
    run.click_button(button_add);
    run.fill_fields({"Bank", "PIN: 4711"});
    run.click_dialog_button(test::add_dialog, 0);
    run.settle();
    run.enter();
    run.run();

    EXPECT_EQ(run.times_drawn("Could not save password20.qfv: No such file or directory."), 2);
    EXPECT_EQ(run.session.count(), 1);  // the change stays in memory
    const std::string log = folder.read("error.log");
    EXPECT_NE(log.find("Could not save password20.qfv"), std::string::npos);
    EXPECT_EQ(log.find("4711"), std::string::npos);
    EXPECT_EQ(log.find("abc"), std::string::npos);
}

// Change Master whose file cannot be written keeps the old password in force.
TEST(MasterPassword, AChangeThatCannotBeWrittenKeepsTheOldPassword) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {{"Bank"}});
    VaultRun run(folder);
    run.dismiss_warning();
    // The file goes away and its folder with it: the save cannot land.
    run.click_button(button_change_master);
    run.fill_fields({"abc", "abc"});
    run.script().run([&] { run.session.vault_file = folder.path("gone/") + vault_file_name; });
    run.enter();  // Save
    run.settle();
    run.enter();  // the failure
    run.run();
    EXPECT_EQ(run.times_drawn("Could not save password10.dat: No such file or directory."), 1);
    EXPECT_FALSE(run.t.drew("is now active!"));
    EXPECT_EQ(run.session.vault.master, "Plume");
    EXPECT_EQ(run.session.count(), 1);
}

TEST(MasterPassword, WithoutADefaultTheFirstUseCreatesOne) {
    TempFolder folder;
    VaultRun run(folder, "");
    run.fill_fields({"pw1", "pw2"});
    run.enter();  // Save: the entries differ
    run.enter();  // "Confirmation did not match master password"
    // Asked again with the entries left standing: replace the first one.
    run.script().key(Key::escape);
    run.script().type("pw2");
    run.script().key(Key::tab);
    run.enter();
    run.settle();
    run.run();

    EXPECT_EQ(run.times_drawn("Before you can start saving passwords"), 2);
    EXPECT_TRUE(run.t.drew("Confirmation did not match master password"));
    EXPECT_EQ(run.session.vault.master, "pw2");
    // The sealed file's header and the seal of no records.
    EXPECT_EQ(folder.read(sealed_vault_file_name).size(), sealed_header_size + seal_tag_bytes);
    EXPECT_FALSE(VaultFileView(folder.path(vault_file_name), "pw2").locked);
    expect_kept_secret(run, folder, "pw2");
}

TEST(MasterPassword, DefaultComesFromTheConfiguration) {
    struct Case {
        const char* setting;  // null: not in the file
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, "Plume"},
        {"Mine", "Mine"},
        {"", ""},
        {"Pâte", "Pâte"},  // UTF-8 in the file and in the program
        {"ŁódźŁódźŁódźŁódźŁódźŁódźŁódźŁódźŁódź", "ŁódźŁódźŁódźŁódźŁódźŁódźŁódźŁódź"},  // 32 characters
        {"0123456789012345678901234567890123456789", "01234567890123456789012345678901"},
    };
    for (const Case& c : cases) {
        Config config;
        if (c.setting) config.set("default_master_password", c.setting);
        EXPECT_EQ(default_master_password_setting(config), c.expected) << (c.setting ? c.setting : "(unset)");
    }
}

}  // namespace
}  // namespace qf
