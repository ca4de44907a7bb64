// The window program's way to the sync's module: where the module is looked
// for and what one that does not fit gets; that while no account exists (no
// carddav.db) only the Sync and Account buttons ask for the sync; and that
// without the module the backup of carddav.db and --sync fail with the
// reason while everything else goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/address_screen.h"
#include "app/sync_module.h"
#include "app/test_env.h"
#include "sync/sync_screen.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

std::string test_module(const std::string& kind) {
    return std::string(QF_TEST_MODULES) + "test_sync_module_" + kind + ".so";
}

// What each place holds: nothing, one of the test modules, or bytes that
// are no library.
void put_module(const std::string& path, const char* kind) {
    if (!kind) return;
    fs::create_directories(fs::path(path).parent_path());
    if (std::strcmp(kind, "garbage") == 0)
        std::ofstream(path, std::ios::binary) << "not a shared object at all";
    else
        fs::copy_file(test_module(kind), path);
}

struct LoadCase {
    const char* name;
    const char* beside;     // in the program's folder
    const char* installed;  // in ../lib/quillfield/
    const char* error;      // a part of the reason; nullptr when it loads
};

TEST(SyncModuleLoad, TheFirstModuleFoundIsLoadedIfItFitsElseTheReasonIsGiven) {
    const LoadCase cases[] = {
        {"beside the program", "good", nullptr, nullptr},
        {"where make install puts it", nullptr, "good", nullptr},
        {"the one beside the program is taken first", "old_version", "good", "another version of Quillfield"},
        {"nowhere", nullptr, nullptr, "is in none of the places"},
        {"no library", "garbage", nullptr, "bin/quillfield-sync.so"},
        {"no entry point", "no_entry", nullptr, "quillfield_sync_functions"},
        {"another version of the table", "old_version", nullptr, "another version of Quillfield"},
    };
    for (const LoadCase& c : cases) {
        test::TempFolder folder;
        const std::string bin = folder.path("bin/");
        fs::create_directories(bin);
        const std::vector<std::string> places = sync_module_places(bin);
        ASSERT_EQ(places.size(), 2u);
        put_module(bin + sync_module_name, c.beside);
        put_module(folder.path("lib/quillfield/") + sync_module_name, c.installed);

        std::string error;
        const SyncFunctions* functions = load_sync_module(places, error);
        if (c.error) {
            EXPECT_EQ(functions, nullptr) << c.name;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
            continue;
        }
        ASSERT_NE(functions, nullptr) << c.name << ": " << error;
        EXPECT_EQ(functions->version, sync_functions_version);
        std::ostringstream out, err;
        EXPECT_EQ(functions->sync_command(AppPaths{}, "https://dav.example", "ann", out, err), 42) << c.name;
        EXPECT_EQ(out.str(), "test module: ann at https://dav.example") << c.name;
    }
}

// A table that counts its calls, in place of the sync.
struct Calls {
    int set_up = 0, now = 0, plan = 0, clock = 0, floor = 0, command = 0, snapshot = 0;
};
Calls calls;
constexpr char snapshot_bytes[] = "the database as SQLite copies it";

SyncFunctions counting_sync() {
    SyncFunctions f;
    f.set_up_account = [](Ui&, AddressSession&, SyncWindowState&) { ++calls.set_up; };
    f.sync_now = [](Ui&, AddressSession&, SyncWindowState&) { ++calls.now; };
    f.plan_timed_sync = [](Ui&, SyncWindowState&) { ++calls.plan; };
    f.sync_by_the_clock = [](Ui&, AddressSession&, SyncWindowState&) { ++calls.clock; };
    f.apply_id_floor = [](const std::string&, AddressBook& book) {
        ++calls.floor;
        book.id_floor = 500;
    };
    f.sync_command = [](const AppPaths&, const std::string&, const std::string&, std::ostream& out, std::ostream&) {
        ++calls.command;
        out << "Synced.\n";
        return 0;
    };
    f.read_database_snapshot = [](const std::string&, ByteBuffer& bytes, std::string&) {
        ++calls.snapshot;
        buffer_create(sizeof snapshot_bytes - 1, bytes);
        std::memcpy(bytes.data(), snapshot_bytes, sizeof snapshot_bytes - 1);
        return DataFileState::sound;
    };
    return f;
}

