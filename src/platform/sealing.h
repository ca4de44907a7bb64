// The strong cryptography sealed files are built from, through libsodium:
// Argon2id (version 1.3) to turn a password into keys, XChaCha20-Poly1305 to
// seal and open bytes, keyed BLAKE2b for a short keyed digest, a constant-time
// comparison, random bytes and uniform random numbers, and memory of its own
// for secrets.
//
// Only this file and its source talk to libsodium for these; the modules
// above see plain spans of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qf {

constexpr size_t seal_salt_bytes = 16;   // Argon2id salt
constexpr size_t seal_key_bytes = 32;    // XChaCha20-Poly1305 key, BLAKE2b key
constexpr size_t seal_nonce_bytes = 24;  // XChaCha20-Poly1305 nonce
constexpr size_t seal_tag_bytes = 16;    // Poly1305 tag after the sealed bytes
constexpr size_t seal_digest_bytes = 32; // BLAKE2b-256

// Secret bytes (keys) in a block of their own: guard pages on both sides, a
// canary before it, locked into memory where the system allows so they never
// reach swap, and zeroed before the block is released.
class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes() { release(); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;

    // Replaces the block by one of `size` zero bytes. False when no memory
    // could be had (the bytes are then empty).
    bool allocate(size_t size);
    // Zeroes the bytes; the block stays until release().
    void wipe();
    // Zeroes the bytes and frees the block.
    void release();

    bool empty() const { return bytes_ == nullptr; }
    size_t size() const { return size_; }
    uint8_t* data() { return bytes_; }
    const uint8_t* data() const { return bytes_; }
    std::span<uint8_t> span() { return {bytes_, size_}; }
    std::span<const uint8_t> span() const { return {bytes_, size_}; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

enum class Derivation {
    done,
    no_memory,  // the memory asked for could not be had
    refused,    // parameters libsodium does not take (out length, limits)
};

// Argon2id v1.3 of `password` (its bytes as given) under `salt`, `passes`
// passes over `memory_kib` KiB, one lane, filling `out` (16 bytes or more).
// `out` is zeroed unless the result is done.
Derivation derive_argon2id(std::string_view password, std::span<const uint8_t, seal_salt_bytes> salt,
                           uint32_t passes, uint32_t memory_kib, std::span<uint8_t> out);

// How many derivations derive_argon2id has started in this process: what
// shows that a refused file or a save with a kept key cost none.
uint64_t argon2id_derivations();

// BLAKE2b of `message` keyed with `key` (16 to 64 bytes), into `out`
// (16 to 64 bytes; the digest's length is out's).
void keyed_blake2b(std::span<const uint8_t> key, std::span<const uint8_t> message, std::span<uint8_t> out);

// Equal contents, in a time that depends only on the length; false when the
// lengths differ.
bool same_secret_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Random bytes from the system's generator.
void random_bytes(std::span<uint8_t> out);

// A number from 0 to bound - 1, each as likely as the others (no modulo
// bias), from the same generator; 0 when bound is below 2.
uint32_t random_below(uint32_t bound);

// XChaCha20-Poly1305: `sealed` (plain's size + seal_tag_bytes) receives the
// ciphertext and its tag; `associated` is authenticated but not enciphered.
// False when the sizes do not fit (nothing is written then).
bool seal_xchacha20poly1305(std::span<const uint8_t> plain, std::span<const uint8_t> associated,
                            std::span<const uint8_t, seal_nonce_bytes> nonce,
                            std::span<const uint8_t, seal_key_bytes> key, std::span<uint8_t> sealed);

// The reverse: `plain` (sealed's size - seal_tag_bytes) receives the plain
// bytes. False when the tag does not verify (the sealed bytes, the
// associated bytes, the nonce or the key differ from the sealing) or the
// sizes do not fit; `plain` is then all zero.
bool open_xchacha20poly1305(std::span<const uint8_t> sealed, std::span<const uint8_t> associated,
                            std::span<const uint8_t, seal_nonce_bytes> nonce,
                            std::span<const uint8_t, seal_key_bytes> key, std::span<uint8_t> plain);

// The machine's physical memory in bytes (0 when the system does not say).
uint64_t physical_memory_bytes();

// Keeps `size` bytes at `bytes` out of swap where the system allows it (the
// locked-memory limit may refuse; the bytes are then used as they are).
void keep_out_of_swap(void* bytes, size_t size);
// Zeroes the bytes and lets them be swapped again.
void allow_swap(void* bytes, size_t size);

}  // namespace qf
