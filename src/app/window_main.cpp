// Entry point of the window program, which `quillfield` starts for every
// form of the command line that is not an import, an export or the help:
// the backup and the restore run here without a window, anything else opens
// the window.
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/backup.h"
#include "platform/sdl_platform.h"
#include "shell/app_paths.h"
#include "shell/files.h"

int main(int argc, char** argv) {
    qf::ignore_file_size_signal();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (qf::command_line_requested(args))
        return qf::run_command_line(args, qf::executable_folder(), std::cout, std::cerr, qf::archive_forms());
    if (const qf::StartProblem problem = qf::window_start_problem(args); problem.status != 0) {
        std::cerr << problem.text;
        return problem.status;
    }
    qf::SdlPlatform platform;
    return qf::run_quillfield(platform, args, qf::executable_folder());
}
