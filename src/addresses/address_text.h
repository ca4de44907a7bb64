// The text rules of the address book: the tidying every added or edited
// address goes through, and the small rules the import and the printouts
// share. Texts are UTF-8 in NFC; case changes follow Unicode's rules
// (platform/unicode_text.h), not only A-Z.
#pragma once

#include <string>
#include <string_view>

#include "addresses/address_book.h"

namespace qf {

// The text in lower case ("ŁUKASZ@X.PL" -> "łukasz@x.pl"), composed; an
// ASCII text is changed where it stands, keeping its room. Bytes that are
// not UTF-8 are kept as they are (here and in capitalise_name): the rules
// tidy texts, they never throw any of them away.
void lower_case_in_place(std::string& text);

// The letter of a name's thumb-index tab: the first character folded to
// ASCII and upper case ("Øberg" -> 'O', "łukasz" -> 'L', "Æble" -> 'A'),
// or 0 when that is not a letter A-Z (a digit, a sign, a letter of another
// script, an empty text): such a name starts no tab.
char index_letter(std::string_view name);

// A full United States state name (any case, spaces around allowed) becomes
// its two-letter code; "--" becomes empty; anything else stays as typed.
std::string to_state_code(const std::string& text);
// "(555) 123-4567" becomes "555-123-4567"; whatever follows the number stays.
// Texts not in that pattern are returned unchanged.
std::string tidy_phone_number(const std::string& text);
// Trims spaces and reduces every run of spaces to one.
std::string collapse_spaces(const std::string& text);
// "mary-jane o'neil" becomes "Mary-Jane O'neil", "łukasz wiśniewski"
// "Łukasz Wiśniewski": every character is lower-cased, then the first one
// and each one after a word's start is title-cased. A word starts after
// ASCII below '0' (space, controls and ! " # $ % & ( ) * + , - . /) except
// the apostrophe, and after any other white space or punctuation (a
// no-break space, a dash, «) except the apostrophes ’ and ʼ; never after a
// letter, a digit or a mark. The suffixes II, III, IV and LLC are written
// in capitals when a space precedes them.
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
