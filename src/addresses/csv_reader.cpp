// The comma-separated import: the first guess of which column goes to which
// address field, the title line, and one address per line.
#include <string>
#include <vector>

#include "addresses/address_import.h"
#include "addresses/address_text.h"

namespace qf {

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Whether a title (in lower case) suits the field. `address1` is the title
// already chosen for Address 1.
bool suits(int field, const std::string& t, const std::string& address1) {
    switch (field) {
    case address_first: return has(t, "first");
    case address_last: return has(t, "last");
    case address_company: return (has(t, "organization") || has(t, "company")) && !has(t, "phone") && !has(t, "address");
    case address_line1: return (has(t, "addr") || has(t, "street")) && !has(t, "mail");
    case address_line2: return has(t, "addr") && !has(t, "mail") && t != address1;
    case address_city: return has(t, "city");
    case address_state: return has(t, "state");
    case address_zip: return has(t, "zip") || has(t, "code");
    case address_country: return has(t, "country");
    case address_home_phone: return has(t, "home") && has(t, "phone");
    case address_work_phone: return (has(t, "business") || has(t, "work")) && has(t, "phone");
    case address_cell_phone: return has(t, "mobile") || has(t, "cell");
    case address_email: return has(t, "mail") && !has(t, "mailing");
    case address_web_site: return has(t, "web");
    case address_misc1: return has(t, "misc 1");
    case address_misc2: return has(t, "misc 2");
    case address_misc3: return has(t, "misc 3");
    default: return false;
    }
}

}  // namespace

CsvMapping guess_csv_mapping(const std::vector<std::string>& titles) {
    std::vector<std::string> lower;
    lower.reserve(titles.size());
    for (const std::string& title : titles) lower.push_back(lower_case_1252(title));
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

bool is_csv_title_line(const std::vector<std::string>& columns) {
    int titles = 0;
    for (const std::string& column : columns) {
        const std::string t = lower_case_1252(column);
        if (has(t, "first") || has(t, "last") || has(t, "address")) ++titles;
    }
    return titles >= 3;
}

ImportStatus import_csv_file(const std::string& path, AddressImport& target, const CsvMappingChooser& choose,
                             const ImportProgress& progress, std::string& error) {
    ImportSource source;
    if (!source.open(path, error)) return ImportStatus::cannot_open;
    if (source.size() <= 4) return ImportStatus::no_text;
    std::vector<std::string> columns;
    source.read_csv_record(columns);
    CsvMapping mapping = guess_csv_mapping(columns);
    if (!choose(columns, mapping)) return ImportStatus::cancelled;

    source.rewind();
    bool passed_on = false;
    while (source.read_csv_record(columns)) {
        if (progress && !progress(source.position(), source.size())) return ImportStatus::stopped;
        if (!passed_on && is_csv_title_line(columns)) continue;
        AddressFields fields;
        for (size_t field = 0; field < fields.size(); ++field) {
            const int k = mapping[field];
            if (k >= 1 && static_cast<size_t>(k) <= columns.size()) fields[field] = columns[static_cast<size_t>(k) - 1];
        }
        passed_on = true;
        if (!target.add(fields)) return ImportStatus::out_of_memory;
    }
    return ImportStatus::done;
}

}  // namespace qf
