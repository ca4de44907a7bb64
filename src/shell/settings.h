// The settings image: a fixed-offset byte image kept in "setup10.dat".
#pragma once

#include <cstdint>
#include <string>

#include "shell/byte_buffer.h"

namespace qf {

constexpr int32_t settings_image_size = 16000;
constexpr int32_t settings_file_size = 2048;

// Offsets of the named fields.
constexpr int32_t settings_import_folder = 0;    // length-prefixed text
constexpr int32_t settings_export_folder = 256;  // length-prefixed text
constexpr int32_t settings_print_choice = 512;   // byte
constexpr int32_t settings_saved_module = 513;   // byte
constexpr int32_t settings_saved_vehicle = 516;  // 32-bit signed

struct Settings {
    ByteBuffer image;  // settings_image_size bytes once loaded
    std::string path;  // the settings file
    // The last load found the file there but could not read it; it is then
    // never written over.
    bool unreadable = false;
    std::string unreadable_reason;
};

// Zeroes the image, then reads min(file size, 16000) bytes of the file.
void load_settings(Settings& settings);
// Writes bytes 0-2047 of the image (atomically, through a link). False with
// a message in `error` when the file could not be written or was unreadable.
bool save_settings(const Settings& settings, std::string& error);

}  // namespace qf
