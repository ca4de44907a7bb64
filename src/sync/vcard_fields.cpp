// A card's lines -> the 17 address fields, and the fields -> a card to send
// (merged into the server's last card, or new). The rules are in
// vcard_card.h.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/texts.h"
#include "sync/vcard_card.h"

namespace qf {

namespace {

constexpr int not_preferred = 101;  // PREF runs from 1 (most preferred) to 100
constexpr std::string_view product_id = "-//Quillfield//Quillfield address book//EN";

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// PREF=n as a rank (1..100); TYPE=PREF counts as PREF=1.
int preference(const VcardLine& line) {
    int rank = not_preferred;
    for (const std::string& value : vcard_param(line, "PREF")) {
        const std::string_view digits = trim_spaces_view(value);
        if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                return c >= '0' && c <= '9';
            }))
            continue;
        const int number = std::stoi(std::string(digits));
        if (number >= 1 && number <= 100) rank = std::min(rank, number);
    }
    if (has_vcard_type(line, "PREF")) rank = std::min(rank, 1);
    return rank;
}

// The most preferred line of a kind; of equals the first.
struct Choice {
    int line = -1;
    int rank = not_preferred + 1;
    void offer(int index, int line_rank) {
        if (line < 0 || line_rank < rank) {
            line = index;
            rank = line_rank;
        }
    }
};

enum PhoneKind { phone_home, phone_work, phone_cell, phone_untyped, phone_kinds, phone_none = phone_kinds };

PhoneKind phone_kind(const VcardLine& line) {
    const auto has = [&](std::string_view type) { return has_vcard_type(line, type); };
    const bool other_line = has("FAX") || has("PAGER") || has("MODEM") || has("VIDEO") || has("TEXTPHONE") ||
                            has("BBS");
    if (other_line && !has("VOICE")) return phone_none;
    if (has("CELL") || has("MOBILE") || has("IPHONE")) return phone_cell;
    if (has("WORK")) return phone_work;
    if (has("HOME")) return phone_home;
    return phone_untyped;
}

// The lines that feed the fields.
struct ChosenLines {
    int n = -1;
    int fn = -1;
    int org = -1;
    Choice adr, email, url;
    std::array<Choice, phone_kinds> phones;
    std::array<int, 3> misc{-1, -1, -1};
};

// A line the mapping reads: in the card itself (not an embedded one), with
// a value that is text (a BASE64 value is a picture or a key).
bool readable(const VcardLine& line) {
    if (line.nested || line.removed || !line.has_value) return false;
    for (const std::string& encoding : vcard_param(line, "ENCODING"))
        if (starts_with_any_case(encoding, "b")) return false;  // B, BASE64
    return true;
}

ChosenLines choose_lines(const VcardCard& card) {
    ChosenLines chosen;
    static constexpr std::array<std::string_view, 3> misc_names = {"X-QUILLFIELD-MISC1", "X-QUILLFIELD-MISC2",
                                                                   "X-QUILLFIELD-MISC3"};
    for (int i = 0; i < static_cast<int>(card.lines.size()); ++i) {
        const VcardLine& line = card.lines[i];
        if (!readable(line)) continue;
        const std::string& name = line.name;
        if (name == "N" && chosen.n < 0) chosen.n = i;
        else if (name == "FN" && chosen.fn < 0) chosen.fn = i;
        else if (name == "ORG" && chosen.org < 0) chosen.org = i;
        else if (name == "ADR") chosen.adr.offer(i, preference(line));
        else if (name == "EMAIL") chosen.email.offer(i, preference(line));
        else if (name == "URL") chosen.url.offer(i, preference(line));
        else if (name == "TEL") {
            const PhoneKind kind = phone_kind(line);
            if (kind != phone_none) chosen.phones[kind].offer(i, preference(line));
        } else {
            for (size_t m = 0; m < misc_names.size(); ++m)
                if (name == misc_names[m] && chosen.misc[m] < 0) chosen.misc[m] = i;
        }
    }
    return chosen;
}

// A value as one line of a field: line breaks become ", " and zero bytes,
// which end a record's texts, are left out.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            out.append(", ");
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

void put(CardFields& out, AddressField field, std::string_view text, FieldSource source) {
    out.full[field] = nfc(one_line(text));
    out.fields[field] = out.full[field].substr(0, cut_at_chars(out.full[field], address_text_max));
    out.sources[field] = source;
}

std::string component(const std::vector<std::string>& parts, size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

std::string whole_text(const VcardLine& line) { return unescape_vcard_text(decoded_vcard_value(line)); }

// The lines of a street; CRLF, CR and LF each end one.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back().push_back(c);
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.emplace_back();
    }
    return lines;
}

