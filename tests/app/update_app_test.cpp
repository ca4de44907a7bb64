// The update from end to end: the check at start-up, the offer in the title
// bar, the download, and the hand-off to the installer when the program
// closes. The maker's server is a loopback server started by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/app.h"
#include "platform/scripted_platform.h"
#include "test_env.h"
#include "web/update_fixture.h"

namespace qf {
namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string target = "/demos/quillfield_setup.run";
const std::string installer = "#!/bin/sh\necho installing Quillfield 2.13\n";

class UpdateAppTest : public testing::Test {
protected:
    void SetUp() override {
        server.serve_versions(test::versions_file("2.13", "2011/05/03", target));
        std::ofstream(env.data() + "quillfield.conf")
            << "update_host = " << server.host() << "\n"
            << "update_signing_key = " << key.public_hex() << "\n";
    }

    // The user waits for the offer, clicks it, installs and agrees to close.
    void script_install() {
        platform.run([this] {
            // The real check runs on its own thread: wait until the server
            // has answered it and the thread had a moment to publish.
            for (int i = 0; i < 500 && server.requests().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        platform.click(1024 - 100, 36);  // "Version 2.13 is now available!"
        platform.key(Key::enter);        // Install
        platform.wait(100000);
        platform.key(Key::enter);        // OK: close now
    }

    std::string installer_path() const { return env.root() + "/tmp/Quillfield_setup.exe"; }

    test::TempEnv env;
    test::UpdateServer server;
    test::SigningKey key;
    ScriptedPlatform platform;
};

TEST_F(UpdateAppTest, SignedInstallerIsWrittenAndStartedAtExit) {
    server.serve_installer(target, installer, key.sign(installer));
    script_install();
    ASSERT_EQ(run_quillfield(platform, {}, env.program()), 0);
    EXPECT_EQ(read_all(installer_path()), installer);
    struct stat info {};
    ASSERT_EQ(::stat(installer_path().c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    ASSERT_EQ(platform.launches.size(), 1u);
    EXPECT_EQ(platform.launches[0].path, installer_path());
    const std::vector<std::string> args{"/silent", "/Dir=" + env.program()};
    EXPECT_EQ(platform.launches[0].args, args);
    const std::string size = std::to_string(installer.size());
    EXPECT_EQ(read_all(env.data() + "error.log"),
              "Install File Size (A):  " + size + "\r\nInstall File Size (B):  " + size +
                  "\r\nInstall File Size (C):  " + size + "\r\nInstall File: " + installer_path() +
                  "\r\nInstall Parameters: /silent /Dir=\"" + env.program() + "\"\r\nOpen Program: Successful\r\n");
}

TEST_F(UpdateAppTest, BadSignatureWritesAndStartsNothing) {
    server.serve_installer(target, installer, key.sign("another installer"));
    script_install();
    ASSERT_EQ(run_quillfield(platform, {}, env.program()), 0);
    EXPECT_FALSE(std::filesystem::exists(installer_path()));
    EXPECT_TRUE(platform.launches.empty());
    EXPECT_EQ(read_all(env.data() + "error.log"), "Install File Size (A):  0\r\nInstall File Size (B):  0\r\n");
}

}  // namespace
}  // namespace qf
