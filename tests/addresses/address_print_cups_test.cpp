// Printing through a real CUPS queue. scripts/cups_test.sh starts a private
// cupsd with a queue whose device writes the job to a file, and runs these
// tests with QF_CUPS_OUTPUT naming that file; anywhere else they skip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "addresses/address_print_fixture.h"

namespace qf {
namespace {

class CupsQueueTest : public test::AddressPrintTest {
protected:
    std::unique_ptr<PrintSystem> cups;
    std::string output;

    void SetUp() override {
        test::AddressPrintTest::SetUp();
        const char* out = std::getenv("QF_CUPS_OUTPUT");
        if (!out) GTEST_SKIP() << "scripts/cups_test.sh runs this with a cupsd of its own";
        output = out;
        cups = make_cups_print_system();
        context.system = cups.get();
    }

    // The device writes the file while the job runs; wait until it holds the word.
    test::PdfText wait_for_output(const std::string& word) {
        for (int i = 0; i < 300; ++i) {
            struct stat st {};
            if (stat(output.c_str(), &st) == 0 && st.st_size > 0) {
                test::PdfText pdf = test::read_pdf_words(output);
                if (pdf.has(word)) return pdf;
            }
            usleep(100 * 1000);
        }
        return {};
    }
};

TEST_F(CupsQueueTest, LabelsReachTheQueueAsOneJob) {
    const std::vector<std::string> printers = cups->printers();
    EXPECT_NE(std::find(printers.begin(), printers.end(), "qf-pdf"), printers.end());
    EXPECT_EQ(cups->default_printer(), "qf-pdf");
    make_book({{"Mary", "Adams", "", "12 Oak St", "", "Springfield", "IL", "62701"}, {"Bo", "Baker"}});
    prepare(address_layout_job(3));
    ASSERT_EQ(printer_name(setup), "qf-pdf");  // the queue is the system's default
    ASSERT_TRUE(print_labels(t.ui, context, setup, book));
    const test::PdfText pdf = wait_for_output("Baker");
    ASSERT_EQ(pdf.pages.size(), 1u);
    EXPECT_TRUE(pdf.has("Adams"));
    EXPECT_TRUE(pdf.has("Springfield,"));
}

TEST_F(CupsQueueTest, AQueueThatRefusesSaysWhy) {
    make_book({{"Mary", "Adams"}});
    prepare(address_layout_job(4));
    ByteBuffer driver;
    default_driver_settings("qf-closed", driver);
    store_printer(setup, "qf-closed", driver);
    EXPECT_FALSE(print_labels(t.ui, context, setup, book));
    bool said = false;
    for (const DrawnText& d : t.texts) said = said || d.text.rfind("Printing failed: ", 0) == 0;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace qf
