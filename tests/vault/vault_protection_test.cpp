// What protects the vault: the sealed file against a copy of it, the move of
// an older file into a sealed one, locking, and secret values kept off the
// screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/sealing.h"
#include "vault/vault_file.h"
#include "vault/vault_screen.h"
#include "vault/vault_secrets.h"
#include "vault_screen_fixture.h"

namespace qf {
namespace {

using test::TempFolder;
using test::VaultFileView;
using test::VaultRun;

// Drawn once each time the master password is asked for; the lock test counts it at two, one for
// the first unlock and one after locking.
const std::string prompt_line = "Please Enter Your Master Password";
// Counted in the decline test: across two unlocks it must be drawn exactly once.
const std::string upgrade_line = "Your passwords are kept in a password file of an older kind.";

// The vault of one test, read through the file layer.
struct FileVault {
    Vault vault;
    VaultContext context;
    explicit FileVault(const std::string& path) {
        // Set in the constructor, before any load reads the file, so each load of this FileVault
        // uses test::cheap_sealing.
        vault.sealing = test::cheap_sealing;
        context.path = path;
    }
    // The vault and context keep their state after the call, so a test can look at key,
    // file_message and locked() on the same object afterwards.
    VaultLoad load(const std::string& master) { return load_vault(vault, context, master); }
};

// ---- the sealed file ------------------------------------------------------------

TEST(SealedVault, HoldsNeitherThePasswordNorRepeatedBlocksAndTheOldKeyRuleDoesNotOpenIt) {
    TempFolder folder;
    // A run of 50 equal bytes holds at least two whole 16-byte blocks at any alignment (worst case
    // starts 15 bytes into a block, leaving 35, so two), so two equal plaintext blocks are sure to
    // exist.
    const std::string fifty(50, 'A');
    test::seed_vault(folder.path(vault_file_name), "Correct horse", {{"Same", "Value: " + fifty, "Again: " + fifty}},
                     VaultFormat::sealed);
    // Seeding in the sealed format leaves nothing under the older file name.
    EXPECT_FALSE(file_exists(folder.path(vault_file_name)));
    const std::string file = folder.read(sealed_vault_file_name);
    // The file must be longer than the two runs together, so the absence checks below look at a
    // file big enough to have held them.
    ASSERT_GT(file.size(), 2 * fifty.size());
    EXPECT_EQ(file.find("Correct horse"), std::string::npos);
    EXPECT_EQ(file.find("AAAA"), std::string::npos);
    // No 16-byte block of the sealed records repeats (a block cipher in
    // codebook mode would repeat them for the runs of equal letters).
    std::set<std::string> blocks;
    // Blocks are taken at 16-byte steps from the end of the header; a tail shorter than 16 bytes
    // is not compared. insert returns false in .second on a duplicate.
    for (size_t at = sealed_header_size; at + 16 <= file.size(); at += 16) {
        EXPECT_TRUE(blocks.insert(file.substr(at, 16)).second) << "repeated block at " << at;
    }
    // The older file's key rule (the password as the AES key) finds nothing.
    Vault old_rule;
    // The whole file is copied into a buffer of exactly its size, the form open_vault_image reads.
    ByteBuffer image;
    buffer_create(static_cast<int64_t>(file.size()), image);
    image.put_bytes(0, file.data(), static_cast<int64_t>(file.size()));
    EXPECT_EQ(open_vault_image(old_rule, image, image.size(), "Correct horse"), VaultLoad::locked);

    // The same file still opens with the right password and gives back the first line whole, so
    // the checks above did not pass on an empty or broken file.
    const VaultFileView view(folder.path(vault_file_name), "Correct horse");
    ASSERT_FALSE(view.locked);
    EXPECT_EQ(view.lines[0][0], "Value: " + fifty);
}

TEST(SealedVault, AWrongPasswordAndAChangedRecordAreToldApart) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
    // The intact bytes, kept to build the altered copy from.
    const std::string sound = folder.read(sealed_vault_file_name);

