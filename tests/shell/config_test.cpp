#include "shell/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qf {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf_config_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
        path_ = folder_ + "quillfield.conf";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write_file(const std::string& text) const {
        std::ofstream(path_, std::ios::binary) << text;
    }

    std::string folder_;
    std::string path_;
};

TEST_F(ConfigTest, ReadsNameValueLinesTolerantly) {
    write_file(
        "\xEF\xBB\xBF"
        "# update server\r\n"
        "update_host = updates.example.org:8080\r\n"
        "  support_address=help@example.org  \n"
        "\tweb_site = http://example.org/#start\n"
        "   # indented comment = no\n"
        "a line without an equals sign\n"
        " = value without a name\n"
        "empty =\n"
        "twice = first\n"
        "twice = second");
    Config config;
    config.load(path_);
    EXPECT_EQ(config.get("update_host", ""), "updates.example.org:8080");
    EXPECT_EQ(config.get("support_address", ""), "help@example.org");
    EXPECT_EQ(config.get("web_site", ""), "http://example.org/#start");
    EXPECT_EQ(config.get("# indented comment", "none"), "none");
    EXPECT_EQ(config.get("empty", "fallback"), "");
    EXPECT_EQ(config.get("twice", ""), "second");
    EXPECT_EQ(config.get("", "none"), "none");
}

TEST_F(ConfigTest, DefaultsStayForWhatTheFileDoesNotSet) {
    write_file("a = from file\n");
    Config config;
    config.set("a", "default a");
    config.set("b", "default b");
    config.load(path_);
    config.load(folder_ + "missing.conf");
    EXPECT_EQ(config.get("a", ""), "from file");
    EXPECT_EQ(config.get("b", ""), "default b");
    EXPECT_EQ(config.get("c", "fallback"), "fallback");
}

TEST_F(ConfigTest, OverlongLinesAndOversizedFilesAreIgnored) {
    write_file("long = " + std::string(5000, 'x') + "\nshort = yes\n");
    Config config;
    config.load(path_);
    EXPECT_EQ(config.get("long", "none"), "none");
    EXPECT_EQ(config.get("short", ""), "yes");

    write_file("big = yes\n" + std::string(1024 * 1024, '#'));
    Config big;
    big.load(path_);
    EXPECT_EQ(big.get("big", "none"), "none");
}

}  // namespace
}  // namespace qf
