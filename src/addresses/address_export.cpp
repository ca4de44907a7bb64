#include "addresses/address_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "addresses/address_text.h"
#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/text_coding.h"
#include "shell/texts.h"

namespace qf {

namespace {

const std::string crlf = "\r\n";
const std::string qp_break = "=0D=0A";

// Text handed on to a drain at a time: small enough that a long export holds
// little of its text, large enough that a file takes it in few writes.
constexpr size_t export_piece_size = 64 * 1024;

// Where a writer's text goes: collected in `text`, and with a drain handed on
// to it whenever a piece has gathered (so `text` never holds the whole).
// The writers put their texts together in UTF-8; an export in Windows-1252
// is converted a piece at a time as it is handed on (every piece ends
// between two addresses, so never inside a character).
struct ExportOut {
    explicit ExportOut(std::string& to, const ExportDrain* to_drain = nullptr) : text(to), drain(to_drain) {}
    std::string& text;
    const ExportDrain* drain = nullptr;
    ExportCoding coding = ExportCoding::utf8;
    bool refused = false;  // the drain could not take a piece
    size_t converted = 0;  // bytes at the start of `text` already in the export's coding

    // Hands the text on once it fills a piece (with `all`, whatever there is).
    bool hand_on(bool all) {
        if (refused || (!all && text.size() < export_piece_size)) return !refused;
        if (!drain) {
            if (all) convert_rest();
            return true;
        }
        convert_rest();
        if (!text.empty() && !(*drain)(text)) refused = true;
        text.clear();
        converted = 0;
        return !refused;
    }

