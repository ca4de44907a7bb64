// The address book as the sync sees it: its live records by id. Changes are
// made in memory (a new or changed record appended, the old copy or a
// deleted record marked dead) and written by save(), the sorted rewrite
// every change of the book ends with.
#pragma once

#include "addresses/address_book.h"
#include "sync/sync_engine.h"

namespace qf {

class AddressBookContacts final : public ContactBook {
public:
    explicit AddressBookContacts(AddressBook& book) : book_(book) {}

    bool contacts(std::vector<LocalContact>& out, std::string& error) override;
    bool add(int32_t id, const AddressFields& fields, std::string& error) override;
    bool replace(int32_t id, const AddressFields& fields, std::string& error) override;
    bool remove(int32_t id, std::string& error) override;
    bool save(std::string& error) override;

private:
    // The offset of the live record of that id, or -1.
    int32_t live_offset(int32_t id) const;

    AddressBook& book_;
    bool changed_ = false;
};

}  // namespace qf
