// The comma-separated import: the first guess of which column goes to which
// address field, the title line, and one address per line.
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "addresses/address_import.h"
#include "addresses/address_text.h"
#include "shell/texts.h"

namespace qf {

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether a title (in lower case) suits the field. `address1` is the title
// already chosen for Address 1.
bool suits(int field, const std::string& t, const std::string& address1) {
    // Titles are matched by parts of their text, and the same title may suit several fields: "zip
    // code" and "country code" both suit Zip, and "company phone" is kept from Company but not
    // from Work Phone when it holds "work".
    switch (field) {
    case address_first: return has(t, "first");
    case address_last: return has(t, "last");
    case address_company: return (has(t, "organization") || has(t, "company")) && !has(t, "phone") && !has(t, "address");
    case address_line1: return (has(t, "addr") || has(t, "street")) && !has(t, "mail");
    // Address 2 takes the first "addr" title other than the one Address 1 took, so keyword_guess
    // must reach Address 1 first: with "address 1" and "address 2", Address 1 gets "address 1" and
    // Address 2 skips it for "address 2".
    case address_line2: return has(t, "addr") && !has(t, "mail") && t != address1;
    case address_city: return has(t, "city");
    case address_state: return has(t, "state");
    case address_zip: return has(t, "zip") || has(t, "code");
    case address_country: return has(t, "country");
    case address_home_phone: return has(t, "home") && has(t, "phone");
    case address_work_phone: return (has(t, "business") || has(t, "work")) && has(t, "phone");
    case address_cell_phone: return has(t, "mobile") || has(t, "cell");
    // "e-mail" and "email" suit; "mailing address" suits neither this nor Address 1.
    case address_email: return has(t, "mail") && !has(t, "mailing");
    case address_web_site: return has(t, "web");
    case address_misc1: return has(t, "misc 1");
    case address_misc2: return has(t, "misc 2");
    case address_misc3: return has(t, "misc 3");
    default: return false;
    }
}


// The titles of a file in lower case, trimmed, to find a title by its text.
class Titles {
public:
    // Titles are trimmed and lower-cased once, so every lookup is a plain equality test.
    explicit Titles(const std::vector<std::string>& titles) {
        lower_.reserve(titles.size());
        for (const std::string& title : titles) {
            std::string t = trim_blanks(title);
            lower_case_in_place(t);
            lower_.push_back(std::move(t));
        }
    }
    const std::vector<std::string>& lower() const { return lower_; }
    // The column (from 1) of the first title that is exactly `text`, 0 when none is.
    int column(const std::string& text) const {
        for (size_t k = 0; k < lower_.size(); ++k)
            if (lower_[k] == text) return static_cast<int>(k) + 1;
        return 0;
    }
    // The column of the first of the texts found.
    int column(std::initializer_list<const char*> texts) const {
        for (const char* text : texts)
            if (const int k = column(std::string(text))) return k;
        return 0;
    }
    bool has(const char* text) const { return column(std::string(text)) != 0; }

private:
    std::vector<std::string> lower_;
};

// The keyword guess: for each field the first title that suits it.
CsvMapping keyword_guess(const Titles& titles) {
    const std::vector<std::string>& lower = titles.lower();
    // Zero-filled: a field no title suits maps to no column.
    CsvMapping mapping{};
    std::string address1;
    for (int field = 0; field < address_field_count; ++field) {
        for (size_t k = 0; k < lower.size(); ++k) {
            if (!suits(field, lower[k], address1)) continue;
            mapping[static_cast<size_t>(field)] = static_cast<int>(k) + 1;
            if (field == address_line1) address1 = lower[k];
            break;
        }
    }
    return mapping;
}

// The large mail service's export: "Phone 1 - Value" and "E-mail 1 - Value"
// columns, with "Given Name"/"Family Name" (older) or "First Name"/"Last
// Name" (newer) for the name. Its "- Type" and "- Label" columns name a
// value's kind and are never taken for a value.
bool mail_service_layout(const Titles& t, CsvLayout& layout) {
    // Both the numbered columns and a pair of name columns are needed; either alone leaves the
    // file to the other guesses.
    const bool numbered = t.has("phone 1 - value") || t.has("e-mail 1 - value");
    const bool named = (t.has("given name") && t.has("family name")) || (t.has("first name") && t.has("last name"));
    if (!numbered || !named) return false;
    CsvMapping& m = layout.guess;
    m[address_first] = t.column({"given name", "first name"});
    m[address_last] = t.column({"family name", "last name"});
    m[address_company] = t.column({"organization 1 - name", "organization name"});
    m[address_email] = t.column("e-mail 1 - value");
    m[address_web_site] = t.column("website 1 - value");
    m[address_misc1] = t.column("notes");
    // Phones are taken for n = 1, 2, ... until "phone n - value" is missing, so a gap ends the
    // list: with phones 1 and 3 only, phone 3 is not read. The kind comes from the "- type"
    // column, else from "- label", else 0.
    for (int n = 1;; ++n) {
        const std::string phone = "phone " + std::to_string(n) + " - ";
        const int value = t.column(phone + "value");
        if (value == 0) break;
        layout.phones.push_back({t.column(phone + "type") ? t.column(phone + "type") : t.column(phone + "label"), value});
    }
    for (int n = 1;; ++n) {
        const std::string a = "address " + std::to_string(n) + " - ";
        const CsvLayout::AddressColumns columns{t.column(a + "street"),      t.column(a + "extended address"),
                                                t.column(a + "city"),        t.column(a + "region"),
                                                t.column(a + "postal code"), t.column(a + "country")};
        // A number with none of its six columns found ends the address groups.
        if (columns == CsvLayout::AddressColumns{}) break;
        layout.addresses.push_back(columns);
    }
    return true;
}

// The desktop mail program's export: home, business and other addresses in
// columns of their own ("Home Street", "Business City"...), home first.
bool mail_program_layout(const Titles& t, CsvLayout& layout) {
    if (!t.has("first name") || !t.has("last name") || !t.has("e-mail address") || !t.has("home street") ||
        !t.has("business street"))
        return false;
    CsvMapping& m = layout.guess;
    m[address_first] = t.column("first name");
    m[address_last] = t.column("last name");
    m[address_company] = t.column("company");
    m[address_home_phone] = t.column("home phone");
    m[address_work_phone] = t.column("business phone");
    m[address_cell_phone] = t.column("mobile phone");
    m[address_email] = t.column("e-mail address");
    m[address_web_site] = t.column("web page");
    m[address_misc1] = t.column("notes");
    // All three groups are added even when their columns are missing (all 0), home first, so this
    // layout always gives three groups.
    for (const char* kind : {"home", "business", "other"}) {
        const std::string k = std::string(kind) + " ";
        layout.addresses.push_back({t.column(k + "street"), t.column(k + "street 2"), t.column(k + "city"),
                                    t.column(k + "state"), t.column(k + "postal code"), t.column(k + "country")});
    }
    return true;
}

// Same order as the columns of an address group: street, second line, city, state or region,
// postal code, country.
constexpr AddressField address_group_fields[] = {address_line1, address_line2,
                                                 address_city,  address_state, address_zip, address_country};

// The phone field a kind names ("Mobile", "* Work", "Home Fax"...), or -1
// for a number that is no voice line.
int phone_field_of_kind(const std::string& kind) {
    std::string k = kind;
    lower_case_in_place(k);
    // Fax and pager are tested first, so "Work Fax" is no phone; mobile comes before work, so
    // "Work Mobile" goes to Cell Phone; anything else, an empty kind too, goes to Home Phone.
    if (has(k, "fax") || has(k, "pager")) return -1;
    if (has(k, "mobile") || has(k, "cell")) return address_cell_phone;
    if (has(k, "work") || has(k, "business")) return address_work_phone;
    return address_home_phone;
}

// The first of several values that share a cell (" ::: " between them).
std::string first_value(const std::string& cell) {
    // "555-1234 ::: 555-9876" gives "555-1234".
    const size_t at = cell.find(" ::: ");
    return at == std::string::npos ? cell : cell.substr(0, at);
}

std::string column_text(const std::vector<std::string>& columns, int k) {
    // Column 0, or one past a short row, gives an empty text, so a short row leaves its last
    // fields empty.
    return k >= 1 && static_cast<size_t>(k) <= columns.size() ? columns[static_cast<size_t>(k) - 1] : std::string();
}

}  // namespace

