// The vault's Add and Edit dialogs: secret values drawn as dots until Show
// (or Ctrl+H), the clipboard kept from them, and the password generator
// filling the line that holds the caret. Each run ends with the file read
// back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/unicode_text.h"
#include "toolkit/bitmaps.h"
#include "vault/password_generator.h"
#include "vault/vault_screen.h"
#include "vault/vault_secrets.h"
#include "vault_screen_fixture.h"

namespace qf {
namespace {

using test::TempFolder;
using test::VaultFileView;
using test::VaultRun;

std::string dots(size_t n) { return std::string(vault_hidden_dots(n)); }

// The last text drawn in field i of a dialog of this shape.
std::string last_in_field(const VaultRun& run, const test::DialogShape& d, int i) {
    std::string last;
    for (const auto& drawn : run.t.texts)
        if (std::abs(drawn.y - d.row_top(i)) <= 3 && drawn.colour == colour_text) last = drawn.text;
    return last;
}

bool letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

TEST(VaultRecordDialog, SecretValuesShowAsDotsUntilShownAndStayOffTheClipboard) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an empty vault under the default
    VaultRun run(folder);
    run.t.platform.clipboard = "before";
    run.click_button(button_add);
    run.fill_fields({"Bank", "User: ann", "PIN: 4711"});
    run.script().ctrl_letter('a');
    run.script().ctrl_letter('c');
    run.script().key(Key::end);
    run.script().run([&] {
        EXPECT_EQ(last_in_field(run, test::add_dialog, 1), "User: ann");
        EXPECT_EQ(last_in_field(run, test::add_dialog, 2), "PIN: " + dots(4));
        EXPECT_FALSE(run.drew_part("4711"));
        EXPECT_EQ(run.t.platform.clipboard, "before");
    });
    run.script().ctrl_letter('h');
    run.script().run([&] { EXPECT_EQ(last_in_field(run, test::add_dialog, 2), "PIN: 4711"); });
    run.script().ctrl_letter('h');
    run.script().type("2");
    run.script().key(Key::backspace);
    run.script().type("9");
    run.script().run([&] { EXPECT_EQ(last_in_field(run, test::add_dialog, 2), "PIN: " + dots(5)); });
    run.click_dialog_button(test::add_dialog, 0);
    run.settle();
    run.run();

    const VaultFileView file(folder.path(vault_file_name), "Plume");
    ASSERT_EQ(file.titles, std::vector<std::string>{"Bank"});
    EXPECT_EQ(file.lines[0][0], "User: ann");
    EXPECT_EQ(file.lines[0][1], "PIN: 47119");
    EXPECT_TRUE(run.dialog_values_clear());
}

TEST(VaultRecordDialog, EditOpensWithTheStoredSecretsHidden) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Bank", "User: ann", "Password: tR7#kq2!", "Wifi key: purple"}});
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_row(0);
    run.click_button(button_edit);
    run.script().run([&] {
        EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 1, "User: ann"));
        EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 2, "Password: " + dots(8)));
        EXPECT_TRUE(run.drew_in_field(test::edit_dialog, 3, "Wifi key: " + dots(6)));
        EXPECT_FALSE(run.drew_in_field(test::edit_dialog, 2, "Password: tR7#kq2!"));
    });
    run.click_dialog_button(test::edit_dialog, 2);  // Cancel
    run.settle();
    run.run();
    EXPECT_EQ(VaultFileView(path, "Plume").lines[0][1], "Password: tR7#kq2!");
}

// Generate puts "Name: <password>" of the chosen length and classes into
// the caret's line and leaves the caret there; the other texts stay.
TEST(VaultRecordDialog, GeneratorFillsTheCaretsLine) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an empty vault under the default
    VaultRun run(folder);
    run.click_button(button_add);
    run.fill_fields({"Mail", "User: ann", "Password: old"});
    run.script().ctrl_letter('g');
    run.settle(100);
    run.script().key(Key::home);  // the shortest, 8
    for (int i = 0; i < 4; ++i) run.script().key(Key::right);
    run.script().type("s");  // no symbols
    run.script().run([&] {
        EXPECT_TRUE(run.t.drew("Generate Password"));
        EXPECT_TRUE(run.t.drew("71 bits"));  // 12 x log2(62) = 71.45
        EXPECT_TRUE(run.t.drew("8 to 50 characters"));
    });
    run.script().key(Key::enter);  // Use
    run.settle();
    run.script().type("X");  // the caret is back at the end of that line
    run.click_dialog_button(test::add_dialog, 0);
    run.settle();
    run.run();

    const VaultFileView file(folder.path(vault_file_name), "Plume");
    ASSERT_EQ(file.titles, std::vector<std::string>{"Mail"});
    EXPECT_EQ(file.lines[0][0], "User: ann");
    const std::string& line = file.lines[0][1];
    ASSERT_EQ(line.size(), 10u + 12u + 1u) << line;
    EXPECT_EQ(line.substr(0, 10), "Password: ");
    EXPECT_EQ(line.back(), 'X');
    for (char c : line.substr(10, 12)) EXPECT_TRUE(letter_or_digit(c)) << line;
    // The new value was drawn hidden in the dialog.
    EXPECT_TRUE(run.drew_in_field(test::add_dialog, 2, "Password: " + dots(13)));
}

