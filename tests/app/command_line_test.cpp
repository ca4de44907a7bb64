// The command-line import and export: summaries, files written, standard
// output, refusals and exit statuses.
#include "app/backup.h"
#include "app/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Fixture for the command-line forms that work on the address book; its helpers reach either the
// test's own folder through path() or the data folder's address10.dat, which every test here sets
// up and then checks.
class AddressCommandLineTest : public test::CommandLineTest {
protected:
    // Opening an ofstream for output truncates, so each call replaces whatever the file held
    // before.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, because the iterators start on a
    // failed stream.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Returns the book's raw bytes. A missing book reads as "", which is how the lock test shows
    // that a refused import created no book.
    std::string book_file() const {
        std::ifstream in(env.data() + "address10.dat", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The records are joined into one buffer and written as the whole book, replacing any earlier
    // book, so each test starts from exactly these bytes.
    void write_book(const std::vector<test::Bytes>& records) const {
        const test::Bytes bytes = test::joined(records);
        std::ofstream(env.data() + "address10.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Reads the book back through the program's own loader rather than its bytes. Indices that
    // read_address rejects are skipped, so the list holds only entries that could be read, in
    // index order.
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

// Three imports build up one book. The expected last names at the end are in alphabetical order,
// not the order of import, so the book's indices follow last names.
TEST_F(AddressCommandLineTest, ImportsVcardsByNameOrTextAndCsvOtherwise) {
    write("cards.vcf", "BEGIN:VCARD\r\nN:Smith;John\r\nEND:VCARD\r\nBEGIN:VCARD\r\nN:Adams;Anne\r\nEND:VCARD\r\n");
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 0);
    EXPECT_EQ(out.str(), "Imported 2 addresses.\n");
    EXPECT_EQ(err.str(), "");
    // The extension says text, but the content begins with a UTF-8 byte order mark and a
    // lower-case begin:vcard. The import still counts one address, so it recognised the vCard by
    // its content, and the summary uses the singular.
    write("cards.txt", "\xEF\xBB\xBF" "begin:vcard\r\nN:Lee;Ann\r\nEND:VCARD\r\n");
    EXPECT_EQ(run({"--import", path("cards.txt")}), 0);
    EXPECT_EQ(out.str(), "Imported 1 address.\n");
    // The first row is a header naming the columns. The second data row has an empty Address 1 and
    // still counts, giving 2 addresses.
    write("people.csv", "First Name,Last Name,Address 1\r\nBo,Ray,1 Elm\r\nCy,Tan,\r\n");
    EXPECT_EQ(run({"--import", path("people.csv")}), 0);
    EXPECT_EQ(out.str(), "Imported 2 addresses.\n");
    EXPECT_EQ(lasts(), (std::vector<std::string>{"Adams", "Lee", "Ray", "Smith", "Tan"}));
}

TEST_F(AddressCommandLineTest, ExportsEveryOrTheSelectedAddresses) {
    // The bytes \xEB and \xFC are single Latin-1 bytes, and the exports copy them through
    // unchanged. Only the first record has 1 as its third argument, and the --selected export
    // below gives only that record.
    write_book({test::address_record(1, 1, 1, {"Zo\xEB", "M\xFCller", "", "", "", "", "", "", "", "", "", "", "z@x.de"}),
                test::address_record(2, 1, 0, {"Bob", "Ray", "", "", "", "", "", "", "", "", "", "", "b@x.com"})});
    const std::string before = book_file();
    // The emails format quotes "first last" before the address in angle brackets and ends each
    // line with CRLF.
    EXPECT_EQ(run({"--export", "emails", path("all.txt")}), 0);
    EXPECT_EQ(out.str(), "Exported 2 addresses.\n");
    EXPECT_EQ(read("all.txt"), "\"Zo\xEB M\xFCller\" <z@x.de>\r\n\"Bob Ray\" <b@x.com>\r\n");
    // With "-" the export text takes standard output, so the summary moves to standard error, as
    // the check below shows.
    EXPECT_EQ(run({"--selected", "--export", "csv", "-"}), 0);
    EXPECT_EQ(out.str(),
              "First Name,Last Name,Company,Address 1,Address 2,City,State,Zip,Country,Home Phone,Work Phone,"
              "Cell Phone,Email,Web Site,Misc 1,Misc 2,Misc 3\r\nZo\xEB,M\xFCller,,,,,,,,,,,z@x.de,,,,\r\n");
    EXPECT_EQ(err.str(), "Exported 1 address.\n");
    EXPECT_EQ(run({"--export", "vcard", path("cards.vcf")}), 0);
    EXPECT_NE(read("cards.vcf").find("N:Ray;Bob;\r\n"), std::string::npos);
    // None of the exports, including the one restricted to the selection, writes to the book.
    EXPECT_EQ(book_file(), before);  // the selection and the book stay as they were
}

// A record with all 17 fields set, including a company containing a comma and an ampersand, must
// survive export and import in each format byte for byte.
TEST_F(AddressCommandLineTest, RoundTripThroughTheCommandLine) {
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee", "Lee & Co, Ltd", "1 Elm", "Rear", "Albany", "NY", "12207",
                                               "USA", "555-1", "555-2", "555-3", "ann@x.com", "x.com", "a", "b", "c"})});
    const std::string before = book_file();
    for (const char* format : {"vcard", "csv"}) {
        ASSERT_EQ(run({"--export", format, path(std::string("out.") + format)}), 0) << err.str();
        // The book is removed before each import so that the import builds a new book. Importing
        // into the existing one would add a second Ann Lee and the bytes would differ.
        std::filesystem::remove(env.data() + "address10.dat");
        ASSERT_EQ(run({"--import", path(std::string("out.") + format)}), 0) << err.str();
        EXPECT_EQ(book_file(), before) << format;
    }
}

