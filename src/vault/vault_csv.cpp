// Reading the password lists that other programs export, and writing the
// vault in KeePassXC's layout (see vault_csv.h).
#include "vault/vault_csv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/text_coding.h"
#include "shell/texts.h"

namespace qf {

VaultCsvEntry::~VaultCsvEntry() {
    wipe_text(title);
    for (std::string& line : lines) wipe_text(line);
}

VaultCsvColumns::~VaultCsvColumns() {
    for (std::string* text : {&title, &user, &password, &url, &notes}) wipe_text(*text);
}

namespace {

// ---- the fields of the text ------------------------------------------------

// No value that fits a record comes near this many bytes (15 lines of 60
// characters, each up to four bytes and some marks); a longer field is kept
// only this far, for naming its row, and counts as too long. So a row of a
// hostile file never holds more than a few of these in memory.
constexpr size_t field_keep_bytes = 16 * 1024;

// Walks the fields of comma-separated text in place. A field is a run up to
// the next comma or line end, or a quoted run (two quotes inside standing for
// one) followed by anything up to the next comma or line end, which is kept
// with it.
class CsvScanner {
public:
    explicit CsvScanner(std::string_view text) : text_(text) {}

    bool at_end() const { return at_ >= text_.size(); }
    bool unclosed() const { return unclosed_; }

    // Steps over one field. True when it ended its row (a line end or the end
    // of the text), false when a comma followed it.
    bool skip() {
        scan();
        return finish();
    }

    // Reads one field into `out`, at most field_keep_bytes of it (`cut` is set
    // when there was more). The result as skip's.
    bool read(std::string& out, bool& cut) {
        scan();
        out.clear();
        cut = false;
        // Room for the whole field at once, so that growing leaves no copy
        // of a value behind in freed memory.
        const size_t length = quoted_ ? end_ - begin_ + (tail_end_ - tail_begin_) : end_ - begin_;
        if (out.capacity() < std::min(length, field_keep_bytes)) {
            wipe_text(out);
            out.reserve(std::min(length, field_keep_bytes));
        }
        if (quoted_) {
            for (size_t i = begin_; i < end_; ++i) {
                if (text_[i] == '"') ++i;  // the first of two quotes
                if (!keep(out, text_[i], cut)) break;
            }
            for (size_t i = tail_begin_; i < tail_end_ && keep(out, text_[i], cut); ++i) {
            }
        } else {
            out.assign(text_.substr(begin_, std::min(length, field_keep_bytes)));
            cut = length > field_keep_bytes;
        }
        return finish();
    }

private:
    static bool keep(std::string& out, char c, bool& cut) {
        if (out.size() >= field_keep_bytes) {
            cut = true;
            return false;
        }
        out += c;
        return true;
    }

    // Finds the field's bounds from the current position.
    void scan() {
        const size_t n = text_.size();
        quoted_ = at_ < n && text_[at_] == '"';
        if (!quoted_) {
            begin_ = at_;
            end_ = std::min(text_.find_first_of(",\r\n", at_), n);
            at_ = end_;
            return;
        }
        begin_ = at_ + 1;
        size_t i = begin_;
        while (true) {
            const size_t quote = text_.find('"', i);
            if (quote == std::string_view::npos) {
                // Never closed: the field runs to the end of the text.
                end_ = n;
                i = n;
                unclosed_ = true;
                break;
            }
            if (quote + 1 < n && text_[quote + 1] == '"') {
                i = quote + 2;
                continue;
            }
            end_ = quote;
            i = quote + 1;
            break;
        }
        tail_begin_ = i;
        tail_end_ = std::min(text_.find_first_of(",\r\n", i), n);
        at_ = tail_end_;
    }

