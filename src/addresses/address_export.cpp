#include "addresses/address_export.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "shell/byte_scan.h"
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
struct ExportOut {
    std::string& text;
    const ExportDrain* drain = nullptr;
    bool refused = false;  // the drain could not take a piece

    // Hands the text on once it fills a piece (with `all`, whatever there is).
    bool hand_on(bool all) {
        if (!drain || refused || (!all && text.size() < export_piece_size)) return !refused;
        if (!text.empty() && !(*drain)(text)) refused = true;
        text.clear();
        return !refused;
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

}  // namespace

const char* export_extension(ExportFormat format) {
    switch (format) {
    case ExportFormat::vcard: return ".vcf";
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
    for_each_record(book, offsets, progress, out, [&](const AddressViews& f, bool) {
        add_card(out.text, f, stamp, texts);
        ++written;
    });
    return written;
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
            const bool quoted = find_first_byte(f[i], ',') != std::string_view::npos;
            if (quoted) text += '"';
            text += f[i];
            if (quoted) text += '"';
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
                     ExportOut& out, const ExportProgress& progress) {
    switch (format) {
    case ExportFormat::vcard: return write_vcard(book, offsets, revision_stamp(std::time(nullptr)), out, progress);
    case ExportFormat::csv: return write_csv(book, offsets, out, progress);
    case ExportFormat::emails: return write_emails(book, offsets, out, progress);
    case ExportFormat::text: return write_text(book, offsets, out, progress);
    }
    return 0;
}

}  // namespace

int32_t write_vcard_file(const AddressBook& book, const std::vector<int32_t>& offsets, const std::string& stamp,
                         std::string& out, const ExportProgress& progress) {
    ExportOut to{out};
    return write_vcard(book, offsets, stamp, to, progress);
}

int32_t write_csv_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                       const ExportProgress& progress) {
    ExportOut to{out};
    return write_csv(book, offsets, to, progress);
}

int32_t write_email_list(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                         const ExportProgress& progress) {
    ExportOut to{out};
    return write_emails(book, offsets, to, progress);
}

int32_t write_text_file(const AddressBook& book, const std::vector<int32_t>& offsets, std::string& out,
                        const ExportProgress& progress) {
    ExportOut to{out};
    return write_text(book, offsets, to, progress);
}

int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        std::string& out, const ExportProgress& progress) {
    ExportOut to{out};
    return write_format(format, book, offsets, to, progress);
}

int32_t write_addresses(ExportFormat format, const AddressBook& book, const std::vector<int32_t>& offsets,
                        const ExportDrain& drain, const ExportProgress& progress) {
    std::string text;
    ExportOut out{text, &drain};
    const int32_t written = write_format(format, book, offsets, out, progress);
    return out.hand_on(true) ? written : -1;
}

std::string export_file_name(const std::string& typed, ExportFormat format) {
    std::string name = trim_blanks(typed);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t tail = name.size() < 4 ? 0 : name.size() - 4;
    if (name.find('.', tail) == std::string::npos) name += export_extension(format);
    return name;
}

}  // namespace qf
