// Arbitrary bytes as "address10.dat": load, index in both view modes, read
// every listed address, search, sort with rewrite and save must neither crash
// nor read outside the data. The sort must keep exactly the records of
// non-zero kind that the walk finds (byte for byte), in key order, and the
// file must end up as the image of the set.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_search.h"
#include "record_checks.h"
#include "work_folder.h"

namespace {

using qf::fuzz::read_bytes;
using qf::fuzz::write_bytes;

// The bytes the file must hold for the records in memory.
std::string set_image(const qf::AddressBook& book) { return qf::fuzz::file_form(book.records, qf::address_text_layout()); }

std::vector<qf::fuzz::KeptRecord> kept_records(const qf::AddressBook& book) {
    return qf::fuzz::kept_records(book.records, qf::address_texts_at, qf::address_kind_at, qf::address_kind_dead,
                                  [&](int32_t offset) { return qf::address_sort_key(book, offset); });
}

void check_listed(const qf::AddressBook& book) {
    qf::AddressEntry entry;
    for (int32_t i = 0; i < book.count(); ++i) {
        if (!qf::read_address(book, i, entry)) std::abort();
        if (entry.kind != qf::address_kind_live) std::abort();
        if (book.selected_only && entry.selected == 0) std::abort();
        const int32_t length = qf::address_record_length(book.records, entry.offset);
        size_t text_bytes = 0;
        for (const std::string& text : entry.fields) text_bytes += text.size();
        if (length == 0 || text_bytes > static_cast<size_t>(length - qf::address_texts_at)) std::abort();
    }
    if (book.all_selected && book.count() == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const qf::fuzz::WorkFolder folder("qf_fuzz_addresses");
    qf::AddressBook book;
    book.file = folder.path() + "/address10.dat";
    write_bytes(book.file, data, size);
    std::string error;
    if (!qf::load_addresses(book, error)) std::abort();
    // A file without a marker is written back byte for byte; a marked one
    // loses stray markers and repairs what is not UTF-8.
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (qf::fuzz::round_trips(input, qf::address_text_layout()) && set_image(book) != input) std::abort();
    check_listed(book);
    book.selected_only = 1;
    qf::index_addresses(book);
    check_listed(book);
    book.selected_only = 0;
    qf::index_addresses(book);

    // A search text from the first bytes, so matching paths are reached too.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 3));
    const auto mode = static_cast<qf::SearchMode>(size > 0 ? 1 + data[0] % 5 : 1);
    if (!qf::search_addresses(book, text, mode, error)) std::abort();
    check_listed(book);

    const auto before = kept_records(book);
    if (!qf::sort_addresses(book, error)) std::abort();
    check_listed(book);
    qf::fuzz::check_sort_kept(before, kept_records(book), qf::sort_key_less);

    if (read_bytes(book.file) != set_image(book)) std::abort();
    if (!qf::save_addresses(book, error)) std::abort();
    if (read_bytes(book.file) != set_image(book)) std::abort();
    return 0;
}
