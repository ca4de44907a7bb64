// The command-line import and export: summaries, files written, standard
// output, refusals and exit statuses.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_export.h"
#include "addresses/address_fixture.h"
#include "app/instance_lock.h"
#include "app/test_env.h"

namespace qf {
namespace {

class AddressCommandLineTest : public testing::Test {
protected:
    test::TempEnv env;
    std::ostringstream out, err;

    int run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return run_command_line(args, env.program(), out, err);
    }
    std::string path(const std::string& name) const { return env.root() + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string book_file() const {
        std::ifstream in(env.data() + "address10.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void write_book(const std::vector<test::Bytes>& records) const {
        const test::Bytes bytes = test::joined(records);
        std::ofstream(env.data() + "address10.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> lasts() const {
        AddressBook book;
        book.file = env.data() + "address10.dat";
        std::string error;
        EXPECT_TRUE(load_addresses(book, error));
        std::vector<std::string> names;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i)
            if (read_address(book, i, entry)) names.push_back(entry.fields[address_last]);
        return names;
    }
};

TEST_F(AddressCommandLineTest, ImportsVcardsByNameOrTextAndCsvOtherwise) {
    write("cards.vcf", "BEGIN:VCARD\r\nN:Smith;John\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Adams;Anne\r\nEND:VCARD\r\n");
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 0);
    EXPECT_EQ(out.str(), "Imported 2 addresses.\n");
    EXPECT_EQ(err.str(), "");
    write("cards.txt", "\xEF\xBB\xBF" "begin:vcard\r\nN:Lee;Ann\r\nEND:VCARD\r\n");
    EXPECT_EQ(run({"--import", path("cards.txt")}), 0);
    EXPECT_EQ(out.str(), "Imported 1 address.\n");
    write("people.csv", "First Name,Last Name,Address 1\r\nBo,Ray,1 Elm\r\nCy,Tan,\r\n");
    EXPECT_EQ(run({"--import", path("people.csv")}), 0);
    EXPECT_EQ(out.str(), "Imported 2 addresses.\n");
    EXPECT_EQ(lasts(), (std::vector<std::string>{"Adams", "Lee", "Ray", "Smith", "Tan"}));
}

TEST_F(AddressCommandLineTest, ExportsEveryOrTheSelectedAddresses) {
    write_book({test::address_record(1, 1, 1, {"Zo\xEB", "M\xFCller", "", "", "", "", "", "", "", "", "", "", "z@x.de"}),
                test::address_record(2, 1, 0, {"Bob", "Ray", "", "", "", "", "", "", "", "", "", "", "b@x.com"})});
    const std::string before = book_file();
    EXPECT_EQ(run({"--export", "emails", path("all.txt")}), 0);
    EXPECT_EQ(out.str(), "Exported 2 addresses.\n");
    EXPECT_EQ(read("all.txt"), "\"Zo\xEB M\xFCller\" <z@x.de>\r\n\"Bob Ray\" <b@x.com>\r\n");
    EXPECT_EQ(run({"--selected", "--export", "csv", "-"}), 0);
    EXPECT_EQ(out.str(),
              "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,"
              "Cell Phone,Email,Web Site,Misc 1,Misc 2,Misc 3\r\nZo\xEB,M\xFCller,,,,,,,,,,,z@x.de,,,,\r\n");
    EXPECT_EQ(err.str(), "Exported 1 address.\n");
    EXPECT_EQ(run({"--export", "vcard", path("cards.vcf")}), 0);
    EXPECT_NE(read("cards.vcf").find("N:Ray;Bob;\r\n"), std::string::npos);
    EXPECT_EQ(book_file(), before);  // the selection and the book stay as they were
}

TEST_F(AddressCommandLineTest, RoundTripThroughTheCommandLine) {
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee", "Lee & Co, Ltd", "1 Elm", "Rear", "Albany", "NY", "12207",
                                               "USA", "555-1", "555-2", "555-3", "ann@x.com", "x.com", "a", "b", "c"})});
    const std::string before = book_file();
    for (const char* format : {"vcard", "csv"}) {
        ASSERT_EQ(run({"--export", format, path(std::string("out.") + format)}), 0) << err.str();
        std::filesystem::remove(env.data() + "address10.dat");
        ASSERT_EQ(run({"--import", path(std::string("out.") + format)}), 0) << err.str();
        EXPECT_EQ(book_file(), before) << format;
    }
}

