/*
 * Parses the arguments into one Request, then `run_command_line` acts on it in a fixed order.
 * Argument problems end at once with status 2, and --help prints the usage. --make-icon runs
 * before any data is touched. Every other form first makes the data folder, takes the instance
 * lock and clears leftovers of interrupted saves. Sync, backup and restore go to the function
 * pointers in ArchiveForms. Import and export load the address book and work on it here. Import
 * picks vCard or CSV reading by the file's name or first bytes; export streams its text to
 * standard output or through a crash-safe save.
 */
#include "app/command_line.h"

#include <cctype>
#include <ostream>

#include "addresses/address_export.h"
#include "addresses/address_import.h"
#include "app/data_file_list.h"
#include "app/instance_lock.h"
#include "shell/app_paths.h"
#include "shell/data_files.h"
#include "shell/desktop_link.h"
#include "shell/files.h"
#include "shell/piece_writer.h"

namespace qf {

namespace {

// Status 0 is success, 1 a failed form, 2 arguments that make no sense.
constexpr int exit_failure = 1, exit_usage = 2;

// What `parse` makes of the arguments: at most one action flag is set, and a non-empty `problem`
// stops parsing and wins over everything else.
struct Request {
    bool help = false, import = false, export_ = false, backup = false, restore = false, selected = false;
    bool make_icon = false;  // `file` holds the launcher's name
    bool sync = false;
    std::string server, user;  // --server and --user of --sync
    ExportFormat format = ExportFormat::vcard;
    std::string file;
    std::string problem;  // why the arguments make no sense