    void convert_rest() {
        if (coding == ExportCoding::cp1252 && converted < text.size()) {
            // Turned where it lies; a text that does not fit stays as it is.
            const int64_t size = utf8_as_cp1252_in_place(text.data() + converted, text.size() - converted);
            if (size >= 0) text.resize(converted + static_cast<size_t>(size));
        }
        converted = text.size();
    }
};

// The texts of one address as views into its record.
using AddressViews = std::array<std::string_view, address_field_count>;

// Runs `write` with the texts of every record at `offsets`, with progress
// after each; the text goes on to the drain as pieces fill.
template <typename Write>
void for_each_record(const AddressBook& book, const std::vector<int32_t>& offsets, const ExportProgress& progress,
                     ExportOut& out, Write&& write) {
    const auto total = static_cast<int64_t>(offsets.size());
    AddressViews texts;
    for (int64_t i = 0; i < total; ++i) {
        const int32_t offset = offsets[static_cast<size_t>(i)];
        const int32_t length = address_record_length(book.records, offset);
        if (length > 0) {
            view_address_texts(book.records, offset, length, texts.data(), address_field_count);
            write(texts, i == total - 1);
        }
        if (!out.hand_on(false)) return;
        if (progress && !progress(i + 1, total)) return;
    }
}

// The same with the texts as strings that `write` may change (the vCard
// writer escapes them where they are). One set serves every address, so
// their room is asked for once.
template <typename Write>
void for_each_address(const AddressBook& book, const std::vector<int32_t>& offsets, const ExportProgress& progress,
                      ExportOut& out, Write&& write) {
    AddressFields fields;
    for_each_record(book, offsets, progress, out, [&](const AddressViews& texts, bool last_one) {
        for (size_t k = 0; k < fields.size(); ++k) fields[k].assign(texts[k]);
        write(fields, last_one);
    });
}

// Room for `per_address` bytes of each address, so the text seldom moves
// (about twice what an address usually takes: room never written costs no
// memory, a move costs a copy of everything so far); with a drain, room for
// one piece and the address that fills it.
void make_room(ExportOut& out, const std::vector<int32_t>& offsets, size_t per_address) {
    if (out.drain) out.text.reserve(export_piece_size + per_address);
    else out.text.reserve(out.text.size() + offsets.size() * per_address);
}

// Texts of a card are put together in place: a long export builds them for
// every address, and each copy would be a memory request.

// The text without `part` at its start (when there), then trimmed.
void drop_leading(std::string& text, const std::string& part) {
    if (text.starts_with(part)) text.erase(0, part.size());
    trim_blanks_in_place(text);
}

// The text without `part` at its end (when there), then trimmed.
void drop_trailing(std::string& text, const std::string& part) {
    if (text.ends_with(part)) text.resize(text.size() - part.size());
    trim_blanks_in_place(text);
}

// Address 1 and Address 2 as the lines of a quoted-printable street.
void street_text(const AddressViews& f, std::string& street) {
    street.assign(f[address_line1]).append(qp_break).append(f[address_line2]);
    trim_blanks_in_place(street);
    drop_leading(street, qp_break);
    drop_trailing(street, qp_break);
}

const std::string comma = ",";

void label_text(const AddressViews& f, const std::string& street, std::string& label) {
    label.assign(street).append(qp_break).append(f[address_city]).append(", ").append(f[address_state]);
    label.append(1, ' ').append(f[address_zip]).append(1, ' ').append(f[address_country]);
    trim_blanks_in_place(label);
    drop_trailing(label, comma);
    drop_trailing(label, qp_break);
}

void note_text(const AddressViews& f, std::string& note) {
    note.assign(f[address_misc1]).append(qp_break).append(f[address_misc2]).append(qp_break).append(f[address_misc3]);
    trim_blanks_in_place(note);
    // A trimmed note that neither starts nor ends with a line break is done.
    while (note.starts_with(qp_break) || note.ends_with(qp_break)) {
        drop_leading(note, qp_break);
        drop_trailing(note, qp_break);
    }
}

void add_line(std::string& out, const std::string& line) {
    out += line;
    out += crlf;
}

// Appends the pieces: each card line is put together in the text itself
// rather than in a copy made for it.
template <typename... Pieces>
void put(std::string& out, const Pieces&... pieces) {
    (out.append(pieces), ...);
}

// The texts of one card, their room kept from one card to the next.
struct CardTexts {
    std::array<std::string, address_field_count> escaped;
    std::string street, label, note;
};

// The text with a backslash before each comma and semicolon: the text itself
// when it has none, else a copy in `room`.
std::string_view escaped(std::string_view text, std::string& room) {
    if (find_first_byte(text, ',', ';') == std::string_view::npos) return text;
    room.clear();
    for (const char c : text) {
        if (c == ',' || c == ';') room += '\\';
        room += c;
    }
    return room;
}

void add_card(std::string& out, const AddressViews& record, const std::string& stamp, CardTexts& texts) {
    using namespace std::string_view_literals;
    AddressViews f;
    for (size_t i = 0; i < f.size(); ++i) f[i] = escaped(record[i], texts.escaped[i]);
    const std::string_view first = f[address_first], last = f[address_last], company = f[address_company];
    const bool named = !first.empty() || !last.empty();
    put(out, "BEGIN:VCARD\r\nVERSION:2.1\r\n"sv);
    if (named) put(out, "N:"sv, last, ";"sv, first, ";\r\nFN:"sv, first, " "sv, last, "\r\n"sv);
    else put(out, "N:"sv, company, ";;\r\nFN:"sv, company, "\r\n"sv);
    if (!company.empty()) put(out, "ORG:"sv, company, "\r\n"sv);
    const std::string& street = texts.street;
    street_text(f, texts.street);
    if (!street.empty()) {
        const std::string_view kind = company.empty() ? "HOME"sv : "WORK"sv;
        put(out, "ADR;"sv, kind, ";ENCODING=QUOTED-PRINTABLE:;;"sv, street, ";"sv, f[address_city], ";"sv,
            f[address_state], ";"sv, f[address_zip], ";"sv, f[address_country], "\r\n"sv);
        label_text(f, street, texts.label);
        put(out, "LABEL;"sv, kind, ";ENCODING=QUOTED-PRINTABLE:"sv, texts.label, "\r\n"sv);
    }
    const auto optional = [&](std::string_view prefix, AddressField field) {
        if (!f[field].empty()) put(out, prefix, f[field], "\r\n"sv);
    };
    optional("URL:"sv, address_web_site);
    optional("EMAIL;PREF;INTERNET:"sv, address_email);
    optional("TEL;HOME;VOICE:"sv, address_home_phone);
    optional("TEL;WORK;VOICE:"sv, address_work_phone);
    optional("TEL;CELL;VOICE:"sv, address_cell_phone);
    note_text(f, texts.note);
    if (!texts.note.empty()) put(out, "NOTE;ENCODING=QUOTED-PRINTABLE:"sv, texts.note, "\r\n"sv);
    put(out, "REV:"sv, stamp, "\r\nEND:VCARD\r\n\r\n"sv);
}

// A vCard 2.1 export in UTF-8 writes each line that holds a character beyond
// ASCII as phones do: CHARSET=UTF-8, quoted-printable (every byte from 0x80
// as =XX, and "=" itself unless the line was quoted-printable already and
// wrote its own line breaks as =0D=0A), with soft line breaks ("=" at the
// end of a line) keeping lines to 76 bytes.
constexpr size_t qp_line_limit = 76;

void append_hex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789ABCDEF";
    out.append(1, '=').append(1, digits[c >> 4]).append(1, digits[c & 15]);
}

void append_utf8_qp_line(std::string& out, std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        out.append(line);
        return;
    }
    using namespace std::string_view_literals;
    std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    const size_t qp_at = name.find(";ENCODING=QUOTED-PRINTABLE"sv);
    const bool quoted_already = qp_at != std::string_view::npos;
    const size_t start = out.size();
    if (quoted_already) {
        out.append(name.substr(0, qp_at)).append(";CHARSET=UTF-8"sv).append(name.substr(qp_at));
    } else {
        out.append(name).append(";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE"sv);
    }
    out.append(1, ':');
    size_t line_start = start;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        bool escape = c >= 0x80 || (c == '=' && !quoted_already);
        // Room for the character and the "=" of a soft break after it.
        if (out.size() - line_start + (escape ? 3 : 1) > qp_line_limit - 1) {
            out.append("=\r\n"sv);
            line_start = out.size();
        }
        // A line that starts with a space or a tab would read as the folded
        // rest of the line before it.
        escape = escape || (out.size() == line_start && (c == ' ' || c == '\t'));
        if (escape) append_hex(out, c);
        else out.append(1, ch);
    }
}