    // Takes the comma or line end after a field.
    bool finish() {
        if (at_ >= text_.size()) return true;
        const char c = text_[at_++];
        if (c == ',') return false;
        if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') ++at_;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
    bool unclosed_ = false;
    bool quoted_ = false;
    size_t begin_ = 0, end_ = 0, tail_begin_ = 0, tail_end_ = 0;
};

// ---- the columns -------------------------------------------------------------

enum Role : int { role_title = 0, role_name, role_user, role_password, role_url, role_notes, role_count };

// The column titles each role is known by, in lower case.
Role role_of_title(std::string_view lowered) {
    struct Known {
        const char* title;
        Role role;
    };
    static constexpr Known known[] = {
        {"title", role_title},         {"name", role_name},         {"username", role_user},
        {"user name", role_user},      {"login", role_user},        {"user", role_user},
        {"login_username", role_user}, {"password", role_password}, {"login_password", role_password},
        {"url", role_url},             {"web site", role_url},      {"website", role_url},
        {"login_uri", role_url},       {"notes", role_notes},       {"note", role_notes},
        {"comments", role_notes},      {"extra", role_notes},
    };
    for (const Known& k : known)
        if (lowered == k.title) return k.role;
    return role_count;
}

// The column of each role (-1 when the file has none), from the first row;
// the first column with a title wins.
struct Columns {
    std::array<int64_t, role_count> of{};
    Columns() { of.fill(-1); }
    bool any() const { return of[role_password] >= 0 || of[role_user] >= 0; }
};

Columns read_titles(CsvScanner& scanner) {
    Columns columns;
    std::string title;
    bool cut = false;
    for (int64_t k = 0;; ++k) {
        const bool row_ends = scanner.read(title, cut);
        std::string lowered = trim_blanks(title, " \t");
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const Role role = role_of_title(lowered);
        if (role != role_count && columns.of[role] < 0) columns.of[role] = k;
        if (row_ends) break;
    }
    return columns;
}

// ---- one row -------------------------------------------------------------------

bool has_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The host of a web address: "https://user@mail.example.org:443/x" gives
// "mail.example.org"; text without "://" is taken from its start.
std::string address_host(std::string_view url) {
    const size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    const size_t at = rest.rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        return std::string(rest.substr(0, close == std::string_view::npos ? rest.size() : close + 1));
    }
    return std::string(rest.substr(0, std::min(rest.find(':'), rest.size())));
}

// The values of one row, wiped when the row is done.
struct RowValues {
    std::array<std::string, role_count> value;
    std::array<bool, role_count> cut{};
    ~RowValues() {
        for (std::string& text : value) wipe_text(text);
    }
};

struct RowOutcome {
    bool empty = false;
    int fault = -1;  // a VaultCsvFault, or -1
};

// Turns a row's values into an entry, or says why it cannot be one.
RowOutcome make_entry(RowValues& row, VaultCsvEntry& entry) {
    RowOutcome outcome;
    for (int r = 0; r < role_count; ++r) {
        if (r != role_password && r != role_notes) trim_blanks_in_place(row.value[r], " ");
    }
    const auto blank = [](const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; };
    if (std::all_of(row.value.begin(), row.value.end(), blank)) {
        outcome.empty = true;
        return outcome;
    }
    const std::string& user = row.value[role_user];
    const std::string& password = row.value[role_password];
    const std::string& url = row.value[role_url];
    if (!blank(row.value[role_title])) {
        entry.title = row.value[role_title];
    } else if (!blank(row.value[role_name])) {
        entry.title = row.value[role_name];
    } else if (!url.empty()) {
        entry.title = address_host(url);
    }
    trim_blanks_in_place(entry.title, " ");
    if (entry.title.empty()) entry.title = user;

    const bool any_cut = std::any_of(row.cut.begin(), row.cut.end(), [](bool c) { return c; });
    for (const std::string* text : {&std::as_const(entry.title), &user, &password, &url}) {
        if (has_control(*text)) outcome.fault = static_cast<int>(VaultCsvFault::control);
    }
    if (outcome.fault < 0 && !password.empty() && (password.front() == ' ' || password.back() == ' ')) {
        outcome.fault = static_cast<int>(VaultCsvFault::password_blank);
    }

    if (!user.empty()) entry.lines.push_back(vault_csv_line("User Name", user));
    if (!password.empty()) entry.lines.push_back(vault_csv_line("Password", password));
    if (!url.empty()) entry.lines.push_back(vault_csv_line("URL", url));
    // The note's own lines, each a line of the record; empty ones give none.
    std::string_view note = row.value[role_notes];
    while (!note.empty()) {
        const size_t end = std::min(note.find_first_of("\r\n"), note.size());
        std::string text(note.substr(0, end));
        note.remove_prefix(end);
        if (!note.empty()) note.remove_prefix(note.size() > 1 && note[0] == '\r' && note[1] == '\n' ? 2 : 1);
        std::replace(text.begin(), text.end(), '\t', ' ');
        trim_blanks_in_place(text, " ");
        if (text.empty()) continue;
        if (outcome.fault < 0 && has_control(text)) outcome.fault = static_cast<int>(VaultCsvFault::control);
        entry.lines.push_back(vault_csv_line("Note", text));
        wipe_text(text);
        // A note with more lines than a record holds is left out whatever
        // the rest: no need to keep splitting it.
        if (entry.lines.size() > static_cast<size_t>(vault_lines)) break;
    }
    if (outcome.fault >= 0) return outcome;

    const auto too_long = [](const std::string& text) {
        return text.size() > static_cast<size_t>(vault_line_chars) &&
               char_count(text) > static_cast<size_t>(vault_line_chars);
    };
    if (any_cut || too_long(entry.title) || std::any_of(entry.lines.begin(), entry.lines.end(), too_long)) {
        outcome.fault = static_cast<int>(VaultCsvFault::too_long);
    } else if (entry.lines.size() > static_cast<size_t>(vault_lines)) {
        outcome.fault = static_cast<int>(VaultCsvFault::too_many_lines);
    }
    return outcome;
}

// How a row left out is named in the summary: its title, shortened, with any
// control character or dialog line break shown as a space; "row N" when it
// has no title.
constexpr size_t named_rows = 5;
constexpr size_t name_chars = 24;

std::string row_name(const std::string& title, int64_t row) {
    std::string name = title;
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '|') c = ' ';
    }
    trim_blanks_in_place(name, " ");
    if (name.empty()) return "row " + std::to_string(row);
    if (char_count(name) > name_chars) {
        name.resize(cut_at_chars(name, name_chars - 1));
        trim_blanks_in_place(name, " ");
        name += "\u2026";
    }
    return name;
}