bool names_nobody(const CardFields& out) {
    return trim_spaces_view(out.full[address_first]).empty() && trim_spaces_view(out.full[address_last]).empty();
}

void map_name(const VcardCard& card, const ChosenLines& chosen, CardFields& out) {
    if (chosen.n >= 0) {
        const std::vector<std::string> parts = vcard_components(decoded_vcard_value(card.lines[chosen.n]));
        put(out, address_last, component(parts, 0), {chosen.n, 0});
        put(out, address_first, component(parts, 1), {chosen.n, 1});
    }
    if (chosen.fn < 0 || !names_nobody(out)) return;
    const std::string display = nfc(one_line(whole_text(card.lines[chosen.fn])));
    // A company's card names the company in FN: Company shows it already.
    if (trim_spaces_view(display).empty() || display == out.full[address_company]) return;
    FieldSource source;
    source.line = chosen.fn;
    source.from_fn = true;
    put(out, address_last, display, source);
}

void map_address(const VcardCard& card, int index, CardFields& out) {
    if (index < 0) return;
    const std::vector<std::string> parts = vcard_components(decoded_vcard_value(card.lines[index]));
    const std::vector<std::string> street = lines_of(component(parts, 2));
    put(out, address_line1, street[0], {index, 2, 0});
    if (street.size() >= 2) put(out, address_line2, street[1], {index, 2, 1});
    else if (!component(parts, 1).empty()) put(out, address_line2, component(parts, 1), {index, 1});
    else put(out, address_line2, "", {index, 2, 1});
    put(out, address_city, component(parts, 3), {index, 3});
    put(out, address_state, component(parts, 4), {index, 4});
    put(out, address_zip, component(parts, 5), {index, 5});
    put(out, address_country, component(parts, 6), {index, 6});
}

void map_phone(const VcardCard& card, int index, AddressField field, bool version4, CardFields& out) {
    if (index < 0) return;
    const VcardLine& line = card.lines[index];
    std::string text = whole_text(line);
    bool uri = version4;
    for (const std::string& value : vcard_param(line, "VALUE")) uri = uri || starts_with_any_case(value, "uri");
    FieldSource source{index};
    if (uri && starts_with_any_case(text, "tel:")) {
        text.erase(0, 4);
        source.tel_uri = true;
    }
    put(out, field, text, source);
}

void map_whole(const VcardCard& card, int index, AddressField field, CardFields& out) {
    if (index >= 0) put(out, field, whole_text(card.lines[index]), {index});
}

bool is_begin(const VcardLine& line) {
    return line.name == "BEGIN" && starts_with_any_case(line.value, "vcard") && line.value.size() == 5;
}
bool is_end(const VcardLine& line) {
    return line.name == "END" && starts_with_any_case(line.value, "vcard") && line.value.size() == 5;
}

AddressFields empty_fields() { return AddressFields{}; }

// Writes the changed fields into the server's last card; see merge_vcard.
class CardMerge {
public:
    explicit CardMerge(std::string_view last_card) : card_(parse_vcard(last_card)) {
        close_frame();
        mapped_ = map_vcard(card_);
        const FieldSource& first = mapped_.sources[address_first];
        n_line_ = first.component == 1 ? first.line : -1;
        adr_line_ = mapped_.sources[address_line1].line;
    }

    void apply(const AddressFields& stored, const AddressFields& now) {
        for (int f = 0; f < address_field_count; ++f) changed_[f] = now[f] != stored[f];
        now_ = now;
        write_name();
        if (changed_[address_company]) set_component(org_line(now[address_company]), 1, 0, now[address_company]);
        for (AddressField f : {address_line1, address_line2, address_city, address_state, address_zip, address_country})
            if (changed_[f]) set_address(f, now[f]);
        write_single(address_home_phone, "TEL;TYPE=HOME");
        write_single(address_work_phone, "TEL;TYPE=WORK");
        write_single(address_cell_phone, "TEL;TYPE=CELL");
        write_single(address_email, "EMAIL;TYPE=INTERNET");
        write_single(address_web_site, "URL");
        write_single(address_misc1, "X-QUILLFIELD-MISC1");
        write_single(address_misc2, "X-QUILLFIELD-MISC2");
        write_single(address_misc3, "X-QUILLFIELD-MISC3");
        drop_if_empty(mapped_.sources[address_company].line);
        drop_if_empty(adr_line_);
        write_display_name();
    }

