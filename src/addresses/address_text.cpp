#include "addresses/address_text.h"
#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/texts.h"

#include <array>
#include <string_view>

namespace qf {

namespace {

// Whether a word starts after the character `before` (see capitalise_name).
bool word_starts_after(char32_t before) {
    if (before < 0x80) return before < '0' && before != '\'';
    if (before == U'\u2019' || before == U'\u02BC') return false;
    return is_white_space(before) || is_punctuation(before);
}

// Whether the character from `at` to `end` is an ill-formed piece rather
// than a character (a real U+FFFD is a character).
bool ill_formed(std::string_view text, size_t at, size_t end) {
    return char_at(text, at) == U'\uFFFD' && text.substr(at, end - at) != "\xEF\xBF\xBD";
}

// Every occurrence, left to right, without rescanning replaced text.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

struct State {
    const char* code;
    const char* name;
};

constexpr std::array<State, 50> states{{
    {"AL", "ALABAMA"},        {"AK", "ALASKA"},        {"AZ", "ARIZONA"},
    {"AR", "ARKANSAS"},       {"CA", "CALIFORNIA"},    {"CO", "COLORADO"},
    {"CT", "CONNECTICUT"},    {"DE", "DELAWARE"},      {"FL", "FLORIDA"},
    {"GA", "GEORGIA"},        {"HI", "HAWAII"},        {"ID", "IDAHO"},
    {"IL", "ILLINOIS"},       {"IN", "INDIANA"},       {"IA", "IOWA"},
    {"KS", "KANSAS"},         {"KY", "KENTUCKY"},      {"LA", "LOUISIANA"},
    {"ME", "MAINE"},          {"MD", "MARYLAND"},      {"MA", "MASSACHUSETTS"},
    {"MI", "MICHIGAN"},       {"MN", "MINNESOTA"},     {"MS", "MISSISSIPPI"},
    {"MO", "MISSOURI"},       {"MT", "MONTANA"},       {"NE", "NEBRASKA"},
    {"NV", "NEVADA"},         {"NH", "NEW HAMPSHIRE"}, {"NJ", "NEW JERSEY"},
    {"NM", "NEW MEXICO"},     {"NY", "NEW YORK"},      {"NC", "NORTH CAROLINA"},
    {"ND", "NORTH DAKOTA"},   {"OH", "OHIO"},          {"OK", "OKLAHOMA"},
    {"OR", "OREGON"},         {"PA", "PENNSYLVANIA"},  {"RI", "RHODE ISLAND"},
    {"SC", "SOUTH CAROLINA"}, {"SD", "SOUTH DAKOTA"},  {"TN", "TENNESSEE"},
    {"TX", "TEXAS"},          {"UT", "UTAH"},          {"VT", "VERMONT"},
    {"VA", "VIRGINIA"},       {"WA", "WASHINGTON"},    {"WV", "WEST VIRGINIA"},
    {"WI", "WISCONSIN"},      {"WY", "WYOMING"},
}};

}  // namespace

void lower_case_in_place(std::string& text) {
    // The ASCII letters go to lower case on the way: the lower case of a
    // text beyond ASCII is the same with them so already.
    if (lower_ascii_in_place(text.data(), text.size())) return;
    if (valid_utf8_text(text)) {
        // Names are lower-cased for every address of an import: the room of
        // the lower case is kept, and the text takes it in its own.
        thread_local std::string lowered;
        lower_text_into(text, lowered);
        text.assign(lowered);
        nfc_in_place(text);
        return;
    }
    // Bytes that are not UTF-8 are kept as they came; only the well-formed
    // stretches between them change.
    std::string out;
    size_t run = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = next_char(text, at);
        if (ill_formed(text, at, end)) {
            out += nfc(lower_text(std::string_view(text).substr(run, at - run)));
            out.append(text, at, end - at);
            run = end;
        }
        at = end;
    }
    out += nfc(lower_text(std::string_view(text).substr(run)));
    text = std::move(out);
}

char index_letter(std::string_view name) {
    const unsigned char letter = folded_initial(name);
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter) : 0;
}

