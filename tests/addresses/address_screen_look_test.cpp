// How the address screen looks: colours of the rows and the view switch,
// the check boxes and the detail panel, drawn with the program's own
// textures. With QF_SHOTS naming a folder the pictures are saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "addresses/address_screen_fixture.h"
#include "toolkit/bitmaps.h"

namespace qf {
namespace {

using test::address_record;
using test::Bytes;

// Builds twenty records with ids 1 to 20. The third argument of address_record is the selection
// mark, set for every index where i % 3 == 1, so indexes 1, 4, 7, 10, 13, 16 and 19 start
// selected. Index 2 has only a company, and index 4 fills all 17 fields for the detail-panel
// checks.
std::vector<Bytes> sample_book() {
    const std::vector<std::vector<std::string>> people = {
        {"Anne", "Adams", "", "1 Elm St", "", "Albany", "NY", "12207", "", "518-555-0101", "", "", "anne@example.com"},
        {"Peter", "Baker", "Baker Bros", "77 Mill Rd", "Suite 5", "Troy", "NY", "12180", "", "", "518-555-0145"},
        {"", "", "Northwind Traders", "400 Harbor Way", "", "Seattle", "WA", "98101", "", "", "206-555-0199", "",
         "sales@northwind.example", "www.northwind.example"},
        {"Maria", "Castillo", "", "12 Ocean Dr", "", "Miami", "FL", "33139"},
        {"John", "Davis", "Acme Corp", "12 Main St", "Apt 4", "Springfield", "IL", "62701", "USA", "217-555-0123",
         "217-555-0456", "217-555-0789", "john.davis@acme.example", "www.acme.example", "Met at the 2019 fair",
         "Prefers e-mail", "Birthday: May 3"},
        {"Lena", "Eriksson", "", "Storgatan 5", "", "Uppsala", "", "753 20", "Sweden", "", "", "+46 18 555 12"},
        {"Tom", "Fischer", "", "9 Linden Ave", "", "Madison", "WI", "53703"},
        {"Grace", "Garcia", "Garcia & Sons", "55 Vine St", "", "Austin", "TX", "78701"},
        {"Henry", "Hughes", "", "3 Oak Ct", "", "Portland", "OR", "97201"},
        {"Ivy", "Ito", "", "808 Sakura Ln", "", "San Jose", "CA", "95112"},
        {"Jack", "Johnson", "", "14 Birch Rd", "", "Denver", "CO", "80202"},
        {"Kate", "Kowalski", "Northwind Traders", "400 Harbor Way", "", "Seattle", "WA", "98101"},
        {"Liam", "Lee", "", "22 Cedar St", "", "Boston", "MA", "02108"},
        {"Mia", "Martin", "", "5 Rue Verte", "", "Lyon", "", "69001", "France"},
        {"Noah", "Nguyen", "", "61 Pine St", "", "Houston", "TX", "77002"},
        {"Olivia", "O'Neil", "", "7 Harbour Rd", "", "Cork", "", "", "Ireland"},
        {"Paul", "Patel", "", "19 Maple Ave", "", "Edison", "NJ", "08817"},
        {"Quinn", "Quigley", "", "2 Shore Rd", "", "Newport", "RI", "02840"},
        {"Rosa", "Rossi", "", "Via Roma 10", "", "Milano", "", "20121", "Italy"},
        {"Sam", "Smith", "", "100 Main St", "", "Albany", "NY", "12207"},
    };
    std::vector<Bytes> records;
    for (size_t i = 0; i < people.size(); ++i)
        records.push_back(address_record(static_cast<uint32_t>(i + 1), 1, i % 3 == 1 ? 1 : 0, people[i]));
    return records;
}

// Loads the program's background and popup textures into the Ui before any run, so pixel checks
// compare against the real drawing rather than a blank canvas.
class AddressScreenLook : public test::AddressScreenTest {
protected:
    void SetUp() override {
        AddressScreenTest::SetUp();
        load_background(t.ui, "", "BACKGROUND", t.ui.background_image);
        load_background(t.ui, "", "POPUP", t.ui.popup_image);
    }
    // Reads a pixel from the back canvas the screen drew into, so colours are checked after run()
    // returns.
    uint32_t at(int x, int y) const { return t.ui.back.pixel(x, y); }
};

// Four Down presses make index 4, John Davis, current; with 28 rows visible the top stays 0, so he
// is on screen row 4.
TEST_F(AddressScreenLook, ListRowsViewSwitchAndDetails) {
    write_book(sample_book());
    keys(Key::down, 4);
    run();
    t.shot("address_screen");

    const ScreenBox current = address_row_box(g, 4), other = address_row_box(g, 5);
    const int x = g.list_right - 4;  // right of every text
    // rgb(0, 120, 120) is the fill these tests expect for the current row and the active view-mode
    // box; the next row stays black.
    EXPECT_EQ(at(x, current.y1 + 5), rgb(0, 120, 120));
    EXPECT_EQ(at(x, current.y2 - 1), rgb(0, 0, 0));  // a black line parts the rows
    EXPECT_EQ(at(x, other.y1 + 5), rgb(0, 0, 0));
    // Box 0 of the view switch is the all-addresses view, highlighted because the book opens in
    // that view.
    const ScreenBox all = view_mode_box(g, 0);
    EXPECT_EQ(at(all.x2 - 4, all.y1 + 10), rgb(0, 120, 120));

    EXPECT_EQ(last_name_in_row(2), "Northwind Traders");
    // When the record has a company (Baker Bros here), the first-name text ends in a comma and two
    // spaces; the company is not part of that text.
    EXPECT_EQ(row_text(1, g.column2), "Peter,  ");
    EXPECT_EQ(detail_line(0), "John Davis");
    EXPECT_EQ(detail_line(4), "Springfield, IL  62701");
    EXPECT_EQ(detail_line(5), "USA");
    EXPECT_EQ(detail_line(7), "Email: ");
    EXPECT_EQ(detail_line(10), "Home Phone: ");
    EXPECT_EQ(detail_line(14), "Met at the 2019 fair");
    EXPECT_EQ(count_line(), "20 addresses");
    for (const char* caption : {"Last", "First", "Display Mode", "Current address:", "All addresses",
                                "Selected addresses", "Find", "Web Site"})
        EXPECT_TRUE(t.drew(caption)) << caption;
}

TEST_F(AddressScreenLook, CheckBoxesFollowTheSelection) {
    write_book(sample_book());
    run();
    // Row 1 is selected, row 0 is not; their boxes differ where the tick is.
    const int x1 = g.list_left + 1, y0 = address_row_box(g, 0).y1 + 3, y1 = address_row_box(g, 1).y1 + 3;
    int differing = 0;
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx) differing += at(x1 + dx, y0 + dy) != at(x1 + dx, y1 + dy);
    // More than 10 differing pixels shows that the two boxes are drawn differently, without
    // pinning down the tick's exact shape.
    EXPECT_GT(differing, 10);
}

TEST_F(AddressScreenLook, EditDialog) {
    write_book(sample_book());
    keys(Key::down, 4);
    run();
    const char* folder = std::getenv("QF_SHOTS");
    if (!folder) GTEST_SKIP() << "QF_SHOTS names no folder";
    // Redraws the screen so the dialog opens over a full screen picture, with quit_request set
    // back to 0 so it starts without any quit state the earlier run left.
    draw_address_screen(t.ui, session);
    t.ui.input.quit_request = 0;
    t.ui.screenshot_path = std::string(folder) + "/address_edit_dialog.png";
    edit_current_address(t.ui, session);  // the dialog's first poll takes the picture
    EXPECT_TRUE(t.drew("Edit Address"));
}

TEST_F(AddressScreenLook, EmptyBook) {
    run();
    t.shot("address_empty");
    EXPECT_EQ(count_line(), "0 addresses");
    const ScreenBox row = address_row_box(g, 0);
    // A pixel 40 in from row 0's left edge stays black, because an empty book has no current row
    // to highlight.
    EXPECT_EQ(at(row.x1 + 40, row.y1 + 5), rgb(0, 0, 0));  // no current row
    EXPECT_EQ(detail_line(0), "");
}

}  // namespace
}  // namespace qf
