#include "addresses/address_text.h"
#include "shell/texts.h"

#include <array>
#include <string_view>

namespace qf {

namespace {

char upper_1252_char(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);  // à-þ, not ÷
    if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<char>(c - 16);  // š œ ž
    if (c == 0xFF) return static_cast<char>(0x9F);                              // ÿ
    return ch;
}

char lower_1252_char(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);  // À-Þ, not ×
    if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<char>(c + 16);  // Š Œ Ž
    if (c == 0x9F) return static_cast<char>(0xFF);                              // Ÿ
    return ch;
}

// Both case changes as tables of the 256 byte values, built once: texts are
// changed a byte at a time on every import and sort.
struct CaseTables {
    std::array<char, 256> upper{}, lower{};
    CaseTables() {
        for (int c = 0; c < 256; ++c) {
            upper[static_cast<size_t>(c)] = upper_1252_char(static_cast<char>(c));
            lower[static_cast<size_t>(c)] = lower_1252_char(static_cast<char>(c));
        }
    }
};

const CaseTables& case_tables() {
    static const CaseTables tables;
    return tables;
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

std::string upper_case_1252(std::string text) {
    upper_case_1252_in_place(text);
    return text;
}

void upper_case_1252_in_place(std::string& text) {
    const auto& upper = case_tables().upper;
    for (char& c : text) c = upper[static_cast<unsigned char>(c)];
}

std::string lower_case_1252(std::string text) {
    lower_case_1252_in_place(text);
    return text;
}

void lower_case_1252_in_place(std::string& text) {
    const auto& lower = case_tables().lower;
    for (char& c : text) c = lower[static_cast<unsigned char>(c)];
}

std::string to_state_code(const std::string& text) {
    // The shortest state name has four letters: a shorter text (mostly a code
    // already) can only be "--".
    if (text.size() < 4 && text.find('-') == std::string::npos) return text;
    const std::string key = upper_case_1252(trim_blanks(text));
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
    lower_case_1252_in_place(name);
    for (size_t i = 0; i < name.size(); ++i) {
        // Code below 48: controls, space and ! " # $ % & ( ) * + , - . / — but
        // an apostrophe keeps O'neil and D'arcy as they are.
        const auto before = i == 0 ? 0 : static_cast<unsigned char>(name[i - 1]);
        if (i == 0 || (before < 48 && before != '\'')) name[i] = upper_1252_char(name[i]);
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
    lower_case_1252_in_place(fields[address_email]);
}

void normalise_address(ByteBuffer& dialog_values) {
    AddressFields fields = get_address_slots(dialog_values);
    normalise_address(fields);
    put_address_slots(dialog_values, fields);
}

}  // namespace qf
