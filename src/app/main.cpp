// Entry point of the real program.
#include <iostream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/command_line.h"
#include "platform/sdl_platform.h"
#include "shell/app_paths.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Import, export and help never start the windowing system.
    if (qf::command_line_requested(args))
        return qf::run_command_line(args, qf::executable_folder(), std::cout, std::cerr);
    qf::SdlPlatform platform;
    return qf::run_quillfield(platform, args, qf::executable_folder());
}
