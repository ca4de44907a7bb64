// What the import fuzz targets share: a work folder in memory, a book that
// already holds one address, and the checks after an import: nothing that
// was in the book is lost, every added address is a whole record whose
// texts fit their fields.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "addresses/address_book.h"
#include "addresses/address_import.h"
#include "platform/unicode_text.h"
#include "toolkit/dialog.h"
#include "work_folder.h"

namespace qf::fuzz {

// The reader's sizes for one run, from the input's last bytes: one run in
// four with the usual sizes, the others with a look-ahead of 16 to 271
// bytes and blocks of 1 to 64; every other run reads a vCard file in two
// halves at once whatever its size.
inline ImportOptions reader_sizes(const uint8_t* data, size_t size) {
    ImportOptions options;
    if (size < 2) return options;
    const uint8_t a = data[size - 1], b = data[size - 2];
    if (a % 4 != 0) {
        options.look_ahead = 16 + b;
        options.block_size = 1 + (a >> 2);
    }
    if (a % 2 != 0) options.parallel_from = 0;
    return options;
}

class ImportBench {
public:
    ImportBench() : folder_("qf_fuzz_import") {
        book.file = folder_.path() + "/address10.dat";
        buffer_create(dialog_values_size, slots_);
        AddressFields keep;
        keep[address_first] = "Keep";
        keep[address_last] = "Me";
        put_address_slots(slots_, keep);
        build_address_record(book, slots_, 7, address_kind_live, 0);
        if (!append_address_record(book)) std::abort();
        index_addresses(book);
    }
    std::string input(const uint8_t* data, size_t size) const {
        const std::string path = folder_.path() + "/input";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
        return path;
    }

    void check(const AddressImport& target) {
        std::string error;
        if (!finish_import(book, error)) std::abort();
        if (book.count() != 1 + target.added()) std::abort();
        bool kept = false;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i) {
            if (!read_address(book, i, entry)) std::abort();
            // Exactly 17 texts, each with its zero byte, fill the record.
            size_t text_bytes = 0;
            for (const std::string& text : entry.fields) {
                // At most a field's characters, in well-formed UTF-8.
                if (char_count(text) > static_cast<size_t>(address_text_max) || !valid_utf8_text(text))
                    std::abort();
                text_bytes += text.size() + 1;
            }
            if (static_cast<int32_t>(text_bytes) + address_texts_at !=
                address_record_length(book.records, entry.offset))
                std::abort();
            kept = kept || (entry.id == 7 && entry.fields[address_first] == "Keep" && entry.fields[address_last] == "Me");
            if (entry.id != 7 && (entry.id < 8 || entry.id > 7 + target.added())) std::abort();
        }
        if (!kept) std::abort();
    }

    AddressBook book;

private:
    WorkFolder folder_;
    ByteBuffer slots_;
};

}  // namespace qf::fuzz
