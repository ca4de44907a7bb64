#include "shell/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qf {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qf_settings_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
        settings_.path = folder_ + "setup10.dat";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write_file(const std::string& bytes) const {
        std::ofstream(settings_.path, std::ios::binary) << bytes;
    }
    std::string file_bytes() const {
        std::ifstream file(settings_.path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }

    std::string folder_;
    Settings settings_;
};

TEST_F(SettingsTest, MissingFileGivesZerosAndSaveWrites2048Bytes) {
    load_settings(settings_);
    ASSERT_EQ(settings_.image.size(), static_cast<uint32_t>(settings_image_size));
    EXPECT_EQ(settings_.image.byte_at(settings_saved_module), 0);
    EXPECT_EQ(settings_.image.pstring_at(settings_import_folder), "");
    EXPECT_EQ(settings_.image.byte_at(settings_image_size - 1), 0);

    std::string error;
    ASSERT_TRUE(save_settings(settings_, error)) << error;
    EXPECT_EQ(file_bytes(), std::string(settings_file_size, '\0'));
}

TEST_F(SettingsTest, ShortFileKeepsItsBytesAndZerosFollow) {
    write_file("\x07\x08\x09");
    load_settings(settings_);
    EXPECT_EQ(settings_.image.byte_at(0), 7);
    EXPECT_EQ(settings_.image.byte_at(2), 9);
    EXPECT_EQ(settings_.image.byte_at(3), 0);
    EXPECT_EQ(settings_.image.dword_at(settings_saved_vehicle), 0);

    std::string error;
    ASSERT_TRUE(save_settings(settings_, error));
    EXPECT_EQ(file_bytes(), "\x07\x08\x09" + std::string(settings_file_size - 3, '\0'));
}

TEST_F(SettingsTest, ReloadWipesUnsavedChangesAndReadsUpTo16000Bytes) {
    std::string long_file(20000, '\x01');
    long_file[15999] = '\x02';
    write_file(long_file);
    load_settings(settings_);
    EXPECT_EQ(settings_.image.byte_at(15999), 2);

    settings_.image.put_dword(settings_saved_vehicle, 42);
    write_file("");
    load_settings(settings_);
    EXPECT_EQ(settings_.image.dword_at(settings_saved_vehicle), 0);
    EXPECT_EQ(settings_.image.byte_at(15999), 0);
}

TEST_F(SettingsTest, FieldsSurviveASaveAndLoad) {
    load_settings(settings_);
    settings_.image.put_pstring(settings_export_folder, "/home/ann/Exports/");
    settings_.image.put_byte(settings_saved_module, 2);
    settings_.image.put_dword(settings_saved_vehicle, -3);
    std::string error;
    ASSERT_TRUE(save_settings(settings_, error));

    Settings again;
    again.path = settings_.path;
    load_settings(again);
    EXPECT_EQ(again.image.pstring_at(settings_export_folder), "/home/ann/Exports/");
    EXPECT_EQ(again.image.byte_at(settings_saved_module), 2);
    EXPECT_EQ(again.image.dword_at(settings_saved_vehicle), -3);
}

TEST_F(SettingsTest, AnImageNeverLoadedIsNotSaved) {
    write_file("keep me");
    std::string error;
    EXPECT_FALSE(save_settings(settings_, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(file_bytes(), "keep me");
}

TEST_F(SettingsTest, UnwritableFileReportsTheFileName) {
    settings_.path = folder_ + "missing/setup10.dat";
    load_settings(settings_);
    std::string error;
    EXPECT_FALSE(save_settings(settings_, error));
    EXPECT_EQ(error, "Could not save setup10.dat: No such file or directory.");
}

}  // namespace
}  // namespace qf
