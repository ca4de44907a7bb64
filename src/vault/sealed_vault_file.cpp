// The sealed vault file: header, keys, sealing and opening, calibration.
#include "vault/sealed_vault_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/text_coding.h"

namespace qf {

namespace {

constexpr size_t derived_bytes = 2 * seal_key_bytes;  // record key, then MAC key
constexpr size_t kib_per_mib = 1024;
// The largest sealed length: the whole file must stay within what the
// program reads (read_data_file's INT32_MAX bytes).
constexpr uint32_t max_sealed_length = static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - sealed_header_size;

void put_u16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t get_u16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t get_u32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

using HeaderBytes = std::array<uint8_t, sealed_header_size>;

// The header as it is written, key check and all.
HeaderBytes header_bytes(const SealedHeader& header) {
    HeaderBytes bytes{};
    std::copy(sealed_vault_magic.begin(), sealed_vault_magic.end(), bytes.begin());
    put_u16(bytes.data() + sealed_version_at, header.version);
    put_u16(bytes.data() + sealed_kdf_at, header.kdf);
    put_u32(bytes.data() + sealed_opslimit_at, header.kdf_params.opslimit);
    put_u32(bytes.data() + sealed_memlimit_at, header.kdf_params.memory_kib);
    std::copy(header.salt.begin(), header.salt.end(), bytes.begin() + sealed_salt_at);
    std::copy(header.key_check.begin(), header.key_check.end(), bytes.begin() + sealed_key_check_at);
    std::copy(header.nonce.begin(), header.nonce.end(), bytes.begin() + sealed_nonce_at);
    put_u32(bytes.data() + sealed_length_at, header.sealed_length);
    return bytes;
}

// The key check of the header's first 36 bytes under the MAC key.
std::array<uint8_t, seal_digest_bytes> key_check_of(std::span<const uint8_t> header, const SealedVaultKey& key) {
    std::array<uint8_t, seal_digest_bytes> check{};
    keyed_blake2b(key.mac_key(), header.first(sealed_key_check_at), check);
    return check;
}

// The bytes Argon2id is given for a password: its NFC form. False when the
// password does not fit (not UTF-8, empty or over 32 characters).
bool password_form(std::string_view password, WipedText& form) {
    if (password.empty() || !valid_utf8_text(password)) return false;
    // 32 characters in NFC take at most 128 bytes; a decomposed form (a
    // letter and its marks, Hangul jamo) takes a few times that at most. So
    // a longer text cannot fit, and NFC is never given a huge one.
    if (password.size() > 16 * sealed_password_max) return false;
    form.get() = nfc(password);
    const size_t characters = char_count(form.get());
    return characters >= 1 && characters <= sealed_password_max;
}

// The header has been judged sound; the key is held. Checks the key, then
// opens the records into `plain`.
SealedOpen open_with_key(std::span<const uint8_t> file, const SealedHeader& header, const SealedVaultKey& key,
                         ByteBuffer& plain) {
    const std::span<const uint8_t> head = file.first(sealed_header_size);
    const auto check = key_check_of(head, key);
    if (!same_secret_bytes(check, header.key_check)) return SealedOpen::wrong_password;
    const size_t plain_size = header.sealed_length - seal_tag_bytes;
    if (plain_size > 0) {
        buffer_create(static_cast<int64_t>(plain_size), plain);
        if (plain.empty()) return SealedOpen::no_memory;
    }
    const std::span<uint8_t> into(plain.data(), plain_size);
    if (!open_xchacha20poly1305(file.subspan(sealed_header_size), head, header.nonce, key.record_key(), into)) {
        wipe_buffer(plain);
        return SealedOpen::damaged;
    }
    return SealedOpen::opened;
}

// Limits that admit any cost: for a file checked against a kept key, where
// nothing is derived.
constexpr SealedKdfLimits any_cost{0, std::numeric_limits<uint32_t>::max(), 0,
                                   std::numeric_limits<uint32_t>::max()};

}  // namespace

void SealedVaultKey::wipe() {
    bytes_.wipe();
    held_ = false;
    params_ = {};
    wipe_memory(salt_.data(), salt_.size());
}

bool sealed_password_fits(std::string_view password) {
    WipedText form;
    return password_form(password, form);
}

SealedOpen derive_sealed_key(std::string_view password, const SealedKdfParams& params,
                             const std::array<uint8_t, seal_salt_bytes>& salt, SealedVaultKey& key) {
    key.wipe();
    WipedText form;
    if (!password_form(password, form)) return SealedOpen::wrong_password;
    if (key.bytes_.size() != derived_bytes && !key.bytes_.allocate(derived_bytes)) return SealedOpen::no_memory;
    const Derivation derived =
        derive_argon2id(form.get(), salt, params.opslimit, params.memory_kib, key.bytes_.span());
    if (derived != Derivation::done) {
        key.bytes_.wipe();
        return derived == Derivation::no_memory ? SealedOpen::no_memory : SealedOpen::bad_limits;
    }
    key.params_ = params;
    key.salt_ = salt;
    key.held_ = true;
    return SealedOpen::opened;
}

SealedKeyMade new_sealed_key(std::string_view password, const SealedKdfParams& params, SealedVaultKey& key,
                             const SealedKdfLimits& limits) {
    key.wipe();
    if (!sealed_password_fits(password)) return SealedKeyMade::bad_password;
    if (!limits.admit(params)) return SealedKeyMade::bad_limits;
    std::array<uint8_t, seal_salt_bytes> salt{};
    random_bytes(salt);
    switch (derive_sealed_key(password, params, salt, key)) {
        case SealedOpen::opened:
            return SealedKeyMade::made;
        case SealedOpen::wrong_password:
            return SealedKeyMade::bad_password;
        case SealedOpen::bad_limits:
            return SealedKeyMade::bad_limits;
        default:
            return SealedKeyMade::no_memory;
    }
}

bool read_sealed_header(std::span<const uint8_t> file, const SealedKdfLimits& limits, SealedHeader& header,
                        SealedOpen& refusal) {
    header = {};
    const size_t magic_seen = std::min(file.size(), sealed_vault_magic.size());
    if (!std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(magic_seen), sealed_vault_magic.begin())) {
        refusal = SealedOpen::not_a_vault;
        return false;
    }
    // A file that begins as a vault but ends before its header is one cut short.
    if (file.size() < sealed_header_size) {
        refusal = SealedOpen::damaged;
        return false;
    }
    const uint8_t* bytes = file.data();
    header.version = get_u16(bytes + sealed_version_at);
    header.kdf = get_u16(bytes + sealed_kdf_at);
    // A later version may lay out everything after its number differently.
    if (header.version != sealed_vault_version || header.kdf != sealed_kdf_argon2id13) {
        refusal = SealedOpen::unsupported;
        return false;
    }
    header.kdf_params = {get_u32(bytes + sealed_opslimit_at), get_u32(bytes + sealed_memlimit_at)};
    std::copy_n(bytes + sealed_salt_at, seal_salt_bytes, header.salt.begin());
    std::copy_n(bytes + sealed_key_check_at, seal_digest_bytes, header.key_check.begin());
    std::copy_n(bytes + sealed_nonce_at, seal_nonce_bytes, header.nonce.begin());
    header.sealed_length = get_u32(bytes + sealed_length_at);
    if (!limits.admit(header.kdf_params)) {
        refusal = SealedOpen::bad_limits;
        return false;
    }
    if (header.sealed_length < seal_tag_bytes || header.sealed_length > max_sealed_length ||
        file.size() - sealed_header_size != header.sealed_length) {
        refusal = SealedOpen::damaged;
        return false;
    }
    return true;
}