class CountingSync : public test::CommandLineTest {
protected:
    const SyncFunctions table = counting_sync();
    void SetUp() override {
        calls = {};
        use_sync_functions(&table);
    }
    void TearDown() override { use_sync_functions(quillfield_sync_functions()); }
    std::string data(const std::string& name) const { return env.data() + name; }
};

TEST_F(CountingSync, WithoutCarddavDbOnlyTheButtonsAskForTheSync) {
    test::TestUi t;
    AddressSession session;
    SyncWindowState state;
    state.database = data("carddav.db");
    AddressSyncHooks hooks;
    connect_sync_hooks(hooks, state, true);
    for (const bool account : {false, true}) {
        if (account) std::ofstream(state.database) << "";
        calls = {};
        session.book.id_floor = 99;
        t.ui.alarm.set(0, 60000);
        hooks.book_loaded(session.book);
        hooks.plan_timed_sync(t.ui);
        hooks.timed_sync(t.ui, session);
        hooks.sync_now(t.ui, session);
        hooks.set_up_account(t.ui, session);
        const char* with = account ? "with carddav.db" : "without carddav.db";
        EXPECT_EQ(calls.floor, account ? 1 : 0) << with;
        EXPECT_EQ(session.book.id_floor, account ? 500u : 0u) << with;
        EXPECT_EQ(calls.plan, account ? 1 : 0) << with;
        // The alarm is the plan's to set; without an account none stays armed.
        EXPECT_FALSE(t.ui.alarm.armed) << with;
        EXPECT_EQ(calls.clock, account ? 1 : 0) << with;
        EXPECT_EQ(calls.now, 1) << with;
        EXPECT_EQ(calls.set_up, 1) << with;
    }
    // A picture of the screen plans no sync by the clock.
    AddressSyncHooks picture;
    connect_sync_hooks(picture, state, false);
    EXPECT_TRUE(picture.sync_now && picture.book_loaded);
    EXPECT_FALSE(picture.plan_timed_sync || picture.timed_sync);
}

TEST_F(CountingSync, WithoutTheModuleOnlyTheBackupOfCarddavDbAndSyncFail) {
    std::ofstream(data("address10.dat"), std::ios::binary) << "addresses";
    ASSERT_EQ(run({"--backup", path("no-database.tar")}), 0) << err.str();
    EXPECT_EQ(calls.snapshot, 0);
    std::ofstream(data("carddav.db"), std::ios::binary) << "the file as it lies";
    ASSERT_EQ(run({"--backup", path("with-database.tar")}), 0) << err.str();
    EXPECT_EQ(calls.snapshot, 1);
    ASSERT_EQ(run({"--sync"}), 0) << err.str();
    EXPECT_EQ(calls.command, 1);

    use_sync_functions(nullptr, "no module here");
    const std::string reason = "The contacts' sync could not be loaded: no module here.";
    EXPECT_EQ(run({"--backup", path("refused.tar")}), 1);
    EXPECT_EQ(err.str(), reason + " carddav.db is copied through it; no backup was written.\n");
    EXPECT_FALSE(fs::exists(path("refused.tar")));
    EXPECT_EQ(run({"--sync"}), 1);
    EXPECT_EQ(err.str(), reason + "\n");
    EXPECT_EQ(out.str(), "");
    // The restore needs no SQLite: the snapshot comes back as the file, and
    // the journal of the file it replaces goes.
    std::ofstream(data("carddav.db-journal"), std::ios::binary) << "a journal";
    ASSERT_EQ(run({"--restore", path("with-database.tar")}), 0) << err.str();
    std::ifstream restored(data("carddav.db"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), snapshot_bytes);
    EXPECT_FALSE(fs::exists(data("carddav.db-journal")));
}

}  // namespace
}  // namespace qf
