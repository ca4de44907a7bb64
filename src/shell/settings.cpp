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
    ByteBuffer bytes;
    std::string reason;
    settings.unreadable =
        read_data_file(settings.path, bytes, reason, INT32_MAX) == DataFileState::unreadable;
    if (settings.unreadable) settings.unreadable_reason = reason;
    const int64_t count = std::min<int64_t>(bytes.size(), settings_image_size);
    if (count > 0) buffer_copy(bytes, 0, image, 0, count);
}

// An image that was never loaded would wipe the stored choices; it is refused.
bool save_settings(const Settings& settings, std::string& error) {
    if (!settings.image.holds(0, settings_file_size)) {
        error = "Could not save the settings: they were not loaded.";
        return false;
    }
    // A settings file that could not be read is left as it is.
    if (settings.unreadable) {
        error = "Could not save " + file_name_of(settings.path) + ": it could not be read (" +
                settings.unreadable_reason + "), so it is left as it is.";
        return false;
    }
    return save_data_file(settings.path, settings.image, settings_file_size, error);
}

}  // namespace qf
