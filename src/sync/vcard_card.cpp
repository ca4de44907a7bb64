// Reading a vCard into content lines, and writing them back: see
// vcard_card.h. The mapping to the address fields and the merge are in
// vcard_fields.cpp.
#include "sync/vcard_card.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sealing.h"
#include "shell/text_coding.h"
#include "shell/texts.h"

namespace qf {

namespace {

// Joins the physical lines of a folded line in VcardLine::raw and ends each line written. Both
// unfold and the folding functions split on it, so LF-only input is stored with CRLF joins.
constexpr std::string_view crlf = "\r\n";
// The most octets a written physical line may hold. A continuation gets one fewer for its text,
// because its leading space counts.
constexpr size_t fold_octets = 75;

// Only ASCII letters change case; bytes of UTF-8 characters pass through unchanged, so names and
// parameter words compare without any locale.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper_ascii(c);
    return out;
}

// Case-insensitive equality for ASCII letters only; texts of different lengths are unequal at
// once.
bool same_ascii_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    return true;
}

bool is_fold_space(char c) { return c == ' ' || c == '\t'; }

// Splits `text` at LF; a CR before the LF belongs to the line end. Empty
// lines are passed over, even between a line and its continuation: they
// carry nothing, and a card written back has none, so a continuation must
// not read differently for the want of one.
class PhysicalLines {
public:
    explicit PhysicalLines(std::string_view text) : text_(text) {}
    // Steps past each LF, dropping a CR before it. A last line without a line end sets end to the
    // text's size, so at_ moves one past it and the loop stops. Returns false when only empty
    // lines or nothing remain.
    bool next(std::string_view& line) {
        while (at_ < text_.size()) {
            size_t end = text_.find('\n', at_);
            if (end == std::string_view::npos) end = text_.size();
            line = text_.substr(at_, end - at_);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            at_ = end + 1;
            if (!line.empty()) return true;
        }
        return false;
    }
    // Reads the next non-empty line on a copy, leaving the position untouched, so logical_lines
    // can decide whether a line continues before it consumes it.
    bool peek(std::string_view& line) const {
        PhysicalLines copy = *this;
        return copy.next(line);
    }

private:
    std::string_view text_;
    size_t at_ = 0;
};

// True when the line's head (before its first colon) asks for
// quoted-printable: its value may go on past a line that ends in "=".
bool quoted_printable_head(std::string_view first_physical_line);

// The logical lines of `text`, each as its physical lines joined by CRLF:
// a line that starts with a space or a tab continues the one before, and so
// does any line after a quoted-printable line that ends in "=".
std::vector<std::string> logical_lines(std::string_view text) {
    std::vector<std::string> lines;
    PhysicalLines reader(text);
    std::string_view physical;
    while (reader.next(physical)) {
        std::string raw(physical);
        // Decided once, from the first physical line, since only the head there can ask for
        // quoted-printable; later physical lines of the same logical line never change it.
        const bool quoted_printable = quoted_printable_head(physical);
        std::string_view last = physical;
        std::string_view following;
        while (reader.peek(following)) {
            // following is never empty here, because PhysicalLines skips empty lines, so reading
            // its first character is in range.
            const bool folded = is_fold_space(following[0]);
            // The soft break is judged on the last physical line taken, so "A=", "B=", "C" join
            // into one logical line.
            const bool soft_break = quoted_printable && !last.empty() && last.back() == '=';
            if (!folded && !soft_break) break;
            reader.next(following);
            raw.append(crlf).append(following);
            last = following;
        }
        lines.push_back(std::move(raw));
    }
    return lines;
}

// The line with its folds undone. A folded continuation loses its one space
// or tab (versions 3.0 and 4.0) or keeps it (2.1, where folds were made
// before a blank); a quoted-printable soft break loses the "=" before it.
std::string unfold(std::string_view raw, bool keep_fold_space) {
    // Each CRLF-separated piece after the first is treated as a fold when it starts with a blank.
    // Otherwise, when the text so far ends in "=", that "=" is dropped. A piece that is neither is
    // appended directly. Example: "A\r\n B" gives "AB", or "A B" when keep_fold_space is set.
    std::string out;
    out.reserve(raw.size());
    size_t at = 0;
    bool first = true;
    // The `<=` lets an empty raw still give one empty piece. After the last piece, `at` passes the
    // size by end + 2 and the loop ends.
    while (at <= raw.size()) {
        size_t end = raw.find(crlf, at);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view piece = raw.substr(at, end - at);
        if (!first) {
            if (!piece.empty() && is_fold_space(piece[0])) {
                if (!keep_fold_space) piece.remove_prefix(1);
            } else if (!out.empty() && out.back() == '=') {
                out.pop_back();
            }
        }
        out.append(piece);
        first = false;
        at = end + crlf.size();
    }
    return out;
}

