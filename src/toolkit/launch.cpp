/*
 * Starts other programs and checks whether they fail soon after starting. run_program asks the
 * platform to start a process and logs the outcome; when the caller supplies a failure message,
 * the new process goes on the watch list in the Ui. check_launches, called once per frame turn,
 * polls each watched process without blocking. It drops an entry once the process has ended or
 * outlived launch_watch_ms, and shows the message only for a failure seen within that window.
 */
#include "toolkit/launch.h"

#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"

namespace qf {

bool run_program(Ui& ui, const std::string& path, const std::vector<std::string>& args,
                 const std::string& failure_message) {
    SpawnResult result = ui.platform.start_process(path, args);
    if (result.code == 0) {
        log_line(ui.log, "Open Program: Successful");
        if (!failure_message.empty()) watch_launch(ui, result.process, path, failure_message);
        return true;
    }
    // The start call itself answers 0 (failed); the reason follows it.
    log_line(ui.log, "Open Program: " + signed_form(0) + " - " + result.message);
    return false;
}

void watch_launch(Ui& ui, int process, const std::string& program, const std::string& failure_message) {
    // Only positive process ids are kept, so a start that yields no usable id is never polled.
    if (process > 0) ui.watched_launches.push_back({process, program, failure_message});
}

void check_launches(Ui& ui) {
    for (size_t i = 0; i < ui.watched_launches.size();) {
        const ProcessExit exit = ui.platform.process_exit(ui.watched_launches[i].process);
        // A nonzero exit status or an ending signal both count as failure, but only once the
        // process has finished.
        const bool failed = exit.finished && (exit.status != 0 || exit.signal != 0);
        // Still running and inside the window: keep it and move on without advancing past an
        // erased slot.
        if (!exit.finished && exit.after_ms <= launch_watch_ms) {
            ++i;
            continue;
        }
        const WatchedLaunch launch = ui.watched_launches[i];
        ui.watched_launches.erase(ui.watched_launches.begin() + static_cast<std::ptrdiff_t>(i));
        // Entries reaching here are removed either way; a clean exit, a process still running
        // after the window, or a late failure leaves no trace.
        if (!failed || exit.after_ms > launch_watch_ms) continue;
        const std::string how = exit.signal != 0 ? " was ended by signal " + std::to_string(exit.signal)
                                                 : " ended with exit status " + std::to_string(exit.status);
        // Signals are logged as negatives and exit statuses as they are, so signal 9 reads "-9"
        // and exit status 2 reads "2".
        log_line(ui.log, "Open Program: " + signed_form(exit.signal != 0 ? -exit.signal : exit.status) + " - " +
                             launch.program + how);
        int result = 1;
        // A modal box with a single OK button; the answer in result is not used.
        show_dialog(ui, launch.failure_message, "", 1, "OK", 0, result);
    }
}

}  // namespace qf