void encode_utf8_card_lines(std::string& out, size_t card_start, std::string& room) {
    const std::string_view card = std::string_view(out).substr(card_start);
    if (all_ascii(card)) return;
    room.clear();
    for (size_t at = 0; at < card.size();) {
        size_t end = card.find("\r\n", at);
        end = end == std::string_view::npos ? card.size() : end;
        const std::string_view line = card.substr(at, end - at);
        if (all_ascii(line)) room.append(line);
        else append_utf8_qp_line(room, line);
        if (end < card.size()) room.append("\r\n");
        at = end + 2;
    }
    out.replace(card_start, std::string::npos, room);
}

// ---- vCard 4.0 ----------------------------------------------------------------------

// The longest line of a card in bytes, CR LF not counted; a longer one is
// folded (RFC 6350).
constexpr size_t card_line_limit = 75;

// Writes the lines of one card straight into the export's text: each line is
// put together where it ends up, and only a line too long for one is taken
// apart again to fold it.
class CardLines {
public:
    CardLines(std::string& out, std::string& room) : out_(out), room_(room) {}

    // Starts a line with the property's name and parameters and its colon.
    void begin(std::string_view head) {
        start_ = out_.size();
        out_.append(head);
    }
    // Bytes of the value's structure (separators, escapes) as they are.
    void raw(std::string_view bytes) { out_.append(bytes); }
    // A text of the address (UTF-8), escaped.
    void text(std::string_view text) {
        while (!text.empty()) {
            // Runs without anything to escape are copied whole.
            const size_t run = std::min(find_first_byte(text, '\\', ',', ';', '\n', '\r'), text.size());
            out_.append(text.substr(0, run));
            if (run == text.size()) return;
            const auto c = static_cast<unsigned char>(text[run]);
            if (c == '\n') out_.append("\\n");
            else if (c != '\r') out_.append(1, '\\').append(1, static_cast<char>(c));
            text.remove_prefix(run + 1);
        }
    }
    // Ends the line, folded when it is too long.
    void end() {
        if (out_.size() - start_ > card_line_limit) fold();
        out_.append(crlf);
    }
    void line(std::string_view head, std::string_view value) {
        begin(head);
        text(value);
        end();
    }

private:
    // The line from start_ as pieces of at most 75 bytes, each after the
    // first starting with the space that marks it as a continuation. A piece
    // never ends inside a character: a UTF-8 character's later bytes are
    // 10xxxxxx, and the cut moves back to the byte that starts it.
    void fold() {
        room_.assign(out_, start_);
        out_.resize(start_);
        size_t at = 0, limit = card_line_limit;
        while (room_.size() - at > limit) {
            size_t cut = at + limit;
            while ((static_cast<unsigned char>(room_[cut]) & 0xC0) == 0x80) --cut;
            out_.append(room_, at, cut - at).append("\r\n ");
            at = cut;
            limit = card_line_limit - 1;
        }
        out_.append(room_, at);
    }