    std::string text() const { return write_vcard(card_); }

private:
    // A card without its BEGIN, its END or a VERSION gets them, so what is
    // sent is a whole card and new lines land inside it.
    void close_frame() {
        if (!card_.found) {
            card_.lines.assign(1, parse_vcard_line("BEGIN:VCARD"));
            card_.found = true;
        }
        // A card cut short after a soft break: its "=" becomes "=3D", which
        // reads as the same "=", or the END would be read as part of it.
        VcardLine& last = card_.lines.back();
        if (vcard_soft_break_pending(last)) {
            last.raw.append("3D");
            last.value.append("3D");
        }
        int depth = 0;
        for (const VcardLine& line : card_.lines) depth += is_begin(line) ? 1 : is_end(line) ? -1 : 0;
        for (; depth > 0; --depth) card_.lines.push_back(parse_vcard_line("END:VCARD"));
        if (vcard_version(card_).empty())
            card_.lines.insert(card_.lines.begin() + 1, parse_vcard_line("VERSION:3.0"));
    }

    // The text a field has after the merge: its new value when it changed
    // here, else the card's whole text (never the cut one).
    const std::string& value_of(AddressField field) const {
        return changed_[field] ? now_[field] : mapped_.full[field];
    }

    // A new line goes just before the card's END.
    int add_line(std::string_view head, std::string value) {
        VcardLine line = parse_vcard_line(std::string(head) + ":");
        set_vcard_value(line, std::move(value));
        const int at = static_cast<int>(card_.lines.size()) - 1;
        card_.lines.insert(card_.lines.begin() + at, std::move(line));
        return at;
    }

    // The components of a line about to be written anew, escaped as they
    // will be written: a quoted-printable value holds its line breaks as
    // bytes, which a plain value writes as \n; and a backslash that ended
    // the value, escaping nothing, must not escape the ";" written after it.
    static std::vector<std::string> kept_components(const VcardLine& line) {
        std::vector<std::string> parts = vcard_escaped_components(decoded_vcard_value(line));
        for (std::string& part : parts) {
            std::string escaped;
            for (size_t i = 0; i < part.size(); ++i) {
                const char c = part[i];
                if (c == '\r' && i + 1 < part.size() && part[i + 1] == '\n') continue;
                if (c == '\r' || c == '\n') {
                    escaped.append("\\n");
                } else if (c == '\\') {
                    const bool pair = i + 1 < part.size() && part[i + 1] != '\r' && part[i + 1] != '\n';
                    escaped.append(1, c).append(1, pair ? part[++i] : '\\');  // "\\" reads as "\" alone did
                } else {
                    escaped.push_back(c);
                }
            }
            part = std::move(escaped);
        }
        return parts;
    }

    void set_component(int index, size_t count, size_t which, std::string_view text) {
        if (index < 0) return;
        VcardLine& line = card_.lines[index];
        std::vector<std::string> parts = kept_components(line);
        parts.resize(std::max({parts.size(), count, which + 1}));
        parts[which] = escape_vcard_text(text);
        set_vcard_value(line, join(parts));
    }

    static std::string join(const std::vector<std::string>& parts) {
        std::string value;
        for (size_t i = 0; i < parts.size(); ++i) value.append(i ? ";" : "").append(parts[i]);
        return value;
    }

    // ORG's line, made when the card has none and `text` is not empty.
    int org_line(std::string_view text) {
        int& line = mapped_.sources[address_company].line;
        if (line < 0 && !text.empty()) line = add_line("ORG", "");
        return line;
    }

    void write_name() {
        const bool first = changed_[address_first], last = changed_[address_last];
        if (first) set_name(1, now_[address_first]);
        // Last came from FN, which the name or the company is about to
        // change or to stop counting as a name: N takes it, so it stays.
        const bool from_fn = mapped_.sources[address_last].from_fn;
        if (last || (from_fn && (first || changed_[address_company]))) set_name(0, value_of(address_last));
    }

    void set_name(size_t which, std::string_view text) {
        if (n_line_ < 0 && text.empty()) return;
        if (n_line_ < 0) n_line_ = add_line("N", ";;;;");
        set_component(n_line_, 5, which, text);
    }

    void set_address(AddressField field, std::string_view text) {
        if (adr_line_ < 0 && text.empty()) return;
        if (adr_line_ < 0) adr_line_ = add_line("ADR;TYPE=HOME", ";;;;;;");
        switch (field) {
            case address_line1: set_street_line(0, text); break;
            case address_line2:
                if (mapped_.sources[address_line2].component == 1) set_component(adr_line_, 7, 1, text);
                else set_street_line(1, text);
                break;
            default: set_component(adr_line_, 7, 3 + (field - address_city), text); break;
        }
    }

    // One line of the street (ADR's third component), the others kept.
    void set_street_line(size_t which, std::string_view text) {
        VcardLine& line = card_.lines[adr_line_];
        std::vector<std::string> parts = kept_components(line);
        parts.resize(std::max<size_t>(parts.size(), 7));
        std::vector<std::string> street = lines_of(unescape_vcard_text(parts[2]));
        street.resize(std::max(street.size(), which + 1));
        street[which] = text;
        while (!street.empty() && street.back().empty()) street.pop_back();
        std::string joined;
        for (size_t i = 0; i < street.size(); ++i) joined.append(i ? "\n" : "").append(street[i]);
        parts[2] = escape_vcard_text(joined);
        set_vcard_value(line, join(parts));
    }

