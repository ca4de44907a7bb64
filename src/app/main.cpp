// Entry point of `quillfield`. Import, export and help run here, in a small
// program that loads none of the desktop's libraries nor the archive library
// (so a script's import starts at once and stays small); every other form of
// the command line, the backup and the restore among them, becomes the
// window program beside it, in the same process.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "shell/app_paths.h"
#include "shell/files.h"

int main(int argc, char** argv) {
    qf::ignore_file_size_signal();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (qf::command_line_requested(args) && !qf::archive_form_requested(args))
        return qf::run_command_line(args, qf::executable_folder(), std::cout, std::cerr);
    const std::string window = qf::executable_folder() + "quillfield-window";
    execv(window.c_str(), argv);
    std::cerr << "Quillfield cannot start " << window << ": " << std::strerror(errno) << "\n";
    return 1;
}
