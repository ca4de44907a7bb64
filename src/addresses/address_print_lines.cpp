// The lines the address printouts write, and the walk they share.
#include "addresses/address_print_parts.h"
#include "addresses/address_screen_parts.h"
#include "addresses/address_text.h"
#include "shell/texts.h"

namespace qf {

namespace {

// "City, ST  Zip" trimmed, without the comma when there is no city.
std::string city_line(const AddressFields& f) {
    // With no city, the trimmed line starts with the comma, which is dropped: "", "CA", "94000"
    // give "CA  94000", and all three empty give "".
    std::string line = trim_blanks(f[address_city] + ", " + f[address_state] + "  " + f[address_zip]);
    if (!line.empty() && line.front() == ',') line = trim_blanks(line.substr(1));
    return line;
}

// Skipping empty text is what keeps blank fields from leaving gaps in every list of lines built
// here.
void add(std::vector<std::string>& lines, const std::string& text) {
    if (!text.empty()) lines.push_back(text);
}

}  // namespace

// Options are separated by "|", and q supplies the inch marks.
std::string print_menu_options() {
    const std::string q = "\"";
    return "Envelopes:  9-1/2" + q + " x 4-1/8" + q + "|Labels:  1-3/4" + q + " x 1/2" + q + " + (Avery 5167)" +
           "|Labels:  2-5/8" + q + " x 1" + q + " + (Avery 5160)" + "|Labels:  4" + q + " x 1" + q +
           " + (Avery 5161)" + "|Labels:  4" + q + " x 2" + q + " + (Avery 5163)" +
           "|Address Book:  2 pages per sheet|Day-Timer #20254 or #20584 Portable:  2 pages per sheet";
}

std::vector<std::string> envelope_lines(const AddressFields& f) {
    std::vector<std::string> lines;
    add(lines, collapse_spaces(f[address_first] + " " + f[address_last]));
    add(lines, collapse_spaces(f[address_company]));
    add(lines, collapse_spaces(f[address_line1]));
    add(lines, collapse_spaces(f[address_line2]));
    add(lines, city_line(f));
    add(lines, collapse_spaces(f[address_country]));
    return lines;
}

std::vector<std::string> label_lines(const AddressFields& f) {
    std::vector<std::string> lines;
    add(lines, collapse_spaces(f[address_first] + " " + f[address_last]));
    // Labels only trim these fields, whereas envelopes pass them through collapse_spaces.
    add(lines, trim_blanks(f[address_company]));
    add(lines, trim_blanks(f[address_line1]));
    add(lines, trim_blanks(f[address_line2]));
    add(lines, collapse_spaces(city_line(f)));
    add(lines, trim_blanks(f[address_country]));
    return lines;
}

std::string address_book_heading(const AddressFields& f) {
    std::string heading = trim_blanks(f[address_last] + ", " + f[address_first]);
    // A missing last name leaves a leading comma, which is dropped here. For example, "Smith",
    // "Ann", "Acme" give "Smith, Ann - Acme", and an entry with no name gives just "Acme" once the
    // leading dash is stripped.
    if (!heading.empty() && heading.front() == ',') heading = heading.substr(1);
    heading = collapse_spaces(heading);
    if (!f[address_company].empty()) {
        heading = trim_blanks(heading + " - " + f[address_company]);
        if (!heading.empty() && heading.front() == '-') heading = trim_blanks(heading.substr(1));
    }
    return heading;
}

std::vector<std::string> day_timer_lines(const AddressFields& f) {
    std::vector<std::string> lines;
    if (!f[address_first].empty() || !f[address_last].empty())
        add(lines, trim_blanks(f[address_first] + " " + f[address_last]));
    add(lines, trim_blanks(f[address_company]));
    add(lines, trim_blanks(f[address_line1]));
    add(lines, trim_blanks(f[address_line2]));
    // A zip with no city or state prints no city line.
    if (!f[address_city].empty() || !f[address_state].empty())
        add(lines, trim_blanks(f[address_city] + ", " + f[address_state] + "  " + f[address_zip]));
    for (AddressField field : {address_country, address_misc1, address_misc2, address_misc3})
        add(lines, trim_blanks(f[field]));
    const std::pair<AddressField, const char*> captioned[] = {{address_home_phone, "Home: "},
                                                             {address_work_phone, "Work: "},
                                                             {address_cell_phone, "Cell: "},
                                                             {address_email, "Email: "},
                                                             {address_web_site, "Web: "}};
    bool any = false;
    // One empty line comes before the captioned block, and only when at least one captioned field
    // is set; empty captioned fields are left out.
    for (const auto& [field, caption] : captioned) any = any || !f[field].empty();
    if (any) {
        lines.emplace_back();
        for (const auto& [field, caption] : captioned)
            if (!f[field].empty()) lines.push_back(caption + trim_blanks(f[field]));
    }
    return lines;
}

// Walks positions through the book's index, so only the indexed addresses print. The progress poll
// runs before each one, and a false from it stops the walk and returns false; positions that fail
// to read are skipped.
bool walk_printed_addresses(Ui& ui, const AddressBook& book, const std::function<void(const AddressEntry&)>& body) {
    WalkProgress progress(ui, "Printing", book.count());
    const WalkPoll poll = progress.poll();
    AddressEntry entry;
    for (int32_t position = 0; position < book.count(); ++position) {
        if (!poll()) return false;
        if (read_address(book, position, entry)) body(entry);
    }
    return true;
}

bool finish_printout(Ui& ui, const PrintContext& context, PrinterDC& dc, bool walked) {
    // A cancelled walk discards the document rather than closing it, and reports false.
    if (!walked) {
        abandon_printer_dc(dc);
        return false;
    }
    return close_printer_dc(ui, context, dc);
}

}  // namespace qf
