// Speed of the address book's data work on a large book.
//
//   bench_addresses [count]     (default 50000 addresses)
//
// Generates a book in name-scrambled order with a mix of full names, first
// names only and companies only, writes it to a temporary folder, then times:
// load and index, reading every address, one sort with rewrite (from the
// scrambled file each time), one edit (append, kill the old copy, sort,
// rewrite), one search with save, and the index rebuild of a view switch. Each step is
// run several times; the best and the mean are printed. Writes are flushed to
// disk as in the program, so the folder's disk counts.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_changes.h"
#include "addresses/address_search.h"
#include "bench_support.h"
#include "toolkit/dialog.h"

namespace {

using qf::bench::Clock;
using qf::bench::Generator;
using qf::bench::time_ms;
using qf::bench::Timing;

const std::vector<const char*> first_names = {"John", "Anne", "Mary", "Robert", "Linda", "Michael",
                                              "Susan", "David", "Karen", "James", "Zoë", "Émilie"};
const std::vector<const char*> last_names = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller",
                                             "Davis", "Garcia", "Wilson", "Taylor", "Müller", "O'Neil"};
const std::vector<const char*> companies = {"", "", "Acme Corp", "Zeta LLC", "Baker Bros", "Northwind"};
const std::vector<const char*> cities = {"Springfield", "Albany", "Portland", "Austin", "Denver"};

qf::AddressFields make_address(Generator& g, int i) {
    qf::AddressFields f;
    const uint32_t shape = g.next() % 10;
    if (shape != 0) f[qf::address_first] = g.pick(first_names);
    if (shape > 1) f[qf::address_last] = std::string(g.pick(last_names)) + std::to_string(g.next() % 1000);
    f[qf::address_company] = shape == 0 ? "Company " + std::to_string(i) : g.pick(companies);
    f[qf::address_line1] = std::to_string(1 + g.next() % 9999) + " Main Street";
    f[qf::address_city] = g.pick(cities);
    f[qf::address_state] = "NY";
    f[qf::address_zip] = std::to_string(10000 + g.next() % 89999);
    f[qf::address_home_phone] = "555-" + std::to_string(100 + g.next() % 899) + "-" + std::to_string(1000 + g.next() % 8999);
    f[qf::address_email] = "person" + std::to_string(i) + "@example.com";
    return f;
}

void report(const char* name, const Timing& t) {
    std::printf("  %-44s best %8.2f ms   mean %8.2f ms   (%d runs)\n", name, t.best, t.mean(), t.runs);
}

void fail(const char* what, const std::string& error) {
    std::fprintf(stderr, "%s failed: %s\n", what, error.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const int runs = 5;
    char pattern[] = "/tmp/qf_bench_addresses_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string scrambled = folder + "/scrambled.dat";
    std::string error;

    // The generated book, in the order it was made (not name order).
    {
        qf::AddressBook book;
        book.file = scrambled;
        qf::ByteBuffer slots;
        qf::buffer_create(qf::dialog_values_size, slots);
        Generator g;
        for (int i = 0; i < count; ++i) {
            qf::put_address_slots(slots, make_address(g, i));
            qf::build_address_record(book, slots, i + 1, qf::address_kind_live, 0);
            if (!qf::append_address_record(book)) fail("building the book", "append");
        }
        if (!qf::save_addresses(book, error)) fail("writing the book", error);
    }
    const auto bytes = std::filesystem::file_size(scrambled);
    std::printf("address book of %d addresses, %.1f MB, in %s\n", count, bytes / 1048576.0, folder.c_str());

    qf::AddressBook book;
    book.file = folder + "/address10.dat";
    const auto fresh_copy = [&] {
        std::filesystem::copy_file(scrambled, book.file, std::filesystem::copy_options::overwrite_existing);
    };

    Timing load, read_all, sort, edit, search, view_index;
    int32_t found = 0;
    for (int r = 0; r < runs; ++r) {
        fresh_copy();
        book.selected_only = 0;
        load.add(time_ms([&] {
            if (!qf::load_addresses(book, error)) fail("load", error);
        }));
        qf::AddressEntry entry;
        size_t characters = 0;
        read_all.add(time_ms([&] {
            for (int32_t i = 0; i < book.count(); ++i)
                if (qf::read_address(book, i, entry)) characters += entry.fields[qf::address_last].size();
        }));
        if (characters == 0) fail("reading", "no texts");
        sort.add(time_ms([&] {
            if (!qf::sort_addresses(book, error)) fail("sort", error);
        }));
        qf::ByteBuffer slots;
        qf::buffer_create(qf::dialog_values_size, slots);
        qf::read_address(book, book.count() / 2, entry);
        entry.fields[qf::address_last] = "Aardvark";
        qf::put_address_slots(slots, entry.fields);
        int32_t id = 0;
        edit.add(time_ms([&] {
            if (!qf::store_edited_address(book, book.count() / 2, slots, id, error)) fail("edit", error);
        }));
        search.add(time_ms([&] {
            if (!qf::search_addresses(book, "smi", qf::SearchMode::ok, error)) fail("search", error);
        }));
        found = book.count();
        view_index.add(time_ms([&] {
            book.selected_only = 0;
            qf::index_addresses(book);
        }));
    }
    report("load and index", load);
    report("read every address (all listed)", read_all);
    report("sort with rewrite (from scrambled order)", sort);
    report("edit: append, kill old copy, sort, rewrite", edit);
    report("search \"smi\" (OK): mark, index, save", search);
    report("index rebuild for \"All addresses\"", view_index);
    std::printf("the search selected %d of %d addresses\n", found, count);

    std::error_code code;
    std::filesystem::remove_all(folder, code);
    return 0;
}
