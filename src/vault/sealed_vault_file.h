// The vault's sealed file "password20.qfv": the same plain record bytes the
// enciphered "password10.dat" holds (the image save_vault enciphers), sealed
// under a key derived from the master password with Argon2id and sealed with
// XChaCha20-Poly1305.
//
// File (little-endian), a 96-byte header and the sealed records:
//    0  8 bytes  magic "QFVAULT" and a zero byte
//    8  u16      format version, 1
//   10  u16      key derivation, 1 = Argon2id v1.3
//   12  u32      opslimit (Argon2id passes)
//   16  u32      memlimit in KiB
//   20  16 bytes salt
//   36  32 bytes key check: BLAKE2b-256 of bytes 0 ... 35, keyed with the MAC key
//   68  24 bytes nonce, fresh at every save
//   92  u32      sealed length: the plain bytes + 16
//   96           the sealed records: XChaCha20-Poly1305 of the plain bytes
//                under the record key, the whole 96-byte header as associated
//                data, then the 16-byte tag
//
// Keys: Argon2id of the master password (its UTF-8 bytes in Normalization
// Form C, so a password typed with a different composition of the same
// letters opens the file) with the header's salt and limits gives 64 bytes:
// the first 32 are the record key, the last 32 the MAC key.
//
// Opening: the header is judged first, without deriving anything (magic,
// version, key derivation, limits, the sealed length against the file's
// size); then the keys are derived and the key check compared in constant
// time: a mismatch is a wrong password. A key check that matches but a tag
// that does not verify means the sealed bytes or the header behind the key
// check (nonce, length) were changed: the file is damaged.
//
// A kept key (SealedVaultKey) holds the 64 key bytes in memory of their own
// while the vault is open, so a save derives nothing; a new master password
// gets a new salt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/sealing.h"
#include "shell/byte_buffer.h"

namespace qf {

constexpr const char* sealed_vault_file_name = "password20.qfv";
constexpr std::array<uint8_t, 8> sealed_vault_magic{'Q', 'F', 'V', 'A', 'U', 'L', 'T', 0};
constexpr uint16_t sealed_vault_version = 1;
constexpr uint16_t sealed_kdf_argon2id13 = 1;

constexpr size_t sealed_version_at = 8;
constexpr size_t sealed_kdf_at = 10;
constexpr size_t sealed_opslimit_at = 12;
constexpr size_t sealed_memlimit_at = 16;
constexpr size_t sealed_salt_at = 20;
constexpr size_t sealed_key_check_at = sealed_salt_at + seal_salt_bytes;       // 36
constexpr size_t sealed_nonce_at = sealed_key_check_at + seal_digest_bytes;    // 68
constexpr size_t sealed_length_at = sealed_nonce_at + seal_nonce_bytes;        // 92
constexpr size_t sealed_header_size = sealed_length_at + 4;                    // 96
static_assert(sealed_header_size == 96);

// The master password: UTF-8 of 1 to 32 characters.
constexpr size_t sealed_password_max = 32;

// Argon2id's cost: passes over memory_kib KiB.
struct SealedKdfParams {
    uint32_t opslimit = 0;
    uint32_t memory_kib = 0;
    bool operator==(const SealedKdfParams&) const = default;
};

// The costs a file may ask for. A header outside them is refused before
// anything is derived or allocated, so a hostile file cannot make the
// program take a gigabyte per try, nor a minute.
struct SealedKdfLimits {
    uint32_t min_opslimit;
    uint32_t max_opslimit;
    uint32_t min_memory_kib;
    uint32_t max_memory_kib;
    bool admit(const SealedKdfParams& params) const {
        return params.opslimit >= min_opslimit && params.opslimit <= max_opslimit &&
               params.memory_kib >= min_memory_kib && params.memory_kib <= max_memory_kib;
    }
};

// What real files may ask for: 1 to 20 passes over 64 MiB to 1 GiB. Tests
// and the fuzz target pass cheaper limits of their own.
constexpr SealedKdfLimits sealed_file_limits{1, 20, 64u * 1024u, 1024u * 1024u};

// Where calibration starts and what it never goes below.
constexpr SealedKdfParams sealed_kdf_floor{2, 64u * 1024u};

struct SealedHeader {
    uint16_t version = 0;
    uint16_t kdf = 0;
    SealedKdfParams kdf_params;
    std::array<uint8_t, seal_salt_bytes> salt{};
    std::array<uint8_t, seal_digest_bytes> key_check{};
    std::array<uint8_t, seal_nonce_bytes> nonce{};
    uint32_t sealed_length = 0;
};

enum class SealedOpen {
    opened,          // the plain records are in `plain`, the key is kept
    wrong_password,  // the key check does not match: nothing else was tried
    damaged,         // the key check matches but the records fail their tag; or,
                     // found before deriving: the file ends inside its header
                     // (an empty file too) or its size disagrees with its
                     // sealed length
    unsupported,     // a vault file of another version or key derivation
    bad_limits,      // asks for a cost outside the limits: nothing was derived
    not_a_vault,     // does not begin with the magic
    no_memory,       // the key derivation's or the records' memory could not be had
};

// The key while the vault is open: the record key and the MAC key (32 bytes
// each, in SecretBytes) with the salt and costs they were derived under.
class SealedVaultKey {
public:
    bool held() const { return !bytes_.empty() && held_; }
    const SealedKdfParams& kdf_params() const { return params_; }
    const std::array<uint8_t, seal_salt_bytes>& salt() const { return salt_; }
    std::span<const uint8_t, seal_key_bytes> record_key() const {
        return std::span<const uint8_t, seal_key_bytes>(bytes_.data(), seal_key_bytes);
    }
    std::span<const uint8_t, seal_key_bytes> mac_key() const {
        return std::span<const uint8_t, seal_key_bytes>(bytes_.data() + seal_key_bytes, seal_key_bytes);
    }
    // Where the 64 key bytes lie (null when none were ever derived): for the
    // check that wipe() zeroes them.
    const uint8_t* key_bytes() const { return bytes_.data(); }

