/*
 * Lets the sync read and change the address book's records in memory and write them out once.
 * Reads scan the record set for records of the live kind; changes append a newly built record or
 * mark a superseded copy dead, so dead copies pile up in memory until the next save. Every change
 * sets changed_, and save() runs the sorted rewrite only after one.
 */
#include "sync/address_book_contacts.h"

#include "addresses/address_changes.h"

namespace qf {

namespace {

std::string memory_sentence() { return "There is not enough memory for the address book's changes."; }

}  // namespace

bool AddressBookContacts::contacts(std::vector<LocalContact>& out, std::string& error) {
    out.clear();
    // A book that could not be read, or one whose writes are refused, gives no contacts; when both
    // hold, the refusal sentence is the one reported.
    if (book_.file_unreadable || !book_.write_refusal.empty()) {
        error = book_.write_refusal.empty() ? unreadable_file_sentence(book_) : book_.write_refusal;
        return false;
    }
    const ByteBuffer& data = book_.records.data;
    scan_records(book_.records, address_texts_at, [&](int32_t offset, int32_t length) {
        // Dead copies stay in the set until save() drops them, so only records of the live kind
        // count as contacts.
        if (data.byte_at(offset + address_kind_at) != address_kind_live) return;
        out.push_back({data.dword_at(offset + address_id_at), read_address_texts(book_.records, offset, length)});
    });
    return true;
}

int32_t AddressBookContacts::live_offset(int32_t id) const {
    const ByteBuffer& data = book_.records.data;
    int32_t found = -1;
    scan_records(book_.records, address_texts_at, [&](int32_t offset, int32_t) {
        // The scan does not stop at a match: if several live records share the id, the last one
        // scanned is returned.
        if (data.byte_at(offset + address_kind_at) == address_kind_live && data.dword_at(offset + address_id_at) == id)
            found = offset;
    });
    return found;
}

bool AddressBookContacts::add(int32_t id, const AddressFields& fields, std::string& error) {
    // A zero from build_address_record and a failed append are both reported as lack of memory.
    if (build_address_record(book_, fields, id, address_kind_live, 0) == 0 || !append_address_record(book_)) {
        error = memory_sentence();
        return false;
    }
    mark_address_change(book_);
    changed_ = true;
    return true;
}

bool AddressBookContacts::replace(int32_t id, const AddressFields& fields, std::string& error) {
    const int32_t old = live_offset(id);
    // An id with no live record is added instead, so replace also creates.
    if (old < 0) return add(id, fields, error);
    const int32_t selected = book_.records.data.byte_at(old + address_selected_at);
    if (build_address_record(book_, fields, id, address_kind_live, 0) == 0) {
        error = memory_sentence();
        return false;
    }
    // The old copy's selected byte is carried into the newly built record before it is appended,
    // so a replace keeps the selection.
    book_.work.put_byte(address_selected_at, selected);
    if (!append_address_record(book_)) {
        error = memory_sentence();
        return false;
    }
    // Only once the new copy is in the set may the old one die.
    book_.records.data.put_byte(old + address_kind_at, address_kind_dead);
    mark_address_change(book_);
    changed_ = true;
    return true;
}

bool AddressBookContacts::remove(int32_t id, std::string&) {
    const int32_t old = live_offset(id);
    // An id without a live record counts as already removed, and the error argument is never set.
    if (old < 0) return true;
    book_.records.data.put_byte(old + address_kind_at, address_kind_dead);
    mark_address_change(book_);
    changed_ = true;
    return true;
}

bool AddressBookContacts::save(std::string& error) {
    // With no change since the last successful save there is nothing to rewrite.
    if (!changed_) return true;
    // The sorted rewrite drops the dead copies and writes the file.
    if (!sort_after_change(book_, error)) {
        // A failed rewrite that gave no sentence still yields one for the user, and changed_ stays
        // set so the next save tries again.
        if (error.empty()) error = "The address book could not be written.";
        return false;
    }
    changed_ = false;
    return true;
}

}  // namespace qf