// Splits at `separator` outside double quotes.
std::vector<std::string_view> split_outside_quotes(std::string_view text, char separator) {
    // The quote state toggles at every double quote, so a separator inside "..." is kept; an
    // unmatched quote leaves the rest unsplit. At least one piece always comes back: "a;b;" gives
    // "a", "b", "".
    std::vector<std::string_view> pieces;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string_view unquoted(std::string_view text) {
    // Only a pair of quotes enclosing the whole text is removed; a lone quote character stays.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

bool encoding_word(std::string_view upper) {
    return upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT" || upper == "B";
}

VcardParam parse_param(std::string_view text) {
    VcardParam param;
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        // Version 2.1's bare parameters.
        const std::string word = upper_ascii(text);
        // A bare word becomes ENCODING when it is one of the encoding words, else TYPE. Its value
        // keeps the case it was written in.
        param.name = encoding_word(word) ? "ENCODING" : "TYPE";
        param.values.emplace_back(text);
        return param;
    }
    // Only the name is put in capitals; the values keep their case.
    param.name = upper_ascii(text.substr(0, equals));
    // Values are split at commas outside quotes and then unquoted. TYPE values are split once
    // more, so TYPE="home,voice",work gives home, voice and work.
    for (std::string_view value : split_outside_quotes(text.substr(equals + 1), ',')) {
        value = unquoted(value);
        // TYPE="home,voice" as vCard 4 allows.
        if (param.name == "TYPE") {
            for (std::string_view type : split_outside_quotes(value, ',')) param.values.emplace_back(type);
        } else {
            param.values.emplace_back(value);
        }
    }
    return param;
}

// The colon that ends the head: the first one outside double quotes.
size_t value_colon(std::string_view line) {
    // Uses the same quote toggling as split_outside_quotes, so a colon inside a quoted parameter
    // value does not end the head. Returns npos when the line has no colon.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) return i;
    }
    return std::string_view::npos;
}

// Only the line's first physical line is looked at: whether the next one
// continues it must be known before it is read.
bool quoted_printable_head(std::string_view first_physical_line) {
    const size_t colon = value_colon(first_physical_line);
    if (colon == std::string_view::npos) return false;
    const std::vector<std::string_view> pieces = split_outside_quotes(first_physical_line.substr(0, colon), ';');
    // Piece 0 is the group and name, so parameters start at index 1.
    for (size_t i = 1; i < pieces.size(); ++i) {
        const VcardParam param = parse_param(pieces[i]);
        if (param.name != "ENCODING") continue;
        for (const std::string& value : param.values)
            if (same_ascii_letters(value, "QUOTED-PRINTABLE")) return true;
    }
    return false;
}

VcardLine parse_line(std::string raw, bool keep_fold_space) {
    VcardLine line;
    // The head and value come from the unfolded text. quoted_printable comes from raw's first
    // physical line, matching how logical_lines chose the soft breaks.
    const std::string text = unfold(raw, keep_fold_space);
    line.quoted_printable = quoted_printable_head(std::string_view(raw).substr(0, raw.find(crlf)));
    line.raw = std::move(raw);
    const size_t colon = value_colon(text);
    line.has_value = colon != std::string_view::npos;
    // Without a colon, substr(0, npos) makes the whole text the head, and the value stays empty.
    line.head = text.substr(0, colon);
    if (line.has_value) line.value = text.substr(colon + 1);
    const std::vector<std::string_view> pieces = split_outside_quotes(line.head, ';');
    // split_outside_quotes always returns at least one piece, so pieces[0] exists even for an
    // empty line.
    std::string_view name = pieces[0];
    // The group is everything before the last dot.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        line.group = name.substr(0, dot);
        name.remove_prefix(dot + 1);
    }
    line.name = upper_ascii(name);
    for (size_t i = 1; i < pieces.size(); ++i)
        if (!pieces[i].empty()) line.params.push_back(parse_param(pieces[i]));
    return line;
}

bool names_card(const VcardLine& line, std::string_view name) {
    // The name must match exactly (it is already in capitals), while VCARD is matched in any case.
    return line.name == name && same_ascii_letters(line.value, "VCARD");
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string quoted_printable_decoded(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Only "=" followed by two hex digits becomes a byte. Any other "=", including a trailing
        // "=" or "=4", is copied as it is. Example: "a=3Db" gives "a", the byte 0x3D, then "b".
        if (value[i] == '=' && i + 2 < value.size() && hex_digit(value[i + 1]) >= 0 &&
            hex_digit(value[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2])));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

bool is_utf8_charset(std::string_view charset) {
    return same_ascii_letters(charset, "UTF-8") || same_ascii_letters(charset, "UTF8");
}

// Splits the value at unescaped semicolons, escapes kept.
std::vector<std::string_view> escaped_components(std::string_view value) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash skips the character after it, so an escaped semicolon never splits. The last
        // component is always pushed, so a trailing ";" gives an empty last part.
        if (value[i] == '\\') ++i;
        else if (value[i] == ';') {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(std::min(start, value.size())));
    return parts;
}

}  // namespace

