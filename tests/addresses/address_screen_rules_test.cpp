// The address screen's rules that need no desktop: its layout, the map
// requests, the web-site address and the selection made before export and
// printing.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "addresses/address_fixture.h"
#include "addresses/address_screen.h"
#include "toolkit/test_ui.h"

namespace qf {
namespace {

// A default TestUi gives a list that starts at y 85 with 23-pixel rows; every other value here
// follows from those numbers and the window width.
TEST(AddressScreenLayout, FollowsTheWindowSize) {
    test::TestUi t;
    const AddressLayout g = address_layout(t.ui);
    EXPECT_EQ(g.rows, 28);  // round(643 / 23)
    // That is the last pixel line of 28 rows: 85 + 644 − 1 = 728.
    EXPECT_EQ(g.list_bottom, 85 + 23 * 28 - 1);
    EXPECT_EQ(g.list_right, 593);
    EXPECT_EQ(g.column1, 55);
    // 538 is the list's width from column1 (55) to list_right (593), so column2 sits 40% of the
    // way across.
    EXPECT_EQ(g.column2, 270);  // round(0.4 x 538 + 55)
    // The scroll bar starts right after list_right, and the panel begins 20 pixels past the bar's
    // right edge.
    EXPECT_EQ(g.bar_x1, 594);
    EXPECT_EQ(g.bar_x2, 616);
    EXPECT_EQ(g.panel_left, 636);
    EXPECT_EQ(g.panel_right, 994);
    const ScreenBox find = address_button_box(g, AddressButton::find);
    const ScreenBox print = address_button_box(g, AddressButton::print);
    EXPECT_EQ(find.x1, 636);
    EXPECT_EQ(find.y1, 155);
    // The upper button row ends five 72-pixel steps from panel_left, and in the lower row the
    // web-site button starts three 90-pixel steps in.
    EXPECT_EQ(print.x2, 636 + 5 * 72);
    const ScreenBox web = address_button_box(g, AddressButton::web_site);
    EXPECT_EQ(web.x1, 636 + 3 * 90);
    EXPECT_EQ(web.y2 - 1, g.list_bottom);  // the lower row ends at the list's bottom
    EXPECT_EQ(web.y2 - web.y1, 25);
}

// Both windows give half-way quotients. As with 643 = 768 − 125 above, (675 − 125) / 20 = 27.5 and
// (655 − 125) / 20 = 26.5. They round to the even 28 and 26, not half up to 28 and 27.
TEST(AddressScreenLayout, RowsRoundHalvesToEven) {
    test::TestUi t(1024, 675);
    t.ui.fonts.line_height = 20;
    EXPECT_EQ(address_layout(t.ui).rows, 28);  // 27.5
    test::TestUi u(1024, 655);
    u.ui.fonts.line_height = 20;
    EXPECT_EQ(address_layout(u.ui).rows, 26);  // 26.5
}

// With 40 addresses and top 10, the row index is top plus the floor of (y − 85) / 23, clamped to 0
// … count − 1. For example, y 176 gives 91 / 23 → 3 → 13; y 20 gives floor(−2.8) = −3 → 7; y 0
// with top 0 gives −4, clamped to 0.
TEST(AddressScreenLayout, RowUnderThePointerStaysInTheList) {
    test::TestUi t;
    const AddressLayout g = address_layout(t.ui);
    AddressBook book;
    book.index.count = 40;
    book.top = 10;
    EXPECT_EQ(address_row_at(g, book, 85), 10);
    EXPECT_EQ(address_row_at(g, book, 85 + 23 * 3 + 22), 13);
    EXPECT_EQ(address_row_at(g, book, 20), 7);        // above the list: rows above top
    EXPECT_EQ(address_row_at(g, book, 2000), 39);     // never past the last address
    book.top = 0;
    EXPECT_EQ(address_row_at(g, book, 0), 0);
}

// ---- map requests ------------------------------------------------------------------

struct MapCase {
    const char* name;
    MapService service;
    std::vector<std::string> fields;
    const char* request;
};

// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class AddressScreenMapRequestTest : public testing::TestWithParam<MapCase> {};

// MapHosts{} leaves each service on the host that appears in the expected requests.
TEST_P(AddressScreenMapRequestTest, BuildsThePathAndQuery) {
    const MapCase& c = GetParam();
    EXPECT_EQ(map_request(c.service, MapHosts{}, test::fields_of(c.fields)), c.request);
}

// First, Last, Company, Address 1, Address 2, City, State, Zip.
const std::vector<std::string> full = {"", "", "", "12 Main  St", "Apt 4", "Albany", "NY", "12207"};

// Google joins the two address lines with one space, skipping an empty one, then adds city, state
// and zip with a '+' before each even when it is empty. Mapquest sends only non-empty parameters,
// in the order city, state, address, zip, and a blank address line counts as empty. Bing's spaces
// stay raw here; the driven map test sees them as %20 in the launched page.
INSTANTIATE_TEST_SUITE_P(
    AddressScreen, AddressScreenMapRequestTest,
    testing::Values(
        MapCase{"Google", MapService::google, full, "http://maps.google.com/maps?&q=12+Main++St+Apt+4+Albany+NY+12207"},
        MapCase{"Mapquest", MapService::mapquest, full,
                "http://www.mapquest.com/maps?city=Albany&state=NY&address=12+Main++St+Apt+4&zip=12207"},
        MapCase{"Yahoo", MapService::yahoo, full, "http://maps.yahoo.com/map?q1=12+Main+St+Apt+4,+Albany,+NY+12207"},
        MapCase{"Bing", MapService::bing, full, "http://www.bing.com/maps/?v=2&where1=12 Main St Apt 4, Albany, NY 12207"},
        MapCase{"MapquestOnlyZip", MapService::mapquest, {"", "", "", "", "", "", "", "12207"},
                "http://www.mapquest.com/maps?zip=12207"},
        MapCase{"MapquestStreetAndState", MapService::mapquest, {"", "", "", " ", "Apt 4", "", "CA"},
                "http://www.mapquest.com/maps?state=CA&address=Apt+4"},
        MapCase{"GoogleSecondLineOnly", MapService::google, {"", "", "", "", "PO Box 9", "Troy"},
                "http://maps.google.com/maps?&q=PO+Box+9+Troy++"},
        MapCase{"YahooNoCity", MapService::yahoo, {"", "", "", "1 A St", "", "", "", "12207"},
                "http://maps.yahoo.com/map?q1=1+A+St+,+,+12207"}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

// Only the Google host is replaced. The three trailing '+' are the separators before the empty
// city, state and zip.
TEST(AddressScreenMapRequest, UsesTheConfiguredHosts) {
    MapHosts hosts;
    hosts.google = "maps.example.org";
    EXPECT_EQ(map_request(MapService::google, hosts, test::fields_of({"", "", "", "1 A St"})),
              "http://maps.example.org/maps?&q=1+A+St+++");
}

// ---- the web site --------------------------------------------------------------------

TEST(AddressScreenWebSite, GetsHttpUnlessItHasAScheme) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"HTTP://Example.com/Page", "HTTP://Example.com/Page"},
        {"http://example.com", "http://example.com"},
        {"https://example.com", "https://example.com"},
        {"Https://example.com", "Https://example.com"},
        {"http:/example.com", "http://http:/example.com"},
        {"ftp://example.com", "http://ftp://example.com"},
        {"http", "http://http"},
    };
    for (const auto& [site, address] : cases) EXPECT_EQ(web_site_address(site), address) << site;
}

// ---- before export and printing ----------------------------------------------------------

class AddressScreenEnsureSelectionTest : public test::AddressFixture {};

// Record 3 is marked but has 0 as its second argument and is not listed. With no listed address
// selected, ensure_selection marks the current one (index 1, Baker) and switches to the selected
// view. There Baker is the only entry, so current and top both drop to 0.
TEST_F(AddressScreenEnsureSelectionTest, SelectsTheCurrentAddressWhenNoneIs) {
    load_file_bytes(test::joined({test::address_record(1, 1, 0, {"A", "Adams"}), test::address_record(2, 1, 0, {"B", "Baker"}),
                                  test::address_record(3, 0, 1, {"C", "Old copy"})}));
    book.current = 1;
    book.top = 1;
    ensure_selection(book);
    EXPECT_EQ(listed(), std::vector<std::string>{"Baker"});
    EXPECT_EQ(book.selected_only, 1);
    EXPECT_EQ(book.current, 0);
    EXPECT_EQ(book.top, 0);
}

// With a selection already present, the marks are kept as they are: the current address, Baker, is
// not added.
TEST_F(AddressScreenEnsureSelectionTest, KeepsAnExistingSelection) {
    load_file_bytes(test::joined({test::address_record(1, 1, 1, {"A", "Adams"}), test::address_record(2, 1, 0, {"B", "Baker"}),
                                  test::address_record(3, 1, 1, {"C", "Carter"})}));
    book.current = 1;
    ensure_selection(book);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Adams", "Carter"}));
}

}  // namespace
}  // namespace qf
