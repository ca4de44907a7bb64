// The account's password in a real secret store: a private session bus with
// GNOME Keyring's secret service on it, unlocked for the test, as a desktop
// session has. Without a store the look-up says so at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sync/password_keeper.h"
#include "test_support.h"

namespace qf {
namespace {

// Runs a command line through the shell and gives back what it printed.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
        pclose(pipe);
    }
    return out;
}

class SecretStoreTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder;
        const std::string root = folder_->path();
        const std::string run = root + "run";
        std::system(("mkdir -p '" + run + "' && chmod 700 '" + run + "'").c_str());
        env_ = new test::EnvGuard;
        env_->set("HOME", root);
        env_->set("XDG_DATA_HOME", root + "data");
        env_->set("XDG_RUNTIME_DIR", run);
        const std::string bus = output_of("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null");
        const size_t line = bus.find('\n');
        if (line == std::string::npos) return;
        env_->set("DBUS_SESSION_BUS_ADDRESS", bus.substr(0, line));
        bus_pid_ = std::atoi(bus.c_str() + line + 1);
        // The keyring is made and unlocked with this password, as a login does.
        output_of("printf 'session' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null");
        ready_ = true;
    }
    static void TearDownTestSuite() {
        output_of("pkill -u $(id -u) -f 'gnome-keyring-daemon --unlock --components=secrets' 2>/dev/null");
        if (bus_pid_ > 0) kill(bus_pid_, SIGTERM);
        delete env_;
        delete folder_;
    }
    void SetUp() override {
        if (!ready_) GTEST_SKIP() << "no session bus could be started";
    }

    static inline test::TempFolder* folder_ = nullptr;
    static inline test::EnvGuard* env_ = nullptr;
    static inline int bus_pid_ = 0;
    static inline bool ready_ = false;
};

TEST_F(SecretStoreTest, KeepsLooksUpReplacesAndForgetsEachAccountsPassword) {
    std::string problem;
    const std::string server = "https://dav.example.org/", other = "https://cloud.example.com/";
    KeptPassword none = look_up_password(server, "ann");
    ASSERT_TRUE(none.store_answered) << none.problem;
    EXPECT_FALSE(none.password);

    ASSERT_TRUE(keep_password(server, "ann", "første påske 🔑", problem)) << problem;
    ASSERT_TRUE(keep_password(other, "ann", "other secret", problem)) << problem;
    ASSERT_TRUE(keep_password(server, "bob", "bob's", problem)) << problem;
    EXPECT_EQ(look_up_password(server, "ann").password, "første påske 🔑");
    EXPECT_EQ(look_up_password(other, "ann").password, "other secret");
    EXPECT_EQ(look_up_password(server, "bob").password, "bob's");

    ASSERT_TRUE(keep_password(server, "ann", "changed", problem)) << problem;
    EXPECT_EQ(look_up_password(server, "ann").password, "changed");

    // The keyring on disk holds none of them in the clear.
    const std::string keyring = folder_->read("data/keyrings/login.keyring");
    EXPECT_FALSE(keyring.empty());
    for (const char* secret : {"changed", "other secret", "bob's"}) EXPECT_EQ(keyring.find(secret), std::string::npos);

    ASSERT_TRUE(forget_password(server, "ann", problem)) << problem;
    EXPECT_FALSE(look_up_password(server, "ann").password);
    EXPECT_EQ(look_up_password(other, "ann").password, "other secret");
    EXPECT_TRUE(forget_password(server, "nobody", problem)) << problem;
}

}  // namespace
}  // namespace qf
