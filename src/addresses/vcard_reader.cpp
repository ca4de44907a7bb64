// The vCard import: one address per card, its properties taken by the rules
// below. A card of version 2.1 (or without a version) is read as such cards
// were always read; cards of version 3.0 and 4.0 as their own rules define
// escapes and phone types.
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "addresses/address_import.h"
#include "addresses/address_text.h"
#include "platform/charset.h"
#include "shell/texts.h"

namespace qf {

namespace {

const std::string qp_break = "=0D=0A";

bool begins(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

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

void split_into(const std::string& value, bool modern, const std::string& line_break, Parts& parts);

void upper_in_place(std::string& text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

std::string ascii_upper(std::string text) {
    upper_in_place(text);
    return text;
}

// The text between `from` and `to` without the spaces at either end.
void assign_trimmed(std::string& out, const std::string& text, size_t from, size_t to) {
    while (from < to && text[from] == ' ') ++from;
    while (to > from && text[to - 1] == ' ') --to;
    out.assign(text, from, to - from);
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

// What a card has told about itself so far.
struct Card {
    bool open = false;
    bool modern = false;  // VERSION 3.0 or 4.0
    AddressFields fields;
    Parts parts;          // of the value in hand
};

// A phone line counts when it says VOICE; in version 3.0 and 4.0 also when
// it names no type that is not a voice line.
bool voice_phone(const std::string& property, bool modern) {
    if (has(property, "VOICE")) return true;
    if (!modern) return false;
    for (const char* other : {"FAX", "PAGER", "MODEM", "VIDEO", "TEXTPHONE"})
        if (has(property, other)) return false;
    return true;
}

// The property's name without a group prefix ("item1.TEL" is TEL).
void drop_group(std::string& property) {
    const size_t dot = property.find('.');
    if (dot != std::string::npos && dot < property.find(';')) property.erase(0, dot + 1);
}

void take_address(Card& card, const std::string& property, const std::string& value,
                  const std::function<std::string(const std::string&)>& finish) {
    AddressFields& f = card.fields;
    if (!has(property, "WORK") && !f[address_city].empty()) return;
    Parts& parts = card.parts;
    split_into(value, card.modern, qp_break, parts);
    const std::string street = trim_blanks(part(parts, 1) + " " + part(parts, 2) + " " + part(parts, 3));
    const size_t at = street.find(qp_break);
    if (at != std::string::npos) {
        f[address_line1] = finish(street.substr(0, at));
        std::string rest = street.substr(at + qp_break.size());
        for (size_t p; (p = rest.find(qp_break)) != std::string::npos;) rest.replace(p, qp_break.size(), ", ");
        f[address_line2] = finish(rest);
    } else {
        f[address_line1] = finish(street);
        f[address_line2].clear();
    }
    // A line break stands for the break between the address lines only.
    const auto other = [&](size_t number) {
        std::string text = part(parts, number);
        if (card.modern)
            for (size_t p; (p = text.find(qp_break)) != std::string::npos;) text.replace(p, qp_break.size(), ", ");
        return finish(text);
    };
    f[address_city] = other(4);
    f[address_state] = other(5);
    f[address_zip] = other(6);
    f[address_country] = other(7);
}

void take_phone(Card& card, const std::string& property, const std::string& value,
                const std::function<std::string(const std::string&)>& finish) {
    if (!voice_phone(property, card.modern)) return;
    split_into(value, card.modern, ", ", card.parts);
    std::string number = part(card.parts, 1);
    if (card.modern && ascii_upper(number.substr(0, 4)) == "TEL:") number = trim_blanks(number.substr(4));
    const AddressField field = has(property, "WORK")   ? address_work_phone
                               : has(property, "CELL") ? address_cell_phone
                                                       : address_home_phone;
    card.fields[field] = finish(number);
}

void take_note(Card& card, const std::string& value, const std::function<std::string(const std::string&)>& finish) {
    split_into(value, card.modern, ", ", card.parts);
    std::string note = part(card.parts, 1);
    for (int cut = 0; cut < 2; ++cut) {
        const size_t at = note.find(qp_break);
        if (at == std::string::npos) break;
        put_in_misc(card.fields, finish(note.substr(0, at)));
        note.erase(0, at + qp_break.size());
    }
    put_in_misc(card.fields, finish(note));
}

// One property line inside a card. True when the card ended.
bool take_property(Card& card, const std::string& property, const std::string& value,
                   const std::function<std::string(const std::string&)>& finish, AddressImport& target) {
    AddressFields& f = card.fields;
    const auto first_part = [&] {
        split_into(value, card.modern, ", ", card.parts);
        return part(card.parts, 1);
    };
    if (begins(property, "FN")) return false;
    if (property == "N" || begins(property, "N;")) {
        const Parts& parts = card.parts;
        split_into(value, card.modern, ", ", card.parts);
        f[address_last] = finish(part(parts, 1));
        std::string first;
        for (size_t i = 2; i <= parts.count; ++i) first += parts.texts[i - 1] + " ";
        f[address_first] = finish(trim_blanks(first));
    } else if (begins(property, "ORG")) {
        f[address_company] = finish(first_part());
    } else if (begins(property, "ADR")) {
        take_address(card, property, value, finish);
    } else if (begins(property, "TEL")) {
        take_phone(card, property, value, finish);
    } else if (begins(property, "EMAIL")) {
        if (f[address_email].empty() || has(property, "PREF")) f[address_email] = finish(first_part());
    } else if (begins(property, "URL")) {
        std::string site = first_part();
        if (begins(site, "http://")) site.erase(0, 7);
        f[address_web_site] = finish(site);
    } else if (begins(property, "NOTE")) {
        take_note(card, value, finish);
    } else if (begins(property, "BDAY")) {
        const std::string date = first_part();
        put_in_misc(f, "Birthdate: " + finish(date.substr(0, date.find('T'))));
    } else if (begins(property, "END")) {
        target.add(std::move(f));  // the next card starts afresh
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

    bool next(std::string& line) {
        if (!have_next_ && !source_.read_line(next_)) return false;
        line = std::move(next_);
        have_next_ = false;
        while (source_.read_line(next_)) {
            if (next_.empty() || (next_[0] != ' ' && next_[0] != '\t')) {
                have_next_ = true;
                break;
            }
            line.append(next_, modern_ ? 1 : 0, std::string::npos);
        }
        return true;
    }
    // The raw next line, for soft line breaks of quoted-printable values.
    bool raw(std::string& line) {
        if (have_next_) {
            line = std::move(next_);
            have_next_ = false;
            return true;
        }
        return source_.read_line(line);
    }
    // Bytes behind the reader, counting a line looked at ahead as read.
    int64_t position() const { return source_.position(); }

private:
    ImportSource& source_;
    const bool& modern_;
    std::string next_;
    bool have_next_ = false;
};

}  // namespace

namespace {

void split_into(const std::string& value, bool modern, const std::string& line_break, Parts& parts) {
    parts.count = 0;
    const auto next_part = [&]() -> std::string& {
        if (parts.count == parts.texts.size()) parts.texts.emplace_back();
        std::string& text = parts.texts[parts.count];
        text.clear();
        return text;
    };
    const auto end_part = [&](std::string& text) {
        if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string::npos))
            text = collapse_spaces(text);
        ++parts.count;
    };
    std::string* current = &next_part();
    for (size_t i = 0; i < value.size(); ++i) {
        // Plain characters are taken a run at a time.
        size_t end = i;
        while (end < value.size() && value[end] != ',' && value[end] != ';' && value[end] != '\\') ++end;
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
    std::string line, property, value;
    const auto plain = [](const std::string& text) { return text; };
    while (lines.next(line)) {
        if (progress && !progress(lines.position(), source.size())) return ImportStatus::stopped;
        if (target.out_of_memory()) return ImportStatus::out_of_memory;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        assign_trimmed(property, line, 0, colon);
        upper_in_place(property);
        drop_group(property);
        assign_trimmed(value, line, colon + 1, line.size());
        if (has(property, "BEGIN") && has(ascii_upper(value), "VCARD")) {
            // The parts keep their room for the next card's values.
            for (std::string& text : card.fields) text.clear();
            card.modern = false;
            card.open = true;
            continue;
        }
        if (!card.open) continue;
        // Phones write names beyond ASCII as quoted-printable UTF-8, with
        // soft line breaks ("=" at a line's end) inside long values.
        const bool utf8_quoted = !card.modern && has(property, "QUOTED-PRINTABLE") && has(property, "CHARSET=UTF-8");
        if (utf8_quoted) {
            std::string more;
            while (!value.empty() && value.back() == '=' && lines.raw(more)) {
                value.pop_back();
                value += more;
            }
            assign_trimmed(value, std::string(value), 0, value.size());
        }
        if (utf8_quoted) take_property(card, property, value, decode_utf8_quoted_printable, target);
        else take_property(card, property, value, plain, target);
    }
    if (target.out_of_memory()) return ImportStatus::out_of_memory;
    return ImportStatus::done;
}

}  // namespace qf
