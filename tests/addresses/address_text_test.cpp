#include "addresses/address_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "address_fixture.h"
#include "toolkit/dialog.h"

namespace qf::test {
namespace {

struct TextCase {
    const char* rule;
    std::function<std::string(const std::string&)> apply;
    std::string input;
    std::string expected;
};

std::string upper(const std::string& t) { return upper_case_1252(t); }
std::string lower(const std::string& t) { return lower_case_1252(t); }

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
    {"capitalise", capitalise_name, "\xC9MILE \xC0 ZOLA", "\xC9mile \xC0 Zola"},
    {"capitalise", capitalise_name, "", ""},

    {"upper", upper, "abc\xE9\xFF\x9A\xF7", "ABC\xC9\x9F\x8A\xF7"},
    {"lower", lower, "ABC\xC9\x9F\x8A\xD7", "abc\xE9\xFF\x9A\xD7"},
};

TEST(AddressText, Rules) {
    for (const TextCase& c : text_cases)
        EXPECT_EQ(c.apply(c.input), c.expected) << c.rule << " of \"" << c.input << "\"";
}

struct NormaliseCase {
    const char* name;
    AddressFields input;
    AddressFields expected;
};

AddressFields with(AddressFields fields, AddressField field, const std::string& text) {
    fields[static_cast<size_t>(field)] = text;
    return fields;
}

TEST(AddressText, NormaliseAddress) {
    const AddressFields empty;
    const AddressFields unknown = with(empty, address_company, "** UNKNOWN **");
    AddressFields phones = fields_of({"Al", "Bo"});
    phones[address_home_phone] = "(555) 123-4567";
    phones[address_work_phone] = "(555)123-4567";
    phones[address_cell_phone] = "(212) 555-0100 cell";
    AddressFields phones_tidy = phones;
    phones_tidy[address_home_phone] = "555-123-4567";
    phones_tidy[address_cell_phone] = "212-555-0100 cell";
    // Names and other fields are not trimmed or capitalised.
    const AddressFields loose = fields_of({"  john ", "doe  ", "", "1 main st", "", "albany", "New York "});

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
        {"email accented", with(fields_of({"A"}), address_email, "\xC9LISE@X.FR"),
         with(fields_of({"A"}), address_email, "\xE9lise@x.fr")},
    };
    for (const NormaliseCase& c : cases) {
        AddressFields fields = c.input;
        normalise_address(fields);
        EXPECT_EQ(fields, c.expected) << c.name;
    }
}

TEST(AddressText, NormaliseWorksOnDialogSlots) {
    ByteBuffer slots;
    buffer_create(4096, slots);
    buffer_fill(slots, 0, 4096, 0);
    AddressFields fields;
    fields[address_state] = "texas";
    fields[address_email] = "BOB@X.COM";
    put_address_slots(slots, fields);
    normalise_address(slots);
    const AddressFields tidy = get_address_slots(slots);
    EXPECT_EQ(tidy[address_company], "** UNKNOWN **");
    EXPECT_EQ(tidy[address_state], "TX");
    EXPECT_EQ(tidy[address_email], "bob@x.com");
    EXPECT_EQ(dialog_slot_text(slots, address_state).size(), 2u);
}

}  // namespace
}  // namespace qf::test
