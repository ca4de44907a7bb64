// Ed25519 detached signatures: a downloaded installer is run only when its
// signature verifies against the maker's public key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qf {

constexpr size_t signature_key_bytes = 32;
constexpr size_t signature_bytes = 64;

// A public key or a signature as bytes: raw bytes of the expected length,
// or that many bytes written in hexadecimal or base64 (blanks and line ends
// around the text ignored). Empty when the text is none of these.
std::vector<uint8_t> signature_decode(const std::string& text, size_t expected_bytes);

// True only when `signature` (64 bytes) is a valid Ed25519 signature of
// `message` under `public_key` (32 bytes).
bool signature_verifies(const std::vector<uint8_t>& message, const std::vector<uint8_t>& signature,
                        const std::vector<uint8_t>& public_key);

}  // namespace qf
