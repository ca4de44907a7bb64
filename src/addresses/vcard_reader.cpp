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

void take_address(Card& card, const std::string& property, const std::string& value, Finish finish) {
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

void take_phone(Card& card, const std::string& property, const std::string& value, Finish finish) {
    if (!voice_phone(property, card.modern)) return;
    split_into(value, card.modern, ", ", card.parts);
    const AddressField field = has(property, "WORK")   ? address_work_phone
                               : has(property, "CELL") ? address_cell_phone
                                                       : address_home_phone;
    std::string& number = card.fields[field];
    number = part(card.parts, 1);
    if (card.modern && number.size() >= 4 && ascii_upper(number.substr(0, 4)) == "TEL:") {
        number.erase(0, 4);
        trim_in_place(number);
    }
    finish(number);
}

void take_note(Card& card, const std::string& value, Finish finish) {
    split_into(value, card.modern, ", ", card.parts);
    std::string note = part(card.parts, 1);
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
bool take_property(Card& card, const std::string& property, const std::string& value, Finish finish,
                   AddressImport& target) {
    AddressFields& f = card.fields;
    const Parts& parts = card.parts;
    // The value's first part, finished, into `field`.
    const auto store_first_part = [&](std::string& field) {
        split_into(value, card.modern, ", ", card.parts);
        field = part(parts, 1);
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
        split_into(value, card.modern, ", ", card.parts);
        std::string& site = f[address_web_site];
        site = part(parts, 1);
        if (begins(site, "http://")) site.erase(0, 7);
        finish(site);
    } else if (begins(property, "NOTE")) {
        take_note(card, value, finish);
    } else if (begins(property, "BDAY")) {
        split_into(value, card.modern, ", ", card.parts);
        const std::string& date = part(parts, 1);
        std::string& text = card.text;
        text.assign(date, 0, date.find('T'));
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
        take_property(card, property, value, utf8_quoted ? decode_in_place : keep_as_is, target);
    }
    if (target.out_of_memory()) return ImportStatus::out_of_memory;
    return ImportStatus::done;
}

}  // namespace qf