    // A field of a whole value: replaced where it came from, added when the
    // card had none, removed when emptied.
    void write_single(AddressField field, std::string_view head) {
        if (!changed_[field]) return;
        const std::string& text = now_[field];
        const FieldSource& source = mapped_.sources[field];
        const bool uri = field == address_web_site || source.tel_uri;
        if (source.line < 0) {
            if (!text.empty()) add_line(head, escape_vcard_text(text, uri));
            return;
        }
        VcardLine& line = card_.lines[source.line];
        if (text.empty()) line.removed = true;
        else set_vcard_value(line, (source.tel_uri ? "tel:" : "") + escape_vcard_text(text, uri));
    }

    // ORG and ADR go when an edit here left all their components empty.
    void drop_if_empty(int index) {
        if (index < 0 || !card_.lines[index].rewritten) return;
        VcardLine& line = card_.lines[index];
        const std::vector<std::string> parts = vcard_escaped_components(line.value);
        line.removed = std::all_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); });
    }

    std::string display_text() const {
        const std::string& first = value_of(address_first);
        const std::string& last = value_of(address_last);
        if (first.empty() || last.empty()) {
            if (!first.empty() || !last.empty()) return first + last;
            return value_of(address_company);
        }
        return first + " " + last;
    }

    void write_display_name() {
        int fn = -1;
        for (int i = 0; i < static_cast<int>(card_.lines.size()) && fn < 0; ++i)
            if (readable(card_.lines[i]) && card_.lines[i].name == "FN") fn = i;
        const bool names_empty = now_[address_first].empty() && now_[address_last].empty();
        const bool follow = changed_[address_first] || changed_[address_last] ||
                            (changed_[address_company] && names_empty);
        if (fn < 0) add_line("FN", escape_vcard_text(display_text()));
        else if (follow) set_vcard_value(card_.lines[fn], escape_vcard_text(display_text()));
    }

    VcardCard card_;
    CardFields mapped_;
    AddressFields now_;
    std::array<bool, address_field_count> changed_{};
    int n_line_ = -1;
    int adr_line_ = -1;
};

}  // namespace

CardFields map_vcard(const VcardCard& card) {
    CardFields out;
    const ChosenLines chosen = choose_lines(card);
    const bool version4 = vcard_version(card).starts_with('4');
    if (chosen.org >= 0) {
        const std::vector<std::string> parts = vcard_components(decoded_vcard_value(card.lines[chosen.org]));
        put(out, address_company, component(parts, 0), {chosen.org, 0});
    }
    map_name(card, chosen, out);
    map_address(card, chosen.adr.line, out);
    const int home = chosen.phones[phone_home].line >= 0 ? chosen.phones[phone_home].line
                                                         : chosen.phones[phone_untyped].line;
    map_phone(card, home, address_home_phone, version4, out);
    map_phone(card, chosen.phones[phone_work].line, address_work_phone, version4, out);
    map_phone(card, chosen.phones[phone_cell].line, address_cell_phone, version4, out);
    map_whole(card, chosen.email.line, address_email, out);
    map_whole(card, chosen.url.line, address_web_site, out);
    map_whole(card, chosen.misc[0], address_misc1, out);
    map_whole(card, chosen.misc[1], address_misc2, out);
    map_whole(card, chosen.misc[2], address_misc3, out);
    return out;
}

AddressFields vcard_fields(std::string_view text) { return map_vcard(parse_vcard(text)).fields; }

std::string merge_vcard(std::string_view last_card, const AddressFields& stored, const AddressFields& now) {
    CardMerge merge(last_card);
    merge.apply(stored, now);
    return merge.text();
}

std::string new_vcard(const AddressFields& fields, std::string_view uid) {
    std::string skeleton = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    skeleton += fold_vcard_line(std::string("PRODID:") + std::string(product_id));
    skeleton += fold_vcard_line("UID:" + escape_vcard_text(uid));
    skeleton += "N:;;;;\r\nFN:\r\nEND:VCARD\r\n";
    return merge_vcard(skeleton, empty_fields(), fields);
}

std::string display_name(const AddressFields& fields) {
    const std::string& first = fields[address_first];
    const std::string& last = fields[address_last];
    if (!first.empty() && !last.empty()) return first + " " + last;
    if (!first.empty() || !last.empty()) return first + last;
    if (!fields[address_company].empty()) return fields[address_company];
    if (!fields[address_email].empty()) return fields[address_email];
    return "a contact without a name";
}

}  // namespace qf