// A book whose export is many pieces long gives the same text on standard
// output and in the file as the writers give in one piece.
TEST_F(AddressCommandLineTest, LongExportsAreWrittenWhole) {
    std::vector<test::Bytes> records;
    for (int i = 1; i <= 2000; ++i)
        records.push_back(test::address_record(i, 1, 0, {"Ann", "Lee " + std::to_string(i), "Lee & Co, Ltd", "1 Elm",
                                                         "", "Albany", "NY", "12207", "USA", "", "", "", "ann@x.com"}));
    write_book(records);
    AddressBook book;
    book.file = env.data() + "address10.dat";
    std::string error;
    ASSERT_TRUE(load_addresses(book, error));
    for (const ExportFormat format : {ExportFormat::csv, ExportFormat::text}) {
        const char* name = format == ExportFormat::csv ? "csv" : "text";
        std::string expected;
        write_addresses(format, book, every_address(book, false), expected);
        ASSERT_GT(expected.size(), 2u * 65536);
        EXPECT_EQ(run({"--export", name, path("out.txt")}), 0) << err.str();
        EXPECT_EQ(read("out.txt"), expected) << name;
        EXPECT_EQ(run({"--export", name, "-"}), 0);
        EXPECT_EQ(out.str(), expected) << name;
        EXPECT_EQ(err.str(), "Exported 2000 addresses.\n");
    }
}

struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of what standard error says
};

class AddressCommandLineFailureTest : public AddressCommandLineTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(AddressCommandLineFailureTest, SaysWhyOnStandardError) {
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee"})});
    const std::string before = book_file();
    write("empty.vcf", "no cards here\r\n");
    write("short.csv", "a,b");
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0) a = path(a.substr(1));
    EXPECT_EQ(run(args), GetParam().status);
    EXPECT_EQ(err.str().rfind(GetParam().message, 0), 0u) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(book_file(), before);
    EXPECT_FALSE(std::filesystem::exists(path("x.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressCommandLineFailureTest,
    testing::Values(FailureCase{{"--import", "@missing.vcf"}, 1, "The file "},
                    FailureCase{{"--import", "@empty.vcf"}, 1, "No addresses were found in "},
                    FailureCase{{"--import", "@short.csv"}, 1, "There is no text in "},
                    FailureCase{{"--export", "text", "@x.txt", "--selected"}, 1, "No addresses are selected."},
                    FailureCase{{"--export", "pdf", "@x.txt"}, 2, "Unknown export format \"pdf\""},
                    FailureCase{{"--export", "csv"}, 2, "--export needs a format and the file to write."},
                    FailureCase{{"--import"}, 2, "--import needs the file to read."},
                    FailureCase{{"--import", "@a.vcf", "--export", "csv", "@x.txt"}, 2, "Give --import or --export once."},
                    FailureCase{{"--import", "@empty.vcf", "--selected"}, 2, "--selected goes with --export."},
                    FailureCase{{"--export", "csv", "@x.txt", "vehicle"}, 2, "Unexpected argument \"vehicle\"."}));

TEST_F(AddressCommandLineTest, RefusesWhileTheWindowIsOpen) {
    write("cards.vcf", "BEGIN:VCARD\r\nN:Smith;John\r\nEND:VCARD\r\n");
    InstanceLock window;
    ASSERT_TRUE(window.acquire(env.lock_file()));
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 1);
    EXPECT_EQ(err.str(), "Quillfield is already running. Please close Quillfield and try again.\n");
    EXPECT_EQ(run({"--export", "csv", "-"}), 1);
    EXPECT_EQ(book_file(), "");
    window.release();
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 0);
    EXPECT_FALSE(std::filesystem::exists(env.lock_file()));  // let go again at the end
}

TEST_F(AddressCommandLineTest, HelpAndWhichArgumentsAreCommandLineForms) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), command_line_help());
    EXPECT_NE(out.str().find("--export vcard|csv|emails|text FILE [--selected]"), std::string::npos);
    EXPECT_TRUE(command_line_requested({"--export", "csv", "-"}));
    EXPECT_TRUE(command_line_requested({"vehicle", "--import", "x"}));
    EXPECT_FALSE(command_line_requested({"vehicle", "--screenshot", "x.png"}));
}

}  // namespace
}  // namespace qf
