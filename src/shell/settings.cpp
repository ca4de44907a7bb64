#include "shell/settings.h"

#include <algorithm>

#include "shell/data_files.h"
#include "shell/files.h"

namespace qf {

void load_settings(Settings& settings) {
    ByteBuffer& image = settings.image;
    if (image.size() != static_cast<uint32_t>(settings_image_size)) {
        buffer_free(image);
        buffer_create(settings_image_size, image);
    }
    buffer_fill(image, 0, settings_image_size, 0);
    if (!file_exists(settings.path)) return;
    FileHandle file = open_file("i", settings.path);
    const int64_t count = std::min<int64_t>(file_size(file), settings_image_size);
    read_bytes(file, image, 0, count);
}

// An image that was never loaded would wipe the stored choices; it is refused.
bool save_settings(const Settings& settings, std::string& error) {
    if (!settings.image.holds(0, settings_file_size)) {
        error = "Could not save the settings: they were not loaded.";
        return false;
    }
    return save_data_file(settings.path, settings.image, settings_file_size, error);
}

}  // namespace qf
