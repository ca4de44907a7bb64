// Starting other programs, with the error-log trace every start leaves.
#pragma once

#include <string>
#include <vector>

namespace qf {

struct Ui;

// Starts `path` with `args` (no shell) and logs "Open Program: Successful" or
// "Open Program: " + the result in signed form + " - " + the system's reason.
// Returns true when the program was started.
bool run_program(Ui& ui, const std::string& path, const std::vector<std::string>& args);

}  // namespace qf
