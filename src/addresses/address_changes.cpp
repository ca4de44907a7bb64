#include "addresses/address_changes.h"

#include "addresses/address_search.h"

namespace qf {

namespace {

std::string memory_sentence() { return "There is not enough memory to store the address."; }

}  // namespace

bool sort_after_change(AddressBook& book, std::string& error, const WalkPoll& poll) {
    const bool sorted = sort_addresses(book, error, poll);
    // When the rewrite does not happen the index is rebuilt anyway, so it
    // lists the appended records and no dead copy.
    if (!sorted) index_addresses(book, poll);
    book.top = 0;
    book.current = 0;
    return sorted;
}

bool store_new_address(AddressBook& book, const ByteBuffer& dialog_values, int32_t& id,
                       std::string& error, const WalkPoll& poll) {
    book.selected_only = 0;
    index_addresses(book, poll);
    id = next_address_id(book);
    if (build_address_record(book, dialog_values, id, address_kind_live, 0) == 0 ||
        !append_address_record(book)) {
        error = memory_sentence();
        return false;
    }
    return sort_after_change(book, error, poll);
}

bool store_edited_address(AddressBook& book, int32_t position, const ByteBuffer& dialog_values,
                          int32_t& id, std::string& error, const WalkPoll& poll) {
    AddressEntry old;
    if (!read_address(book, position, old)) {
        error = "The address to be changed is no longer listed.";
        return false;
    }
    id = old.id;
    if (build_address_record(book, dialog_values, old.id, old.kind, 0) == 0) {
        error = memory_sentence();
        return false;
    }
    book.work.put_byte(address_selected_at, old.selected);
    if (!append_address_record(book)) {
        error = memory_sentence();
        return false;
    }
    // Only once the new copy is in the set may the old one die.
    book.records.data.put_byte(old.offset + address_kind_at, address_kind_dead);
    mark_address_change(book);
    return sort_after_change(book, error, poll);
}

}  // namespace qf
