// The sealed vault file's reader over arbitrary bytes, under cheap key
// costs (at most 3 passes over 64 KiB), so a hostile header cannot make a
// run slow. The first byte chooses what the rest is:
//   0: a whole file, opened with a fixed password: whatever it holds, it
//      opens only as a file of the documented shape, to records of exactly
//      the length its header gives, and then opens again with the kept key;
//   1: records, sealed here under the fixed password, then changed by the
//      edits the input begins with (a count, then position and XOR-value
//      pairs): the file as sealed opens to exactly those records; a file
//      changed anywhere, header or sealed bytes, never opens.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vault/sealed_vault_file.h"

namespace {

constexpr qf::SealedKdfLimits fuzz_limits{1, 3, 8, 64};
constexpr const char* password = "Plume";

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<uint8_t> bytes_of(const qf::ByteBuffer& buffer) {
    if (buffer.empty()) return {};
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

void open_file(std::span<const uint8_t> file) {
    qf::SealedVaultKey key;
    qf::ByteBuffer plain;
    const qf::SealedOpen result = qf::open_sealed_vault(file, password, key, plain, fuzz_limits);
    if (result != qf::SealedOpen::opened) {
        check(plain.empty() && !key.held());
        return;
    }
    check(key.held());
    check(file.size() == qf::sealed_header_size + plain.size() + qf::seal_tag_bytes);
    const std::vector<uint8_t> first = bytes_of(plain);
    check(qf::reopen_sealed_vault(file, key, plain) == qf::SealedOpen::opened);
    check(bytes_of(plain) == first);
}

const qf::SealedVaultKey& fixed_key() {
    static qf::SealedVaultKey key;
    if (!key.held()) check(qf::new_sealed_key(password, {1, 8}, key, fuzz_limits) == qf::SealedKeyMade::made);
    return key;
}

void seal_and_change(const uint8_t* data, size_t size) {
    size_t edits = size > 0 ? data[0] % 9 : 0;
    size_t at = 1;
    struct Edit {
        size_t position;
        uint8_t value;
    };
    std::vector<Edit> changes;
    for (; edits > 0 && at + 3 <= size; --edits, at += 3) {
        changes.push_back({static_cast<size_t>(data[at] | (data[at + 1] << 8)), data[at + 2]});
    }
    const std::span<const uint8_t> records(data + std::min(at, size), size - std::min(at, size));

    qf::ByteBuffer sealed;
    check(qf::seal_vault(records, fixed_key(), sealed));
    std::vector<uint8_t> file = bytes_of(sealed);
    qf::SealedVaultKey key;
    qf::ByteBuffer plain;
    check(qf::open_sealed_vault(file, password, key, plain, fuzz_limits) == qf::SealedOpen::opened);
    check(bytes_of(plain) == std::vector<uint8_t>(records.begin(), records.end()));

    const std::vector<uint8_t> original = file;
    for (const Edit& edit : changes) file[edit.position % file.size()] ^= edit.value;
    if (file == original) return;
    check(qf::open_sealed_vault(file, password, key, plain, fuzz_limits) != qf::SealedOpen::opened);
    check(plain.empty() && !key.held());
    check(qf::reopen_sealed_vault(file, fixed_key(), plain) != qf::SealedOpen::opened);
    check(plain.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    if (data[0] % 2 == 0) {
        open_file(std::span<const uint8_t>(data + 1, size - 1));
    } else {
        seal_and_change(data + 1, size - 1);
    }
    return 0;
}
