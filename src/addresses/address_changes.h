// Storing an added or edited address: the record work after the dialog has
// been answered and its slots tidied (normalise_address). Both end with the
// sorted rewrite, so the file never keeps an old copy of an edited address.
#pragma once

#include <cstdint>
#include <string>

#include "addresses/address_book.h"
#include "shell/records.h"

namespace qf {

// Switches to all addresses, appends dialog slots 0-16 as a new live,
// unselected record with the next free id, sorts and rewrites. `id` receives
// the new id; top and current become 0 (the screen then selects the id).
// On false the address is kept in memory when it could be appended, so a
// later save still holds it; `error` is empty when a stopped walk was the
// cause.
bool store_new_address(AddressBook& book, const ByteBuffer& dialog_values, int32_t& id,
                       std::string& error, const WalkPoll& poll = {});

// Replaces the listed address at `position` by dialog slots 0-16, keeping its
// id, kind and selected byte: the new copy is appended, the old one marked
// dead, then the set is sorted and rewritten. `id` receives the address's id;
// top and current become 0. Failure as for store_new_address.
bool store_edited_address(AddressBook& book, int32_t position, const ByteBuffer& dialog_values,
                          int32_t& id, std::string& error, const WalkPoll& poll = {});

// The sorted rewrite that ends every change: top and current become 0 and the
// index lists the appended records even when the rewrite failed (false;
// `error` empty when the walk was stopped, else a sentence).
bool sort_after_change(AddressBook& book, std::string& error, const WalkPoll& poll = {});

}  // namespace qf
