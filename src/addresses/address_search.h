// Work across the whole address book: the search that marks addresses as
// selected, and the sort that puts live records into name order, drops dead
// copies and rewrites the file (the only way the file is compacted).
#pragma once

#include <cstdint>
#include <string>

#include "addresses/address_book.h"

namespace qf {

// The buttons of the search dialog, numbered as the dialog answers.
enum class SearchMode : int { ok = 1, narrow = 2, widen = 3, exclude = 4, cancel = 5 };

// Marks every live address, listed or not, by whether its texts contain
// `text`, both folded (fold_to_ascii_upper: any letter case, and accents
// and letters such as Ł, Ø, ß count as their ASCII forms, so "dvorak" finds
// "Dvořák"; a match never runs from one field into the next):
//   ok       selected = matches (a new selection)
//   narrow   a selected address stays selected only when it matches
//   widen    a matching address becomes selected
//   exclude  a matching address becomes unselected
// Then shows the selected addresses (selected_only = 1, index rebuilt,
// top = current = 0) and saves the file. An empty text or cancel changes
// nothing. When the walk is stopped no selection changes and nothing is
// written (false with an empty `error`); a failed save gives false and a
// sentence, the new selection staying in memory.
bool search_addresses(AddressBook& book, const std::string& text, SearchMode mode,
                      std::string& error, const WalkPoll& poll = {});

// The name-order key of the record at `offset`, in upper case:
//   Last present          Last + " " + First + " " + Company, trimmed
//   only First present    code 0, " " + Company + " " + First, right-trimmed
//   neither               Company
// The code 0 puts addresses with only a first name before all others. When
// the three texts are ASCII that is the whole key. Otherwise the key is
// that shape built from the texts folded (fold_to_ascii_upper), a zero
// byte, then the shape built from the texts in upper case (upper_text):
// "Müller" sorts right after the "Muller" and "MULLER" keys and before
// "Mullera", Øberg among the O's, and names of other scripts after Z.
std::string address_sort_key(const AddressBook& book, int32_t offset);
// The same key built into `key`, whose room is kept from one call to the next.
void address_sort_key_into(const AddressBook& book, int32_t offset, std::string& key);
// Keys compare as unsigned bytes; a key that begins another sorts first.
bool sort_key_less(const std::string& a, const std::string& b);

// When the set is not empty: orders every record of non-zero kind by its key
// (equal keys keep their buffer order), writes them as the file, dead copies
// left out, and makes that the set with the index rebuilt. When the walk is
// stopped or the write fails nothing changes (false; `error` is empty for a
// stop and a sentence for a failure).
bool sort_addresses(AddressBook& book, std::string& error, const WalkPoll& poll = {});
// The file of sort_addresses, written straight from the unsorted set, which
// stays as it is in memory: for a program that ends after the save.
bool save_sorted_addresses(AddressBook& book, std::string& error);

}  // namespace qf
