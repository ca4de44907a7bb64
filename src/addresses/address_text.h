// The text rules of the address book: the tidying every added or edited
// address goes through, and the small rules the import and the printouts
// share. Texts are Windows-1252 bytes; case changes cover the accented
// letters of that code page, not only A-Z.
#pragma once

#include <string>

#include "addresses/address_book.h"

namespace qf {

std::string upper_case_1252(std::string text);
void upper_case_1252_in_place(std::string& text);
std::string lower_case_1252(std::string text);
void lower_case_1252_in_place(std::string& text);

// A full United States state name (any case, spaces around allowed) becomes
// its two-letter code; "--" becomes empty; anything else stays as typed.
std::string to_state_code(const std::string& text);
// "(555) 123-4567" becomes "555-123-4567"; whatever follows the number stays.
// Texts not in that pattern are returned unchanged.
std::string tidy_phone_number(const std::string& text);
// Trims spaces and reduces every run of spaces to one.
std::string collapse_spaces(const std::string& text);
// "mary-jane o'neil" becomes "Mary-Jane O'neil"; the suffixes II, III, IV and
// LLC are written in capitals when a space precedes them.
std::string capitalise_name(const std::string& text);
void capitalise_name_in_place(std::string& text);

// The tidying of an added or edited address: a company "** UNKNOWN **" when
// there is no name at all, the state code, the phone pattern, a lower-case
// e-mail address. Nothing else changes.
void normalise_address(AddressFields& fields);
// The same without the "** UNKNOWN **" company (the import's tidying).
void normalise_address_texts(AddressFields& fields);
// The same on dialog slots 0-16.
void normalise_address(ByteBuffer& dialog_values);

}  // namespace qf
