// Windows-1252 <-> UTF-8. Every text inside the program is Windows-1252
// bytes; UTF-8 appears only at the desktop's edges (keyboard text, clipboard,
// font rendering, file names shown on screen).
#pragma once

#include <cstddef>
#include <string>

#include "shell/text_coding.h"

namespace qf {

std::string cp1252_to_utf8(const std::string& text);
// Characters that Windows-1252 cannot hold become '?'; malformed UTF-8
// bytes are dropped.
std::string utf8_to_cp1252(const std::string& text);
// The same conversion over `length` bytes where they lie; returns the new
// length (never more than the old).
size_t utf8_to_cp1252_in_place(char* text, size_t length);

}  // namespace qf
