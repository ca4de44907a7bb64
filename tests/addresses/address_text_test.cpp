/*
 * These tests check the address text rules: state names to two-letter codes, phone tidying, space
 * collapsing, name capitalisation and lower casing. A table drives each single-string rule, and a
 * random test compares lower_case_in_place with ICU's lower case in NFC. The remaining tests cover
 * normalise_address on field arrays and on dialog slots, and index_letter's folding of a name's
 * first letter.
 */
#include "addresses/address_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "address_fixture.h"
#include "platform/unicode_text.h"
#include "toolkit/dialog.h"
#include "test_support.h"

namespace qf::test {
namespace {

// One row of the rule table; rule is only printed when a row fails, and apply takes the input by
// reference and returns the result.
struct TextCase {
    const char* rule;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

// Wraps the in-place lower_case_in_place so it fits TextCase's std::function signature; the copy
// leaves the caller's string untouched.
std::string lower(const std::string& t) {
    std::string text = t;
    lower_case_in_place(text);
    return text;
}

// The rows also show what each rule leaves alone. For example, to_state_code keeps "Calif.", "ca"
// and " Ontario " exactly as given, spaces included, but turns "--" or " -- " into an empty
// string.
const std::vector<TextCase> text_cases = {
    {"state", to_state_code, "california ", "CA"},
    {"state", to_state_code, "new york", "NY"},
    {"state", to_state_code, "  New Hampshire  ", "NH"},
    {"state", to_state_code, "WEST VIRGINIA", "WV"},
    {"state", to_state_code, "Calif.", "Calif."},
    {"state", to_state_code, "ca", "ca"},
    {"state", to_state_code, " Ontario ", " Ontario "},
    {"state", to_state_code, "District of Columbia", "District of Columbia"},
    {"state", to_state_code, "--", ""},
    {"state", to_state_code, " -- ", ""},
    {"state", to_state_code, "", ""},

    {"phone", tidy_phone_number, "(555) 123-4567", "555-123-4567"},
    {"phone", tidy_phone_number, "(555) 123-4567 ext. 12", "555-123-4567 ext. 12"},
    {"phone", tidy_phone_number, "(555) 123-", "555-123-"},
    {"phone", tidy_phone_number, "555 123 4567", "555 123 4567"},
    {"phone", tidy_phone_number, "(555)123-4567", "(555)123-4567"},
    {"phone", tidy_phone_number, "(555) 1234567", "(555) 1234567"},
    {"phone", tidy_phone_number, "(555) 123", "(555) 123"},
    {"phone", tidy_phone_number, "", ""},

    {"collapse", collapse_spaces, "  a   b  ", "a b"},
    {"collapse", collapse_spaces, "a  b  c", "a b c"},
    {"collapse", collapse_spaces, "a b", "a b"},
    {"collapse", collapse_spaces, "   ", ""},
    {"collapse", collapse_spaces, "", ""},

    {"capitalise", capitalise_name, "JOHN SMITH III", "John Smith III"},
    {"capitalise", capitalise_name, "acme llc.", "Acme LLC"},
    {"capitalise", capitalise_name, "acme llc", "Acme LLC"},
    {"capitalise", capitalise_name, "d'arcy", "D'arcy"},
    {"capitalise", capitalise_name, "mary-jane o'neil", "Mary-Jane O'neil"},
    {"capitalise", capitalise_name, "henry iv", "Henry IV"},
    {"capitalise", capitalise_name, "john ii jr", "John II Jr"},
    {"capitalise", capitalise_name, "iii", "Iii"},  // no space before it
    {"capitalise", capitalise_name, "jean.paul (bob)", "Jean.Paul (Bob)"},
    {"capitalise", capitalise_name, "ÉMILE À ZOLA", "Émile À Zola"},
    {"capitalise", capitalise_name, "ŁUKASZ WIŚNIEWSKI", "Łukasz Wiśniewski"},
    {"capitalise", capitalise_name, "łukasz wiśniewski", "Łukasz Wiśniewski"},
    {"capitalise", capitalise_name, "josé-maría ørsted", "José-María Ørsted"},
    {"capitalise", capitalise_name, "šárka ĳsselmeer", "Šárka Ĳsselmeer"},
    {"capitalise", capitalise_name, "ǆemal", "ǅemal"},            // title case, not upper case
    {"capitalise", capitalise_name, "ßmith", "Ssmith"},           // ß has no one-letter capital
    {"capitalise", capitalise_name, "ελένη παπαδοπούλου", "Ελένη Παπαδοπούλου"},
    {"capitalise", capitalise_name, "ΟΔΥΣΣΕΥΣ", "Οδυσσευς"},      // the final sigma
    {"capitalise", capitalise_name, "дмитрий шостакович", "Дмитрий Шостакович"},
    {"capitalise", capitalise_name, "e\u0301mile", "Émile"},      // decomposed: composed again
    {"capitalise", capitalise_name, "o’neil d’arcy", "O’neil D’arcy"},  // typographic apostrophes
    {"capitalise", capitalise_name, "jean\u00A0paul", "Jean\u00A0Paul"},  // no-break space
    {"capitalise", capitalise_name, "anne–marie «zoé»", "Anne–Marie «Zoé»"},
    {"capitalise", capitalise_name, "müller2nd ölaf×öz", "Müller2nd Ölaf×öz"},  // digit, sign: no word
    {"capitalise", capitalise_name, "王小明 zoë", "王小明 Zoë"},
    {"capitalise", capitalise_name, "zoë iii", "Zoë III"},
    {"capitalise", capitalise_name, "", ""},
    // Bytes that are not UTF-8 stay as they came and start no word.
    {"capitalise", capitalise_name, "ZO\xCB m\xFCller-\xFCx", "Zo\xCB M\xFCller-\xFCx"},
    {"capitalise", capitalise_name, "\xFFzoë ŁUKASZ", "\xFFzoë Łukasz"},

    {"lower", lower, "ABC Éé ŁUKASZ ΣΟΦΟΣ", "abc éé łukasz σοφος"},
    {"lower", lower, "MIXED Ascii 09!", "mixed ascii 09!"},
    {"lower", lower, "THIRTY-ONE LETTERS AND DIGITS 12", "thirty-one letters and digits 12"},
    {"lower", lower, "\u212AELVIN ÅNGSTRÖM", "kelvin ångström"},  // the Kelvin sign's is ASCII
    {"capitalise", capitalise_name, "\u212AELVIN", "Kelvin"},
    {"capitalise", capitalise_name, "İSTANBUL", "İstanbul"},  // i and a dot above, composed again
    {"lower", lower, "ŁUKASZ \xFF\xC3 ÉLISE \xEF\xBF\xBD", "łukasz \xFF\xC3 élise \xEF\xBF\xBD"},
};

TEST(AddressText, Rules) {
    // EXPECT_EQ lets the loop go on after a mismatch, so every failing row is reported with its
    // rule and input.
    for (const TextCase& c : text_cases)
        EXPECT_EQ(c.apply(c.input), c.expected) << c.rule << " of \"" << c.input << "\"";
}

// The lower case of a well-formed text, whichever way it is made (ASCII a
// step at a time, letters below U+0300 from a table, the rest through ICU),
// is ICU's lower case in NFC: random texts of ASCII, European letters and
// the awkward ones (a final sigma, a dotted capital I, the Kelvin sign, a
// combining mark, a letter whose lower case is longer).
TEST(AddressText, LowerCaseIsIcusLowerCaseInNfc) {
    // Each entry is a whole UTF-8 sequence, so any concatenation is well-formed; "ÀÉÎ" adds three
    // letters at once, and the combining mark may land first or after any letter.
    const std::vector<std::string> pool = {"A", "z", "M", "q", " ", "-", "1", "É", "é", "Ł", "ß", "Ø", "Ǆ", "ǅ",
                                           "Σ", "Ο", "İ", "\u212A", "\u0301", "Ⱥ", "Д", "王", "ﬀ", "Ǳ", "ÀÉÎ"};
    test::FixedRandom next;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // next() % 24 gives lengths 0 through 23, so the empty text is among those tried.
        const size_t length = next() % 24;
        for (size_t i = 0; i < length; ++i) text += pool[next() % pool.size()];
        std::string lowered = text;
        lower_case_in_place(lowered);
        // ASSERT_EQ stops at the first differing text, which is printed through PrintToString so
        // its bytes can be read back.
        ASSERT_EQ(lowered, unicode_detail::nfc_through_icu(unicode_detail::lower_through_icu(text)))
            << testing::PrintToString(text);
    }
}

// One normalise_address case: name labels a failure, input is normalised and compared with
// expected.
struct NormaliseCase {
    const char* name;
    AddressFields input;
    AddressFields expected;
};

// fields arrives by value, so the argument is not changed; nesting two calls sets two fields, as
// the email case does.
AddressFields with(AddressFields fields, AddressField field, const std::string& text) {
    fields[static_cast<size_t>(field)] = text;
    return fields;
}

TEST(AddressText, NormaliseAddress) {
    const AddressFields empty;
    // An all-empty record gets "** UNKNOWN **" as company, and so does one that has only a phone
    // ("phone only"). A record with a company ("company kept") or names ("state") does not.
    const AddressFields unknown = with(empty, address_company, "** UNKNOWN **");
    AddressFields phones = fields_of({"Al", "Bo"});
    phones[address_home_phone] = "(555) 123-4567";
    // Without the space after the bracket this number matches no tidy pattern and stays as typed,
    // as in the rule table.
    phones[address_work_phone] = "(555)123-4567";
    phones[address_cell_phone] = "(212) 555-0100 cell";
    // Only home and cell change; the trailing " cell" survives tidying.
    AddressFields phones_tidy = phones;
    phones_tidy[address_home_phone] = "555-123-4567";
    phones_tidy[address_cell_phone] = "212-555-0100 cell";
    // Names and other fields are not trimmed or capitalised.
    const AddressFields loose = fields_of({"  john ", "doe  ", "", "1 main st", "", "albany", "New York "});

    // In the "email" cases the state of loose, "New York ", also becomes "NY", so the expected
    // value sets both fields. E-mail addresses are lower-cased beyond ASCII, Latin-1 included.
    const std::vector<NormaliseCase> cases = {
        {"all empty", empty, unknown},
        {"phone only", with(empty, address_home_phone, "(555) 123-4567"),
         with(unknown, address_home_phone, "555-123-4567")},
        {"company kept", fields_of({"", "", "Acme"}), fields_of({"", "", "Acme"})},
        {"state", loose, with(loose, address_state, "NY")},
        {"state cleared", with(loose, address_state, "--"), with(loose, address_state, "")},
        {"phones", phones, phones_tidy},
        {"email", with(loose, address_email, "John.Doe@Example.COM"),
         with(with(loose, address_state, "NY"), address_email, "john.doe@example.com")},
        {"email accented", with(fields_of({"A"}), address_email, "ÉLISE@X.FR"),
         with(fields_of({"A"}), address_email, "élise@x.fr")},
        {"email beyond Latin-1", with(fields_of({"A"}), address_email, "ŁUKASZ@ŁÓDŹ.PL"),
         with(fields_of({"A"}), address_email, "łukasz@łódź.pl")},
    };
    for (const NormaliseCase& c : cases) {
        // normalise_address works in place, so a copy keeps the table row intact for the
        // comparison.
        AddressFields fields = c.input;
        normalise_address(fields);
        EXPECT_EQ(fields, c.expected) << c.name;
    }
}

// index_letter gives an ASCII capital or 0. Accented, stroked and ligature letters fold to a base
// letter (Æ to 'A', Þ to 'T', Ǆ to 'D'). A leading digit, apostrophe or space, or a Greek,
// Cyrillic or Han first letter, gives 0.
TEST(AddressText, IndexLetterIsTheFoldedFirstLetter) {
    const struct {
        std::string name;
        char letter;
    } cases[] = {
        {"Smith", 'S'}, {"smith", 'S'},    {"Øberg", 'O'}, {"Öztürk", 'O'}, {"Ångström", 'A'},
        {"Æble", 'A'},  {"łukasz", 'L'},   {"Dvořák", 'D'}, {"Ǆemal", 'D'}, {"Þór", 'T'},
        {"", 0},        {"3M", 0},         {"'t Hooft", 0}, {" Smith", 0},  {"Ελένη", 0},
        {"Дмитрий", 0}, {"王小明", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(index_letter(c.name), c.letter) << c.name;
}

// The same normalisation applied to the dialog's slot buffer: the fields are written into the
// slots, normalised there, then read back.
TEST(AddressText, NormaliseWorksOnDialogSlots) {
    ByteBuffer slots;
    // The buffer is sized to dialog_values_size and zeroed before put_address_slots fills it.
    buffer_create(dialog_values_size, slots);
    buffer_fill(slots, 0, dialog_values_size, 0);
    AddressFields fields;
    fields[address_state] = "texas";
    fields[address_email] = "BOB@X.COM";
    put_address_slots(slots, fields);
    normalise_address(slots);
    const AddressFields tidy = get_address_slots(slots);
    EXPECT_EQ(tidy[address_company], "** UNKNOWN **");
    EXPECT_EQ(tidy[address_state], "TX");
    EXPECT_EQ(tidy[address_email], "bob@x.com");
    // The stored slot holds exactly two bytes, so none of the longer "texas" is left in its
    // length.
    EXPECT_EQ(dialog_slot_text(slots, address_state).size(), 2u);
}

}  // namespace
}  // namespace qf::test