// The text of a field as the program keeps texts: UTF-8 in NFC.
void to_program_text(std::string& field, bool utf8) {
    if (field.empty()) return;
    if (!utf8) {
        std::string converted = cp1252_to_utf8_exact(field);
        wipe_text(field);
        field = std::move(converted);
    } else if (!valid_utf8_text(field)) {
        // A field kept only in part may end inside a character.
        std::string repaired = repaired_utf8(field);
        wipe_text(field);
        field = std::move(repaired);
    }
    if (!all_ascii(field)) {
        std::string composed = nfc(field);
        wipe_text(field);
        field = std::move(composed);
    }
}

}  // namespace

std::string vault_csv_line(std::string_view name, std::string_view value) {
    std::string line;
    line.reserve(name.size() + 2 + value.size());
    line.append(name).append(": ").append(value);
    return line;
}

VaultCsvImport read_vault_csv(std::string_view bytes) {
    VaultCsvImport result;
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        result.status = VaultCsvStatus::no_text;
        return result;
    }
    const bool utf8 = valid_utf8_text(bytes);
    CsvScanner scanner(bytes);
    const Columns columns = read_titles(scanner);
    if (!columns.any()) {
        result.status = VaultCsvStatus::no_columns;
        return result;
    }
    // The first row is row 1, as a spreadsheet numbers it.
    for (int64_t row = 2; !scanner.at_end(); ++row) {
        RowValues values;
        for (int64_t k = 0;; ++k) {
            int role = 0;
            while (role < role_count && columns.of[role] != k) ++role;
            bool row_ends;
            if (role < role_count) {
                row_ends = scanner.read(values.value[role], values.cut[role]);
                to_program_text(values.value[role], utf8);
            } else {
                row_ends = scanner.skip();
            }
            if (row_ends) break;
        }
        VaultCsvEntry entry;
        const RowOutcome outcome = make_entry(values, entry);
        if (outcome.empty) {
            ++result.empty_rows;
        } else if (outcome.fault >= 0) {
            VaultCsvLeftOut& left = result.left_out[outcome.fault];
            ++left.count;
            if (left.names.size() < named_rows) left.names.push_back(row_name(entry.title, row));
        } else {
            result.entries.push_back(std::move(entry));
        }
    }
    result.unclosed_quote = scanner.unclosed();
    return result;
}

std::string vault_csv_summary(const VaultCsvImport& import, int32_t imported) {
    static constexpr const char* reasons[vault_csv_fault_count] = {
        "because a value is longer than a line holds",
        "because a record holds at most 15 lines",
        "because a value holds a line break or a control character",
        "because a password begins or ends with a space",
    };
    std::string text = std::to_string(imported) + " imported";
    for (int f = 0; f < vault_csv_fault_count; ++f) {
        const VaultCsvLeftOut& left = import.left_out[f];
        if (left.count == 0) continue;
        text += "; " + std::to_string(left.count) + " left out " + reasons[f] + ": ";
        for (size_t i = 0; i < left.names.size(); ++i) text += (i > 0 ? ", " : "") + left.names[i];
        const int64_t more = left.count - static_cast<int64_t>(left.names.size());
        if (more > 0) text += " and " + std::to_string(more) + " more";
    }
    text += ".";
    if (import.unclosed_quote) {
        text += " The last row ends inside quotes that are never closed: it was read to the end of the file.";
    }
    return text;
}

// ---- writing ---------------------------------------------------------------------

