/*
 * Drives the address screen's Print menu over a scripted print system and checks what the settings
 * file setup10.dat keeps. The layout chosen in the menu is saved even when its panel is cancelled.
 * Cancelling in the menu itself writes nothing. An empty book shows a message instead of printing.
 */
#include <gtest/gtest.h>

#include "addresses/address_screen_fixture.h"
#include "platform/printing.h"
#include "printing/pdf_words.h"
#include "shell/settings.h"

namespace qf {
namespace {

using test::address_record;
using test::AddressScreenTest;
using test::Bytes;

class AddressPrintMenuTest : public AddressScreenTest {
protected:
    ScriptedPrintSystem system;

    void SetUp() override {
        AddressScreenTest::SetUp();
        env.set("HOME", folder.path());
        system.queue_names = {"Office"};
        system.default_name = "Office";
        system.job_folder = folder.path();
        session.settings_file = folder.path("setup10.dat");
        // The print context points at the scripted system, with the temporary folder as its data
        // folder, so jobs and profiles land there.
        session.print = PrintContext{&system, folder.path()};
    }
    int print_choice() const {
        const std::string settings = folder.read("setup10.dat");
        // The menu's choice is the byte at offset 512 of the settings file. The result is -1 when
        // the file holds fewer than 513 bytes, as when nothing was written.
        return settings.size() > 512 ? static_cast<uint8_t>(settings[512]) : -1;
    }
    // The panel's buttons on the 1024 x 768 window.
    void panel_ok() { t.platform.click(512, 501); }
    void panel_cancel() { t.platform.click(572, 501); }
};

TEST_F(AddressPrintMenuTest, TheChosenLayoutIsRememberedEvenWhenItsPanelIsCancelled) {
    write_book({address_record(1, 1, 0, {"Anne", "Adams", "", "1 Elm St"}), address_record(2, 1, 0, {"Bo", "Baker"})});
    click_button(AddressButton::print);
    // Two presses of Down move from the first entry to the third, which is stored as choice 2.
    t.platform.key(Key::down);
    t.platform.key(Key::down);
    answer("o");
    panel_cancel();
    run();
    EXPECT_TRUE(t.drew("Print Selected Addresses"));
    EXPECT_TRUE(t.drew("Labels:  2-5/8\" x 1\"  (Avery 5160)"));
    EXPECT_EQ(print_choice(), 2);
    EXPECT_EQ(folder.read("setup10.dat").size(), 2048u);
    EXPECT_TRUE(system.jobs.empty());
    // Nothing was selected, so the current address was, and only it is listed.
    EXPECT_EQ(session.book.selected_only, 1);
    EXPECT_EQ(session.book.count(), 1);

    // The next time the menu starts on the same layout, and OK prints it.
    click_button(AddressButton::print);
    // There are no Down presses here: the menu opens on the remembered choice 2, so "o" accepts
    // the labels layout again.
    answer("o");
    panel_ok();
    run();
    ASSERT_EQ(system.jobs.size(), 1u);
    const test::PdfText pdf = test::read_pdf_words(system.jobs[0].copy);
    EXPECT_TRUE(pdf.has("Adams"));
    EXPECT_FALSE(pdf.has("Baker"));
    EXPECT_EQ(print_choice(), 2);
}

TEST_F(AddressPrintMenuTest, CancelInTheMenuKeepsTheOldChoice) {
    write_book({address_record(1, 1, 1, {"Anne", "Adams"})});
    click_button(AddressButton::print);
    t.platform.key(Key::down);
    answer("c");
    run();
    EXPECT_EQ(print_choice(), -1);  // no settings written
}

TEST_F(AddressPrintMenuTest, AnEmptyBookHasNothingToPrint) {
    click_button(AddressButton::print);
    enter();
    run();
    EXPECT_TRUE(t.drew("No Addresses Selected"));
}

}  // namespace
}  // namespace qf
