// The program's whole run against faults on disk: links, planted and foreign
// locks, damaged and unreadable files, leftovers of interrupted saves, modes,
// and saves that fail at Quit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addresses/address_fixture.h"
#include "app/app.h"
#include "platform/scripted_platform.h"
#include "test_env.h"
#include "toolkit/bitmaps.h"
#include "vault/vault_file.h"
#include "vault/vault_screen_fixture.h"
#include "vault/vault_screen_parts.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes from start to end. A missing or unreadable file gives an empty
// string and no error, so a later comparison with expected contents simply fails.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file and writes the bytes in binary mode, so they land byte for byte
// with no newline translation.
void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

using test::mode_of;
using test::today;

// Builds an address file of records numbered 1 to `count`, each named "FirstN"/"LastN" with
// "Company", and joins them into one byte string that tests write directly as a data file.
std::string address_bytes(int count) {
    std::vector<test::Bytes> records;
    for (int i = 1; i <= count; ++i)
        records.push_back(test::address_record(static_cast<uint32_t>(i), 1, 0,
                                               {"First" + std::to_string(i), "Last" + std::to_string(i), "Company"}));
    const test::Bytes all = test::joined(records);
    return std::string(all.begin(), all.end());
}

// A vault of `count` records under the default password, as bytes.
std::string vault_bytes(const std::string& folder, int count) {
    std::vector<test::RecordTexts> records;
    for (int i = 1; i <= count; ++i) records.push_back({"Site " + std::to_string(i), "User: u" + std::to_string(i)});
    // The vault is seeded in a scratch file inside `folder`, read back and removed, so only the
    // bytes remain and no extra file is left where the caller's data lives.
    const std::string path = folder + "/seed.dat";
    test::seed_vault(path, builtin_default_master_password, records);
    std::string bytes = read_all(path);
    fs::remove(path);
    return bytes;
}

// Runs the whole program on the scripted platform with the environment's program path. `args`
// names the starting screen, and the result is the program's exit code.
int run(ScriptedPlatform& platform, const test::TempEnv& env, std::vector<std::string> args = {}) {
    return run_quillfield(platform, args, env.program());
}

// ---- links --------------------------------------------------------------------------

TEST(DataSafety, LinkedDataFilesStayLinksAndTheirTargetsAreUpdated) {
    // The address file links to a real file outside the data folder. The setup file is a relative
    // link whose target does not exist yet. Both must still be links after the run.
    test::TempEnv env;
    const std::string target = env.root() + "/elsewhere/addr.dat";
    fs::create_directories(env.root() + "/elsewhere");
    write_all(target, address_bytes(3));
    fs::create_symlink(target, env.data() + "address10.dat");
    fs::create_symlink("../elsewhere/setup.dat", env.data() + "setup10.dat");
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env, {"address"}), 0);
    EXPECT_TRUE(fs::is_symlink(env.data() + "address10.dat"));
    EXPECT_TRUE(fs::is_symlink(env.data() + "setup10.dat"));
    EXPECT_EQ(read_all(target), address_bytes(3));  // written back on leaving the screen
    // The setup target did not exist before the run, so finding it at 2048 bytes shows the save
    // created it through the relative link instead of replacing the link.
    EXPECT_EQ(fs::file_size(env.root() + "/elsewhere/setup.dat"), 2048u);
}

