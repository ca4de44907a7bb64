// Starting other programs, with the error-log trace every start leaves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

struct Ui;

// How long a started launcher is watched: a launcher (xdg-open, xdg-email)
// that finds nothing to hand the page or message to gives up at once, while
// one that found a program may wait for it for hours.
constexpr uint32_t launch_watch_ms = 5000;

// Starts `path` with `args` (no shell) and logs "Open Program: Successful" or
// "Open Program: " + the result in signed form + " - " + the system's reason.
// Returns true when the program was started. With a failure message the
// started program is watched (watch_launch).
bool run_program(Ui& ui, const std::string& path, const std::vector<std::string>& args,
                 const std::string& failure_message = {});

// Watches a started program: when it ends unsuccessfully within
// launch_watch_ms, check_launches logs how it ended and shows the message.
void watch_launch(Ui& ui, int process, const std::string& program, const std::string& failure_message);

// Looks at the watched programs without waiting; the main frame calls it
// every turn.
void check_launches(Ui& ui);

}  // namespace qf
