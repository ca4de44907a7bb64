// The vCard import: one address per card, its properties taken by the rules
// below. A card of version 2.1 (or without a version) is read as such cards
// were always read; cards of version 3.0 and 4.0 as their own rules define
// escapes and phone types.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "addresses/address_import.h"
#include "addresses/address_text.h"
#include "shell/byte_scan.h"
#include "shell/text_coding.h"
#include "shell/texts.h"

namespace qf {

namespace {

const std::string qp_break = "=0D=0A";
const std::string modern_break = "\n";

// Against a literal, so that the comparison is a few instructions in place.
template <size_t N>
bool begins(std::string_view text, const char (&prefix)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

// The parts of one value. The texts stay between values, so splitting the
// next one reuses their room instead of asking for new memory.
// Most values have no escapes and no spaces to drop: their parts are views
// into the value itself.
struct Parts {
    std::vector<std::string> texts;
    std::array<std::string_view, 8> views;
    bool plain = false;  // the parts are `views`, else `texts`
    size_t count = 0;
};

// Part `number` (from 1); a missing part is empty. A view into the value may
// be given, so the value must outlive the use of the part.
std::string_view part(const Parts& parts, size_t number) {
    if (number < 1 || number > parts.count) return {};
    return parts.plain ? parts.views[number - 1] : std::string_view(parts.texts[number - 1]);
}

// How a value splits: at commas and semicolons, or (the address of a card
// without a version, which leaves commas inside a street unescaped) at
// semicolons only.
enum class Separators { commas_and_semicolons, semicolons };

void split_into(std::string_view value, bool modern, const std::string& line_break, Parts& parts,
                Separators separators = Separators::commas_and_semicolons);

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

// "=XX" escapes decoded; bytes that are not UTF-8 after all are read as
// Windows-1252, which keeps each of them.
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
    return utf8_or_cp1252(bytes);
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

// A phone or address line of a card whose version is not known yet.
struct HeldLine {
    std::string property, value;
    Finish finish = keep_as_is;
};

// What a card has told about itself so far.
struct Card {
    bool open = false;
    bool modern = false;     // VERSION 3.0 or 4.0
    bool versioned = false;  // a VERSION line was read
    AddressFields fields;
    Parts parts;          // of the value in hand
    std::string text;     // a text being put together, its room kept between values
    std::string note;     // the note in hand, likewise
    // Phone and address lines met before the VERSION line: how they are
    // read depends on it, so they wait for it, or for the card's end when
    // the card has none. Their room is kept from one card to the next.
    std::vector<HeldLine> held;
    size_t held_count = 0;
};

bool names_non_voice_type(std::string_view property) {
    return contains(property, "FAX") || contains(property, "PAGER") || contains(property, "MODEM") ||
           contains(property, "VIDEO");
}

// A phone line counts when it says VOICE. In version 3.0 and 4.0 it also
// counts when it names no type that is not a voice line; in a card without
// a version (as address programs write them: TEL;HOME: and TEL;CELL:) when
// it is a home, work or cell number and names no such type.
bool voice_phone(std::string_view property, const Card& card) {
    if (contains(property, "VOICE")) return true;
    if (card.modern) return !names_non_voice_type(property) && !contains(property, "TEXTPHONE");
    if (card.versioned) return false;
    return (contains(property, "HOME") || contains(property, "WORK") || contains(property, "CELL")) &&
           !names_non_voice_type(property);
}

// The property's name without a group prefix ("item1.TEL" is TEL).
std::string_view without_group(std::string_view property) {
    const size_t dot = find_first_byte(property, '.');
    if (dot != std::string_view::npos && dot < find_first_byte(property, ';')) property.remove_prefix(dot + 1);
    return property;
}

void take_address(Card& card, std::string_view property, std::string_view value, Finish finish) {
    AddressFields& f = card.fields;
    if (!contains(property, "WORK") && !f[address_city].empty()) return;
    Parts& parts = card.parts;
    split_into(value, card.modern, qp_break, parts,
               card.versioned ? Separators::commas_and_semicolons : Separators::semicolons);
    std::string& street = card.text;
    street.assign(part(parts, 1)).append(1, ' ').append(part(parts, 2)).append(1, ' ').append(part(parts, 3));
    trim_blanks_in_place(street);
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
    if (!voice_phone(property, card)) return;
    const AddressField field = contains(property, "WORK")   ? address_work_phone
                               : contains(property, "CELL") ? address_cell_phone
                                                       : address_home_phone;
    std::string& number = card.fields[field];
    first_part_into(value, card.modern, card.parts, number);
    if (card.modern && begins_any_case(number, "TEL:")) {
        number.erase(0, 4);
        trim_blanks_in_place(number);
    }
    finish(number);
}

// The note's first lines go to the Misc fields one by one, the rest to the
// last: line breaks are "=0D=0A" in version 2.1 and "\n" in 3.0 and 4.0.
void take_note(Card& card, std::string_view value, Finish finish) {
    std::string& note = card.note;
    // A modern note's line breaks are marked with a byte no line holds.
    const std::string& line_break = card.modern ? modern_break : qp_break;
    if (card.modern && !plain(value)) {
        split_into(value, true, line_break, card.parts);
        note = part(card.parts, 1);
    } else {
        first_part_into(value, card.modern, card.parts, note);
    }
    std::string& piece = card.text;
    for (int cut = 0; cut < 2; ++cut) {
        const size_t at = note.find(line_break);
        if (at == std::string::npos) break;
        piece.assign(note, 0, at);
        if (card.modern) trim_blanks_in_place(piece);
        finish(piece);
        put_in_misc(card.fields, piece);
        note.erase(0, at + line_break.size());
    }
    if (card.modern) {
        replace_all(note, line_break, ", ");
        trim_blanks_in_place(note);
    }
    finish(note);
    put_in_misc(card.fields, note);
}

// Reads the lines held for the card's version, in the order they came.
void take_held_lines(Card& card) {
    for (size_t i = 0; i < card.held_count; ++i) {
        HeldLine& line = card.held[i];
        if (begins(line.property, "TEL")) take_phone(card, line.property, line.value, line.finish);
        else take_address(card, line.property, line.value, line.finish);
    }
    card.held_count = 0;
}

void hold_line(Card& card, std::string_view property, std::string_view value, Finish finish) {
    if (card.held_count == card.held.size()) card.held.emplace_back();
    HeldLine& line = card.held[card.held_count++];
    line.property.assign(property);
    line.value.assign(value);
    line.finish = finish;
}

// One property line inside a card. True when the card ended (its fields are
// then complete).
bool take_property(Card& card, std::string_view property, std::string_view value, Finish finish) {
    AddressFields& f = card.fields;
    const Parts& parts = card.parts;
    // The value's first part, finished, into `field`.
    const auto store_first_part = [&](std::string& field) {
        first_part_into(value, card.modern, card.parts, field);
        finish(field);
    };
    if (begins(property, "FN")) return false;
    if (!card.versioned && (begins(property, "ADR") || begins(property, "TEL"))) {
        hold_line(card, property, value, finish);
        return false;
    }
    if (property == "N" || begins(property, "N;")) {
        split_into(value, card.modern, ", ", card.parts);
        f[address_last] = part(parts, 1);
        finish(f[address_last]);
        std::string& first = f[address_first];
        first.clear();
        for (size_t i = 2; i <= parts.count; ++i) first.append(part(parts, i)).append(1, ' ');
        trim_blanks_in_place(first);
        finish(first);
    } else if (begins(property, "ORG")) {
        store_first_part(f[address_company]);
    } else if (begins(property, "ADR")) {
        take_address(card, property, value, finish);
    } else if (begins(property, "TEL")) {
        take_phone(card, property, value, finish);
    } else if (begins(property, "EMAIL")) {
        if (f[address_email].empty() || contains(property, "PREF")) store_first_part(f[address_email]);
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
        take_held_lines(card);
        card.open = false;
        return true;
    } else if (property == "VERSION") {
        card.modern = begins(value, "3") || begins(value, "4");
        card.versioned = true;
        take_held_lines(card);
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

// The split of a value without backslashes, runs of spaces or parts with
// spaces at their ends, as views; false (and nothing done) for any other.
bool split_plain(std::string_view value, Parts& parts, Separators separators) {
    if (find_first_byte(value, '\\') != std::string_view::npos || has_double_space(value)) return false;
    const char comma = separators == Separators::semicolons ? ';' : ',';
    size_t count = 0, start = 0;
    for (;;) {
        const size_t separator = find_first_byte(value.substr(start), comma, ';');
        const size_t end = separator == std::string_view::npos ? value.size() : start + separator;
        const std::string_view piece = value.substr(start, end - start);
        // The text after the last separator is a part when it is not empty.
        if (separator == std::string_view::npos && piece.empty()) break;
        if (!piece.empty() && (piece.front() == ' ' || piece.back() == ' ')) return false;
        if (count == parts.views.size()) return false;
        parts.views[count++] = piece;
        if (separator == std::string_view::npos) break;
        start = end + 1;
    }
    parts.plain = true;
    parts.count = count;
    return true;
}

void split_into(std::string_view value, bool modern, const std::string& line_break, Parts& parts,
                Separators separators) {
    if (split_plain(value, parts, separators)) return;
    const bool commas_split = separators == Separators::commas_and_semicolons;
    parts.plain = false;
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
        } else if ((c == ',' && commas_split) || c == ';') {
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
    std::vector<std::string> texts;
    for (size_t number = 1; number <= parts.count; ++number) texts.emplace_back(part(parts, number));
    return texts;
}

void put_in_misc(AddressFields& fields, const std::string& text) {
    for (const AddressField misc : {address_misc1, address_misc2, address_misc3}) {
        if (fields[misc].empty()) {
            fields[misc] = text;
            return;
        }
    }
}

namespace {

// Where the cards go as they are read: false ends the reading (the book could
// not take the card). The progress report gets the bytes behind the reader;
// false from it stops the reading.
using CardSink = std::function<bool(AddressFields& fields)>;
using ReadProgress = std::function<bool(int64_t position)>;

// Every card from the reader's position to its end, in order.
ImportStatus read_cards(ImportSource& source, const CardSink& sink, const ReadProgress& progress) {
    Card card;
    UnfoldedLines lines(source, card.modern);
    std::string_view line;
    std::string quoted, name_copy;
    while (lines.next(line)) {
        if (progress && !progress(lines.position())) return ImportStatus::stopped;
        const size_t colon = find_first_byte(line, ':');
        if (colon == std::string_view::npos) continue;
        // The property in capitals, without its group. The line's bytes are
        // the reader's own and are never read again, so the capitals are
        // put where the name lies rather than in a copy.
        upper_ascii_in_place(const_cast<char*>(line.data()), colon);
        std::string_view name = without_group(trim_spaces_view(line.substr(0, colon)));
        std::string_view value = trim_spaces_view(line.substr(colon + 1));
        if (contains(name, "BEGIN") && has_any_case(value, "VCARD")) {
            // The parts keep their room for the next card's values.
            for (std::string& text : card.fields) text.clear();
            card.modern = false;
            card.versioned = false;
            card.held_count = 0;
            card.open = true;
            continue;
        }
        if (!card.open) continue;
        // Phones write names beyond ASCII as quoted-printable UTF-8, with
        // soft line breaks ("=" at a line's end) inside long values.
        const bool utf8_quoted = !card.modern && contains(name, "QUOTED-PRINTABLE") && contains(name, "CHARSET=UTF-8");
        if (utf8_quoted) {
            // The name and the value are copied before the next line is
            // read: reading may move the reader's text they lie in.
            name_copy.assign(name);
            name = name_copy;
            quoted.assign(value);
            std::string_view more;
            while (!quoted.empty() && quoted.back() == '=' && lines.raw(more)) {
                quoted.pop_back();
                quoted.append(more);
            }
            value = trim_spaces_view(quoted);
        }
        if (take_property(card, name, value, utf8_quoted ? decode_in_place : keep_as_is) && !sink(card.fields))
            return ImportStatus::out_of_memory;
    }
    return ImportStatus::done;
}

// ---- reading a long file in two halves at once --------------------------------
//
// A long file is read by two threads: this one reads the first half and adds
// its cards at once, a second one reads the second half into a list, whose
// cards are added after the first half's. The halves meet at the start of a
// card whose reading cannot depend on what came before it, so the book ends
// up exactly as a reading from start to end would leave it.

// The cards of a stretch of the file, tidied, as the text blocks of their
// records end to end.
class CardList {
public:
    bool add(const AddressFields& fields) {
        const size_t start = bytes_.size();
        append_record_texts(fields, bytes_);
        if (bytes_.size() > UINT32_MAX) return false;
        starts_.push_back(static_cast<uint32_t>(start));
        return true;
    }
    // Room for the cards of `bytes` of vCard text (a record's texts take
    // about two thirds of its card), so the list seldom moves as it grows.
    void expect(int64_t bytes) {
        bytes_.reserve(static_cast<size_t>(bytes) * 3 / 4);
        starts_.reserve(static_cast<size_t>(bytes) / 256);
    }
    size_t count() const { return starts_.size(); }
    std::string_view texts(size_t card) const {
        const size_t end = card + 1 < starts_.size() ? starts_[card + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[card], end - starts_[card]);
    }

private:
    std::string bytes_;
    std::vector<uint32_t> starts_;
};

}  // namespace

int64_t vcard_halves_meet_at(const std::string& path, int64_t size) {
    // A little before the middle: the first thread also adds every card to
    // the book, so it takes the smaller share of the reading.
    constexpr int64_t look = 65536;
    const int64_t from = std::max<int64_t>(0, size * 45 / 100 - look / 2);
    FileHandle file = open_file("i", path);
    ByteBuffer bytes;
    buffer_create(look, bytes);
    if (!file.valid() || bytes.empty()) return -1;
    seek_file(file, from);
    const int64_t got = read_bytes(file, bytes, 0, std::min(look, size - from));
    if (got <= 0) return -1;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(got));
    for (size_t at = text.find("\nBEGIN:VCARD"); at != std::string_view::npos;
         at = text.find("\nBEGIN:VCARD", at + 1)) {
        size_t end = at + 12;  // just after "BEGIN:VCARD"
        if (end < text.size() && text[end] == '\r') ++end;
        if (end >= text.size() || text[end] != '\n') continue;
        if (end + 1 >= text.size() || text[end + 1] == ' ' || text[end + 1] == '\t') continue;
        // The line before, without its CR and trailing spaces, must not end
        // in "=", nor be empty (an empty line does not end a soft-break run).
        size_t before = at;
        while (before > 0 && (text[before - 1] == '\r' || text[before - 1] == ' ')) --before;
        if (before == 0 || text[before - 1] == '=' || text[before - 1] == '\n') continue;
        return from + static_cast<int64_t>(at) + 1;
    }
    return -1;
}

ImportStatus import_vcard_file(const std::string& path, AddressImport& target, const ImportProgress& progress,
                               std::string& error, const ImportOptions& options) {
    ImportSource source;
    if (!source.open(path, error, options)) return ImportStatus::cannot_open;
    const int64_t parallel_from = options.parallel_from;
    const int64_t total = source.size();
    const CardSink add = [&](AddressFields& fields) { return target.add(fields); };
    const ReadProgress report = [&](int64_t position) { return !progress || progress(position, total); };
    const int64_t split = total >= parallel_from ? vcard_halves_meet_at(path, total) : -1;
    if (split <= 0) return read_cards(source, add, report);

    // The second half, read while this thread reads the first; `stop` ends
    // it early when the first half ends the import.
    ImportSource part;
    const bool part_open = part.open_part(path, source, split, total);
    CardList second;
    bool second_read = false;
    std::atomic<bool> stop{false};
    std::jthread worker([&] {
        if (!part_open) return;
        try {
            second.expect(total - split);
            // The cards are tidied here too, which leaves less for the first thread.
            const CardSink keep = [&](AddressFields& fields) {
                return !AddressImport::tidy_imported_address(fields) || second.add(fields);
            };
            const ReadProgress until_stopped = [&](int64_t) { return !stop.load(std::memory_order_relaxed); };
            second_read = read_cards(part, keep, until_stopped) == ImportStatus::done;
        } catch (...) {
            second_read = false;  // read here instead, as far as memory allows
        }
    });
    source.end_at(split);
    ImportStatus status = ImportStatus::done;
    try {
        status = read_cards(source, add, report);
    } catch (...) {
        stop = true;
        throw;
    }
    if (status != ImportStatus::done) stop = true;
    worker.join();
    if (status != ImportStatus::done) return status;
    if (!second_read) {
        ImportSource rest;
        if (!rest.open_part(path, source, split, total)) {
            error = "The file " + path + " cannot be opened.";
            return ImportStatus::cannot_open;
        }
        return read_cards(rest, add, report);
    }
    const size_t count = second.count();
    for (size_t card = 0; card < count; ++card) {
        if (!report(split + (total - split) * static_cast<int64_t>(card) / static_cast<int64_t>(count)))
            return ImportStatus::stopped;
        if (!target.add_texts(second.texts(card))) return ImportStatus::out_of_memory;
    }
    return ImportStatus::done;
}

}  // namespace qf
