// The cipher's second engine: the processor's AES instructions. Only the
// cipher's own code calls these; everything else goes through DoEncrypt and
// DoDecrypt, which choose the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/aes.h"

namespace qf {

// True when the processor running the program has AES instructions
// (checked once, at the first call).
bool aes_instructions_available();

// `blocks` consecutive 16-byte blocks in place with a schedule SetKey
// prepared for the direction. Only to be called when the instructions are
// available.
void encipher_blocks_with_instructions(const KeySchedule& schedule, uint8_t* buffer, size_t blocks);
void decipher_blocks_with_instructions(const KeySchedule& schedule, uint8_t* buffer, size_t blocks);

}  // namespace qf