SealedOpen open_sealed_vault(std::span<const uint8_t> file, std::string_view password, SealedVaultKey& key,
                             ByteBuffer& plain, const SealedKdfLimits& limits) {
    key.wipe();
    wipe_buffer(plain);
    SealedHeader header;
    SealedOpen refusal = SealedOpen::not_a_vault;
    if (!read_sealed_header(file, limits, header, refusal)) return refusal;
    const SealedOpen derived = derive_sealed_key(password, header.kdf_params, header.salt, key);
    if (derived != SealedOpen::opened) return derived;
    const SealedOpen opened = open_with_key(file, header, key, plain);
    if (opened != SealedOpen::opened) key.wipe();
    return opened;
}

SealedOpen reopen_sealed_vault(std::span<const uint8_t> file, const SealedVaultKey& key, ByteBuffer& plain) {
    wipe_buffer(plain);
    SealedHeader header;
    SealedOpen refusal = SealedOpen::not_a_vault;
    if (!read_sealed_header(file, any_cost, header, refusal)) return refusal;
    if (!key.held() || header.kdf_params != key.kdf_params() || header.salt != key.salt()) {
        return SealedOpen::wrong_password;
    }
    return open_with_key(file, header, key, plain);
}

bool seal_vault(std::span<const uint8_t> plain, const SealedVaultKey& key, ByteBuffer& file) {
    buffer_free(file);
    if (!key.held() || plain.size() > max_sealed_length - seal_tag_bytes) return false;
    SealedHeader header;
    header.version = sealed_vault_version;
    header.kdf = sealed_kdf_argon2id13;
    header.kdf_params = key.kdf_params();
    header.salt = key.salt();
    header.sealed_length = static_cast<uint32_t>(plain.size() + seal_tag_bytes);
    random_bytes(header.nonce);
    HeaderBytes bytes = header_bytes(header);
    header.key_check = key_check_of(bytes, key);
    bytes = header_bytes(header);

    buffer_create(static_cast<int64_t>(sealed_header_size + header.sealed_length), file);
    if (file.empty()) return false;
    std::copy(bytes.begin(), bytes.end(), file.data());
    const std::span<uint8_t> sealed(file.data() + sealed_header_size, header.sealed_length);
    if (!seal_xchacha20poly1305(plain, bytes, header.nonce, key.record_key(), sealed)) {
        buffer_free(file);
        return false;
    }
    return true;
}

