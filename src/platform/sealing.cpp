/*
 * Puts libsodium behind span-based functions: Argon2id key derivation, XChaCha20-Poly1305 sealing
 * and opening, keyed BLAKE2b, constant-time comparison, random numbers, memory locking and an
 * owner for guarded secret blocks. Each entry point first calls sodium_ready, which runs
 * sodium_init once per process and remembers whether it worked; the functions that report failure
 * turn a failed init into false or no_memory. Output buffers are zeroed before any work and again
 * on failure, so a caller that skips the result still reads zeros rather than partial secrets.
 */
#include "platform/sealing.h"

#include <sodium.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace qf {

// These tie the header's fixed span extents to libsodium's sizes, so a mismatch stops the build
// instead of reading or writing past a buffer.
static_assert(seal_salt_bytes == crypto_pwhash_SALTBYTES);
static_assert(seal_key_bytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(seal_nonce_bytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(seal_tag_bytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(seal_digest_bytes == crypto_generichash_BYTES);

namespace {

// A function-local static is initialised once, thread-safely; sodium_init gives 0 on success and 1
// when already initialised, and both count as ready.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Relaxed order is enough: the value is a count and guards no other data.
std::atomic<uint64_t> derivations{0};

}  // namespace

// The source is left empty so that its destructor's release() frees nothing.
SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_), size_(other.size_) {
    other.bytes_ = nullptr;
    other.size_ = 0;
}

// Without the self check, release() would free the block and then keep the freed pointer.
SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        release();
        bytes_ = other.bytes_;
        size_ = other.size_;
        other.bytes_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool SecretBytes::allocate(size_t size) {
    // Releasing first means a failed allocation leaves the object empty rather than holding the
    // old block.
    release();
    if (size == 0 || !sodium_ready()) return false;
    void* block = sodium_malloc(size);
    if (!block) return false;
    bytes_ = static_cast<uint8_t*>(block);
    size_ = size;
    sodium_memzero(bytes_, size_);
    return true;
}

void SecretBytes::wipe() {
    if (bytes_) sodium_memzero(bytes_, size_);
}

void SecretBytes::release() {
    if (!bytes_) return;
    // sodium_free zeroes too; the explicit pass keeps that true whatever
    // the library's version does.
    sodium_memzero(bytes_, size_);
    sodium_free(bytes_);
    bytes_ = nullptr;
    size_ = 0;
}

Derivation derive_argon2id(std::string_view password, std::span<const uint8_t, seal_salt_bytes> salt,
                           uint32_t passes, uint32_t memory_kib, std::span<uint8_t> out) {
    // Zeroing first means every early return below leaves out all zero, as the header promises.
    if (!out.empty()) sodium_memzero(out.data(), out.size());
    if (!sodium_ready()) return Derivation::no_memory;
    // KiB to bytes in 64 bits: 4194304 KiB gives 4294967296 bytes, which would overflow a 32-bit
    // product.
    const unsigned long long memory = static_cast<unsigned long long>(memory_kib) * 1024u;
    if (out.size() < crypto_pwhash_BYTES_MIN || out.size() > crypto_pwhash_BYTES_MAX ||
        password.size() > crypto_pwhash_PASSWD_MAX || passes < crypto_pwhash_argon2id_OPSLIMIT_MIN ||
        passes > crypto_pwhash_argon2id_OPSLIMIT_MAX || memory < crypto_pwhash_argon2id_MEMLIMIT_MIN ||
        memory > crypto_pwhash_argon2id_MEMLIMIT_MAX) {
        return Derivation::refused;
    }
    // Counted only after the checks, so a refused call adds nothing to argon2id_derivations.
    derivations.fetch_add(1, std::memory_order_relaxed);
    const int result = crypto_pwhash(out.data(), out.size(), password.data(), password.size(), salt.data(), passes,
                                     static_cast<size_t>(memory), crypto_pwhash_ALG_ARGON2ID13);
    if (result == 0) return Derivation::done;
    // The parameters were checked above: what is left is memory.
    sodium_memzero(out.data(), out.size());
    return Derivation::no_memory;
}

uint64_t argon2id_derivations() {
    return derivations.load(std::memory_order_relaxed);
}

void keyed_blake2b(std::span<const uint8_t> key, std::span<const uint8_t> message, std::span<uint8_t> out) {
    sodium_ready();
    // Nothing is reported back; the key and out lengths go to the library as given.
    crypto_generichash(out.data(), out.size(), message.data(), message.size(), key.data(), key.size());
}

bool same_secret_bytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    if (a.size() != b.size()) return false;
    // Two empty spans are equal without handing possibly null pointers to the library.
    if (a.empty()) return true;
    sodium_ready();
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void keep_out_of_swap(void* bytes, size_t size) {
    sodium_ready();
    // A failed lock is ignored; the bytes stay usable, only swappable.
    if (bytes != nullptr && size > 0) (void)sodium_mlock(bytes, size);
}

void allow_swap(void* bytes, size_t size) {
    sodium_ready();
    if (bytes != nullptr && size > 0) (void)sodium_munlock(bytes, size);
}

void random_bytes(std::span<uint8_t> out) {
    sodium_ready();
    if (!out.empty()) randombytes_buf(out.data(), out.size());
}

uint32_t random_below(uint32_t bound) {
    // For 0 and 1 the only answer is 0, so the generator is not touched.
    if (bound < 2) return 0;
    sodium_ready();
    return randombytes_uniform(bound);
}

bool seal_xchacha20poly1305(std::span<const uint8_t> plain, std::span<const uint8_t> associated,
                            std::span<const uint8_t, seal_nonce_bytes> nonce,
                            std::span<const uint8_t, seal_key_bytes> key, std::span<uint8_t> sealed) {
    // The sealed buffer must fit exactly: a 100-byte plain text needs 116 bytes.
    if (!sodium_ready() || plain.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX ||
        sealed.size() != plain.size() + seal_tag_bytes) {
        return false;
    }
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &written, plain.data(), plain.size(),
                                               associated.data(), associated.size(), nullptr, nonce.data(),
                                               key.data());
    return written == sealed.size();
}

bool open_xchacha20poly1305(std::span<const uint8_t> sealed, std::span<const uint8_t> associated,
                            std::span<const uint8_t, seal_nonce_bytes> nonce,
                            std::span<const uint8_t, seal_key_bytes> key, std::span<uint8_t> plain) {
    if (!plain.empty()) sodium_memzero(plain.data(), plain.size());
    // The size test comes before the subtraction, so a sealed span shorter than the tag cannot
    // wrap the unsigned difference.
    if (!sodium_ready() || sealed.size() < seal_tag_bytes || plain.size() != sealed.size() - seal_tag_bytes) {
        return false;
    }
    unsigned long long length = 0;
    // An empty plain text has no bytes to point at; the library writes none.
    uint8_t none = 0;
    uint8_t* into = plain.empty() ? &none : plain.data();
    // A failed tag or an unexpected length zeroes plain again, since the library may have written
    // part of it.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(into, &length, nullptr, sealed.data(), sealed.size(),
                                                   associated.data(), associated.size(), nonce.data(),
                                                   key.data()) != 0 ||
        length != plain.size()) {
        if (!plain.empty()) sodium_memzero(plain.data(), plain.size());
        return false;
    }
    return true;
}

uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 when the value is unknown.
    if (pages <= 0 || page_size <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

}  // namespace qf
