// The vCard import: one address per card, its properties taken by the rules
// below. A card of version 2.1 (or without a version) is read as such cards
// were always read; cards of version 3.0 and 4.0 as their own rules define
// escapes and phone types.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addresses/address_import.h"
#include "addresses/address_text.h"
#include "platform/charset.h"
#include "shell/byte_scan.h"
#include "shell/texts.h"

namespace qf {

namespace {

const std::string qp_break = "=0D=0A";

// Against a literal, so that the comparison is a few instructions in place.
template <size_t N>
bool begins(std::string_view text, const char (&prefix)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}
template <size_t N>
bool has(std::string_view text, const char (&part)[N]) { return contains(text, part); }

// The parts of one value. The texts stay between values, so splitting the
// next one reuses their room instead of asking for new memory.
struct Parts {
    std::vector<std::string> texts;
    size_t count = 0;
};

// Part `number` (from 1); a missing part is empty.
const std::string& part(const Parts& parts, size_t number) {
    static const std::string none;
    return number >= 1 && number <= parts.count ? parts.texts[number - 1] : none;
}

void split_into(std::string_view value, bool modern, const std::string& line_break, Parts& parts);

// True when the value has none of the bytes that split_into treats specially.
bool plain(std::string_view value) { return find_first_byte(value, ',', ';', '\\') == std::string_view::npos; }

// Part 1 of the value into `out`: a value without separators or escapes is
// its own first part, taken without splitting it.
void first_part_into(std::string_view value, bool modern, Parts& parts, std::string& out) {
    if (!plain(value)) {
        split_into(value, modern, ", ", parts);
        out = part(parts, 1);
        return;
    }
    // The value comes trimmed; only runs of spaces inside are collapsed.
    if (!has_double_space(value)) out.assign(value);
    else out = collapse_spaces(std::string(value));
}

// The text without the spaces at either end.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when `text` starts with `word` in any letter case (`word` in capitals).
bool begins_any_case(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (ascii_upper(text[k]) != word[k]) return false;
    return true;
}

// True when `text` holds `word` in any letter case.
bool has_any_case(std::string_view text, std::string_view word) {
    for (size_t at = 0; at + word.size() <= text.size(); ++at)
        if (begins_any_case(text.substr(at), word)) return true;
    return false;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "=XX" escapes decoded; the bytes are then UTF-8 turned into Windows-1252
// (kept as they are when they are not UTF-8).
std::string decode_utf8_quoted_printable(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return valid_utf8(bytes) ? utf8_to_cp1252(bytes) : bytes;
}

// What is done to each text a value gives before it is stored: quoted-printable
// UTF-8 is decoded, anything else is kept as it is.
using Finish = void (*)(std::string& text);
void keep_as_is(std::string&) {}
void decode_in_place(std::string& text) { text = decode_utf8_quoted_printable(text); }

// Every occurrence, left to right.
void replace_all(std::string& text, const std::string& from, const char* to) {
    const size_t length = std::char_traits<char>::length(to);
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += length) text.replace(at, from.size(), to);
}

// Takes the spaces off both ends.
void trim_in_place(std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    text.erase(0, text.find_first_not_of(' '));
}

// What a card has told about itself so far.
struct Card {
    bool open = false;
    bool modern = false;  // VERSION 3.0 or 4.0
    AddressFields fields;
    Parts parts;          // of the value in hand
    std::string text;     // a text being put together, its room kept between values
    std::string note;     // the note in hand, likewise
};

// A phone line counts when it says VOICE; in version 3.0 and 4.0 also when
// it names no type that is not a voice line.
bool voice_phone(std::string_view property, bool modern) {
    if (has(property, "VOICE")) return true;
    if (!modern) return false;
    return !has(property, "FAX") && !has(property, "PAGER") && !has(property, "MODEM") &&
           !has(property, "VIDEO") && !has(property, "TEXTPHONE");
}

// The property's name without a group prefix ("item1.TEL" is TEL).
std::string_view without_group(std::string_view property) {
    const size_t dot = find_first_byte(property, '.');
    if (dot != std::string_view::npos && dot < find_first_byte(property, ';')) property.remove_prefix(dot + 1);
    return property;
}

void take_address(Card& card, std::string_view property, std::string_view value, Finish finish) {
    AddressFields& f = card.fields;
    if (!has(property, "WORK") && !f[address_city].empty()) return;
    Parts& parts = card.parts;
    split_into(value, card.modern, qp_break, parts);
    std::string& street = card.text;
    street.assign(part(parts, 1)).append(1, ' ').append(part(parts, 2)).append(1, ' ').append(part(parts, 3));
    trim_in_place(street);
    const size_t at = street.find(qp_break);
    if (at != std::string::npos) {
        f[address_line1].assign(street, 0, at);
        f[address_line2].assign(street, at + qp_break.size());
        replace_all(f[address_line2], qp_break, ", ");
    } else {
        f[address_line1] = street;
        f[address_line2].clear();
    }
    finish(f[address_line1]);
    if (at != std::string::npos) finish(f[address_line2]);
    // A line break stands for the break between the address lines only.
    const auto other = [&](AddressField field, size_t number) {
        f[field] = part(parts, number);
        if (card.modern) replace_all(f[field], qp_break, ", ");
        finish(f[field]);
    };
    other(address_city, 4);
    other(address_state, 5);
    other(address_zip, 6);
    other(address_country, 7);
}

void take_phone(Card& card, std::string_view property, std::string_view value, Finish finish) {
    if (!voice_phone(property, card.modern)) return;
    const AddressField field = has(property, "WORK")   ? address_work_phone
                               : has(property, "CELL") ? address_cell_phone
                                                       : address_home_phone;
    std::string& number = card.fields[field];
    first_part_into(value, card.modern, card.parts, number);
    if (card.modern && begins_any_case(number, "TEL:")) {
        number.erase(0, 4);
        trim_in_place(number);
    }
    finish(number);
}

void take_note(Card& card, std::string_view value, Finish finish) {
    std::string& note = card.note;
    first_part_into(value, card.modern, card.parts, note);
    std::string& piece = card.text;
    for (int cut = 0; cut < 2; ++cut) {
        const size_t at = note.find(qp_break);
        if (at == std::string::npos) break;
        piece.assign(note, 0, at);
        finish(piece);
        put_in_misc(card.fields, piece);
        note.erase(0, at + qp_break.size());
    }
    finish(note);
    put_in_misc(card.fields, note);
}

// One property line inside a card. True when the card ended.
bool take_property(Card& card, std::string_view property, std::string_view value, Finish finish,
                   AddressImport& target) {
    AddressFields& f = card.fields;
    const Parts& parts = card.parts;
    // The value's first part, finished, into `field`.
    const auto store_first_part = [&](std::string& field) {
        first_part_into(value, card.modern, card.parts, field);
        finish(field);
    };
    if (begins(property, "FN")) return false;
    if (property == "N" || begins(property, "N;")) {
        split_into(value, card.modern, ", ", card.parts);
        f[address_last] = part(parts, 1);
        finish(f[address_last]);
        std::string& first = f[address_first];
        first.clear();
        for (size_t i = 2; i <= parts.count; ++i) first.append(parts.texts[i - 1]).append(1, ' ');
        trim_in_place(first);
        finish(first);
    } else if (begins(property, "ORG")) {
        store_first_part(f[address_company]);
    } else if (begins(property, "ADR")) {
        take_address(card, property, value, finish);
    } else if (begins(property, "TEL")) {
        take_phone(card, property, value, finish);
    } else if (begins(property, "EMAIL")) {
        if (f[address_email].empty() || has(property, "PREF")) store_first_part(f[address_email]);
    } else if (begins(property, "URL")) {
        std::string& site = f[address_web_site];
        first_part_into(value, card.modern, card.parts, site);
        if (begins(site, "http://")) site.erase(0, 7);
        finish(site);
    } else if (begins(property, "NOTE")) {
        take_note(card, value, finish);
    } else if (begins(property, "BDAY")) {
        std::string& text = card.text;
        first_part_into(value, card.modern, card.parts, text);
        const size_t time = text.find('T');
        if (time != std::string::npos) text.erase(time);
        finish(text);
        text.insert(0, "Birthdate: ");
        put_in_misc(f, text);
    } else if (begins(property, "END")) {
        target.add(f);
        card.open = false;
        return true;
    } else if (property == "VERSION") {
        card.modern = begins(value, "3") || begins(value, "4");
    }
    return false;
}

// Lines with their folds undone: a line that starts with a space or a tab
// continues the one before it. Version 3.0 and 4.0 drop that one space or
// tab with the line end; version 2.1 keeps it.
class UnfoldedLines {
public:
    UnfoldedLines(ImportSource& source, const bool& modern) : source_(source), modern_(modern) {}