    std::string& out_;
    std::string& room_;
    size_t start_ = 0;
};

void add_card4(std::string& out, const AddressViews& record, const std::string& stamp, std::string& room) {
    using namespace std::string_view_literals;
    AddressViews f;
    for (size_t i = 0; i < f.size(); ++i) f[i] = trim_spaces_view(record[i]);
    const std::string_view first = f[address_first], last = f[address_last], company = f[address_company];
    CardLines card(out, room);
    put(out, "BEGIN:VCARD\r\nVERSION:4.0\r\n"sv);
    card.begin("N:"sv);
    card.text(last);
    card.raw(";"sv);
    card.text(first);
    card.raw(";;;"sv);
    card.end();
    card.begin("FN:"sv);
    if (first.empty() && last.empty()) {
        card.text(company);
    } else {
        card.text(first);
        if (!first.empty() && !last.empty()) card.raw(" "sv);
        card.text(last);
    }
    card.end();
    if (!company.empty()) card.line("ORG:"sv, company);
    const std::string_view line1 = f[address_line1], line2 = f[address_line2];
    if (!line1.empty() || !line2.empty() || !f[address_city].empty() || !f[address_state].empty() ||
        !f[address_zip].empty() || !f[address_country].empty()) {
        card.begin(company.empty() ? "ADR;TYPE=home:;;"sv : "ADR;TYPE=work:;;"sv);
        card.text(line1);
        if (!line1.empty() && !line2.empty()) card.raw("\\n"sv);
        card.text(line2);
        for (const AddressField field : {address_city, address_state, address_zip, address_country}) {
            card.raw(";"sv);
            card.text(f[field]);
        }
        card.end();
    }
    const auto optional = [&](std::string_view head, AddressField field) {
        if (!f[field].empty()) card.line(head, f[field]);
    };
    optional("TEL;TYPE=home:"sv, address_home_phone);
    optional("TEL;TYPE=work:"sv, address_work_phone);
    optional("TEL;TYPE=cell:"sv, address_cell_phone);
    optional("EMAIL:"sv, address_email);
    optional("URL:"sv, address_web_site);
    // The Misc lines from the first with text to the last with text.
    const AddressField misc[] = {address_misc1, address_misc2, address_misc3};
    size_t from = 0, to = 3;
    while (from < to && f[misc[from]].empty()) ++from;
    while (to > from && f[misc[to - 1]].empty()) --to;
    if (from < to) {
        card.begin("NOTE:"sv);
        for (size_t k = from; k < to; ++k) {
            if (k > from) card.raw("\\n"sv);
            card.text(f[misc[k]]);
        }
        card.end();
    }
    put(out, "REV:"sv, stamp, "\r\nEND:VCARD\r\n"sv);
}

}  // namespace

ExportFormat export_format_of_option(int option) {
    constexpr int count = static_cast<int>(std::size(export_formats_offered));
    return option >= 0 && option < count ? export_formats_offered[option] : ExportFormat::vcard;
}

int export_option_of_format(ExportFormat format) {
    const auto* at = std::find(std::begin(export_formats_offered), std::end(export_formats_offered), format);
    return static_cast<int>(at - std::begin(export_formats_offered));
}

ExportCoding export_coding(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets) {
    if (format == ExportFormat::vcard4) return ExportCoding::utf8;
    for (const int32_t offset : offsets) {
        const int32_t length = address_record_length(book.records, offset);
        if (length <= address_texts_at) continue;
        const std::string_view texts(reinterpret_cast<const char*>(book.records.data.data()) + offset + address_texts_at,
                                     static_cast<size_t>(length - address_texts_at));
        // Most addresses are ASCII, which a quick look tells.
        if (has_high_byte(texts.data(), texts.size()) && !fits_cp1252(texts)) return ExportCoding::utf8;
    }
    return ExportCoding::cp1252;
}

