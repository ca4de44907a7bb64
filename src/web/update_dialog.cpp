#include "web/update_dialog.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/signature.h"
#include "platform/unicode_text.h"
#include "shell/app_paths.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/input.h"
#include "toolkit/progress.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"
#include "web/browser.h"
#include "web/http.h"
#include "web/update_text.h"

namespace qf {

namespace {

const std::string product = "Quillfield";

void tell(Ui& ui, const std::string& message) {
    int result = 1;
    show_dialog(ui, message, "", 1, "OK", 0, result);
}

// While the interface thread waits for the server the window keeps
// answering: repaints are done and input is held for afterwards, and a
// request to quit ends the transfer.
NetIdle keep_window_alive(Ui& ui) {
    return [&ui] {
        pause_keeping_input(ui, 1);
        return ui.input.quit_request == 0;
    };
}

// A line of the dialog with a value from the versions file: the value cut
// to a sane length, and shorter still until the line fits the window, so
// the dialog never grows past it.
std::string fitted_line(Ui& ui, const std::string& label, const std::string& value) {
    const int room = ui.geometry.screen_width - 60;
    size_t chars = max_shown_value_chars;
    for (;;) {
        const std::string line = label + shown_value(value, chars);
        draw_text(ui, ui.back, 0, 0, align_measure, colour_heading, ui.fonts.heading, line);
        if (ui.text_width <= room || chars <= 4) return line;
        --chars;
    }
}

enum class Download { kept, failed, not_found, quitting, cancelled };

// The installer must bring at least this many bytes in every
// transfer_timeout_ms (16 KiB a minute by default), or it has stalled.
constexpr size_t installer_stall_bytes = 16 * 1024;

Download fetch_installer(Ui& ui, const WebSettings& web, const std::string& target) {
    UpdateInfo& info = ui.update;
    const std::vector<uint8_t> key = signature_decode(web.signing_key, signature_key_bytes);
    // Without the maker's key nothing could be trusted: nothing is fetched.
    if (key.empty()) return Download::failed;
    if (!usable_target(target)) return Download::not_found;
    const NetIdle idle = keep_window_alive(ui);
    begin_work(ui);

    FetchLimits head;
    head.timeout_ms = web.transfer_timeout_ms;
    head.max_bytes = http_piece_bytes;
    head.one_piece = true;
    std::string head_piece;
    if (http_fetch_text(web.update_host, size_request(target), head, idle, head_piece) == FetchOutcome::aborted)
        return Download::quitting;
    const int64_t size = content_length(head_piece);
    if (size == 0) return Download::not_found;
    if (size > max_installer_bytes) return Download::failed;

    info.installer_image.clear();
    ProgressWindow progress;
    progress.show_after_ms = 0;  // a download is shown from its start
    progress.cancel_button = true;
    const std::string title = "Downloading Update...";
    show_progress(ui, progress, title, "", 0, size);
    bool cancelled = false;
    const auto cancel_asked = [&] {
        if (!cancelled && progress_cancel_asked(ui, progress)) cancelled = true;
        return cancelled;
    };
    const NetIdle body_idle = [&] { return idle() && !cancel_asked(); };
    FetchLimits body;
    body.timeout_ms = web.transfer_timeout_ms;
    body.max_bytes = static_cast<size_t>(size + max_header_bytes);
    body.stall_bytes = installer_stall_bytes;
    const FetchOutcome got = http_fetch(web.update_host, download_request(target), body, body_idle,
                                        [&](const char* data, size_t n) {
                                            // Memory that runs out ends the download like a body too long.
                                            try {
                                                info.installer_image.insert(info.installer_image.end(), data,
                                                                            data + n);
                                            } catch (const std::bad_alloc&) {
                                                return false;
                                            }
                                            show_progress(ui, progress, title, "",
                                                          static_cast<int64_t>(info.installer_image.size()), size);
                                            pump_during_work(ui);
                                            return ui.input.quit_request == 0 && !cancel_asked();
                                        });
    hide_progress(ui, progress);
    present_all(ui);
    if (ui.input.quit_request != 0) return Download::quitting;
    if (cancelled) return Download::cancelled;
    if (got == FetchOutcome::aborted) return Download::quitting;
    if (got != FetchOutcome::complete) return Download::failed;
    std::vector<uint8_t>& image = info.installer_image;
    const size_t start = body_start(reinterpret_cast<const char*>(image.data()), image.size());
    if (start == std::string::npos) return Download::failed;
    image.erase(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(start));
    if (static_cast<int64_t>(image.size()) != size) return Download::failed;

    FetchLimits sig;
    sig.timeout_ms = web.transfer_timeout_ms;
    sig.max_bytes = static_cast<size_t>(max_signature_bytes + max_header_bytes);
    std::string sig_response;
    sig.stall_bytes = 256;  // a signature's answer comes in one piece
    const FetchOutcome sig_got = http_fetch_text(web.update_host, signature_request(target), sig, idle, sig_response);
    if (sig_got == FetchOutcome::aborted) return Download::quitting;
    const std::string sig_body = response_body(sig_response);
    if (sig_got != FetchOutcome::complete || sig_body.size() > static_cast<size_t>(max_signature_bytes))
        return Download::failed;
    if (!signature_verifies(image, signature_decode(sig_body, signature_bytes), key)) return Download::failed;
    return Download::kept;
}

}  // namespace

void download_installer(Ui& ui, const WebSettings& web, const std::string& target) {
    UpdateInfo& info = ui.update;
    const Download outcome = fetch_installer(ui, web, target);
    if (outcome != Download::kept) {
        info.installer_image.clear();
        info.installer_image.shrink_to_fit();
        // Input that arrived during the transfer must not answer the message.
        wait_input_idle(ui);
        if (outcome == Download::not_found) tell(ui, "Update File Not Found");
        else if (outcome == Download::failed) tell(ui, "Download Failed!");
        return;
    }
    wait_input_idle(ui);
    // The installer is started from a folder when the program has closed:
    // one that lets programs start is found now, while the user can still
    // be told that there is none.
    std::string tried;
    info.installer_folder =
        installer_folder(tried, web.runs_programs ? web.runs_programs : std::function(folder_runs_programs));
    if (info.installer_folder.empty()) {
        info.installer_image.clear();
        info.installer_image.shrink_to_fit();
        tell(ui, dialog_lines(ui, "The update cannot be installed: programs may not be started from " + tried +
                                      " on this computer."));
        return;
    }
    int result = 2;
    show_dialog(ui,
                product + " will now close to install the update.|"
                          "Double-click the desktop icon to open the new version.",
                "", 1, "OK|Cancel", 0, result);
    // A quit request while the question is open leaves the result at Cancel.
    if (result == 1) {
        if (ui.input.quit_request == 0) ui.input.quit_request = 1;
        return;
    }
    info.installer_image.clear();
    info.installer_image.shrink_to_fit();
}

void run_update_dialog(Ui& ui, const WebSettings& web) {
    const UpdateInfo& info = ui.update;
    if (info.update_info_ready.load(std::memory_order_acquire) == 0) return;
    const std::string& text = info.update_text;
    const std::string version = versions_value(text, "Version:");
    const std::string upgrades = versions_value(text, "Upgrades:");
    const std::string released = versions_value(text, "Released:");
    const std::string installer = versions_value(text, "Installer:");
    const std::string build_date = comparable_release_date(web);
    const bool newer = release_is_newer(released, build_date);
    const std::string message =
        newer ? "A new version of " + product + " is available!||" + fitted_line(ui, "Version: ", version) + "|" +
                    fitted_line(ui, "Released: ", display_release_date(released))
              : "You are using the latest version of " + product + "||Version: " + web.version_text +
                    "|Released: " + display_release_date(build_date);
    int result = 2;
    // Closing the dialog, or the program, leaves the result at Cancel.
    show_dialog(ui, message, "", 1, newer ? "Install|Cancel|Details" : "Reinstall|Cancel|Details", 0, result);
    if (result == 3) open_url(ui, upgrades);
    else if (result == 1) download_installer(ui, web, installer);
}

}  // namespace qf