    // Only these flags count as actions: --help, --selected, --server and --user may stand beside
    // one, and no second action is allowed.
    bool acts() const { return import || export_ || backup || restore || make_icon || sync; }
};

constexpr const char* one_action = "Give only one of --import, --export, --backup, --restore and --sync.";

// Matches exactly and case-sensitively ("CSV" is unknown); on a miss `format` is left unchanged
// and false comes back.
bool format_named(const std::string& name, ExportFormat& format) {
    const struct {
        const char* name;
        ExportFormat format;
    } formats[] = {{"vcard", ExportFormat::vcard},
                   {"vcard4", ExportFormat::vcard4},
                   {"csv", ExportFormat::csv},
                   {"emails", ExportFormat::emails},
                   {"text", ExportFormat::text}};
    for (const auto& f : formats) {
        if (name == f.name) {
            format = f.format;
            return true;
        }
    }
    return false;
}

// One pass over the arguments; options that take values move `i` past them, so a value is never
// read as an option. The loop stops at the first problem; checks that need every argument come
// after it.
Request parse(const std::vector<std::string>& args) {
    Request r;
    for (size_t i = 0; i < args.size() && r.problem.empty(); ++i) {
        const std::string& a = args[i];
        // The arguments still after this one: for {"--export", "csv"} at i = 0 it is 1, fewer than
        // the 2 --export needs.
        const size_t left = args.size() - i - 1;
        if (a == "--help" || a == "-h") {
            r.help = true;
        } else if (a == "--selected") {
            r.selected = true;
        } else if (a == "--import") {
            // `acts()` is tested before the flag is set, so a second action, or the same one given
            // twice, is refused.
            if (r.acts()) r.problem = one_action;
            else if (left < 1) r.problem = "--import needs the file to read.";
            else {
                r.import = true;
                r.file = args[++i];
            }
        } else if (a == "--export") {
            if (r.acts()) r.problem = one_action;
            else if (left < 2) r.problem = "--export needs a format and the file to write.";
            else if (!format_named(args[i + 1], r.format))
                r.problem = "Unknown export format \"" + args[i + 1] + "\": use vcard, vcard4, csv, emails or text.";
            else {
                r.export_ = true;
                r.file = args[i + 2];
                i += 2;
            }
        } else if (a == "--backup" || a == "--restore") {
            // Unlike --export, "-" is refused here: backup and restore read and write only named
            // files.
            if (r.acts()) r.problem = one_action;
            else if (left < 1)
                r.problem = a + (a == "--backup" ? " needs the file to write." : " needs the backup to read.");
            else if (args[i + 1] == "-") r.problem = a + " needs a file; standard input and output are not used.";
            else {
                (a == "--backup" ? r.backup : r.restore) = true;
                r.file = args[++i];
            }
        } else if (a == "--sync") {
            if (r.acts()) r.problem = one_action;
            else r.sync = true;
        } else if (a == "--server" || a == "--user") {
            // Accepted before or after --sync; a repeated one replaces the earlier value, and
            // whether --sync is there is checked after the loop.
            if (left < 1 || args[i + 1].empty()) r.problem = a + " needs a value.";
            else (a == "--server" ? r.server : r.user) = args[++i];
        } else if (a == "--make-icon") {
            // Refused only when an action came before it; an action after it meets `one_action`
            // instead.
            if (r.acts()) r.problem = "--make-icon goes alone.";
            else if (left < 1 || args[i + 1].empty()) r.problem = "--make-icon needs the launcher's name.";
            else {
                r.make_icon = true;
                r.file = args[++i];
            }
        } else {
            r.problem = "Unexpected argument \"" + a + "\".";
        }
    }
    // Skipped for --help. The checks run in this order and the first match is reported. An empty
    // file name is refused for every action but --sync, which takes no file. --make-icon never
    // reaches that check with an empty name, since the loop refuses one.
    if (r.problem.empty() && !r.help) {
        if (r.selected && !r.export_) r.problem = "--selected goes with --export.";
        else if ((!r.server.empty() || !r.user.empty()) && !r.sync) r.problem = "--server and --user go with --sync.";
        else if (r.server.empty() != r.user.empty()) r.problem = "--sync sets an account up with both --server and --user.";
        else if (r.file.empty() && r.acts() && !r.sync) r.problem = "The file name is empty.";
    }
    return r;
}

// Compares the last four characters without regard to case, so "Friends.VCF" counts.
bool ends_with_vcf(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".vcf";
}

// A file is read as vCards when its name says so or its text starts like one.
bool looks_like_vcard(const std::string& path) {
    // Only the first 64 bytes are read. A file that cannot be read returns false and so goes to
    // the CSV reader.
    if (ends_with_vcf(path)) return true;
    ByteBuffer head;
    if (!load_file(path, head, 64)) return false;
    std::string text(reinterpret_cast<const char*>(head.data()), head.size());
    // A UTF-8 byte order mark before the text is dropped, and upper-casing lets "begin:vcard"
    // match.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text.compare(0, 11, "BEGIN:VCARD") == 0;
}

// "1 address." for one, "0 addresses." or "7 addresses." otherwise.
std::string addresses(int32_t n) { return std::to_string(n) + (n == 1 ? " address." : " addresses."); }

// Returns failure without saving when the file could not be opened, held no text or gave no
// address. Otherwise the book is saved even after memory ran out, so what was added is kept; that
// case still ends with status 1.
int import_file(AddressBook& book, const std::string& path, std::ostream& out, std::ostream& err) {
    std::string error;
    ImportStatus status;
    int32_t added = 0;
    {
        // The names the repeat check keeps are let go before the sort.
        AddressImport target(book);
        // Answers the CSV column question without asking, keeping the mapping guessed from the
        // column titles.
        const CsvMappingChooser guessed = [](const std::vector<std::string>&, CsvMapping&) { return true; };
        status = looks_like_vcard(path) ? import_vcard_file(path, target, {}, error)
                                        : import_csv_file(path, target, guessed, {}, error);
        added = target.added();
    }
    if (status == ImportStatus::cannot_open) {
        err << error << "\n";
        return exit_failure;
    }
    if (status == ImportStatus::no_text) {
        err << "There is no text in " << path << ".\n";
        return exit_failure;
    }
    if (added == 0) {
        err << "No addresses were found in " << path << ".\n";
        return exit_failure;
    }
    const bool complete = status != ImportStatus::out_of_memory;
    if (!complete) err << "There was not enough memory to import every address.\n";
    if (!finish_import_to_file(book, error)) {
        err << error << "\n";
        return exit_failure;
    }
    // Reported after the save, as a warning only: the addresses read are kept and the status stays
    // 0.
    if (status == ImportStatus::done_cut_short)
        err << "The last record of " << path
            << " ends inside quotes that are never closed: it was read to the end of the file, which may have been "
               "cut short.\n";
    out << "Imported " << addresses(added) << "\n";
    return complete ? 0 : exit_failure;
}

// `every_address` gives the offsets of all addresses, or only the selected ones with --selected.
// An empty list is a failure, so no empty file is written.
int export_file(const AddressBook& book, const Request& r, std::ostream& out, std::ostream& err) {
    const std::vector<int32_t> offsets = every_address(book, r.selected);
    if (offsets.empty()) {
        err << (r.selected ? "No addresses are selected." : "There are no addresses to export.") << "\n";
        return exit_failure;
    }
    // The text goes out in pieces as it is made, so a large book is never
    // held twice in memory.
    if (r.file == "-") {
        // Each piece goes straight to `out`; the callback's false, once the stream fails, lets
        // `write_addresses` stop early.
        const int32_t written = write_addresses(r.format, book, offsets, [&](const std::string& piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            return static_cast<bool>(out);
        });
        out.flush();
        if (written < 0 || !out) {
            err << "The addresses could not be written to standard output.\n";
            return exit_failure;
        }
        // The summary goes to standard error here because standard output carries the exported
        // text.
        err << "Exported " << addresses(written) << "\n";
        return 0;
    }
    // What a killed export of the same file left beside it goes first.
    remove_stale_temporaries(r.file);
    std::string error;
    // The text goes to a temporary file that `commit` puts under the name. Every failure before
    // `commit` returns without calling it.
    SafeSave save;
    if (!save.begin(r.file, error)) {
        err << error << "\n";
        return exit_failure;
    }
    // The pieces are written on a second thread while the next are made.
    PieceWriter writer([&](const char* bytes, size_t count) {
        return save.write(bytes, static_cast<int64_t>(count), error);
    });
    // The texts are judged once, for the file's mark and for the writer; a
    // book just read from a file whose every byte beyond ASCII was a text
    // in Windows-1252 fits it again without a look.
    const ExportCoding coding = r.format != ExportFormat::vcard4 && book.read_texts_fit_cp1252
                                    ? ExportCoding::cp1252
                                    : export_coding(r.format, book, offsets);
    const std::string_view mark = export_file_mark(r.format, coding);
    // The format's file mark, when there is one, is put first, ahead of every address.
    if (!mark.empty()) writer.put(mark);
    const int32_t written = write_addresses(
        r.format, book, offsets, [&](const std::string& piece) { return writer.put(piece); }, {}, coding);
    // Waits for the writing thread to write every piece before the save is committed; false means
    // one of its writes failed.
    const bool all_written = writer.finish();
    if (written < 0 || !all_written || !save.commit(error)) {
        err << error << "\n";
        return exit_failure;
    }
    out << "Exported " << addresses(written) << "\n";
    return 0;
}

}  // namespace

// Parse refuses --screenshot and module names, and `command_line_requested` does not claim them,
// so those arguments stay with the window.
std::string command_line_help() {
    return "Usage: quillfield [address|vehicle|password] [--screenshot FILE]\n"
           "       quillfield --import FILE\n"
           "       quillfield --export vcard|vcard4|csv|emails|text FILE [--selected]\n"
           "       quillfield --backup FILE\n"
           "       quillfield --restore FILE\n"
           "       quillfield --sync [--server URL --user NAME]\n"
           "       quillfield --make-icon NAME\n"
           "       quillfield --help\n"
           "\n"
           "Without options the window opens, on the module named (else the one used last).\n"
           "\n"
           "  --import FILE      adds the contacts of a vCard file (a name ending in .vcf, or\n"
           "                     text starting with BEGIN:VCARD) or of comma-separated text\n"
           "                     (columns matched to the address fields by their titles)\n"
           "  --export FORMAT FILE\n"
           "                     writes every address as vCard 2.1 (vcard), vCard 4.0 in UTF-8\n"
           "                     (vcard4), CSV quoted as RFC 4180 says, an e-mail list or\n"
           "                     plain text; FILE \"-\" writes to standard output\n"
           "  --selected         exports only the selected addresses\n"
           "  --backup FILE      writes every data file as it is (addresses, the vault still\n"
           "                     enciphered, vehicles with their photos, print profiles,\n"
           "                     settings) into FILE, a tar archive with a MANIFEST of sizes\n"
           "                     and SHA-256 digests: the copy that loses nothing\n"
           "  --restore FILE     checks a backup whole, then puts its files back; each file\n"
           "                     it replaces is kept in before-restore-DATE in the data\n"
           "                     folder, and data files the backup does not hold are left\n"
           "                     as they are\n"
           "  --sync             syncs the address book both ways with the address book of\n"
           "                     the CardDAV account set up before (in the window, or with\n"
           "                     --server and --user, which set it up or change it); the\n"
           "                     password comes from the desktop's secret store, else from\n"
           "                     the first line of standard input when that is no terminal\n"
           "  --screenshot FILE  saves the first screen as a PNG picture and quits\n"
           "  --make-icon NAME   puts a launcher named NAME on the desktop and quits\n"
           "  --help             shows this text\n"
           "\n"
           "Import, export, backup, restore and sync open no window: they print one line\n"
           "and end with status 0, or with a message on standard error and\n"
           "status 1 (2 for arguments that make no sense). They refuse while Quillfield is\n"
           "running.\n";
}

// Looks at every position, so "--export csv out.csv" counts. --selected, --server or --user alone
// do not, nor does --screenshot.
bool command_line_requested(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--import" || a == "--export" || a == "--backup" || a == "--restore" || a == "--make-icon" ||
            a == "--sync" || a == "--help" || a == "-h")
            return true;
    return false;
}

