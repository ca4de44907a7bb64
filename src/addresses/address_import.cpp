// Adding imported addresses: tidying, the running number of a repeated name,
// and the one sort after the import.
#include "addresses/address_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "addresses/address_changes.h"
#include "addresses/address_text.h"
#include "shell/texts.h"

namespace qf {

namespace {

std::string name_key(const std::string& first, const std::string& last) {
    return lower_case_1252(first) + '\x01' + lower_case_1252(last);
}

void raise(std::unordered_map<std::string, int>& map, const std::string& key, int number) {
    int& highest = map[key];
    highest = std::max(highest, number);
}

}  // namespace

std::string strip_repeat_number(const std::string& text, int& number) {
    number = 1;
    const size_t n = text.size();
    if (n < 4 || text[n - 4] != '(' || text[n - 1] != ')') return text;
    // The two characters in between are read as a number as far as they are
    // digits ("(0x)" counts as 0).
    number = 0;
    for (size_t i = n - 3; i < n - 1; ++i) {
        if (text[i] == ' ' && number == 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) break;
        number = number * 10 + (text[i] - '0');
    }
    return trim_blanks(text.substr(0, n - 4));
}

AddressImport::AddressImport(AddressBook& book) : book_(book) {
    book_.last_import_id = -1;
    next_id_ = next_address_id(book_);
    const ByteBuffer& data = book_.records.data;
    scan_records(book_.records, address_texts_at, [&](int32_t offset, int32_t length) {
        if (data.byte_at(offset + address_kind_at) != address_kind_live) return;
        note_name(read_address_texts(book_.records, offset, length, address_company + 1));
    });
}

void AddressImport::note_name(const AddressFields& f) {
    int number = 1;
    const std::string first = strip_repeat_number(f[address_first], number);
    raise(named_, name_key(first, f[address_last]), number);
    const std::string company = strip_repeat_number(f[address_company], number);
    raise(companies_, lower_case_1252(company), number);
}

bool AddressImport::add(AddressFields f) {
    bool any = false;
    for (std::string& text : f) {
        // A zero byte would end the text early in the record and shift every
        // field after it.
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (text.size() > static_cast<size_t>(address_text_max)) text.resize(address_text_max);
        any = any || !text.empty();
    }
    if (!any) return true;

    std::string first = f[address_first], last = f[address_last];
    const std::string company = f[address_company];
    if (last == company) last.clear();
    first = capitalise_name(first);
    last = capitalise_name(last);
    normalise_address(f);
    f[address_first] = first;
    f[address_last] = last;
    f[address_company] = company;

    // An address without name and company has nothing to number: it would
    // otherwise count as a repeat of every address without a company.
    const bool named = !first.empty() || !last.empty();
    const auto& seen = named ? named_ : companies_;
    const auto found = seen.find(named ? name_key(first, last) : lower_case_1252(company));
    if (found != seen.end() && (named || !company.empty())) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " (%02d)", std::min(std::max(2, found->second + 1), 9999));
        std::string& numbered = f[named ? address_first : address_company];
        numbered = (numbered + suffix).substr(0, address_text_max);
    }

    if (build_address_record(book_, f, next_id_, address_kind_live, 0) == 0 || !append_address_record(book_)) {
        out_of_memory_ = true;
        return false;
    }
    note_name(f);
    book_.last_import_id = next_id_;
    ++next_id_;
    ++added_;
    return true;
}

bool finish_import(AddressBook& book, std::string& error, const WalkPoll& poll) {
    book.selected_only = 0;
    return sort_after_change(book, error, poll);
}

}  // namespace qf
