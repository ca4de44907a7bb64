// Writes src/platform/latin_fold_table.h: the fold (fold_to_ascii_upper) of
// every character from U+0080 to U+02FF as ICU's transliterator gives it.
// The program looks these up instead of building the transliterator, which
// costs a command-line import more time and memory than the import itself;
// the unit tests hold every entry against ICU's answer, so a table that an
// ICU update has left behind is found. Run after such an update:
//   build/quillfield_fold_table > src/platform/latin_fold_table.h
#include <cctype>
#include <cstdio>
#include <string>

#include "platform/unicode_text.h"
#include "shell/text_coding.h"

int main() {
    std::printf("// The fold of U+0080..U+02FF, written by tools/write_fold_table.cpp from\n"
                "// ICU's Latin-ASCII transliterator (see fold_to_ascii_upper). Do not edit.\n"
                "#pragma once\n\n"
                "namespace qf::latin_fold {\n\n"
                "inline constexpr char32_t first = 0x80, end = 0x300;\n\n"
                "inline constexpr const char* const folds[end - first] = {\n");
    for (char32_t c = 0x80; c < 0x300; ++c) {
        const std::string fold = qf::unicode_detail::fold_through_icu(qf::utf8_of_code_point(static_cast<int32_t>(c)));
        std::printf("    \"");
        // Letters and digits as themselves, unless one would join the hex
        // escape before it.
        bool after_escape = false;
        for (const char byte : fold) {
            const auto b = static_cast<unsigned char>(byte);
            const bool plain = std::isalnum(b) && b < 0x80 && !(after_escape && std::isxdigit(b));
            if (plain) std::printf("%c", b);
            else std::printf("\\x%02X", b);
            after_escape = !plain;
        }
        std::printf("\",  // U+%04X\n", static_cast<unsigned>(c));
    }
    std::printf("};\n\n}  // namespace qf::latin_fold\n");
    return 0;
}