TEST(DataSafety, TheVaultIsSavedThroughItsLinkAndPrivate) {
    test::TempFolder data, elsewhere;
    ::chmod(data.path().c_str(), 0755);
    // The data folder is opened to 0755 first, so the 0600 checks below rest on each file's own
    // mode and not on a private folder.
    fs::create_symlink(elsewhere.path("vault.dat"), data.path(vault_file_name));
    Vault vault;
    VaultContext context;
    context.path = data.path(vault_file_name);
    load_vault(vault, context, "pw");
    // Setting the enciphered format makes the save write that layout. An empty vault in it is 256
    // bytes, which the target's size must show.
    vault.format = VaultFormat::enciphered;
    std::string error;
    ASSERT_EQ(save_vault(vault, context.path, "pw", error), VaultSave::written) << error;
    EXPECT_TRUE(fs::is_symlink(context.path));
    EXPECT_EQ(fs::file_size(elsewhere.path("vault.dat")), 256u);
    EXPECT_EQ(mode_of(elsewhere.path("vault.dat")), 0600);

    // A new vault's sealed file likewise.
    {
        test::TempFolder fresh;
        ::chmod(fresh.path().c_str(), 0755);
        fs::create_symlink(elsewhere.path("sealed.qfv"), fresh.path(sealed_vault_file_name));
        VaultContext fresh_context;
        fresh_context.path = fresh.path(vault_file_name);
        Vault sealed;
        // The test helpers' sealing is set before loading so this new vault is saved sealed. With
        // no records, the target must hold only the sealed header and its tag.
        sealed.sealing = test::cheap_sealing;
        load_vault(sealed, fresh_context, "pw");
        ASSERT_EQ(save_vault(sealed, fresh_context.path, "pw", error), VaultSave::written) << error;
        EXPECT_TRUE(fs::is_symlink(fresh.path(sealed_vault_file_name)));
        EXPECT_EQ(fs::file_size(elsewhere.path("sealed.qfv")), sealed_header_size + seal_tag_bytes);
        EXPECT_EQ(mode_of(elsewhere.path("sealed.qfv")), 0600);
    }

    // An existing readable vault becomes private at its next save.
    fs::remove(context.path);
    // Removing the path deletes only the link, not its target. A plain copy readable at 0644 is
    // put in its place to show that a save narrows an existing vault to 0600.
    data.write(vault_file_name, read_all(elsewhere.path("vault.dat")));
    ::chmod(context.path.c_str(), 0644);
    ASSERT_EQ(load_vault(vault, context, "pw"), VaultLoad::opened);
    ASSERT_EQ(save_vault(vault, context.path, "pw", error), VaultSave::written) << error;
    EXPECT_EQ(mode_of(context.path), 0600);
}

TEST(DataSafety, ErrorLogIsPrivateUnderAnOpenFolder) {
    // The log is created under a folder that others may list, so its own mode must be 0600.
    test::TempEnv env;
    ::chmod(env.data().c_str(), 0755);
    ScriptedPlatform platform;
    ASSERT_EQ(run(platform, env), 0);
    ASSERT_TRUE(fs::exists(env.data() + "error.log"));
    EXPECT_EQ(mode_of(env.data() + "error.log"), 0600);
}

// ---- the lock -------------------------------------------------------------------------

// Without $XDG_RUNTIME_DIR the lock lies in the shared temporary folder.
std::string shared_lock(test::TempEnv& env) {
    // The variable is set empty so the lock falls back to the shared tmp folder under the test
    // root. The name ends with the effective uid; for example, uid 1000 gives "Quillfield In
    // Use-1000.dat".
    env.set("XDG_RUNTIME_DIR", "");
    return env.root() + "/tmp/Quillfield In Use-" + std::to_string(::geteuid()) + ".dat";
}

