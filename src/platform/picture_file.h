// Reading a picture file (JPG, PNG, GIF, BMP) into a canvas.
#pragma once

#include <string>

namespace qf {

class Canvas;

// Decodes the file into `picture` at its own size. Transparent parts are laid
// onto white, so the picture looks as it would on paper. False, with the
// decoder's reason, when the file is not a picture that can be read.
bool decode_picture_file(const std::string& path, Canvas& picture, std::string& reason);

}  // namespace qf
