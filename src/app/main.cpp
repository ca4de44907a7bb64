// Entry point of the real program.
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