    FileVault wrong(path);
    // "pW" differs only in case: it must come out locked, with no file message and no key held, so
    // a wrong password is never reported as damage.
    EXPECT_EQ(wrong.load("pW"), VaultLoad::locked);
    EXPECT_TRUE(wrong.vault.file_message.empty());
    EXPECT_FALSE(wrong.vault.key.held());

    std::string changed = sound;
    // Byte 5 after the header has its lowest bit flipped: the header stays as it was, and the load
    // must say unreadable instead of locked.
    changed[sealed_header_size + 5] ^= 0x01;  // one bit of the sealed records
    folder.write(sealed_vault_file_name, changed);
    FileVault damaged(path);
    EXPECT_EQ(damaged.load("pw"), VaultLoad::unreadable);
    EXPECT_TRUE(damaged.vault.locked());
    EXPECT_NE(damaged.vault.file_message.find("password20.qfv is damaged: its passwords do not match their seal"),
              std::string::npos)
        << damaged.vault.file_message;
    EXPECT_NE(damaged.vault.file_message.find(".damaged-"), std::string::npos);
    // Kept as it was, and never rewritten: a save is refused.
    std::string error;
    // The damaged vault refuses to save, and the file keeps the altered bytes.
    EXPECT_EQ(save_vault(damaged.vault, path, "pw", error), VaultSave::refused);
    EXPECT_EQ(folder.read(sealed_vault_file_name), changed);
    int copies = 0;
    // rfind(prefix, 0) == 0 is a starts-with test; exactly one copy with the damaged prefix must
    // exist.
    for (const std::string& name : folder.names()) copies += name.rfind("password20.qfv.damaged-", 0) == 0 ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

TEST(SealedVault, EveryCutAndAbsurdCostsAreRefusedWithoutADerivation) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
    const std::string sound = folder.read(sealed_vault_file_name);
    // Every prefix from 0 bytes up to one short of the whole file, the empty file included.
    for (size_t length = 0; length < sound.size(); ++length) {
        folder.write(sealed_vault_file_name, sound.substr(0, length));
        FileVault cut(path);
        // argon2id_derivations counts key derivations; an unchanged count shows the cut file was
        // refused before any derivation.
        const uint64_t before = argon2id_derivations();
        EXPECT_EQ(cut.load("pw"), VaultLoad::unreadable) << length;
        EXPECT_EQ(argon2id_derivations(), before) << length;
        EXPECT_EQ(folder.read(sealed_vault_file_name), sound.substr(0, length));
    }
    // A terabyte of memory, zero passes, a later version.
    const struct {
        size_t at;
        uint32_t value;
        const char* told;
    } headers[] = {{sealed_memlimit_at, 0xFFFFFFFFu, "beyond the"},
                   {sealed_opslimit_at, 0, "beyond the"},
                   {sealed_version_at, 2, "of a newer kind"}};
    for (const auto& h : headers) {
        std::string hostile = sound;
        // The version field is written as 2 bytes and the cost fields as 4, lowest byte first:
        // 0xFFFFFFFF gives FF FF FF FF, version 2 gives 02 00.
        for (int i = 0; i < (h.at == sealed_version_at ? 2 : 4); ++i)
            hostile[h.at + i] = static_cast<char>((h.value >> (8 * i)) & 0xFF);
        folder.write(sealed_vault_file_name, hostile);
        FileVault refused(path);
        const uint64_t before = argon2id_derivations();
        EXPECT_EQ(refused.load("pw"), VaultLoad::unreadable);
        EXPECT_EQ(argon2id_derivations(), before);
        // The message tells cost limits ("beyond the") apart from a later version ("of a newer
        // kind").
        EXPECT_NE(refused.vault.file_message.find(h.told), std::string::npos) << refused.vault.file_message;
    }
}

// The key is derived at unlock and at a new master password only: adding,
// editing and deleting records reuse it.
TEST(SealedVault, ChangesCostNoDerivationAndANewMasterGetsANewSalt) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
    FileVault open(path);
    ASSERT_EQ(open.load("pw"), VaultLoad::opened);
    // The baseline after the one derivation the unlock needed.
    const uint64_t after_unlock = argon2id_derivations();
    ByteBuffer slots;
    // Zero-filled, so every slot not set below is empty.
    buffer_create(dialog_values_size, slots);
    slots.fill(0, dialog_values_size, 0);
    put_dialog_slot_text(slots, 0, "Mail");
    put_dialog_slot_text(slots, 1, "Password: hunter2");
    EXPECT_EQ(add_vault_record(open.vault, open.context, "pw", slots).saved, VaultSave::written);
    EXPECT_EQ(delete_vault_record(open.vault, open.context, "pw", 0).saved, VaultSave::written);
    // Both the add and the delete saved the file, yet the count has not moved since the unlock.
    EXPECT_EQ(argon2id_derivations(), after_unlock);
    // One record added and one deleted leaves one.
    EXPECT_EQ(open.vault.count(), 1);

