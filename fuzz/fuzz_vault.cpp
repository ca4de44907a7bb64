// The vault's readers over arbitrary bytes. The first byte chooses what the
// rest is:
//   0: deciphered record data: index, parse every record, sort keys, sort and
//      compaction must stay inside the data, keep exactly the live records
//      and leave them in key order;
//   1: a whole vault file, loaded with a fixed master password (mostly the
//      locked path: a wrong key deciphers the header to noise);
//   2: a plain header and data region, enciphered here under the fixed
//      password and then loaded, so the stored length and the records behind
//      an opening header are reached as well.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cipher/aes.h"
#include "vault/vault_file.h"

namespace {

const std::string master = "Plume";

void check(bool condition) {
    if (!condition) std::abort();
}

void load_plain_records(qf::Vault& vault, const uint8_t* data, size_t size) {
    lock_vault(vault);
    vault.records.used = 0;
    if (size == 0) return;
    qf::buffer_create(static_cast<int64_t>(size), vault.records.data);
    vault.records.data.put_bytes(0, data, static_cast<int64_t>(size));
    vault.records.used = static_cast<int32_t>(size);
}

// Every listed record parses within the data, then sorting and compaction
// keep the same set of live records, sorted by key.
void walk_records(qf::Vault& vault) {
    qf::index_vault(vault);
    const int32_t live = vault.count();
    std::vector<std::string> titles;
    for (int32_t i = 0; i < live; ++i) {
        const qf::VaultRecordInfo info = qf::parse_vault_record(vault, i);
        check(info.offset >= 0 && info.offset < vault.used());
        check(vault.fields.count >= 0 && vault.fields.count <= qf::vault_lines);
        titles.push_back(info.title);
        qf::vault_sort_key(vault, info.offset);
    }
    check(qf::parse_vault_record(vault, live).offset == -1);

    qf::sort_vault_records(vault, {}, {});
    qf::index_vault(vault);
    check(vault.count() == live);
    std::vector<std::string> keys;
    std::vector<std::string> sorted_titles;
    for (int32_t i = 0; i < vault.count(); ++i) {
        keys.push_back(qf::vault_sort_key(vault, vault.index.at(i)));
        sorted_titles.push_back(qf::parse_vault_record(vault, i).title);
    }
    check(std::is_sorted(keys.begin(), keys.end()));
    std::sort(titles.begin(), titles.end());
    std::sort(sorted_titles.begin(), sorted_titles.end());
    check(titles == sorted_titles);

    const int32_t before = vault.used();
    qf::compact_vault_records(vault);
    qf::index_vault(vault);
    check(vault.count() == live && vault.used() <= before);
}

void load_file_image(qf::Vault& vault, const uint8_t* data, size_t size) {
    qf::ByteBuffer image;
    if (size > 0) {
        qf::buffer_create(static_cast<int64_t>(size), image);
        image.put_bytes(0, data, static_cast<int64_t>(size));
    }
    const qf::VaultLoad result = qf::open_vault_image(vault, image, static_cast<int64_t>(size), master);
    check(result != qf::VaultLoad::opened || vault.used() >= 0);
    check(vault.used() <= static_cast<int32_t>(vault.records.data.size()));
    if (result == qf::VaultLoad::opened) walk_records(vault);
}

// A header that opens under the fixed password, with the input's stored
// length and data region.
void load_opening_image(qf::Vault& vault, const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(qf::vault_header_size, 0);
    file[0] = static_cast<uint8_t>(master.size());
    std::copy(master.begin(), master.end(), file.begin() + 1);
    for (size_t i = 0; i < 4 && i < size; ++i) file[qf::vault_used_offset + i] = data[i];
    if (size > 4) file.insert(file.end(), data + 4, data + size);
    qf::DoEncrypt(qf::vault_key(master), file.data(), file.size());
    load_file_image(vault, file.data(), file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    qf::Vault vault;
    switch (data[0] % 3) {
        case 0:
            load_plain_records(vault, data + 1, size - 1);
            walk_records(vault);
            break;
        case 1:
            load_file_image(vault, data + 1, size - 1);
            break;
        default:
            load_opening_image(vault, data + 1, size - 1);
            break;
    }
    return 0;
}