std::string_view export_file_mark(ExportFormat format, ExportCoding coding) {
    const bool marked = coding == ExportCoding::utf8 && format != ExportFormat::vcard && format != ExportFormat::vcard4;
    return marked ? std::string_view("\xEF\xBB\xBF") : std::string_view();
}

const char* export_extension(ExportFormat format) {
    switch (format) {
    case ExportFormat::vcard:
    case ExportFormat::vcard4: return ".vcf";
    case ExportFormat::csv: return ".csv";
    default: return ".txt";
    }
}

const char* export_progress_title(ExportFormat format) {
    return format == ExportFormat::emails ? "Exporting Email Addresses..." : "Exporting Addresses...";
}

std::vector<int32_t> listed_selected_addresses(const AddressBook& book) {
    std::vector<int32_t> offsets;
    for (int32_t i = 0; i < book.count(); ++i)
        if (address_selected(book, i) == 1) offsets.push_back(book.index.at(i));
    return offsets;
}

std::vector<int32_t> every_address(const AddressBook& book, bool selected_only) {
    std::vector<int32_t> offsets;
    const ByteBuffer& data = book.records.data;
    scan_records(book.records, address_texts_at, [&](int32_t offset, int32_t) {
        if (data.byte_at(offset + address_kind_at) != address_kind_live) return;
        if (selected_only && data.byte_at(offset + address_selected_at) != 1) return;
        offsets.push_back(offset);
    });
    return offsets;
}

std::string revision_stamp(std::time_t now) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

namespace {

int32_t write_vcard(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                    ExportOut& out, const ExportProgress& progress) {
    make_room(out, offsets, 1024);
    int32_t written = 0;
    CardTexts texts;
    std::string room;
    for_each_record(book, offsets, progress, out, [&](const AddressViews& f, bool) {
        const size_t start = out.text.size();
        add_card(out.text, f, stamp, texts);
        if (out.coding == ExportCoding::utf8) encode_utf8_card_lines(out.text, start, room);
        ++written;
    });
    return written;
}

int32_t write_vcard4(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                     ExportOut& out, const ExportProgress& progress) {
    make_room(out, offsets, 1024);
    int32_t written = 0;
    std::string room;
    for_each_record(book, offsets, progress, out, [&](const AddressViews& f, bool) {
        add_card4(out.text, f, stamp, room);
        ++written;
    });
    return written;
}

// A field with a comma or a double quote, between double quotes and with
// each double quote doubled.
void add_quoted_field(std::string& text, std::string_view field) {
    text += '"';
    for (size_t quote; (quote = find_first_byte(field, '"')) != std::string_view::npos;) {
        text.append(field.substr(0, quote + 1)).append(1, '"');
        field.remove_prefix(quote + 1);
    }
    text.append(field).append(1, '"');
}

int32_t write_csv(const AddressBook& book, const std::vector<int32_t>& offsets, ExportOut& out,
                  const ExportProgress& progress) {
    make_room(out, offsets, 448);
    std::string& text = out.text;
    add_line(text,
             "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,"
             "Cell Phone,Email,Web Site,Misc 1,Misc 2,Misc 3");
    int32_t written = 0;
    for_each_record(book, offsets, progress, out, [&](const AddressViews& f, bool) {
        for (size_t i = 0; i < f.size(); ++i) {
            if (i > 0) text += ',';
            // Nearly every field has neither and is copied as it is.
            if (find_first_byte(f[i], ',', '"') == std::string_view::npos) text += f[i];
            else add_quoted_field(text, f[i]);
        }
        text += crlf;
        ++written;
    });
    return written;
}

int32_t write_emails(const AddressBook& book, const std::vector<int32_t>& offsets, ExportOut& out,
                     const ExportProgress& progress) {
    int32_t written = 0;
    for_each_address(book, offsets, progress, out, [&](const AddressFields& f, bool) {
        const std::string& email = f[address_email];
        if (email.empty()) return;
        if (!f[address_first].empty() && !f[address_last].empty())
            add_line(out.text, "\"" + f[address_first] + " " + f[address_last] + "\" <" + email + ">");
        else
            add_line(out.text, email);
        ++written;
    });
    return written;
}

int32_t write_text(const AddressBook& book, const std::vector<int32_t>& offsets, ExportOut& out,
                   const ExportProgress& progress) {
    int32_t written = 0;
    for_each_address(book, offsets, progress, out, [&](const AddressFields& f, bool last_one) {
        const auto line = [&](const std::string& caption, const std::string& text) {
            const std::string trimmed = trim_blanks(text);
            if (!trimmed.empty()) add_line(out.text, caption + trimmed);
        };
        line("", f[address_first] + " " + f[address_last]);
        line("", f[address_company]);
        line("", f[address_line1]);
        line("", f[address_line2]);
        std::string place = trim_blanks(f[address_city] + ", " + f[address_state] + " " + f[address_zip]);
        drop_leading(place, comma);
        drop_trailing(place, comma);
        line("", place);
        line("", f[address_country]);
        line("Home: ", f[address_home_phone]);
        line("Work: ", f[address_work_phone]);
        line("Cell: ", f[address_cell_phone]);
        line("Email: ", f[address_email]);
        line("Web: ", f[address_web_site]);
        line("", f[address_misc1]);
        line("", f[address_misc2]);
        line("", f[address_misc3]);
        if (!last_one) out.text += crlf + "-----" + crlf + crlf;
        ++written;
    });
    return written;
}

int32_t write_format(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                     ExportOut& out, const ExportProgress& progress, std::optional<ExportCoding> coding) {
    out.coding = coding ? *coding : export_coding(format, book, offsets);
    out.converted = out.text.size();
    switch (format) {
    case ExportFormat::vcard: return write_vcard(book, offsets, revision_stamp(std::time(nullptr)), out, progress);
    case ExportFormat::csv: return write_csv(book, offsets, out, progress);
    case ExportFormat::emails: return write_emails(book, offsets, out, progress);
    case ExportFormat::text: return write_text(book, offsets, out, progress);
    case ExportFormat::vcard4: return write_vcard4(book, offsets, revision_stamp(std::time(nullptr)), out, progress);
    }
    return 0;
}

}  // namespace