// A book whose export is many pieces long gives the same text on standard
// output and in the file as the writers give in one piece.
TEST_F(AddressCommandLineTest, LongExportsAreWrittenWhole) {
    // 2000 records make the export larger than 2 × 65536 bytes (asserted below), so the program
    // has to write it in several pieces.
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
        // The expected text comes from the writer in one call over every address, and both the
        // file and standard output must equal it.
        write_addresses(format, book, every_address(book, false), expected);
        ASSERT_GT(expected.size(), 2u * 65536);
        EXPECT_EQ(run({"--export", name, path("out.txt")}), 0) << err.str();
        EXPECT_EQ(read("out.txt"), expected) << name;
        EXPECT_EQ(run({"--export", name, "-"}), 0);
        EXPECT_EQ(out.str(), expected) << name;
        // This is checked after the "-" run, whose summary goes to standard error.
        EXPECT_EQ(err.str(), "Exported 2000 addresses.\n");
    }
}

// One refused command line. Arguments starting with "@" are turned into paths in the test's
// folder. In the cases below, status 2 goes with wrong arguments and 1 with an operation that
// failed.
struct FailureCase {
    std::vector<std::string> args;
    int status;
    std::string message;  // the start of what standard error says
};

class AddressCommandLineFailureTest : public AddressCommandLineTest, public testing::WithParamInterface<FailureCase> {};

// Every refusal must leave standard output empty, keep the book's bytes and create no x.txt, even
// when x.txt was the file to write.
TEST_P(AddressCommandLineFailureTest, SaysWhyOnStandardError) {
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee"})});
    const std::string before = book_file();
    write("empty.vcf", "no cards here\r\n");
    write("short.csv", "a,b");
    std::vector<std::string> args = GetParam().args;
    // rfind("@", 0) == 0 is a prefix test; the "@" is dropped before the name is joined to the
    // test folder.
    for (std::string& a : args)
        if (a.rfind("@", 0) == 0) a = path(a.substr(1));
    EXPECT_EQ(run(args), GetParam().status);
    // The expected message is only the start of what is written, because the rest holds paths or
    // details the case does not fix.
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
                    FailureCase{{"--import", "@a.vcf", "--export", "csv", "@x.txt"}, 2,
                                "Give only one of --import, --export, --backup, --restore and --sync."},
                    FailureCase{{"--backup", "@x.txt", "--restore", "@x.txt"}, 2,
                                "Give only one of --import, --export, --backup, --restore and --sync."},
                    FailureCase{{"--backup"}, 2, "--backup needs the file to write."},
                    FailureCase{{"--restore"}, 2, "--restore needs the backup to read."},
                    FailureCase{{"--backup", "-"}, 2, "--backup needs a file; standard input and output are not used."},
                    FailureCase{{"--backup", "@x.txt", "--selected"}, 2, "--selected goes with --export."},
                    FailureCase{{"--backup", "@nowhere/x.txt"}, 1, "Could not save x.txt: No such file or directory."},
                    FailureCase{{"--restore", "@missing.tar"}, 1, "The backup "},
                    FailureCase{{"--import", "@empty.vcf", "--selected"}, 2, "--selected goes with --export."},
                    FailureCase{{"--export", "csv", "@x.txt", "vehicle"}, 2, "Unexpected argument \"vehicle\"."},
                    // The contacts' sync: an account is set up with both --server and --user.
                    FailureCase{{"--sync", "--import", "@a.vcf"}, 2,
                                "Give only one of --import, --export, --backup, --restore and --sync."},
                    FailureCase{{"--sync", "--server", "https://dav.example.org/"}, 2,
                                "--sync sets an account up with both --server and --user."},
                    FailureCase{{"--export", "csv", "@x.txt", "--user", "ann"}, 2, "--server and --user go with --sync."},
                    FailureCase{{"--sync", "--user"}, 2, "--user needs a value."},
                    FailureCase{{"--sync"}, 1, "No server is set up for the contacts' sync"}));

