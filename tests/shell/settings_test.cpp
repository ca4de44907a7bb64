/*
 * Tests the settings image: load_settings reads the file at settings.path into an image of
 * settings_image_size bytes. Bytes the file lacks are zero, and a reload discards earlier changes.
 * A path that cannot be read as a plain file marks the settings unreadable. save_settings writes
 * settings_file_size bytes of the image, and refuses both an unreadable file and an image never
 * loaded. Fields are reached through byte, dword and pstring accessors at the settings_ offset
 * constants.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace qf {
namespace {

class SettingsTest : public testing::Test {
protected:
    // Each test points the settings at a file in its own temporary folder.
    void SetUp() override { settings_.path = folder_.path("setup10.dat"); }

    test::TempFolder folder_;
    Settings settings_;
};

TEST_F(SettingsTest, MissingFileGivesZerosAndSaveWrites2048Bytes) {
    // A missing file still loads, giving a full-size image of zeros.
    load_settings(settings_);
    ASSERT_EQ(settings_.image.size(), static_cast<uint32_t>(settings_image_size));
    EXPECT_EQ(settings_.image.byte_at(settings_saved_module), 0);
    EXPECT_EQ(settings_.image.pstring_at(settings_import_folder), "");
    EXPECT_EQ(settings_.image.byte_at(settings_image_size - 1), 0);

    std::string error;
    ASSERT_TRUE(save_settings(settings_, error)) << error;
    // The save writes exactly settings_file_size bytes, all zero here.
    EXPECT_EQ(folder_.read("setup10.dat"), std::string(settings_file_size, '\0'));
}

TEST_F(SettingsTest, UnreadableFileIsNeverWrittenOver) {
    // A folder in the file's place cannot be read as the settings file.
    std::filesystem::create_directory(settings_.path);
    // The folder in the file's place sets unreadable, and save_settings then refuses with an
    // explanation and leaves the folder in place.
    load_settings(settings_);
    EXPECT_TRUE(settings_.unreadable);
    std::string error;
    EXPECT_FALSE(save_settings(settings_, error));
    EXPECT_EQ(error, "Could not save setup10.dat: it could not be read (it is not a plain file), so it is left as it is.");
    EXPECT_TRUE(std::filesystem::is_directory(settings_.path));
}

TEST_F(SettingsTest, ShortFileKeepsItsBytesAndZerosFollow) {
    // The three bytes of the file are kept, and everything after them is zero.
    folder_.write("setup10.dat", "\x07\x08\x09");
    load_settings(settings_);
    EXPECT_EQ(settings_.image.byte_at(0), 7);
    EXPECT_EQ(settings_.image.byte_at(2), 9);
    EXPECT_EQ(settings_.image.byte_at(3), 0);
    EXPECT_EQ(settings_.image.dword_at(settings_saved_vehicle), 0);

    std::string error;
    ASSERT_TRUE(save_settings(settings_, error));
    // The saved file is those three bytes followed by zeros up to settings_file_size.
    EXPECT_EQ(folder_.read("setup10.dat"),
              "\x07\x08\x09" + std::string(settings_file_size - 3, '\0'));
}

TEST_F(SettingsTest, ReloadWipesUnsavedChangesAndReadsUpTo16000Bytes) {
    std::string long_file(20000, '\x01');
    long_file[15999] = '\x02';
    folder_.write("setup10.dat", long_file);
    load_settings(settings_);
    // Byte 15999 of the 20000-byte file is loaded.
    EXPECT_EQ(settings_.image.byte_at(15999), 2);

    settings_.image.put_dword(settings_saved_vehicle, 42);
    folder_.write("setup10.dat", "");
    // After reloading the now empty file, both the unsaved dword and byte 15999 are 0, so a load
    // clears the whole image before reading.
    load_settings(settings_);
    EXPECT_EQ(settings_.image.dword_at(settings_saved_vehicle), 0);
    EXPECT_EQ(settings_.image.byte_at(15999), 0);
}

TEST_F(SettingsTest, FieldsSurviveASaveAndLoad) {
    load_settings(settings_);
    // A pstring, a byte and a negative dword each come back unchanged from a fresh Settings loaded
    // from the same path.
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
    folder_.write("setup10.dat", "keep me");
    std::string error;
    // Without load_settings the save fails with a message and leaves the file's contents alone.
    EXPECT_FALSE(save_settings(settings_, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(folder_.read("setup10.dat"), "keep me");
}

TEST_F(SettingsTest, UnwritableFileReportsTheFileName) {
    settings_.path = folder_.path("missing/setup10.dat");
    // Loading from a missing folder still gives an image, so the save is attempted and reports
    // only the file name with the system's reason.
    load_settings(settings_);
    std::string error;
    EXPECT_FALSE(save_settings(settings_, error));
    EXPECT_EQ(error, "Could not save setup10.dat: No such file or directory.");
}

}  // namespace
}  // namespace qf
