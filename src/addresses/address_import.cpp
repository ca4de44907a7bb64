// Adding imported addresses: tidying, the running number of a repeated name,
// and the one sort after the import.
#include "addresses/address_import.h"

#include "platform/unicode_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "addresses/address_changes.h"
#include "addresses/address_search.h"
#include "addresses/address_text.h"
#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/texts.h"

namespace qf {

namespace {

// The key of a name in the repeat check, built into `key` so that its room
// serves every address of the import.
void name_key(std::string& key, std::string_view first, std::string_view last) {
    key.assign(first);
    key += '\x01';
    key += last;
    lower_case_in_place(key);
}

// True when the text ends like a running number, "(nn)", which
// strip_repeat_number takes off; nearly all texts do not.
bool ends_numbered(std::string_view text) {
    const size_t n = text.size();
    return n >= 4 && text[n - 4] == '(' && text[n - 1] == ')';
}

}  // namespace

// ---- the table of running numbers ------------------------------------------------

const RepeatNumbers::Slot* RepeatNumbers::slot_of(std::string_view key, size_t hash) const {
    // Linear probing in a table never more than half full: the walk ends at
    // the key or at a free slot.
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.number == 0) return &slot;
        if (slot.hash == hash && std::string_view(keys_).substr(slot.key_at, slot.key_size) == key) return &slot;
    }
}

int RepeatNumbers::find(std::string_view key) const {
    if (slots_.empty()) return 0;
    return slot_of(key, std::hash<std::string_view>{}(key))->number;
}

void RepeatNumbers::raise(std::string_view key, int number) {
    number = std::max(number, 1);
    if (2 * (count_ + 1) > slots_.size()) grow();
    const size_t hash = std::hash<std::string_view>{}(key);
    auto& slot = const_cast<Slot&>(*slot_of(key, hash));
    if (slot.number != 0) {
        slot.number = std::max(slot.number, number);
        return;
    }
    slot = {hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(key.size()), number};
    keys_.append(key);
    ++count_;
}

void RepeatNumbers::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, 2 * old.size()), Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.number == 0) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].number != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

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
    std::string_view texts[address_company + 1];
    scan_records(book_.records, address_texts_at, [&](int32_t offset, int32_t length) {
        if (data.byte_at(offset + address_kind_at) != address_kind_live) return;
        view_address_texts(book_.records, offset, length, texts, address_company + 1);
        note_name(texts[address_first], texts[address_last], texts[address_company]);
    });
}

void AddressImport::note_name(std::string_view first, std::string_view last, std::string_view company) {
    int number = 1;
    // Texts without a running number are used as they are, without a copy.
    if (ends_numbered(first)) name_key(key_, strip_repeat_number(std::string(first), number), last);
    else name_key(key_, first, last);
    named_.raise(key_, number);
    number = 1;
    if (ends_numbered(company)) key_ = strip_repeat_number(std::string(company), number);
    else key_.assign(company);
    lower_case_in_place(key_);
    companies_.raise(key_, number);
}

bool AddressImport::add(AddressFields& fields) {
    if (!tidy_imported_address(fields)) return true;
    // Most addresses go into the book as the text block of their record.
    texts_.clear();
    append_record_texts(fields, texts_);
    return add_block(texts_, &fields);
}

bool AddressImport::tidy_imported_address(AddressFields& f) {
    bool any = false;
    for (std::string& text : f) {
        // A zero byte would end the text early in the record and shift every
        // field after it.
        if (text.find('\0') != std::string::npos) text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        // Phones send decomposed letters; the book keeps every text in NFC
        // (ill-formed bytes become U+FFFD), so repeats and searches compare.
        if (has_high_byte(text.data(), text.size())) nfc_in_place(text);
        text.resize(kept_chars(text, address_text_max));
        any = any || !text.empty();
    }
    if (!any) return false;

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
    return true;
}

int AddressImport::repeat_of(std::string_view first, std::string_view last, std::string_view company) {
    // An address without name and company has nothing to number: it would
    // otherwise count as a repeat of every address without a company.
    if (!first.empty() || !last.empty()) {
        name_key(key_, first, last);
        return named_.find(key_);
    }
    if (company.empty()) return 0;
    key_.assign(company);
    lower_case_in_place(key_);
    return companies_.find(key_);
}

bool AddressImport::append(std::string_view block, std::string_view first, std::string_view last,
                           std::string_view company) {
    if (!append_address_block(book_, block, next_id_, address_kind_live)) {
        out_of_memory_ = true;
        return false;
    }
    note_name(first, last, company);
    book_.last_import_id = next_id_;
    ++next_id_;
    ++added_;
    return true;
}

bool AddressImport::add_tidied(AddressFields& f) {
    const int found = repeat_of(f[address_first], f[address_last], f[address_company]);
    if (found > 0) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " (%02d)", std::min(std::max(2, found + 1), 9999));
        const bool named = !f[address_first].empty() || !f[address_last].empty();
        std::string& numbered = f[named ? address_first : address_company];
        numbered += suffix;
        numbered.resize(kept_chars(numbered, address_text_max));
    }
    texts_.clear();
    append_record_texts(f, texts_);
    return append(texts_, f[address_first], f[address_last], f[address_company]);
}

bool AddressImport::add_texts(std::string_view texts) { return add_block(texts, nullptr); }

bool AddressImport::add_block(std::string_view texts, AddressFields* tidied) {
    std::string_view name[address_company + 1];
    split_address_texts(texts, name, address_company + 1);
    const std::string_view first = name[address_first], last = name[address_last], company = name[address_company];
    // A repeat to number, or a text that already carries a number, goes the
    // long way.
    if (repeat_of(first, last, company) == 0 && !ends_numbered(first) && !ends_numbered(company))
        return append(texts, first, last, company);
    if (tidied) return add_tidied(*tidied);
    AddressFields fields;
    std::string_view all[address_field_count];
    split_address_texts(texts, all, address_field_count);
    for (size_t i = 0; i < fields.size(); ++i) fields[i].assign(all[i]);
    return add_tidied(fields);
}

bool finish_import(AddressBook& book, std::string& error, const WalkPoll& poll) {
    book.selected_only = 0;
    return sort_after_change(book, error, poll);
}

bool finish_import_to_file(AddressBook& book, std::string& error) {
    book.selected_only = 0;
    return save_sorted_addresses(book, error);
}

}  // namespace qf