    // The salt is the seal_salt_bytes bytes starting at sealed_salt_at in the sealed file.
    const std::string salt_before = folder.read(sealed_vault_file_name).substr(sealed_salt_at, seal_salt_bytes);
    std::string error;
    // The same open vault saved under a new master: a new salt is written, the old password no
    // longer opens the file and the new one does.
    ASSERT_EQ(save_vault(open.vault, path, "new pw", error), VaultSave::written) << error;
    EXPECT_NE(folder.read(sealed_vault_file_name).substr(sealed_salt_at, seal_salt_bytes), salt_before);
    EXPECT_TRUE(VaultFileView(path, "pw").locked);
    EXPECT_FALSE(VaultFileView(path, "new pw").locked);
}

// ---- moving an older file into a sealed one ------------------------------------

TEST(VaultUpgrade, DeclinedLeavesTheOlderFileByteForByteAndIsNotOfferedAgain) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Secret", {{"Bank", "PIN: 1234"}, {"Mail", "User: ann"}});
    // The older file's bytes before the run, compared after the decline.
    const std::string before = folder.read(vault_file_name);
    VaultRun run(folder);
    // Cleared before the run so the offer appears at this unlock; the second unlock must not show
    // it, checked by the count below.
    run.session.upgrade_offered = false;
    run.script().type("Secret");
    run.enter();
    run.settle();
    run.answer("n");                        // Not Now
    run.click_button(button_lock);          // lock, then open again: no second offer
    run.click_button(button_lock);
    run.script().type("Secret");
    run.enter();
    run.settle();
    run.run();
    // Two unlocks, one offer.
    EXPECT_EQ(run.times_drawn(upgrade_line), 1);
    EXPECT_TRUE(run.session.open());
    EXPECT_EQ(run.session.count(), 2);
    // Declining leaves the older file unchanged and writes no sealed file.
    EXPECT_EQ(folder.read(vault_file_name), before);
    EXPECT_FALSE(file_exists(folder.path(sealed_vault_file_name)));
}

TEST(VaultUpgrade, AcceptedMovesTheRecordsAndRemovesTheOlderFile) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    // An empty line and non-ASCII letters, which must come through the move unchanged.
    test::seed_vault(path, "Secret", {{"Bank", "PIN: 1234"}, {"Mail", "User: ann", "", "Note: ß and Ł"}});
    // Read in the older format before the run, for comparison afterwards.
    const VaultFileView before(path, "Secret");
    VaultRun run(folder);
    run.session.upgrade_offered = false;
    run.script().type("Secret");
    run.enter();
    run.settle();
    run.answer("m");  // Move
    run.settle();
    run.enter();      // "Your passwords are now kept in the new password file."
    run.run();
    EXPECT_TRUE(run.t.drew("Your passwords are now kept in the new password file."));
    EXPECT_FALSE(file_exists(folder.path(vault_file_name)));
    ASSERT_TRUE(file_exists(folder.path(sealed_vault_file_name)));
    EXPECT_TRUE(run.session.vault.sealed());
    EXPECT_EQ(run.session.count(), 2);
    // The older name's path still opens the records, now from the sealed file, which is the only
    // one left.
    const VaultFileView after(path, "Secret");
    ASSERT_FALSE(after.locked);
    EXPECT_EQ(after.titles, before.titles);
    EXPECT_EQ(after.lines, before.lines);
}

