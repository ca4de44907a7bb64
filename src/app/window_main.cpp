// Entry point of the window program, which `quillfield` starts for every
// form of the command line that is not an import, an export or the help.
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/sdl_platform.h"
#include "shell/app_paths.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qf::SdlPlatform platform;
    return qf::run_quillfield(platform, args, qf::executable_folder());
}