CsvLayout read_csv_layout(const std::vector<std::string>& titles) {
    const Titles t(titles);
    CsvLayout layout;
    // The mail service is tried before the desktop program; a file that is neither gets only the
    // keyword guess, with no typed phones and no address groups.
    if (!mail_service_layout(t, layout) && !mail_program_layout(t, layout)) {
        layout.guess = keyword_guess(t);
        return layout;
    }
    // The first address group fills the six address fields of the guess, column i going to
    // address_group_fields[i].
    if (!layout.addresses.empty())
        for (size_t i = 0; i < std::size(address_group_fields); ++i)
            layout.guess[address_group_fields[i]] = layout.addresses.front()[i];
    return layout;
}

CsvMapping guess_csv_mapping(const std::vector<std::string>& titles) { return read_csv_layout(titles).guess; }

void fill_csv_fields(const CsvLayout& layout, const CsvMapping& mapping, const std::vector<std::string>& columns,
                     AddressFields& fields) {
    // Every field is overwritten on each row, so nothing carries over from the row before.
    for (size_t field = 0; field < fields.size(); ++field) fields[field] = column_text(columns, mapping[field]);
    for (const CsvLayout::TypedPhone& phone : layout.phones) {
        const std::string number = first_value(column_text(columns, phone.value));
        const int field = phone_field_of_kind(column_text(columns, phone.kind));
        // A typed phone fills its field only when the mapping gives that field no column and the
        // field is still empty, so the first number of each kind wins: Mobile "555" then Mobile
        // "777" leaves Cell Phone "555".
        if (number.empty() || field < 0 || mapping[static_cast<size_t>(field)] != 0) continue;
        if (fields[static_cast<size_t>(field)].empty()) fields[static_cast<size_t>(field)] = number;
    }
    // With fewer than two groups there is no other address to fall back on.
    if (layout.addresses.size() < 2) return;
    // The row's first address with any text, while the mapping is the guess's.
    const auto mapped_as = [&](const CsvLayout::AddressColumns& group) {
        for (size_t i = 0; i < group.size(); ++i)
            if (mapping[address_group_fields[i]] != group[i]) return false;
        return true;
    };
    const auto empty = [&](const CsvLayout::AddressColumns& group) {
        for (const int k : group)
            if (!column_text(columns, k).empty()) return false;
        return true;
    };
    // The fallback is used only while the address fields point at the first group exactly as
    // guessed and that group is empty in this row; a row with no home address then takes its
    // business address, and a remapped or filled row stays as it is.
    if (!mapped_as(layout.addresses.front()) || !empty(layout.addresses.front())) return;
    for (const CsvLayout::AddressColumns& group : layout.addresses) {
        if (empty(group)) continue;
        for (size_t i = 0; i < group.size(); ++i) fields[address_group_fields[i]] = column_text(columns, group[i]);
        return;
    }
}

