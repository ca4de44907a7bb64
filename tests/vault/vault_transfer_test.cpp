// Passwords in and out from the vault screen: the file selector, the
// messages, the vault file read back after an import, and the exported file
// with its mode.
#include "vault/vault_transfer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vault/vault_csv.h"
#include "vault_screen_fixture.h"

namespace qf {
namespace {

using test::TempFolder;
using test::VaultFileView;
using test::VaultRun;

std::vector<std::string> padded(std::vector<std::string> lines) {
    lines.resize(vault_lines);
    return lines;
}

// The vault screen over `folder`, its file selector starting in home/ there,
// the vault opened with the default password.
struct TransferRun : VaultRun {
    explicit TransferRun(const TempFolder& folder) : VaultRun(folder) {
        std::filesystem::create_directories(folder.path("home"));
        session.places.home = folder.path("home/");
        session.places.root = folder.path();
        session.places.volume_patterns.clear();
        load_vault(session.vault, vault_context(t.ui, session), builtin_default_master_password);
    }
    // The file selector: a typed name (added to the name it offers), then OK.
    void choose_file(const std::string& name = {}) {
        if (!name.empty()) script().type(name);
        script().click(482, 620);
        settle();
    }
};

int file_mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(VaultTransfer, ImportAddsTheRowsThatFitInOneSaveAndNamesTheRest) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Auto", "User: x", "Password: old"}});
    TransferRun run(folder);
    folder.write("home/list.csv", "name,url,username,password,note\r\n"
                                  "Zed,,z,zpw,\r\n"
                                  "Bank,,ann," + std::string(51, 'x') + ",\r\n"
                                  "Anna,https://a.example,a,apw,\"hi\nthere\"\r\n");
    run.choose_file("list.csv");
    run.script().run([&] { run.t.shot("vault_import_summary"); });
    run.enter();  // the summary
    import_vault_passwords(run.t.ui, run.session);

    const VaultFileView file(path, "Plume");
    ASSERT_FALSE(file.locked);
    EXPECT_EQ(file.titles, (std::vector<std::string>{"Anna", "Auto", "Zed"}));
    EXPECT_EQ(file.lines[0], padded({"User Name: a", "Password: apw", "URL: https://a.example", "Note: hi", "Note: there"}));
    EXPECT_EQ(file.lines[1], padded({"User: x", "Password: old"}));
    EXPECT_EQ(file.lines[2], padded({"User Name: z", "Password: zpw"}));
    EXPECT_TRUE(run.t.drew("Import Passwords"));
    EXPECT_TRUE(run.drew_part("2 imported; 1 left out because a value is longer than a line"));
    EXPECT_TRUE(run.drew_part("Bank."));
    EXPECT_EQ(run.session.selection, 2);  // Zed, the first row imported
    const std::string log = folder.read("error.log");
    for (const char* secret : {"zpw", "apw", "xxxxxxxxxx"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// An import that adds nothing leaves the vault file exactly as it was, and
// says why.
TEST(VaultTransfer, ImportThatAddsNothingLeavesTheVaultAsItWas) {
    const struct Case {
        const char* name;
        std::string file;  // "" for a sparse file of 2 GB
        const char* message;
    } cases[] = {
        {"no list of passwords", "First,Last\nAnn,Lee\n", "This file is no list of passwords:"},
        {"every row left out", "title,password\nBank," + std::string(51, 'x') + "\n",
         "0 imported; 1 left out because a value is longer than a line"},
        {"only the titles", "title,password\n", "No Passwords Found"},
        {"a file of 2 GB", "", "This file is larger than 64 MB:"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.path(vault_file_name);
        test::seed_vault(path, "Plume", {{"Auto", "Password: old"}});
        const std::string before = folder.read(vault_file_name);
        TransferRun run(folder);
        if (c.file.empty()) {
            folder.write("home/big.csv", "title,password\n");
            std::filesystem::resize_file(folder.path("home/big.csv"), int64_t{2} << 30);
        } else {
            folder.write("home/big.csv", c.file);
        }
        run.choose_file("big.csv");
        run.enter();
        import_vault_passwords(run.t.ui, run.session);
        EXPECT_TRUE(run.drew_part(c.message)) << c.name;
        EXPECT_EQ(folder.read(vault_file_name), before) << c.name;
        EXPECT_EQ(run.session.count(), 1) << c.name;
    }
}

TEST(VaultTransfer, ExportWarnsThenWritesAPrivateFileInKeePassXCLayout) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume",
                     {{"Bank", "User Name: anna", "Password: p\"w", "Note: one", "PIN: 12"}, {"Auto"}});
    TransferRun run(folder);
    // A file of that name is there, readable by all: it is replaced, and the
    // new file is the owner's alone.
    folder.write("home/passwords.csv", "old");
    ::chmod(folder.path("home/passwords.csv").c_str(), 0644);
    run.script().run([&] { run.t.shot("vault_export_warning"); });
    run.answer("e");      // Export, past the warning
    run.choose_file();    // the name offered
    run.enter();          // OK to overwrite
    run.enter();          // the count
    export_vault_passwords(run.t.ui, run.session);

    EXPECT_TRUE(run.t.drew("The exported file is not enciphered:"));
    EXPECT_TRUE(run.t.drew("Export Passwords"));
    EXPECT_TRUE(run.t.drew("Already Exists!"));
    EXPECT_TRUE(run.drew_part("Exported 2 passwords to passwords.csv."));
    EXPECT_EQ(folder.read("home/passwords.csv"),
              "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\n"
              "\"Passwords\",\"Auto\",\"\",\"\",\"\",\"\"\n"
              "\"Passwords\",\"Bank\",\"anna\",\"p\"\"w\",\"\",\"one\nPIN: 12\"\n");
    EXPECT_EQ(file_mode(folder.path("home/passwords.csv")), 0600);
}

TEST(VaultTransfer, ExportStopsAtTheWarning) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "Plume", {{"Bank", "Password: pw"}});
    TransferRun run(folder);
    run.enter();  // Enter answers Cancel
    export_vault_passwords(run.t.ui, run.session);
    EXPECT_TRUE(run.t.drew("The exported file is not enciphered:"));
    EXPECT_FALSE(run.t.drew("Export Passwords"));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path("home")));
}

}  // namespace
}  // namespace qf