TEST(DataSafety, APlantedLinkAtTheLockIsNeverFollowed) {
    test::TempEnv env;
    const std::string lock = shared_lock(env);
    const std::string victim = env.root() + "/victim";
    write_all(victim, "precious");
    // The lock path is planted as a link to a file with known contents. The run must still open
    // its window, leave that file's contents alone and keep the link as it was.
    fs::create_symlink(victim, lock);
    ScriptedPlatform platform;
    EXPECT_EQ(run(platform, env), 0);
    EXPECT_TRUE(platform.window_created);
    EXPECT_EQ(read_all(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(lock));
}

TEST(DataSafety, AnotherUsersLockNeverRefusesTheStart) {
    test::TempEnv env;
    const std::string lock = shared_lock(env);
    // Another user's copy holds its own lock in the same folder.
    const std::string theirs = env.root() + "/tmp/Quillfield In Use-65534.dat";
    // Another user's running copy is imitated by holding an exclusive, non-blocking flock on a
    // lock file named with uid 65534. Our start must show no boxes and leave that file in place.
    const int their_fd = ::open(theirs.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(their_fd, 0);
    ASSERT_EQ(::flock(their_fd, LOCK_EX | LOCK_NB), 0);
    ScriptedPlatform platform;
    EXPECT_EQ(run(platform, env), 0);
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_TRUE(fs::exists(theirs));

    // A file of another owner under our own name, held by its owner.
    if (::geteuid() == 0) {
        // Only root can give a file to another owner with chown, so this part runs only as root. A
        // file at our own lock name, owned by uid 65534 and locked by that holder, must neither
        // stop the start nor be rewritten.
        write_all(lock, "not ours\n");
        ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
        const int planted = ::open(lock.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
        ScriptedPlatform second;
        EXPECT_EQ(run(second, env), 0);
        EXPECT_TRUE(second.boxes.empty());
        EXPECT_EQ(read_all(lock), "not ours\n");
        ::close(planted);
    }
    ::close(their_fd);
}

TEST(DataSafety, OurOwnLockHeldByALiveCopyStillRefuses) {
    test::TempEnv env;
    const std::string lock = shared_lock(env);
    // Holding the lock through InstanceLock in this process makes the run see a live copy. It must
    // exit non-zero and show exactly one box with the "already running" caption.
    InstanceLock first;
    ASSERT_TRUE(first.acquire(lock));
    ScriptedPlatform platform;
    EXPECT_NE(run(platform, env), 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Quillfield is already running.");
    // A leftover of ours that no one holds is taken over.
    first.release();
    // After release, the lock file remains with contents that no one holds. The next run must take
    // it over and start normally; the file is gone once that run ends.
    write_all(lock, "99999\n");
    ScriptedPlatform again;
    EXPECT_EQ(run(again, env), 0);
    EXPECT_FALSE(fs::exists(lock));
}

// ---- leftovers --------------------------------------------------------------------------

TEST(DataSafety, LeftoversOfInterruptedSavesAreRemovedAtStart) {
    test::TempEnv env;
    // Leftover names are a dot, the data file's name and three numeric fields. Those beside known
    // data files must go, while notes.txt, which follows no such pattern, stays.
    write_all(env.data() + ".password10.dat.4242.123456.0", "a whole enciphered vault");
    write_all(env.data() + ".address10.dat.4242.123456.1", "half an address book");
    write_all(env.data() + "notes.txt", "the user's own");
    // The sync database's journal is no leftover: it holds what SQLite rolls
    // back after a crash. A restore's cut-off copy of the database is one.
    // (The run starts on the vehicle screen: the address screen would open
    // the database, and SQLite itself judges a journal there.)
    write_all(env.data() + "carddav.db", "a database");
    write_all(env.data() + "carddav.db-journal", "a journal");
    write_all(env.data() + ".carddav.db.4242.123456.3", "half a restored database");
    // A print profile kept elsewhere through a link: the leftover beside its
    // target goes, other files there stay.
    const std::string elsewhere = env.root() + "/profiles/";
    fs::create_directory(elsewhere);
    write_all(elsewhere + "vp.dat", "profile");
    write_all(elsewhere + ".vp.dat.4242.123456.2", "half a profile");
    write_all(elsewhere + ".other.dat.4242.123456.2", "someone else's");
    // VP7001000.dat links to vp.dat in another folder. The leftover named after vp.dat beside the
    // target is removed, but the one named after other.dat stays, because no data file links to
    // it.
    fs::create_symlink(elsewhere + "vp.dat", env.data() + "VP7001000.dat");
    ScriptedPlatform platform;
    // Starting on the vehicle screen keeps carddav.db unopened, so the journal is judged only by
    // the start-up cleanup, which must leave its bytes as they were.
    ASSERT_EQ(run(platform, env, {"vehicle"}), 0);
    EXPECT_FALSE(fs::exists(env.data() + ".password10.dat.4242.123456.0"));
    EXPECT_FALSE(fs::exists(env.data() + ".address10.dat.4242.123456.1"));
    EXPECT_TRUE(fs::exists(env.data() + "notes.txt"));
    EXPECT_EQ(read_all(env.data() + "carddav.db-journal"), "a journal");
    EXPECT_FALSE(fs::exists(env.data() + ".carddav.db.4242.123456.3"));
    EXPECT_FALSE(fs::exists(elsewhere + ".vp.dat.4242.123456.2"));
    EXPECT_TRUE(fs::exists(elsewhere + ".other.dat.4242.123456.2"));
    EXPECT_TRUE(fs::is_symlink(env.data() + "VP7001000.dat"));
}

// ---- damaged files ------------------------------------------------------------------------

struct DamageCase {
    // Used by the instantiation's name generator as the test-name suffix, so it must be a valid
    // gtest name: letters, digits and underscores only.
    const char* name;
    const char* file;   // which data file is damaged
    // Takes the environment so vault cases can seed their scratch vault under its root before
    // cutting or extending the bytes.
    std::function<std::string(const test::TempEnv&)> bytes;
    const char* problem;  // what the message says
};

class DamagedFiles : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, AreToldOnceAndKeptBesideBeforeAnyRewrite) {
    const DamageCase& c = GetParam();
    test::TempEnv env;
    // The damaged bytes are produced once and kept, because the same `original` is later compared
    // with the kept copy.
    const std::string original = c.bytes(env);
    const std::string file = env.data() + c.file;
    write_all(file, original);
    ScriptedPlatform platform;
    platform.wait(500);  // the loads poll the window; the script must not end meanwhile
    // Only the address file case starts on the address screen. Every other case starts on the
    // password screen, which loads the vault.
    const std::string module = std::string(c.file) == "address10.dat" ? "address" : "password";
    ASSERT_EQ(run(platform, env, {module}), 0);

    // The kept copy is the file's name, then ".damaged-", then the date from test::today. It must
    // hold exactly the original bytes and have mode 0600.
    const std::string copy = std::string(c.file) + ".damaged-" + today();
    EXPECT_EQ(read_all(env.data() + copy), original);
    EXPECT_EQ(mode_of(env.data() + copy), 0600);
    const std::string log = read_all(env.data() + "error.log");
    EXPECT_NE(log.find(std::string(c.file) + " is damaged: " + c.problem), std::string::npos) << log;
    EXPECT_NE(log.find("The file as it was is kept as " + copy + "."), std::string::npos) << log;

    // The next run sees the same damage: it is told again, but no second copy is made.
    ScriptedPlatform second;
    ASSERT_EQ(run(second, env, {module}), 0);
    // The second run logs the damage again. No "-2" copy may appear beside the first one.
    EXPECT_FALSE(fs::exists(env.data() + copy + "-2"));
}

const char* short_vault = "it is too short to hold a password file";
const char* vault_length = "its length does not match the length its header gives";
const char* address_damage = "part of it is not address records";

// The cases are: vaults of 0, 1 and 200 bytes (too short); a 40-record vault cut to 1000 bytes and
// a 2-record vault with 4 bytes appended (length mismatch); and an 86-record address file cut in
// half.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFiles,
    testing::Values(
        DamageCase{"vault_of_0_bytes", "password10.dat", [](const test::TempEnv&) { return std::string(); },
                   short_vault},
        DamageCase{"vault_of_1_byte", "password10.dat", [](const test::TempEnv&) { return std::string("x"); },
                   short_vault},
        DamageCase{"vault_of_200_bytes", "password10.dat",
                   [](const test::TempEnv& env) { return vault_bytes(env.root(), 3).substr(0, 200); }, short_vault},
        DamageCase{"vault_cut_to_1000_bytes", "password10.dat",
                   [](const test::TempEnv& env) { return vault_bytes(env.root(), 40).substr(0, 1000); }, vault_length},
        DamageCase{"vault_with_bytes_appended", "password10.dat",
                   [](const test::TempEnv& env) { return vault_bytes(env.root(), 2) + "tail"; }, vault_length},
        DamageCase{"address_file_cut_in_half", "address10.dat",
                   [](const test::TempEnv&) {
                       // The cut falls at half the byte length, whatever record boundary that
                       // lands on.
                       const std::string all = address_bytes(86);
                       return all.substr(0, all.size() / 2);
                   },
                   address_damage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataSafety, ADamagedVaultIsRewrittenOnlyAfterItsCopyIsKept) {
    test::TempEnv env;
    // Loading a vault cut to 1000 bytes must still open it, marked damaged, with a record count
    // strictly between 0 and 40.
    const std::string cut = vault_bytes(env.root(), 40).substr(0, 1000);
    write_all(env.data() + vault_file_name, cut);
    Vault vault;
    VaultContext context;
    context.path = env.data() + vault_file_name;
    ASSERT_EQ(load_vault(vault, context, builtin_default_master_password), VaultLoad::opened);
    EXPECT_TRUE(vault.damaged);
    EXPECT_GT(vault.count(), 0);
    EXPECT_LT(vault.count(), 40);
    std::string error;
    // The save must first keep the cut bytes as the dated copy and then rewrite the vault. After
    // that, a reload shows neither damage nor any file message.
    ASSERT_EQ(save_vault(vault, context.path, builtin_default_master_password, error), VaultSave::written);
    EXPECT_EQ(read_all(env.data() + "password10.dat.damaged-" + today()), cut);
    ASSERT_EQ(load_vault(vault, context, builtin_default_master_password), VaultLoad::opened);
    EXPECT_FALSE(vault.damaged);
    EXPECT_TRUE(vault.file_message.empty());
}

TEST(DataSafety, AVaultScreenShowsTheDamageOnceAndNamesTheCopy) {
    test::TempFolder folder;
    // 200 bytes of 'x' produce the "too short" damage, as in the table's 200-byte case.
    folder.write(vault_file_name, std::string(200, 'x'));
    test::VaultRun first(folder);
    first.run();
    EXPECT_TRUE(first.drew_part("password10.dat is damaged: it is too short to hold a"));
    EXPECT_TRUE(first.drew_part("password10.dat.damaged-" + today()));
    // Entering again in the same run tells nothing new.
    const size_t drawn = first.t.texts.size();
    first.run();
    for (size_t i = drawn; i < first.t.texts.size(); ++i)
        EXPECT_EQ(first.t.texts[i].text.find("is damaged"), std::string::npos);
}

TEST(DataSafety, PictureOfTheDamageMessage) {
    const char* shots = std::getenv("QF_SHOTS");
    // Runs only when QF_SHOTS names a folder. It loads the real backgrounds and sets the
    // screenshot path, so the run writes a picture of the damage message.
    if (!shots) GTEST_SKIP() << "QF_SHOTS names no folder";
    test::TempFolder folder;
    folder.write(vault_file_name, std::string(200, 'x'));
    test::VaultRun run(folder);
    load_background(run.t.ui, "", "BACKGROUND", run.t.ui.background_image);
    load_background(run.t.ui, "", "POPUP", run.t.ui.popup_image);
    run.t.ui.screenshot_path = std::string(shots) + "/vault_damaged.png";
    run.run();
}

// ---- unreadable files ----------------------------------------------------------------------

// Runs `check` where the data folder cannot be read: as another user when
// this one is root (permissions do not bind root), else with the folder's
// permissions taken away. Returns the check's exit code.
int where_folder_unreadable(const std::string& folder, const std::function<int()>& check) {
    // Forking keeps the uid change inside the child. The child exits with the check's code, or
    // with 90 if dropping privileges fails.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            // The gid is dropped before the uid, because once the process is no longer root,
            // setgid would be refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        } else {
            ::chmod(folder.c_str(), 0);
        }
        ::_exit(check());
    }
    // The child's chmod changes the real folder, so the parent restores 0700 after waiting. A
    // child that did not exit normally is reported as 99.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(folder.c_str(), 0700);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(DataSafety, AnUnreadableFolderIsToldAndNeverWritten) {
    test::TempFolder data;
    data.write("address10.dat", address_bytes(2));
    const std::string vault = vault_bytes(data.path("."), 2);
    data.write(vault_file_name, vault);
    // Each step returns its own code from 1 to 5, so a failure shows which step differed. rfind
    // with position 0 tests whether the text starts with the given message.
    const int code = where_folder_unreadable(data.path(), [&] {
        AddressBook book;
        book.file = data.path("address10.dat");
        std::string error;
        if (load_addresses(book, error)) return 1;
        if (error.rfind("address10.dat could not be read (Permission denied).", 0) != 0) return 2;
        Vault v;
        VaultContext context;
        context.path = data.path(vault_file_name);
        if (load_vault(v, context, builtin_default_master_password) != VaultLoad::unreadable) return 3;
        if (v.file_message.rfind("password10.dat could not be read (Permission denied).", 0) != 0) return 4;
        if (save_vault(v, context.path, builtin_default_master_password, error) != VaultSave::refused) return 5;
        return 0;
    });
    EXPECT_EQ(code, 0);
    // Both files still hold their original bytes after the child ends, so nothing in the
    // unreadable run wrote to them.
    EXPECT_EQ(data.read("address10.dat"), address_bytes(2));
    EXPECT_EQ(data.read(vault_file_name), vault);
}

// ---- failed saves at Quit ---------------------------------------------------------------------

TEST(DataSafety, SavesThatFailAtQuitAreReportedBeforeTheProgramEnds) {
    test::TempEnv env;
    write_all(env.data() + "address10.dat", address_bytes(40));  // larger than the limit below
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with "File too large" instead of
    // killing the test process. The limit and the handler are restored right after the run.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // The 1000-byte limit covers every file this process writes. The 40-record address book and
    // the 2048-byte setup file exceed it, so both saves fail.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ScriptedPlatform platform;
    // A changed selection: the book must be written when the screen is left
    // (an unchanged one is left alone). Space saves at once too; that
    // failure's own message is answered.
    platform.type(" ");
    platform.wait(100);
    // Enter answers the box from the immediate save's failure, so the only box counted afterwards
    // is the summary shown at Quit.
    platform.key(Key::enter);
    platform.wait(100);
    const int status = run(platform, env, {"address"});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(status, 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].caption, "Quillfield: changes not saved");
    EXPECT_NE(platform.boxes[0].text.find("Could not save address10.dat: File too large."), std::string::npos);
    EXPECT_NE(platform.boxes[0].text.find("Could not save setup10.dat: File too large."), std::string::npos);
    // The address file still holds its 40 original records, so the failed save left the old file
    // intact.
    EXPECT_EQ(read_all(env.data() + "address10.dat"), address_bytes(40));
}

TEST(DataSafety, AFailedVaultSaveIsRememberedRetriedOnLeavingAndForgottenOnceSaved) {
    test::TempFolder folder;
    // The vault is seeded empty under the password "Plume", which is used again later to read it
    // back.
    test::seed_vault(folder.path(vault_file_name), "Plume", {});  // an older, empty vault
    test::VaultRun run(folder);
    run.click_button(button_add);
    run.fill_fields({"Bank", "User: ann", "Note: " + std::string(50, 'n')});
    run.click_dialog_button(test::add_dialog, 0);
    run.settle();
    run.enter();  // the message that the save failed

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 300;  // an empty vault (256 bytes) fits, one record does not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // With the 300-byte limit in place, leaving the screen tries the save again, and it fails
    // again.
    run.run();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    // The save failed when the record was added and again on leaving.
    const FailedSave* failed = run.t.ui.failed_saves.find(run.session.vault_file);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, "Could not save password10.dat: File too large.");
    EXPECT_EQ(run.session.count(), 1);  // the record is still in memory
    EXPECT_TRUE(run.drew_part("Could not save password10.dat: File too large."));

    // With room again, leaving the screen saves it.
    save_vault_on_leaving(run.t.ui, run.session);
    EXPECT_EQ(run.t.ui.failed_saves.find(run.session.vault_file), nullptr);
    EXPECT_EQ(test::VaultFileView(folder.path(vault_file_name), "Plume").titles, std::vector<std::string>{"Bank"});
}

}  // namespace
}  // namespace qf