// A row is taken for titles when at least three of its cells hold "first", "last" or "address" in
// any case.
bool is_csv_title_line(const std::vector<std::string>& columns) {
    int titles = 0;
    for (const std::string& column : columns) {
        std::string t = column;
        lower_case_in_place(t);
        if (has(t, "first") || has(t, "last") || has(t, "address")) ++titles;
    }
    return titles >= 3;
}

ImportStatus import_csv_file(const std::string& path, AddressImport& target, const CsvMappingChooser& choose,
                             const ImportProgress& progress, std::string& error, const ImportOptions& options) {
    ImportSource source;
    if (!source.open(path, error, options)) return ImportStatus::cannot_open;
    // Four bytes or fewer are treated as no text.
    if (source.size() <= 4) return ImportStatus::no_text;
    const char separator = source.csv_separator();
    std::vector<std::string> columns;
    source.read_csv_record(columns, separator);
    const CsvLayout layout = read_csv_layout(columns);
    CsvMapping mapping = layout.guess;
    // The chooser sees the first record's cells as titles and may change the mapping; false
    // cancels before any address is added.
    if (!choose(columns, mapping)) return ImportStatus::cancelled;

    // The first record is read again: it is imported unless is_csv_title_line takes it for titles,
    // so a file without a title line loses no row.
    source.rewind();
    bool passed_on = false, unclosed = false;
    AddressFields fields;
    while (source.read_csv_record(columns, separator, &unclosed)) {
        // Progress is asked once per record; false stops the import at once.
        if (progress && !progress(source.position(), source.size())) return ImportStatus::stopped;
        // Title lines are skipped only before the first address; a title line after it is imported
        // as an address.
        if (!passed_on && is_csv_title_line(columns)) continue;
        fill_csv_fields(layout, mapping, columns, fields);
        passed_on = true;
        if (!target.add(fields)) return ImportStatus::out_of_memory;
    }
    // The last record ended inside quotes when unclosed is set, and the result tells it apart from
    // a whole read.
    return unclosed ? ImportStatus::done_cut_short : ImportStatus::done;
}

}  // namespace qf