TEST(VaultUpgrade, AVaultUnderTheDefaultGetsANewMasterPasswordFirst) {
    TempFolder folder;
    const std::string path = folder.path(vault_file_name);
    test::seed_vault(path, "Plume", {{"Bank", "PIN: 1234"}});
    VaultRun run(folder);
    run.session.upgrade_offered = false;
    // No password is typed: the run starts with a warning to dismiss, then the move offer.
    run.dismiss_warning();
    run.answer("m");  // Move
    // The new master password, typed twice.
    run.fill_fields({"Mine now", "Mine now"});
    run.enter();
    run.settle();
    run.enter();
    run.run();
    EXPECT_TRUE(run.t.drew("Please choose your own master password for the new file."));
    EXPECT_EQ(run.session.vault.master, "Mine now");
    EXPECT_FALSE(file_exists(folder.path(vault_file_name)));
    // After the move the old password "Plume" no longer opens the file; only the chosen one does.
    EXPECT_TRUE(VaultFileView(path, "Plume").locked);
    EXPECT_EQ(VaultFileView(path, "Mine now").titles, std::vector<std::string>{"Bank"});
}

// ---- locking ---------------------------------------------------------------------

bool key_wiped(const Vault& vault) {
    // Null when no key was ever derived; that counts as not wiped, so a test cannot pass without a
    // key.
    const uint8_t* bytes = vault.key.key_bytes();
    if (bytes == nullptr) return false;  // nothing was ever derived: nothing to show
    // All 2 * seal_key_bytes bytes must be zero.
    for (size_t i = 0; i < 2 * seal_key_bytes; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(VaultLock, TheLockButtonWipesTheKeyAndUnlockAsksAgain) {
    TempFolder folder;
    test::seed_vault(folder.path(vault_file_name), "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
    VaultRun run(folder);
    run.script().type("pw");
    run.enter();
    run.settle();
    bool open_before = false, wiped = false;
    // Script steps run at that point in the run; the results are kept in locals and checked after
    // run().
    run.script().run([&] { open_before = run.session.open() && run.session.vault.key.held(); });
    run.click_button(button_lock);
    // After the lock, the key bytes are zero and no record data is left in memory.
    run.script().run([&] { wiped = key_wiped(run.session.vault) && run.session.vault.records.data.empty(); });
    run.script().key(Key::enter);  // Enter on the locked screen: the prompt
    run.settle();
    run.script().type("pw");
    run.enter();
    run.settle();
    run.run();
    EXPECT_TRUE(open_before);
    EXPECT_TRUE(wiped);
    EXPECT_TRUE(run.t.drew("Your passwords are locked."));
    EXPECT_TRUE(run.t.drew("Unlock"));
    // Once at the first unlock and once after the lock.
    EXPECT_EQ(run.times_drawn(prompt_line), 2);
    EXPECT_TRUE(run.session.open());
    EXPECT_EQ(run.session.count(), 1);
}

TEST(VaultLock, TheVaultLocksItselfAfterTheSetMinutesWithoutInput) {
    // 5 minutes is 300000 ms, so 300500 ms idle locks and 240000 ms does not; 0 minutes never
    // locks, even after an hour; 1 minute is 60000 ms, so 61000 ms locks.
    const struct {
        int minutes;
        uint32_t idle_ms;
        bool locked;
    } cases[] = {{5, 5 * 60 * 1000 + 500, true}, {5, 4 * 60 * 1000, false}, {0, 60 * 60 * 1000, false},
                 {1, 61 * 1000, true}};
    for (const auto& c : cases) {
        TempFolder folder;
        test::seed_vault(folder.path(vault_file_name), "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
        VaultRun run(folder);
        run.session.lock_minutes = c.minutes;
        run.script().type("pw");
        run.enter();
        run.settle();
        int told_before = 0;
        // Counted before the wait, so only a message drawn by the idle lock raises the count.
        run.script().run([&] { told_before = run.times_drawn("Your passwords are locked."); });
        run.script().wait(c.idle_ms);
        bool locked = false;
        int told_after = 0;
        run.script().run([&] {
            locked = !run.session.open();
            told_after = run.times_drawn("Your passwords are locked.");
        });
        run.run();
        EXPECT_EQ(locked, c.locked) << c.minutes << " minutes, idle " << c.idle_ms;
        // The locked message is drawn anew exactly when the vault locked.
        EXPECT_EQ(told_after > told_before, c.locked);
        if (c.locked) {
            EXPECT_TRUE(key_wiped(run.session.vault));
        }
    }
}

// The pointer crossing a window in the background is not someone using it.
TEST(VaultLock, MouseMovesOverAWindowInTheBackgroundAreNoInput) {
    for (const bool background : {false, true}) {
        TempFolder folder;
        test::seed_vault(folder.path(vault_file_name), "pw", {{"Bank", "PIN: 1234"}}, VaultFormat::sealed);
        VaultRun run(folder);
        run.session.lock_minutes = 1;
        run.script().focus(true);
        run.script().type("pw");
        run.enter();
        run.settle();
        if (background) run.script().focus(false);
        // Twelve waits of 10 s make 120 s, twice the one-minute limit; in front each move counts
        // as input and keeps the vault open, in the background none does and it locks.
        for (int i = 0; i < 12; ++i) {
            run.script().wait(10 * 1000);
            // The x position changes by one each time, so every move is to a new place.
            run.script().move(500 + i, 400);
        }
        bool locked = false;
        run.script().run([&] { locked = !run.session.open(); });
        run.run();
        EXPECT_EQ(locked, background) << (background ? "in the background" : "in front");
    }
}

// ---- secret values ---------------------------------------------------------------

TEST(VaultSecretsOnScreen, SecretValuesAreDotsUntilShownAndHideForTheNextRecord) {
    TempFolder folder;
    // "Bank PIN" is kept hidden while "User" and "Passport" are shown.
    test::seed_vault(folder.path(vault_file_name), "pw",
                     {{"Bank", "User: ann", "Bank PIN: 4711", "Passport: X123"}, {"Mail", "Password: hunter2"}},
                     VaultFormat::sealed);
    VaultRun run(folder);
    run.script().type("pw");
    run.enter();
    run.settle();
    bool hidden_first = false, shown_after = false;
    run.script().run([&] {
        // 4711 must appear in no part of the screen, while ann and X123 are drawn and four dots
        // stand for its four digits.
        hidden_first = !run.drew_part("4711") && run.t.drew("ann") && run.t.drew("X123") &&
                       run.t.drew(std::string(vault_hidden_dots(4)));
    });
    const VaultLayout l = run.layout();
    // The Show button, 32 pixels in from the panel's right edge and 10 below the title line.
    run.script().click(l.panel_right() + 1 - 32, VaultLayout::title_y + 10);  // Show
    run.script().run([&] { shown_after = run.t.drew("4711"); });
    run.click_row(1);  // another record: hidden again
    bool hidden_again = false;
    // Choosing row 1 moves the selection to the Mail record and clears show_secrets.
    run.script().run([&] { hidden_again = !run.session.show_secrets && run.session.selection == 1; });
    run.script().ctrl_letter('h');  // Ctrl+H shows it
    run.run();
    EXPECT_TRUE(hidden_first);
    EXPECT_TRUE(shown_after);
    // Once the values are shown, the button reads Hide.
    EXPECT_TRUE(run.t.drew("Hide"));
    EXPECT_TRUE(hidden_again);
    // Ctrl+H shows the Mail record's password.
    EXPECT_TRUE(run.t.drew("hunter2"));
}

}  // namespace
}  // namespace qf