    // Zeroes the key bytes and forgets salt and costs; the key is no longer
    // held. Its memory is released at destruction or the next derivation.
    void wipe();

private:
    friend SealedOpen derive_sealed_key(std::string_view, const SealedKdfParams&,
                                        const std::array<uint8_t, seal_salt_bytes>&, SealedVaultKey&);
    SecretBytes bytes_;
    SealedKdfParams params_;
    std::array<uint8_t, seal_salt_bytes> salt_{};
    bool held_ = false;
};

// True for a password the file can be sealed under: well-formed UTF-8 of 1
// to 32 characters (code points; counted in Normalization Form C).
bool sealed_password_fits(std::string_view password);

// Derives the key of `password` under `params` and `salt` into `key`.
// opened when it is held; wrong_password when the password does not fit;
// no_memory when the derivation's memory could not be had (key not held).
// Costs are not judged here: callers check them against their limits.
SealedOpen derive_sealed_key(std::string_view password, const SealedKdfParams& params,
                             const std::array<uint8_t, seal_salt_bytes>& salt, SealedVaultKey& key);

enum class SealedKeyMade {
    made,
    bad_password,  // not 1 to 32 characters of UTF-8
    bad_limits,    // params outside the limits
    no_memory,
};

// A key for a new file or a new master password: a fresh random salt and
// `params` (from calibrate_sealed_kdf for a new file, or the open file's for
// a change of password). `key` is held only when the result is made.
SealedKeyMade new_sealed_key(std::string_view password, const SealedKdfParams& params, SealedVaultKey& key,
                             const SealedKdfLimits& limits = sealed_file_limits);

// Reads and judges the header of `file` (the whole file, for its size)
// without deriving anything. True when the file may be tried with a
// password; otherwise `refusal` says why (not_a_vault, unsupported,
// bad_limits or damaged).
bool read_sealed_header(std::span<const uint8_t> file, const SealedKdfLimits& limits, SealedHeader& header,
                        SealedOpen& refusal);

// Opens the file with the master password: derives the key (kept in `key`
// when opened) and puts the plain records in `plain`. On any other result
// `plain` is empty (wiped) and `key` is not held.
SealedOpen open_sealed_vault(std::span<const uint8_t> file, std::string_view password, SealedVaultKey& key,
                             ByteBuffer& plain, const SealedKdfLimits& limits = sealed_file_limits);

// The same with a kept key, deriving nothing (the load that checks a save):
// wrong_password when the file's salt or costs are not the key's.
SealedOpen reopen_sealed_vault(std::span<const uint8_t> file, const SealedVaultKey& key, ByteBuffer& plain);

// The whole file for `plain` under a held key, with a fresh nonce, in
// `file`. False (file empty) when the key is not held, the plain text is too
// large (the sealed length must fit 31 bits) or memory could not be had.
bool seal_vault(std::span<const uint8_t> plain, const SealedVaultKey& key, ByteBuffer& file);

// Costs for a new file on this machine: one derivation takes about
// `target_seconds`, over at least 64 MiB (sealed_kdf_floor) and at most
// 1 GiB (and an eighth of the machine's memory); memory grows first, then
// passes. Times a few derivations, so it takes a second or a few.
SealedKdfParams calibrate_sealed_kdf(double target_seconds = 0.5);

}  // namespace qf