namespace {

// The zero-ended texts of the record at `offset`, as far as the record and
// the used bytes reach (texts asked for past its end are empty).
std::vector<std::string> record_texts(const Vault& vault, int32_t offset, int32_t count) {
    std::vector<std::string> texts(static_cast<size_t>(count));
    const int64_t used = std::clamp<int64_t>(vault.records.used, 0, vault.records.data.size());
    if (offset < 0 || offset + static_cast<int64_t>(vault_record_header) > used) return texts;
    const int64_t length = static_cast<uint32_t>(vault.records.data.dword_at(offset));
    const int64_t end = std::min<int64_t>(offset + length, used);
    int64_t at = offset + vault_record_header;
    const auto* data = reinterpret_cast<const char*>(vault.records.data.data());
    for (std::string& text : texts) {
        if (at >= end) break;
        const auto room = static_cast<size_t>(end - at);
        const auto* zero = static_cast<const char*>(std::memchr(data + at, 0, room));
        const size_t size = zero ? static_cast<size_t>(zero - (data + at)) : room;
        text.assign(data + at, size);
        at += static_cast<int64_t>(size) + 1;
    }
    return texts;
}

bool named(const std::string& lowered, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return lowered == n; });
}

void add_note(std::string& notes, std::string_view line) {
    if (!notes.empty()) notes += '\n';
    notes.append(line);
}

// A line in its column, or in the notes when its column is taken.
void place_line(VaultCsvColumns& columns, const std::string& name, const std::string& value) {
    WipedText lowered(lower_text(name));
    if (named(lowered.get(), {"user name", "username", "login", "user"}) && columns.user.empty()) {
        columns.user = value;
    } else if (named(lowered.get(), {"password"}) && columns.password.empty()) {
        columns.password = value;
    } else if (named(lowered.get(), {"url", "web site", "website"}) && columns.url.empty()) {
        columns.url = value;
    } else if (named(lowered.get(), {"note"}) || name.empty()) {
        add_note(columns.notes, value);
    } else {
        WipedText line(vault_csv_line(name, value));
        add_note(columns.notes, line.get());
    }
}

}  // namespace

VaultCsvColumns vault_csv_columns(const Vault& vault, int32_t offset) {
    VaultCsvColumns columns;
    const int32_t kind = vault.records.data.byte_at(static_cast<int64_t>(offset) + 12);
    const int32_t count = 1 + (kind == vault_fixed ? vault_fixed_fields : vault_lines);
    std::vector<std::string> texts = record_texts(vault, offset, count);
    columns.title = texts[0];
    if (kind == vault_fixed) {
        // User Name, Password, PIN, URL, Note 1 ... Note 5, as stored.
        static constexpr const char* names[vault_fixed_fields] = {"User Name", "Password", "PIN", "URL", "Note",
                                                                  "Note",      "Note",     "Note", "Note"};
        for (int32_t i = 0; i < vault_fixed_fields; ++i) {
            const std::string& value = texts[static_cast<size_t>(i) + 1];
            if (value.find_first_not_of(' ') != std::string::npos) place_line(columns, names[i], value);
        }
    } else {
        // "Name: Value" split at the first colon, both trimmed, as the screen shows them.
        for (size_t i = 1; i < texts.size(); ++i) {
            const std::string_view line = texts[i];
            if (line.find_first_not_of(' ') == std::string_view::npos) continue;
            const size_t colon = line.find(':');
            WipedText name(colon == std::string_view::npos ? std::string() : trim_blanks(line.substr(0, colon)));
            WipedText value(trim_blanks(colon == std::string_view::npos ? line : line.substr(colon + 1)));
            place_line(columns, name.get(), value.get());
        }
    }
    for (std::string& text : texts) wipe_text(text);
    return columns;
}

void append_csv_quoted(std::string& out, std::string_view field) {
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string write_vault_csv(const Vault& vault, int32_t& written) {
    written = 0;
    std::string out = vault_csv_header;
    for (int32_t i = 0; i < vault.index.count; ++i) {
        const VaultCsvColumns columns = vault_csv_columns(vault, vault.index.at(i));
        // Growing the text copies it; the old block is wiped first.
        const size_t room = out.size() + 16 + 2 * (columns.title.size() + columns.user.size() +
                                                   columns.password.size() + columns.url.size() +
                                                   columns.notes.size()) + 40;
        if (room > out.capacity()) {
            std::string grown;
            grown.reserve(std::max(room, 2 * out.capacity()));
            grown = out;
            wipe_text(out);
            out = std::move(grown);
        }
        append_csv_quoted(out, vault_csv_group);
        for (const std::string* field : {&columns.title, &columns.user, &columns.password, &columns.url,
                                         &columns.notes}) {
            out += ',';
            append_csv_quoted(out, *field);
        }
        out += '\n';
        ++written;
    }
    return out;
}

}  // namespace qf
