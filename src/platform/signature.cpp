/*
 * Turns text into key or signature bytes of a fixed length and checks Ed25519 detached signatures
 * with libsodium. Decoding tries raw bytes, then hexadecimal, then base64, and takes each form
 * only when it covers the whole trimmed text and yields exactly the expected count.
 */
#include "platform/signature.h"

#include <sodium.h>

namespace qf {

namespace {

// Runs sodium_init once and keeps whether it worked.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Text made only of blanks gives an empty string.
std::string without_blanks_around(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::vector<uint8_t> signature_decode(const std::string& text, size_t expected_bytes) {
    // Raw bytes are tested before trimming, so leading or trailing bytes that look like blanks are
    // kept.
    if (text.size() == expected_bytes) return {text.begin(), text.end()};
    if (!sodium_ready()) return {};
    const std::string trimmed = without_blanks_around(text);
    std::vector<uint8_t> out(expected_bytes);
    size_t length = 0;
    const char* end = nullptr;
    // For 32 bytes this needs exactly 64 hex digits; end must reach the text's end, which rejects
    // trailing characters.
    if (trimmed.size() == expected_bytes * 2 &&
        sodium_hex2bin(out.data(), out.size(), trimmed.data(), trimmed.size(), nullptr, &length, &end) == 0 &&
        length == expected_bytes && end == trimmed.data() + trimmed.size())
        return out;
    // The encoded length counts the terminating zero, so 32 bytes need 44 characters and 64 bytes
    // need 88.
    if (trimmed.size() == sodium_base64_encoded_len(expected_bytes, sodium_base64_VARIANT_ORIGINAL) - 1 &&
        sodium_base642bin(out.data(), out.size(), trimmed.data(), trimmed.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) == 0 &&
        length == expected_bytes && end == trimmed.data() + trimmed.size())
        return out;
    return {};
}

bool signature_verifies(const std::vector<uint8_t>& message, const std::vector<uint8_t>& signature,
                        const std::vector<uint8_t>& public_key) {
    // Wrong-sized keys or signatures are rejected before the library reads fixed-length buffers.
    if (!sodium_ready() || signature.size() != crypto_sign_BYTES || public_key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

}  // namespace qf