// ---- reading and writing lines ----------------------------------------------------

VcardCard parse_vcard(std::string_view text) {
    VcardCard card;
    // Counts open BEGIN:VCARD lines, so the END of an embedded card does not close the outer one.
    // A card with no END takes every line to the end of the text.
    int depth = 0;
    for (std::string& raw : logical_lines(text)) {
        VcardLine line = parse_line(std::move(raw), false);
        if (depth == 0) {
            // Lines before the first BEGIN:VCARD are skipped, and the first line met at depth zero
            // after the card closed ends the reading.
            if (card.found) break;  // only the first card
            if (!names_card(line, "BEGIN")) continue;
            card.found = true;
        }
        if (names_card(line, "BEGIN")) ++depth;
        // Set after counting a BEGIN and before counting an END. The outer BEGIN and END are seen
        // at depth 1 (not nested), while an embedded card's own BEGIN and END are seen at depth 2
        // (nested).
        line.nested = depth > 1;
        if (names_card(line, "END")) --depth;
        card.lines.push_back(std::move(line));
    }
    // Version 2.1 folded before a blank and keeps it when unfolding.
    if (vcard_version(card).starts_with('2')) {
        for (VcardLine& line : card.lines) {
            if (line.raw.find(crlf) == std::string::npos) continue;
            const bool nested = line.nested;
            line = parse_line(std::move(line.raw), true);
            line.nested = nested;
        }
    }
    return card;
}

bool vcard_soft_break_pending(const VcardLine& line) {
    // A quoted-printable line whose raw text ends in "=" means logical_lines found no following
    // line to take in.
    return line.quoted_printable && !line.raw.empty() && line.raw.back() == '=';
}

VcardLine parse_vcard_line(std::string_view text) { return parse_line(std::string(text), false); }

void set_vcard_value(VcardLine& line, std::string value) {
    const auto encoding_param = [](const VcardParam& param) {
        return param.name == "ENCODING" || param.name == "CHARSET";
    };
    // The head is rebuilt only when such a parameter exists. Every other piece is rejoined in
    // order, so the group, the name and the other parameters keep their written form; bare 2.1
    // encoding words count as ENCODING. Example: "TEL;CHARSET=ISO-8859-1;TYPE=HOME" becomes
    // "TEL;TYPE=HOME".
    if (std::any_of(line.params.begin(), line.params.end(), encoding_param)) {
        const std::vector<std::string_view> pieces = split_outside_quotes(line.head, ';');
        std::string head(pieces[0]);
        for (size_t i = 1; i < pieces.size(); ++i)
            if (pieces[i].empty() || !encoding_param(parse_param(pieces[i]))) head.append(1, ';').append(pieces[i]);
        line.head = std::move(head);
        std::erase_if(line.params, encoding_param);
    }
    line.value = std::move(value);
    line.quoted_printable = false;
    line.has_value = true;
    // Makes write_vcard build the line from head and value; raw is left as it was.
    line.rewritten = true;
}

