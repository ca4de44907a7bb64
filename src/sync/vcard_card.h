// One vCard as the sync keeps it: its content lines, each with the text it
// had on the server, so that a card sent back after an edit here changes
// only the properties the address record maps and keeps every other one
// (photo, birthday, groups, X- properties, further numbers and addresses)
// byte for byte and in its place.
//
// Reading is lenient: versions 3.0 and 4.0, and 2.1 as phones write it
// (bare parameters such as ";HOME", quoted-printable values with soft line
// breaks, other character sets). Folded lines (CRLF or LF, then a space or a
// tab) are unfolded. Nothing in the text makes reading fail: text without a
// card gives a card without lines.
//
// Unlike the import (address_import.h), the mapping to the 17 address fields
// does no tidying: no capitals, no " (02)" numbering, no state codes, no
// phone pattern, no change of case in e-mail addresses, no "** UNKNOWN **".
// A record holds what the server holds, as far as its fields go:
//   First, Last       N's given and family names. When N is missing or
//                     names nobody, FN goes to Last (unless it is the
//                     company's name, as on a company's card), so a card
//                     with only a display name still shows its name.
//   Company           ORG's first component.
//   Address 1..Zip,   the preferred ADR (else the first): the street's first
//   Country           line -> Address 1, its second line -> Address 2 (when
//                     the street has one line, the extended address, when
//                     that is not empty), locality -> City, region -> State,
//                     code -> Zip, country -> Country. Further street lines
//                     stay only in the card.
//   Home/Work/Cell    the preferred (else the first) TEL of each kind. CELL
//   Phone             or MOBILE makes a cell phone (a work cell phone too);
//                     otherwise WORK a work and HOME a home phone. A number
//                     that names none of the three fills Home Phone when no
//                     number says HOME. Fax, pager, modem, video and text
//                     phones that do not say VOICE are left out. A vCard 4
//                     number written as a URI ("tel:+1...") loses its "tel:".
//   Email, Web Site   the preferred (else the first) EMAIL and URL.
//   Misc 1..3         X-QUILLFIELD-MISC1..3.
// "Preferred" is PREF=n (vCard 4, 1 the most) or TYPE=PREF (3.0 and 2.1,
// counted as PREF=1); of equals the first wins. Texts are put in NFC, line
// breaks inside a value become ", " and zero bytes are left out (a record's
// texts end at one), and each is cut to a field's 81 characters at a
// character boundary.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/address_book.h"