// The forms that need the window program's ArchiveForms; the rest run in either program.
bool archive_form_requested(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--backup" || a == "--restore" || a == "--sync") return true;
    return false;
}

int run_command_line(const std::vector<std::string>& args, const std::string& program_folder, std::ostream& out,
                     std::ostream& err, const ArchiveForms& archive_forms) {
    const Request r = parse(args);
    // A problem is reported before --help is looked at, so "--help --bogus" ends with status 2.
    if (!r.problem.empty()) {
        err << r.problem << "\nTry quillfield --help.\n";
        return exit_usage;
    }
    if (r.help) {
        out << command_line_help();
        return 0;
    }
    // A launcher on the desktop touches no data file and needs no lock.
    if (r.make_icon) {
        const std::string written =
            make_desktop_link(r.file, program_folder + "quillfield", program_folder, SpecialFolder::desktop);
        if (written.empty()) {
            err << "Quillfield: no desktop launcher written for \"" << r.file << "\".\n";
            return exit_failure;
        }
        out << written << "\n";
        return 0;
    }
    const AppPaths paths = make_app_paths(program_folder);
    if (!folder_exists(paths.data_folder)) make_folders(paths.data_folder);
    InstanceLock lock;
    // The lock stays with `lock` for the rest of this function, so each form below runs while it
    // is held.
    if (!lock.acquire(paths.lock_file, paths.fallback_lock_file)) {
        err << "Quillfield is already running. Please close Quillfield and try again.\n";
        return exit_failure;
    }
    // No other copy can be saving now: temporary files of data files are
    // leftovers of interrupted saves, as the window finds them at its start.
    remove_data_folder_leftovers(paths);
    if (r.sync) {
        // A null pointer means the running program does not carry that form; the message then
        // sends the user to quillfield-window.
        if (archive_forms.sync != nullptr) return archive_forms.sync(paths, r.server, r.user, out, err);
        err << "The contacts are synced by quillfield-window, beside quillfield.\n";
        return exit_failure;
    }
    if (r.backup || r.restore) {
        const ArchiveForms::Form form = r.backup ? archive_forms.backup : archive_forms.restore;
        if (form != nullptr) return form(paths, r.file, out, err);
        err << "Backups are made and restored by quillfield-window, beside quillfield.\n";
        return exit_failure;
    }
    // Reached only for import and export: the book is loaded only by them, once the lock is held.
    AddressBook book;
    book.file = paths.address_file;
    std::string error;
    if (!load_addresses(book, error)) {
        err << error << "\n";
        return exit_failure;
    }
    // A damaged book was read as far as it goes; the message says what was kept.
    if (!error.empty()) err << error << "\n";
    // Import runs when --import was given; any other request reaching here is treated as an
    // export.
    return r.import ? import_file(book, r.file, out, err) : export_file(book, r, out, err);
}

}  // namespace qf