    // The next line as a view that lives until the next call. It points into
    // the reader's text unless a fold joined lines (or the reader must move
    // its text to look at the next line), when it points at a copy.
    bool next(std::string_view& line) {
        if (!source_.read_line(line)) return false;
        for (;;) {
            if (source_.needs_fill()) keep(line);
            const int next = source_.peek();
            if (next != ' ' && next != '\t') return true;
            keep(line);
            std::string_view more;
            source_.read_line(more);
            joined_.append(more.substr(modern_ ? 1 : 0));
            line = joined_;
        }
    }
    // The raw next line, for soft line breaks of quoted-printable values.
    bool raw(std::string_view& line) { return source_.read_line(line); }
    // Bytes behind the reader.
    int64_t position() const { return source_.position(); }

private:
    // Makes `line` a view of the copy, which then outlives the reader's text.
    void keep(std::string_view& line) {
        if (line.data() == joined_.data()) return;
        joined_.assign(line);
        line = joined_;
    }

    ImportSource& source_;
    const bool& modern_;
    std::string joined_;
};

}  // namespace

namespace {

void split_into(std::string_view value, bool modern, const std::string& line_break, Parts& parts) {
    parts.count = 0;
    const auto next_part = [&]() -> std::string& {
        if (parts.count == parts.texts.size()) parts.texts.emplace_back();
        std::string& text = parts.texts[parts.count];
        text.clear();
        return text;
    };
    const auto end_part = [&](std::string& text) {
        if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || has_double_space(text)))
            text = collapse_spaces(text);
        ++parts.count;
    };
    std::string* current = &next_part();
    for (size_t i = 0; i < value.size(); ++i) {
        // Plain characters are taken a run at a time.
        const size_t special = find_first_byte(value.substr(i), ',', ';', '\\');
        const size_t end = special == std::string_view::npos ? value.size() : i + special;
        if (end != i) {
            current->append(value, i, end - i);
            i = end - 1;
            continue;
        }
        const char c = value[i];
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (c == '\\' && (next == ',' || next == ';')) {
            *current += next;
            if (!modern) *current += ' ';
            ++i;
        } else if (modern && c == '\\' && next == '\\') {
            *current += '\\';
            ++i;
        } else if (modern && c == '\\' && (next == 'n' || next == 'N')) {
            *current += line_break;
            ++i;
        } else if (c == ',' || c == ';') {
            end_part(*current);
            current = &next_part();
        } else {
            *current += c;
        }
    }
    // The text after the last separator is a part when it is not empty.
    if (!current->empty()) end_part(*current);
}

}  // namespace

