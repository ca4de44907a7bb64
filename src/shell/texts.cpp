/*
 * Trims a set of blank characters from both ends of a text, giving a new string, editing the
 * string in place, or narrowing a view, and joins a count with its singular or plural noun.
 */
#include "shell/texts.h"

namespace qf {

std::string trim_blanks(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

void trim_blanks_in_place(std::string& text, std::string_view blanks) {
    const size_t last = text.find_last_not_of(blanks);
    // The tail is cut first, so an all-blank text is emptied here and the head erase then finds
    // npos and removes nothing more.
    text.erase(last == std::string::npos ? 0 : last + 1);
    text.erase(0, text.find_first_not_of(blanks));
}

std::string_view trim_spaces_view(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

std::string count_text(long long count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace qf