namespace qf {

// A parameter of a content line, its name in capitals. A bare parameter of
// version 2.1 (";HOME", ";QUOTED-PRINTABLE") is read as TYPE=HOME,
// ENCODING=QUOTED-PRINTABLE. Values are kept as written, without quotes;
// TYPE values are split at commas.
struct VcardParam {
    std::string name;
    std::vector<std::string> values;
};

// One content line, unfolded.
struct VcardLine {
    // The line exactly as it stood in the card (several physical lines joined
    // by CRLF when it was folded), without its line end.
    std::string raw;
    // Everything before the value's colon, unfolded and as written
    // ("item1.TEL;type=HOME"): a value written anew keeps it.
    std::string head;
    std::string group;  // "item1" of "item1.TEL", else empty
    std::string name;   // in capitals: "TEL"
    std::vector<VcardParam> params;
    // The value as written: escapes kept, quoted-printable soft breaks joined.
    std::string value;
    bool has_value = false;  // false for a line without a colon (kept, never read)
    // ENCODING=QUOTED-PRINTABLE on the line's first physical line: what
    // decides both its soft breaks and the decoding of its value.
    bool quoted_printable = false;
    bool nested = false;     // inside a card embedded in this one (2.1 AGENT)
    // Set when the value was written anew: the line is then written from
    // `head` and `value` instead of `raw`.
    bool rewritten = false;
    bool removed = false;
};

struct VcardCard {
    std::vector<VcardLine> lines;  // from BEGIN:VCARD to its END:VCARD
    bool found = false;            // a BEGIN:VCARD was met
};

// ---- reading and writing lines ----------------------------------------------------

// The first card in `text`. Lines before its BEGIN:VCARD and after its
// END:VCARD are not part of it; empty lines are dropped.
VcardCard parse_vcard(std::string_view text);
// The card's lines, each ended by CRLF: untouched lines as they came,
// rewritten ones folded (fold_vcard_line, or in a card of version 2.1
// fold_vcard_line_at_blanks).
std::string write_vcard(const VcardCard& card);
// One logical line from its unfolded text ("TEL;TYPE=HOME:555 0100").
VcardLine parse_vcard_line(std::string_view text);
// True when the line ends in a quoted-printable soft break that nothing
// followed (a card cut short): written as it is, it would take in the line
// after it.
bool vcard_soft_break_pending(const VcardLine& line);
// Gives the line a new value (escaped as a value is written) to be written
// anew; a quoted-printable ENCODING and a CHARSET parameter are dropped, as
// the new value is plain UTF-8.
void set_vcard_value(VcardLine& line, std::string value);
// One logical line folded so no physical line passes 75 octets, never inside
// a UTF-8 character; the line breaks are CRLF and the text ends with one.
std::string fold_vcard_line(std::string_view line);

// The same for a card of version 2.1, whose readers keep the blank a
// continuation starts with: lines are broken only before a space or a tab
// (a line without one where it is needed stays longer).
std::string fold_vcard_line_at_blanks(std::string_view line);

// The value's text with the escapes undone: \n and \N a line break, \, \;
// \\ and \: the character; any other backslash stays.
std::string unescape_vcard_text(std::string_view value);
// The text escaped for a value: backslash, line breaks, and (unless
// `keep_separators`, as for a URI) commas and semicolons.
std::string escape_vcard_text(std::string_view text, bool keep_separators = false);
// The value split at its unescaped semicolons, each component unescaped
// (a value without a semicolon gives one component).
std::vector<std::string> vcard_components(std::string_view value);
// The value split at its unescaped semicolons, the escapes kept.
std::vector<std::string> vcard_escaped_components(std::string_view value);
// The value as text: quoted-printable decoded and a character set other than
// UTF-8 read into UTF-8 (ill-formed UTF-8 is read as Windows-1252), escapes
// kept. What the components and the whole-value texts are read from.
std::string decoded_vcard_value(const VcardLine& line);

// The values of parameter `name` (capitals), empty when it is not there.
std::vector<std::string> vcard_param(const VcardLine& line, std::string_view name);
// True when TYPE holds `type` (any case).
bool has_vcard_type(const VcardLine& line, std::string_view type);
// The card's version ("3.0", "4.0", "2.1"), empty when it names none.
std::string vcard_version(const VcardCard& card);
// The card's UID (its first), unescaped; empty when it has none.
std::string vcard_uid(const VcardCard& card);
std::string vcard_uid(std::string_view text);

// ---- the address fields -------------------------------------------------------

// Where a field's text came from in the card: which line, which component of
// its value (N, ADR, ORG; -1 for the whole value) and, for an address's
// street, which of its lines.
struct FieldSource {
    int line = -1;  // index in VcardCard::lines; -1 when no line fed it
    int component = -1;
    int street_line = -1;
    bool tel_uri = false;  // a vCard 4 number written "tel:..."
    bool from_fn = false;  // Last taken from FN (the card names nobody in N)
};

struct CardFields {
    AddressFields fields;  // in NFC, each cut to a field's length
    AddressFields full;    // the same before the cut
    std::array<FieldSource, address_field_count> sources;
};

// The 17 fields of the card by the rules at the top of this file.
CardFields map_vcard(const VcardCard& card);
AddressFields vcard_fields(std::string_view text);

// ---- writing back ---------------------------------------------------------------

// The card to send for a record that was edited here: `last_card` is the
// server's card as the last sync left it, `stored` the record's fields as
// that sync stored them and `now` its fields now. Only the fields that differ
// from `stored` change their property (or their component of N, ADR, ORG);
// a field that became non-empty where the card had no such property adds one
// in the form of version 3.0 (TEL;TYPE=HOME/WORK/CELL, EMAIL;TYPE=INTERNET,
// ADR;TYPE=HOME, a second address line as the street's second line); a field
// emptied empties its value, and a property whose value is left empty (every
// component) is removed (N stays: version 3.0 needs it). FN is always
// present and follows the name when First or Last changed ("First Last",
// else Company), or when Company changed on a card that names nobody; a Last
// that came from FN is written into N when First, Last or Company changes,
// so it stays the family name. Everything else goes back as
// it was, in its place. The card is closed with END:VCARD, and gets a
// VERSION:3.0 when it names no version.
std::string merge_vcard(std::string_view last_card, const AddressFields& stored, const AddressFields& now);

// A new vCard 3.0 card for a record: BEGIN, VERSION, PRODID, UID, N, FN, the
// fields' properties that are not empty, END.
std::string new_vcard(const AddressFields& fields, std::string_view uid);
// A random UUID (version 4, from the system's cryptographic generator), in
// lower case: "1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b".
std::string random_uuid();

// The name the sync shows for a record: "First Last", else the company,
// else the e-mail address, else "a contact without a name".
std::string display_name(const AddressFields& fields);

}  // namespace qf