std::string to_state_code(const std::string& text) {
    // The shortest state name has four letters: a shorter text (mostly a code
    // already) can only be "--".
    if (text.size() < 4 && text.find('-') == std::string::npos) return text;
    const std::string key = upper_text(trim_blanks(text));
    if (key == "--") return {};
    for (const State& state : states)
        if (key == state.name) return state.code;
    return text;
}

std::string tidy_phone_number(const std::string& text) {
    // Positions counted from 0: "(" at 0, ") " at 4 and 5, "-" at 9.
    if (text.size() < 10 || text[0] != '(' || text.compare(4, 2, ") ") != 0 || text[9] != '-')
        return text;
    return text.substr(1, 3) + "-" + text.substr(6);
}

std::string collapse_spaces(const std::string& text) {
    // Most texts have no spaces to drop: they come back as they are.
    if (text.empty() || (text.front() != ' ' && text.back() != ' ' && text.find("  ") == std::string::npos))
        return text;
    std::string result;
    result.reserve(text.size());
    for (const char c : trim_blanks(text))
        if (c != ' ' || result.empty() || result.back() != ' ') result += c;
    return result;
}

std::string capitalise_name(const std::string& text) {
    std::string name = text;
    capitalise_name_in_place(name);
    return name;
}

void capitalise_name_in_place(std::string& name) {
    // A lower case beyond ASCII may be ASCII (the Kelvin sign's is k).
    bool ascii = lower_ascii_in_place(name.data(), name.size());
    if (!ascii) {
        lower_case_in_place(name);
        ascii = ascii_text(name);
    }
    if (ascii) {
        // word_starts_after for ASCII, told inline: every name of an import
        // comes here.
        for (size_t i = 0; i < name.size(); ++i) {
            const auto before = i == 0 ? '\0' : name[i - 1];
            if ((i == 0 || (before < '0' && before != '\'')) && name[i] >= 'a' && name[i] <= 'z')
                name[i] = static_cast<char>(name[i] - 'a' + 'A');
        }
    } else {
        // A character at a time, never a byte: a capital may take more bytes
        // than its small letter, or more than one character (ß -> Ss).
        // A byte that is not UTF-8 is kept as it is and starts no word.
        const bool valid = valid_utf8_text(name);
        std::string out;
        out.reserve(name.size() + 8);
        char32_t before = 0;
        for (size_t at = 0; at < name.size();) {
            const size_t end = next_char(name, at);
            const char32_t c = !valid && ill_formed(name, at, end) ? U'\uFFFF' : char_at(name, at);
            if ((at != 0 && !word_starts_after(before)) || c == U'\uFFFF') out.append(name, at, end - at);
            else if (c < 0x80) out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            else out += title_case_char(c);
            before = c;
            at = end;
        }
        name = valid ? nfc(out) : out;
    }
    // Only a name with a space before an I or an L can hold a suffix.
    if (name.find(" I") == std::string::npos && name.find(" L") == std::string::npos) return;
    // The padding space lets a suffix at the end match " Iii " and the like.
    name += ' ';
    replace_all(name, " Iii ", " III ");
    replace_all(name, " Ii ", " II ");
    replace_all(name, " Iv ", " IV ");
    replace_all(name, " Llc ", " LLC ");
    replace_all(name, " Llc. ", " LLC ");
    name.pop_back();
}

void normalise_address(AddressFields& fields) {
    if (fields[address_first].empty() && fields[address_last].empty() &&
        fields[address_company].empty())
        fields[address_company] = "** UNKNOWN **";
    normalise_address_texts(fields);
}

void normalise_address_texts(AddressFields& fields) {
    // Texts the rules leave alone are not copied: an import tidies many.
    std::string& state = fields[address_state];
    if (state.size() >= 4 || state.find('-') != std::string::npos) state = to_state_code(state);
    for (const int phone : {address_home_phone, address_work_phone, address_cell_phone}) {
        std::string& number = fields[static_cast<size_t>(phone)];
        if (!number.empty() && number[0] == '(') number = tidy_phone_number(number);
    }
    lower_case_in_place(fields[address_email]);
}

void normalise_address(ByteBuffer& dialog_values) {
    AddressFields fields = get_address_slots(dialog_values);
    normalise_address(fields);
    put_address_slots(dialog_values, fields);
}

}  // namespace qf
