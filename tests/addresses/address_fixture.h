// An address book over a fresh temporary folder, and records built byte by
// byte from the file layout, independent of the code under test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "toolkit/dialog.h"

namespace qf::test {

using Bytes = std::vector<uint8_t>;

inline void add_u32(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// One address record as the file lays it out. `texts` may hold fewer than 17
// fields; the rest are empty.
inline Bytes address_record(uint32_t id, uint8_t kind, uint8_t selected,
                            const std::vector<std::string>& texts, uint32_t reserved = 0) {
    Bytes body;
    body.push_back('Q');
    body.push_back('L');
    body.push_back('R');
    body.push_back('K');
    add_u32(body, id);
    body.push_back(kind);
    body.push_back(selected);
    add_u32(body, reserved);
    for (size_t i = 0; i < 17; ++i) {
        if (i < texts.size()) body.insert(body.end(), texts[i].begin(), texts[i].end());
        body.push_back(0);
    }
    Bytes record;
    add_u32(record, static_cast<uint32_t>(body.size() + 4));
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

inline Bytes joined(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// First, Last, Company and optionally more fields, in field order.
inline AddressFields fields_of(std::vector<std::string> texts) {
    AddressFields fields;
    for (size_t i = 0; i < texts.size() && i < fields.size(); ++i) fields[i] = texts[i];
    return fields;
}

class AddressFixture : public ::testing::Test {
protected:
    std::string folder;
    AddressBook book;
    ByteBuffer dialog_values;
    std::string error;

    void SetUp() override {
        char pattern[] = "/tmp/qf_addresses_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        book.file = folder + "/address10.dat";
        buffer_create(dialog_values_size, dialog_values);
        buffer_fill(dialog_values, 0, dialog_values_size, 0);
    }
    void TearDown() override {
        std::error_code code;
        std::filesystem::remove_all(folder, code);
    }

    void write_file(const Bytes& bytes) {
        std::ofstream out(book.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes file_bytes() const {
        std::ifstream in(book.file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void load_file_bytes(const Bytes& bytes) {
        write_file(bytes);
        ASSERT_TRUE(load_addresses(book, error)) << error;
    }
    // Appends an address the way the add dialog hands it over.
    int32_t append(const AddressFields& fields, int32_t id, int32_t kind = address_kind_live) {
        put_address_slots(dialog_values, fields);
        const int32_t size = build_address_record(book, dialog_values, id, kind, 0);
        EXPECT_TRUE(append_address_record(book));
        return size;
    }
    // One field of every listed address, in list order.
    std::vector<std::string> listed(AddressField field = address_last) const {
        std::vector<std::string> texts;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i) {
            EXPECT_TRUE(read_address(book, i, entry));
            texts.push_back(entry.fields[static_cast<size_t>(field)]);
        }
        return texts;
    }
    std::vector<int32_t> listed_ids() const {
        std::vector<int32_t> ids;
        AddressEntry entry;
        for (int32_t i = 0; i < book.count(); ++i)
            if (read_address(book, i, entry)) ids.push_back(entry.id);
        return ids;
    }
};

}  // namespace qf::test