std::vector<std::string> split_vcard_value(const std::string& value, bool modern, const std::string& line_break) {
    Parts parts;
    split_into(value, modern, line_break, parts);
    parts.texts.resize(parts.count);
    return parts.texts;
}

void put_in_misc(AddressFields& fields, const std::string& text) {
    for (const AddressField misc : {address_misc1, address_misc2, address_misc3}) {
        if (fields[misc].empty()) {
            fields[misc] = text;
            return;
        }
    }
}

ImportStatus import_vcard_file(const std::string& path, AddressImport& target, const ImportProgress& progress,
                               std::string& error) {
    ImportSource source;
    if (!source.open(path, error)) return ImportStatus::cannot_open;
    Card card;
    UnfoldedLines lines(source, card.modern);
    std::string_view line;
    std::string property, quoted;
    while (lines.next(line)) {
        if (progress && !progress(lines.position(), source.size())) return ImportStatus::stopped;
        if (target.out_of_memory()) return ImportStatus::out_of_memory;
        const size_t colon = find_first_byte(line, ':');
        if (colon == std::string_view::npos) continue;
        // The property in capitals, without its group; its room serves every line.
        property.assign(trimmed(line.substr(0, colon)));
        upper_ascii_in_place(property.data(), property.size());
        const std::string_view name = without_group(property);
        std::string_view value = trimmed(line.substr(colon + 1));
        if (has(name, "BEGIN") && has_any_case(value, "VCARD")) {
            // The parts keep their room for the next card's values.
            for (std::string& text : card.fields) text.clear();
            card.modern = false;
            card.open = true;
            continue;
        }
        if (!card.open) continue;
        // Phones write names beyond ASCII as quoted-printable UTF-8, with
        // soft line breaks ("=" at a line's end) inside long values.
        const bool utf8_quoted = !card.modern && has(name, "QUOTED-PRINTABLE") && has(name, "CHARSET=UTF-8");
        if (utf8_quoted) {
            // The value is copied before the next line is read over it.
            quoted.assign(value);
            std::string_view more;
            while (!quoted.empty() && quoted.back() == '=' && lines.raw(more)) {
                quoted.pop_back();
                quoted.append(more);
            }
            value = trimmed(quoted);
        }
        take_property(card, name, value, utf8_quoted ? decode_in_place : keep_as_is, target);
    }
    if (target.out_of_memory()) return ImportStatus::out_of_memory;
    return ImportStatus::done;
}

}  // namespace qf