int32_t write_vcard_file(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                         std::string& out, const ExportProgress& progress) {
    ExportOut to{out};
    to.coding = export_coding(ExportFormat::vcard, book, offsets);
    to.converted = out.size();
    const int32_t written = write_vcard(book, offsets, stamp, to, progress);
    to.hand_on(true);
    return written;
}

int32_t write_vcard4_file(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                          std::string& out, const ExportProgress& progress) {
    ExportOut to{out};
    return write_vcard4(book, offsets, stamp, to, progress);
}

int32_t write_csv_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                       const ExportProgress& progress) {
    ExportOut to{out};
    to.coding = export_coding(ExportFormat::csv, book, offsets);
    to.converted = out.size();
    const int32_t written = write_csv(book, offsets, to, progress);
    to.hand_on(true);
    return written;
}

int32_t write_email_list(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                         const ExportProgress& progress) {
    ExportOut to{out};
    to.coding = export_coding(ExportFormat::emails, book, offsets);
    to.converted = out.size();
    const int32_t written = write_emails(book, offsets, to, progress);
    to.hand_on(true);
    return written;
}

int32_t write_text_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                        const ExportProgress& progress) {
    ExportOut to{out};
    to.coding = export_coding(ExportFormat::text, book, offsets);
    to.converted = out.size();
    const int32_t written = write_text(book, offsets, to, progress);
    to.hand_on(true);
    return written;
}

int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        std::string& out, const ExportProgress& progress, std::optional<ExportCoding> coding) {
    ExportOut to{out};
    const int32_t written = write_format(format, book, offsets, to, progress, coding);
    to.hand_on(true);
    return written;
}

int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        const ExportDrain& drain, const ExportProgress& progress, std::optional<ExportCoding> coding) {
    std::string text;
    ExportOut out{text, &drain};
    const int32_t written = write_format(format, book, offsets, out, progress, coding);
    return out.hand_on(true) ? written : -1;
}

std::string export_file_name(const std::string& typed, ExportFormat format) {
    std::string name = trim_blanks(typed);
    lower_case_in_place(name);
    // The last four characters, however many bytes they take.
    size_t tail = name.size();
    for (int i = 0; i < 4; ++i) tail = previous_char(name, tail);
    if (name.find('.', tail) == std::string::npos) name += export_extension(format);
    return name;
}

}  // namespace qf
