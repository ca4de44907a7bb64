#include "toolkit/launch.h"

#include "shell/files.h"
#include "toolkit/ui.h"

namespace qf {

bool run_program(Ui& ui, const std::string& path, const std::vector<std::string>& args) {
    SpawnResult result = ui.platform.start_process(path, args);
    if (result.code == 0) {
        log_line(ui.log, "Open Program: Successful");
        return true;
    }
    // The start call itself answers 0 (failed); the reason follows it.
    log_line(ui.log, "Open Program: " + signed_form(0) + " - " + result.message);
    return false;
}

}  // namespace qf