std::string fold_vcard_line(std::string_view line) {
    std::string out;
    out.reserve(line.size() + line.size() / 64 * 3 + 2);
    size_t at = 0;
    bool first = true;
    for (;;) {
        // The first piece holds up to 75 octets, each later one 74 after its leading space.
        // Example: 160 octets give pieces of 75, 74 and 11.
        const size_t room = first ? fold_octets : fold_octets - 1;
        if (!first) out.push_back(' ');
        // `at` never passes the size, so the subtraction cannot wrap. An empty line gives just
        // CRLF.
        if (line.size() - at <= room) {
            out.append(line.substr(at)).append(crlf);
            return out;
        }
        size_t cut = at + room;
        // Back to the start of the character the cut would split.
        while (cut > at && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80 && at + room - cut < 3) --cut;
        // Still on a continuation byte after three steps means no lead byte is near, so the cut
        // goes back to the full room.
        if ((static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) cut = at + room;  // no character there
        out.append(line.substr(at, cut - at)).append(crlf);
        at = cut;
        first = false;
    }
}

std::string fold_vcard_line_at_blanks(std::string_view line) {
    std::string out;
    size_t at = 0;
    while (line.size() - at > fold_octets) {
        // The last blank that keeps the piece within 75 octets, else the
        // first one after (a long line is better than a changed value).
        size_t cut = std::string_view::npos;
        // Within the 75-octet window the last blank wins; beyond it the scan runs only until a
        // first blank. Starting at at + 1 skips the blank a continuation begins with, so no piece
        // is empty.
        for (size_t i = at + 1; i < line.size() && (i <= at + fold_octets || cut == std::string_view::npos); ++i)
            if (is_fold_space(line[i])) cut = i;
        // With no blank left, the rest goes out as one long line.
        if (cut == std::string_view::npos) break;
        out.append(line.substr(at, cut - at)).append(crlf);
        at = cut;
    }
    return out.append(line.substr(at)).append(crlf);
}

std::string write_vcard(const VcardCard& card) {
    // Read once for the whole card; the version decides how rewritten lines fold.
    const bool version2 = vcard_version(card).starts_with('2');
    std::string out;
    for (const VcardLine& line : card.lines) {
        if (line.removed) continue;
        // An untouched line goes out as raw, its folds already CRLF-joined. Removed lines are left
        // out entirely.
        if (!line.rewritten) out.append(line.raw).append(crlf);
        else if (version2) out.append(fold_vcard_line_at_blanks(line.head + ":" + line.value));
        else out.append(fold_vcard_line(line.head + ":" + line.value));
    }
    return out;
}

std::string unescape_vcard_text(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash at the very end is kept as it is.
        if (c != '\\' || i + 1 == value.size()) {
            out.push_back(c);
            continue;
        }
        const char next = value[++i];
        if (next == 'n' || next == 'N') out.push_back('\n');
        else if (next == ',' || next == ';' || next == '\\' || next == ':') out.push_back(next);
        else out.append(1, '\\').append(1, next);
    }
    return out;
}

std::string escape_vcard_text(std::string_view text, bool keep_separators) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Backslashes are doubled, and CRLF, a lone CR and a lone LF each become one "\n".
        // Example: "a;b\r\nc" becomes "a\;b\nc", or "a;b\nc" with keep_separators.
        if (c == '\\') out.append("\\\\");
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CRLF: one break
        else if (c == '\n' || c == '\r') out.append("\\n");
        else if ((c == ',' || c == ';') && !keep_separators) out.append(1, '\\').append(1, c);
        else out.push_back(c);
    }
    return out;
}

std::vector<std::string> vcard_escaped_components(std::string_view value) {
    std::vector<std::string> parts;
    for (std::string_view part : escaped_components(value)) parts.emplace_back(part);
    return parts;
}

std::vector<std::string> vcard_components(std::string_view value) {
    std::vector<std::string> parts;
    // Components are split before unescaping, so an escaped semicolon stays inside its component.
    for (std::string_view part : escaped_components(value)) parts.push_back(unescape_vcard_text(part));
    return parts;
}

std::vector<std::string> vcard_param(const VcardLine& line, std::string_view name) {
    std::vector<std::string> values;
    for (const VcardParam& param : line.params)
        if (param.name == name) values.insert(values.end(), param.values.begin(), param.values.end());
    return values;
}

bool has_vcard_type(const VcardLine& line, std::string_view type) {
    for (const VcardParam& param : line.params) {
        if (param.name != "TYPE") continue;
        for (const std::string& value : param.values)
            if (same_ascii_letters(value, type)) return true;
    }
    return false;
}

std::string decoded_vcard_value(const VcardLine& line) {
    const std::string bytes = line.quoted_printable ? quoted_printable_decoded(line.value) : line.value;
    const std::vector<std::string> charsets = vcard_param(line, "CHARSET");
    // Only the first CHARSET counts. Any charset not named UTF-8 is read as Windows-1252;
    // otherwise utf8_or_cp1252 decides.
    if (!charsets.empty() && !is_utf8_charset(charsets.front())) return cp1252_to_utf8_exact(bytes);
    return utf8_or_cp1252(bytes);
}

std::string vcard_version(const VcardCard& card) {
    for (const VcardLine& line : card.lines)
        if (!line.nested && line.name == "VERSION" && !trim_spaces_view(line.value).empty())
            return std::string(trim_spaces_view(line.value));
    return {};
}

std::string vcard_uid(const VcardCard& card) {
    for (const VcardLine& line : card.lines)
        if (!line.nested && line.name == "UID" && line.has_value)
            return unescape_vcard_text(decoded_vcard_value(line));
    return {};
}

std::string vcard_uid(std::string_view text) { return vcard_uid(parse_vcard(text)); }

std::string random_uuid() {
    // Zero-initialised, then filled by random_bytes; the two masks below set only the version and
    // variant bits.
    std::array<uint8_t, 16> bytes{};
    random_bytes(std::span<uint8_t>(bytes));
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give 32 hex digits grouped 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0F]);
    }
    return out;
}

}  // namespace qf
