// Paper sizes and names, apart from the PDF drawing: the print settings
// need them, and the command-line program (which reads the print profiles
// for its backups) must not pull cairo in with them.
#include "platform/printing.h"

namespace qf {

void paper_dimensions(int paper_code, int& width, int& height) {
    switch (paper_code) {
    case paper_legal: width = 8500, height = 14000; break;
    case paper_a4: width = 8268, height = 11693; break;
    case paper_envelope10: width = 4125, height = 9500; break;
    default: width = 8500, height = 11000; break;
    }
}

std::string paper_media_name(int paper_code) {
    switch (paper_code) {
    case paper_legal: return "na_legal_8.5x14in";
    case paper_a4: return "iso_a4_210x297mm";
    case paper_envelope10: return "na_number-10_4.125x9.5in";
    default: return "na_letter_8.5x11in";
    }
}

}  // namespace qf
