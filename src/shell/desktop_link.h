// Desktop launchers: a freedesktop ".desktop" file that starts a program,
// written into the user's desktop folder.
#pragma once

#include <string>

#include "shell/files.h"

namespace qf {

// The longest launcher name kept (longer names are cut).
constexpr size_t desktop_link_name_chars = 31;

// The launcher's file contents for a program: its name, the program's full
// path and its working folder. Empty when a text cannot be written into a
// launcher (a line break or another control character).
std::string desktop_entry_text(const std::string& name, const std::string& target, const std::string& working_folder,
                               const std::string& icon);

// Writes `link_name` + ".desktop" into the folder `where` (the process's
// current folder when the system has no such folder), replacing an older
// launcher of that name. Returns the path written, or empty on failure.
std::string make_desktop_link(const std::string& link_name, const std::string& target,
                              const std::string& working_folder, SpecialFolder where);

}  // namespace qf

// The exported entry point: puts a launcher for the program at
// `program_path` on the user's desktop, named `link_name`. Both are
// zero-terminated texts. 0 when either is empty; otherwise 1, whether or not
// the launcher could be written.
extern "C" int make_icon(const char* program_path, const char* link_name);
