/*
 * Checks for an update on a detached thread: check_for_update fetches the versions file and
 * compares its release date with the build's, and publish_update copies the findings into an
 * UpdateInfo. A Link shared by the thread and the UpdateCheck holds the only pointer to that
 * UpdateInfo. abandon clears the pointer under the Link's lock, so a thread that finishes later
 * publishes nothing. The UpdateInfo must stay alive until abandon has returned.
 */
#include "web/update_check.h"

#include <mutex>

#include "platform/net.h"
#include "shell/texts.h"
#include "toolkit/ui.h"
#include "web/http.h"
#include "web/update_text.h"

namespace qf {

namespace {

constexpr size_t update_thread_stack = 1024 * 1024;

}  // namespace

// The thread holds the link, not the program's state: once the program lets
// go, the thread's findings go nowhere.
struct UpdateCheck::Link {
    // Held while publishing and while the target is cleared, so neither happens halfway through
    // the other.
    std::mutex lock;
    UpdateInfo* target = nullptr;
};

UpdateFindings check_for_update(const WebSettings& web) {
    UpdateFindings found;
    if (web.update_host.empty()) return found;
    FetchLimits limits;
    limits.timeout_ms = web.check_timeout_ms;
    limits.max_bytes = max_versions_response;
    std::string response;
    // Each attempt sends the same request again. There is no idle function, so nothing stops an
    // attempt early but its time-out.
    for (int attempt = 0; attempt < update_check_attempts; ++attempt) {
        const FetchOutcome outcome = http_fetch_text(web.update_host, versions_request(web.update_host), limits,
                                                     nullptr, response);
        // Only a whole answer counts: one cut short by a time-out, an error
        // or its size is no versions file.
        if (outcome != FetchOutcome::complete) response.clear();
        if (!response.empty()) break;
    }
    found.update_text = trim_blanks(response_body(response));
    if (found.update_text.empty()) return found;
    // The newer version stays empty unless the release date sorts after the build's.
    if (release_is_newer(versions_value(found.update_text, "Released:"), comparable_release_date(web)))
        found.newer_version = version_number(versions_value(found.update_text, "Version:"));
    return found;
}

void publish_update(UpdateInfo& info, const UpdateFindings& findings) {
    info.update_text = findings.update_text;
    info.newer_version = findings.newer_version;
    // The texts are stored before the release store, so a reader that loads the flag with acquire
    // ordering and sees 1 also sees them.
    if (!findings.update_text.empty()) info.update_info_ready.store(1, std::memory_order_release);
}

bool UpdateCheck::start(const WebSettings& web, UpdateInfo& info) {
    // An earlier thread loses its target before the new link is made.
    abandon();
    if (web.update_host.empty()) return false;
    link_ = std::make_shared<Link>();
    link_->target = &info;
    // The thread holds its own copy of the link, which keeps the Link alive after this object is
    // gone. The settings are copied into the thread for the same reason.
    std::shared_ptr<Link> link = link_;
    return start_detached_thread(
        [link, web] {
            const UpdateFindings findings = check_for_update(web);
            std::lock_guard<std::mutex> hold(link->lock);
            if (link->target) publish_update(*link->target, findings);
        },
        update_thread_stack);
}

void UpdateCheck::abandon() {
    std::shared_ptr<Link> link = std::move(link_);
    // The link is moved out, so a second abandon, or the destructor, finds nothing left to do.
    if (!link) return;
    // Taking the lock waits for a publish already running, so once abandon returns, the UpdateInfo
    // is no longer touched.
    std::lock_guard<std::mutex> hold(link->lock);
    link->target = nullptr;
}

}  // namespace qf