// While another holder has the instance lock, import and export both exit with 1. Once it is
// released, the import succeeds and then lets go of the lock itself, so the lock file is gone.
TEST_F(AddressCommandLineTest, RefusesWhileTheWindowIsOpen) {
    write("cards.vcf", "BEGIN:VCARD\r\nN:Smith;John\r\nEND:VCARD\r\n");
    InstanceLock window;
    ASSERT_TRUE(window.acquire(env.lock_file()));
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 1);
    EXPECT_EQ(err.str(), "Quillfield is already running. Please close Quillfield and try again.\n");
    EXPECT_EQ(run({"--export", "csv", "-"}), 1);
    // The refused import created no book, so the missing file reads as empty.
    EXPECT_EQ(book_file(), "");
    window.release();
    EXPECT_EQ(run({"--import", path("cards.vcf")}), 0);
    EXPECT_FALSE(std::filesystem::exists(env.lock_file()));  // let go again at the end
}

// command_line_requested finds a form even after another argument such as "vehicle", but
// --screenshot is not one of its forms.
TEST_F(AddressCommandLineTest, HelpAndWhichArgumentsAreCommandLineForms) {
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out.str(), command_line_help());
    EXPECT_NE(out.str().find("--export vcard|vcard4|csv|emails|text FILE [--selected]"), std::string::npos);
    EXPECT_TRUE(command_line_requested({"--export", "csv", "-"}));
    EXPECT_TRUE(command_line_requested({"vehicle", "--import", "x"}));
    EXPECT_NE(out.str().find("quillfield --backup FILE\n"), std::string::npos);
    EXPECT_NE(out.str().find("quillfield --restore FILE\n"), std::string::npos);
    EXPECT_TRUE(command_line_requested({"--backup", "x.tar"}));
    EXPECT_TRUE(command_line_requested({"--restore", "x.tar"}));
    EXPECT_FALSE(command_line_requested({"vehicle", "--screenshot", "x.png"}));
}

// ---- a launcher on the desktop ----------------------------------------------------

// --make-icon is a form of the small program (which opens no display): it
// writes the launcher and nothing else, and takes no lock.
TEST_F(AddressCommandLineTest, MakeIconWritesTheLauncherAndNothingElse) {
    // HOME and XDG_CONFIG_HOME point inside the test folder, so the launcher lands in the test's
    // own Desktop folder.
    std::filesystem::create_directories(env.root() + "/home/Desktop");
    env.set("HOME", env.root() + "/home");
    env.set("XDG_CONFIG_HOME", env.root() + "/home/.config");
    EXPECT_TRUE(command_line_requested({"--make-icon", "My Organiser"}));
    // --make-icon counts as a command-line form but not as an archive form.
    EXPECT_FALSE(archive_form_requested({"--make-icon", "My Organiser"}));
    InstanceLock other;  // a window open meanwhile does not stop it
    const AppPaths paths = make_app_paths(env.program());
    std::filesystem::create_directories(paths.data_folder);
    // The lock is held through both the main and the fallback lock file. The run still succeeds,
    // which shows that --make-icon never waits for or takes the lock.
    ASSERT_TRUE(other.acquire(paths.lock_file, paths.fallback_lock_file));
    EXPECT_EQ(run({"--make-icon", "My Organiser"}), 0) << err.str();
    const std::string launcher = env.root() + "/home/Desktop/My Organiser.desktop";
    EXPECT_EQ(out.str(), launcher + "\n");
    std::ifstream in(launcher, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The launcher runs "quillfield" from the program's folder as given by the test environment.
    EXPECT_NE(text.find("\nExec=" + env.program() + "quillfield\n"), std::string::npos) << text;
    // No settings file appears in the data folder, so nothing beyond the launcher was written.
    EXPECT_FALSE(std::filesystem::exists(env.data() + "setup10.dat"));
    // No name, an empty name, or --make-icon combined with another form are all argument errors
    // with status 2.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--make-icon"},
                                                   std::vector<std::string>{"--make-icon", ""},
                                                   std::vector<std::string>{"--make-icon", "A", "--import", "x"}})
        EXPECT_EQ(run(wrong), 2) << wrong.size();
}

