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

// The key of a name in the repeat check, built into `key` so that its room
// serves every address of the import.
void name_key(std::string& key, const std::string& first, const std::string& last) {
    key.assign(first);
    key += '\x01';
    key += last;
    lower_case_1252_in_place(key);
}

void raise(std::unordered_map<std::string, int>& map, const std::string& key, int number) {
    const auto found = map.find(key);
    if (found == map.end()) map.emplace(key, number);
    else found->second = std::max(found->second, number);
}

// True when the text ends like a running number, "(nn)", which
// strip_repeat_number takes off; nearly all texts do not.
bool ends_numbered(const std::string& text) {
    const size_t n = text.size();
    return n >= 4 && text[n - 4] == '(' && text[n - 1] == ')';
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
    // Texts without a running number are used as they are, without a copy.
    const std::string& first = f[address_first];
    if (ends_numbered(first)) name_key(key_, strip_repeat_number(first, number), f[address_last]);
    else name_key(key_, first, f[address_last]);
    raise(named_, key_, number);
    number = 1;
    const std::string& company = f[address_company];
    key_ = ends_numbered(company) ? strip_repeat_number(company, number) : company;
    lower_case_1252_in_place(key_);
    raise(companies_, key_, number);
}

bool AddressImport::add(AddressFields& f) {
    bool any = false;
    for (std::string& text : f) {
        // A zero byte would end the text early in the record and shift every
        // field after it.
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        if (text.size() > static_cast<size_t>(address_text_max)) text.resize(address_text_max);
        any = any || !text.empty();
    }
    if (!any) return true;

    // The name fields are tidied where they stand: copies of them would cost
    // memory requests on every address of a long import.
    std::string &first = f[address_first], &last = f[address_last];
    const std::string& company = f[address_company];
    if (last == company) last.clear();
    capitalise_name_in_place(first);
    capitalise_name_in_place(last);
    // An import keeps an address without name and company as it came, with
    // no "** UNKNOWN **" company.
    normalise_address_texts(f);

    // An address without name and company has nothing to number: it would
    // otherwise count as a repeat of every address without a company.
    const bool named = !first.empty() || !last.empty();
    const auto& seen = named ? named_ : companies_;
    if (named) {
        name_key(key_, first, last);
    } else {
        key_ = company;
        lower_case_1252_in_place(key_);
    }
    const auto found = seen.find(key_);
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
