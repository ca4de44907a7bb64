// The update check: once per run a background thread asks the update
// server for its versions file and publishes what it found for the main
// frame's offer and the update dialog.
#pragma once

#include <memory>
#include <string>

#include "web/web_settings.h"

namespace qf {

struct UpdateInfo;

// What one check found: the versions file's body (blanks around it
// removed; empty when nothing came) and the number of a newer release.
struct UpdateFindings {
    std::string update_text;
    std::string newer_version;
};

// The versions file is small; a longer answer is no versions file.
constexpr size_t max_versions_response = 1024 * 1024;
constexpr int update_check_attempts = 3;

// The check itself, on the calling thread: up to three attempts until an
// answer is not empty. Makes no connection when no update host is set.
UpdateFindings check_for_update(const WebSettings& web);

// Stores the texts, then sets update_info_ready (release ordering) when the
// versions text is not empty.
void publish_update(UpdateInfo& info, const UpdateFindings& findings);

// The background thread. Nobody waits for it: at exit it is simply let go,
// and from then on it publishes nothing.
class UpdateCheck {
public:
    UpdateCheck() = default;
    ~UpdateCheck() { abandon(); }
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts the thread (1 MiB stack) when an update host is set; true when
    // it runs.
    bool start(const WebSettings& web, UpdateInfo& info);
    void abandon();

private:
    struct Link;
    std::shared_ptr<Link> link_;
};

}  // namespace qf
