// The two halves of the kill test (scripts/kill_during_saves.sh): a loop that
// saves the address book, the vault (through a link) and the settings over
// and over until it is killed, and a check that every file it left is one
// whole version. Both do nothing unless the script names their folder, so a
// plain test run skips them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "addresses/address_book.h"
#include "addresses/address_fixture.h"
#include "shell/data_files.h"
#include "shell/settings.h"
#include "toolkit/dialog.h"
#include "vault/vault_file.h"

namespace qf {
namespace {

constexpr const char* master = "Kill test";

std::string folder_from(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? std::string(value) + "/" : std::string();
}

// Version n of the address book: addresses 1 ... n.
ByteBuffer address_version(int n) {
    std::vector<test::Bytes> records;
    for (int i = 1; i <= n; ++i) records.push_back(test::address_record(i, 1, 0, {"First" + std::to_string(i), "Last"}));
    const test::Bytes all = test::joined(records);
    ByteBuffer buffer;
    buffer_create(static_cast<int64_t>(all.size()), buffer);
    if (!all.empty()) buffer.put_bytes(0, all.data(), static_cast<int64_t>(all.size()));
    return buffer;
}

void add_vault_record(Vault& vault, int n) {
    ByteBuffer slots, work;
    buffer_create(dialog_values_size, slots);
    slots.fill(0, dialog_values_size, 0);
    put_dialog_slot_text(slots, 0, "Site " + std::to_string(n));
    put_dialog_slot_text(slots, 1, "User: someone" + std::to_string(n));
    build_vault_record(work, slots, n, vault_lines_kind);
    append_vault_record(vault, work);
}

TEST(SaveLoop, SavesUntilKilled) {
    const std::string folder = folder_from("QF_SAVE_LOOP_DIR");
    if (folder.empty()) GTEST_SKIP() << "run by scripts/kill_during_saves.sh";
    AddressBook book;
    book.file = folder + "address10.dat";
    Vault vault;
    VaultContext context;
    context.path = folder + vault_file_name;  // a link into another folder
    load_vault(vault, context, master);
    vault.format = VaultFormat::enciphered;  // the file behind the link, even while it is missing
    Settings settings;
    settings.path = folder + "setup10.dat";
    std::string error;
    for (int n = 1;; n = n % 200 + 1) {
        const ByteBuffer image = address_version(n);
        if (!save_data_file(book.file, image, image.size(), error)) FAIL() << error;
        if (n == 1) {
            lock_vault(vault);
            vault.records.used = 0;
        }
        add_vault_record(vault, n);
        if (save_vault(vault, context.path, master, error) != VaultSave::written) FAIL() << error;
        load_settings(settings);
        settings.image.put_dword(settings_saved_vehicle, n);
        if (!save_settings(settings, error)) FAIL() << error;
    }
}

TEST(SaveLoop, EveryFileIsOneWholeVersion) {
    const std::string folder = folder_from("QF_SAVE_CHECK_DIR");
    if (folder.empty()) GTEST_SKIP() << "run by scripts/kill_during_saves.sh";

    ByteBuffer bytes;
    std::string reason;
    const DataFileState state = read_data_file(folder + "address10.dat", bytes, reason);
    if (state != DataFileState::missing) {
        ASSERT_EQ(state, DataFileState::sound) << reason;
        RecordSet set;
        set.data = std::move(bytes);
        set.used = static_cast<int32_t>(set.data.size());
        int records = 0;
        scan_records(set, address_texts_at, [&](int32_t, int32_t) { ++records; });
        const ByteBuffer expected = address_version(records);
        ASSERT_EQ(set.data.size(), expected.size()) << "address10.dat is torn";
        EXPECT_TRUE(set.data.empty() || std::equal(set.data.data(), set.data.data() + set.data.size(), expected.data()))
            << "address10.dat is not a whole version";
    }

    Vault vault;
    VaultContext context;
    context.path = folder + vault_file_name;
    const VaultLoad loaded = load_vault(vault, context, master);
    if (std::filesystem::exists(context.path)) {
        EXPECT_TRUE(std::filesystem::is_symlink(context.path)) << "the vault's link was replaced";
        ASSERT_EQ(loaded, VaultLoad::opened) << vault.file_message;
        EXPECT_FALSE(vault.damaged) << vault.file_message;
        // Version n holds the records 1 ... n.
        for (int32_t i = 0; i < vault.count(); ++i) {
            const int32_t id = vault.records.data.dword_at(vault.index.at(i) + 8);
            EXPECT_GE(id, 1);
            EXPECT_LE(id, vault.count());
        }
    }

    if (std::filesystem::exists(folder + "setup10.dat")) {
        EXPECT_EQ(std::filesystem::file_size(folder + "setup10.dat"), static_cast<uintmax_t>(settings_file_size))
            << "setup10.dat is torn";
    }
}

}  // namespace
}  // namespace qf