// ---- leftovers of interrupted saves ------------------------------------------------

// The id of a process that has ended.
pid_t ended_process() {
    // The child exits at once, and waitpid reaps it, so the returned id belongs to a process that
    // has ended and left no zombie behind.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// O_EXCL leaves an existing name alone; otherwise an empty 0600 file is created.
void touch(const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600)); }

// Every form removes what interrupted saves left of the data files once it
// holds the lock, as the window does at start: a killed import leaves the
// whole book's temporary file, which nothing else would remove.
TEST_F(AddressCommandLineTest, EveryFormRemovesLeftoversOfInterruptedSaves) {
    // setup10.dat is a link into another folder, so leftovers beside the link's target must be
    // cleaned as well. The backup is made first so that the restore form has an archive to read.
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee"})});
    write("cards.vcf", "BEGIN:VCARD\r\nN:Smith;John\r\nEND:VCARD\r\n");
    std::filesystem::create_directories(path("elsewhere"));
    write("elsewhere/settings.dat", "");
    std::filesystem::create_symlink(path("elsewhere/settings.dat"), env.data() + "setup10.dat");
    ASSERT_EQ(run({"--backup", path("saved.tar")}), 0) << err.str();
    const std::vector<std::vector<std::string>> forms = {{"--import", path("cards.vcf")},
                                                         {"--export", "csv", path("out.csv")},
                                                         {"--export", "csv", "-"},
                                                         {"--backup", path("again.tar")},
                                                         {"--restore", path("saved.tar")}};
    for (const auto& form : forms) {
        // Each form gets the id of a newly ended process for its leftovers' names.
        const std::string pid = std::to_string(ended_process());
        // Temporary names follow ".NAME.pid.n.n". The AP950412.dat leftover carries this test's
        // own live id and must still go, so once the lock is held, data-file leftovers are removed
        // whether or not their process runs.
        const std::vector<std::string> leftovers = {
            env.data() + ".address10.dat." + pid + ".1.2", env.data() + ".quillfield.conf." + pid + ".3.4",
            env.data() + ".AP950412.dat." + std::to_string(::getpid()) + ".5.6",
            path("elsewhere/.settings.dat." + pid + ".7.8")};
        for (const std::string& leftover : leftovers) touch(leftover);
        // A temporary of a name that is not a data file stays.
        touch(env.data() + ".notes.txt." + pid + ".1.2");  // not a data file's: not ours to judge
        EXPECT_EQ(run(form), 0) << form[0] << ": " << err.str();
        for (const std::string& leftover : leftovers)
            EXPECT_FALSE(std::filesystem::exists(leftover)) << form[0] << " " << leftover;
        EXPECT_TRUE(std::filesystem::exists(env.data() + ".notes.txt." + pid + ".1.2")) << form[0];
    }
}

// An export or a backup also removes what a killed run writing the same
// file left beside it, but only the temporaries whose process has ended:
// a live process may still be writing its own.
TEST_F(AddressCommandLineTest, ExportAndBackupRemoveTheirTargetsStaleTemporaries) {
    write_book({test::address_record(1, 1, 0, {"Ann", "Lee"})});
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--export", "text", path("out.file")}, {"--backup", path("out.file")}}) {
        // The test's own id stands for a process that is still running.
        const std::string ended = std::to_string(ended_process()), live = std::to_string(::getpid());
        const std::string stale = path(".out.file." + ended + ".1.2");
        // Each kept name differs from the stale one in exactly one way, as its comment says. Only
        // a temporary of this target whose id names an ended process is removed.
        const std::vector<std::string> kept = {path(".out.file." + live + ".1.2"),     // its process runs
                                               path(".other.file." + ended + ".1.2"),  // another file's
                                               path(".out.file." + ended + ".x.2"),    // not a temporary's name
                                               path(".out.file.0.1.2")};               // no process id
        touch(stale);
        for (const std::string& name : kept) touch(name);
        // A link that has a stale temporary's name is left as a link, as checked after the run.
        const std::string link = path(".out.file." + ended + ".3.4");
        std::filesystem::create_symlink(path("out.file"), link);
        EXPECT_EQ(run(form), 0) << form[0] << ": " << err.str();
        EXPECT_FALSE(std::filesystem::exists(stale)) << form[0];
        for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << form[0] << " " << name;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << form[0];
        // The kept names and the link are removed so the next form starts from the same files.
        for (const std::string& name : kept) std::filesystem::remove(name);
        std::filesystem::remove(link);
    }
}

}  // namespace
}  // namespace qf
