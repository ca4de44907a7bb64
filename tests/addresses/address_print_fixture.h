// The address printouts over a scripted desktop and a scripted print system:
// a book of chosen addresses, a print set-up as a panel would leave it, and
// the printed PDF read back word by word.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addresses/address_fixture.h"
#include "addresses/address_print.h"
#include "platform/printing.h"
#include "printing/pdf_words.h"
#include "printing/print_settings.h"
#include "test_support.h"
#include "toolkit/test_ui.h"

namespace qf::test {

class AddressPrintTest : public ::testing::Test {
protected:
    TempFolder folder;
    EnvGuard env;
    TestUi t;
    ScriptedPrintSystem system;
    PrintContext context;
    AddressBook book;
    PrintSetup setup;

    void SetUp() override {
        env.set("HOME", folder.path());
        system.queue_names = {"Office"};
        system.default_name = "Office";
        system.job_folder = folder.path();
        context.system = &system;
        context.data_folder = folder.path();
        book.file = folder.path("address10.dat");
    }

    // Every address selected, as ensure_selection leaves a printed book.
    // The book's file from the texts as they are given: Windows-1252, or
    // UTF-8 behind the file's marker.
    void make_book(const std::vector<std::vector<std::string>>& addresses, bool utf8 = false) {
        std::vector<Bytes> records;
        uint32_t id = 1;
        for (const auto& texts : addresses) records.push_back(address_record(id++, 1, 1, texts));
        const Bytes bytes = joined(records);
        folder.write("address10.dat",
                     (utf8 ? address_text_layout().marker : std::string()) + std::string(bytes.begin(), bytes.end()));
        std::string error;
        ASSERT_TRUE(load_addresses(book, error)) << error;
    }

    // The block as a panel leaves it for a job.
    void prepare(const PrintJob& job) {
        reset_print_settings(context, setup, job);
        setup.panel_left = 222;
        setup.panel_top = 204;
        fit_layout(setup);
    }

    // The words of the last job.
    PdfText last_job() const {
        if (system.jobs.empty()) return {};
        return read_pdf_words(system.jobs.back().copy);
    }
};

// Printer pixels at 600 dpi of a length in thousandths of an inch.
inline double px(double thousandths) { return thousandths * 0.6; }

}  // namespace qf::test