// Cancel leaves the line as it was; Use on a line of another name keeps
// that name and offers what the line leaves after it.
TEST(VaultRecordDialog, GeneratorCancelChangesNothingAndUseKeepsTheName) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Router", "Wifi key: old", "Note: blue"}});
    VaultRun run(folder);
    run.dismiss_warning();
    run.click_row(0);
    run.click_button(button_edit);
    run.script().key(Key::down);
    run.script().ctrl_letter('g');
    run.settle(100);
    run.script().key(Key::escape);
    run.settle();
    run.script().run([&] { EXPECT_TRUE(run.t.drew("8 to 50 characters")); });
    run.script().key(Key::down);
    run.script().ctrl_letter('g');
    run.settle(100);
    run.script().key(Key::end);  // the longest the line leaves: 60 - 6
    run.script().key(Key::enter);
    run.settle();
    run.click_dialog_button(test::edit_dialog, 0);
    run.settle();
    run.run();

    EXPECT_TRUE(run.t.drew("8 to 54 characters"));
    const VaultFileView file(path, "Plume");
    ASSERT_EQ(file.titles, std::vector<std::string>{"Router"});
    EXPECT_EQ(file.lines[0][0], "Wifi key: old");
    const std::string& line = file.lines[0][1];
    EXPECT_EQ(line.substr(0, 6), "Note: ");
    EXPECT_EQ(char_count(line), 60u) << line;
    EXPECT_TRUE(run.dialog_values_clear());
}

// On the title there is no line to fill: the dialog says so and goes on.
TEST(VaultRecordDialog, GenerateOnTheTitleExplainsAndChangesNothing) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an empty vault under the default
    VaultRun run(folder);
    run.click_button(button_add);
    run.script().type("Shop");
    run.script().ctrl_letter('g');
    run.settle(100);
    run.enter();  // OK
    run.script().type("s");
    run.click_dialog_button(test::add_dialog, 0);
    run.settle();
    run.run();
    EXPECT_TRUE(run.t.drew("Put the caret in the line the password is for,"));
    EXPECT_FALSE(run.t.drew("Generate Password"));
    EXPECT_EQ(VaultFileView(folder.path(vault_file_name), "Plume").titles, std::vector<std::string>{"Shops"});
}

// ---- pictures to look at (QF_SHOTS) ------------------------------------------

TEST(VaultRecordDialog, PicturesToLookAt) {
    const char* shots = std::getenv("QF_SHOTS");
    if (!shots) GTEST_SKIP() << "QF_SHOTS names no folder";
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an empty vault under the default
    VaultRun run(folder);
    load_background(run.t.ui, "", "BACKGROUND", run.t.ui.background_image);
    load_background(run.t.ui, "", "POPUP", run.t.ui.popup_image);
    run.click_button(button_add);
    run.fill_fields({"Bank of the North", "User Name: ann.miller", "Password: tR7#kq2!", "PIN: 4711",
                     "Web: https://bank.example.com"});
    run.script().run([&] { run.t.shot("vault_add_dialog"); });
    run.script().ctrl_letter('h');
    run.script().run([&] { run.t.shot("vault_add_dialog_shown"); });
    run.script().ctrl_letter('h');
    run.script().key(Key::up);
    run.script().key(Key::up);
    run.script().ctrl_letter('g');
    run.settle(100);
    run.script().run([&] { run.t.shot("vault_generator_panel"); });
    run.script().type("w");
    run.script().key(Key::end);
    run.script().run([&] { run.t.shot("vault_generator_panel_longest"); });
    run.script().key(Key::enter);
    run.settle();
    run.script().ctrl_letter('h');
    run.script().run([&] { run.t.shot("vault_add_dialog_generated"); });
    run.click_dialog_button(test::add_dialog, 1);
    run.settle();
    run.run();
}

}  // namespace
}  // namespace qf