SealedKdfParams calibrate_sealed_kdf(double target_seconds) {
    // The most memory a derivation may take here, in whole MiB.
    uint64_t cap_kib = sealed_file_limits.max_memory_kib;
    if (const uint64_t memory = physical_memory_bytes(); memory > 0) cap_kib = std::min(cap_kib, memory / 8 / 1024);
    cap_kib = std::max<uint64_t>(cap_kib / kib_per_mib * kib_per_mib, sealed_kdf_floor.memory_kib);

    SecretBytes out;
    if (!out.allocate(derived_bytes)) return sealed_kdf_floor;
    std::array<uint8_t, seal_salt_bytes> salt{};
    random_bytes(salt);
    // Seconds one derivation under `params` takes; negative when it failed.
    const auto time_one = [&](const SealedKdfParams& params) {
        const auto start = std::chrono::steady_clock::now();
        const Derivation derived =
            derive_argon2id("calibration", salt, params.opslimit, params.memory_kib, out.span());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return derived == Derivation::done ? seconds : -1.0;
    };

    SealedKdfParams params = sealed_kdf_floor;
    double seconds = time_one(params);
    if (seconds <= 0 || seconds >= target_seconds) return params;
    // Memory first: the time grows about linearly with it.
    const double wanted_kib = params.memory_kib * target_seconds / seconds;
    const uint64_t memory_kib = std::clamp<uint64_t>(static_cast<uint64_t>(wanted_kib) / kib_per_mib * kib_per_mib,
                                                     sealed_kdf_floor.memory_kib, cap_kib);
    if (memory_kib != params.memory_kib) {
        const SealedKdfParams larger{params.opslimit, static_cast<uint32_t>(memory_kib)};
        const double larger_seconds = time_one(larger);
        if (larger_seconds <= 0) return params;
        params = larger;
        seconds = larger_seconds;
    }
    // Then passes, when memory has reached its cap and there is time left.
    if (params.memory_kib == cap_kib && seconds < target_seconds) {
        const double wanted_passes = std::round(params.opslimit * target_seconds / seconds);
        params.opslimit = static_cast<uint32_t>(
            std::clamp<double>(wanted_passes, params.opslimit, sealed_file_limits.max_opslimit));
    }
    return params;
}

}  // namespace qf
