// AES with the processor's own AES instructions (AES-NI on x86), used where
// the processor has them. The instructions take no table lookups, so their
// time does not depend on the key or the data (no cache-timing leak), and
// eight independent blocks are kept in flight at once, as ECB allows.
//
// The round keys come from the same schedules as the table code: the
// enciphering schedule as it is, and the equivalent inverse cipher's schedule
// (already InvMixColumns-transformed), which is exactly what AESDEC expects.
#include "cipher/aes_instructions.h"

#include "cipher/wipe.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only when building for x86; on other targets the stubs at the end report that the
// instructions are missing and do nothing.
#define QF_AES_INSTRUCTIONS 1
#endif

namespace qf {

#ifdef QF_AES_INSTRUCTIONS

namespace {

// The key array holds room for the largest schedule. SetKey leaves rounds at 10, 12 or 14, so
// indexes 0 to rounds always fit in 15 entries.
constexpr int most_round_keys = 15;  // AES-256: 14 rounds + 1
// Blocks go through eight at a time, and the remainder goes one by one. With 21 blocks that is two
// passes of eight (16 blocks) and then 5 single blocks.
constexpr size_t lanes = 8;

// Round key `round` of a schedule as the 16 bytes the instructions take:
// words in column order, each word's most significant byte first.
__attribute__((target("sse2"))) __m128i round_key(const uint32_t* words, int round) {
    // Aligned to 16 so that the aligned load _mm_load_si128 may read it.
    alignas(16) uint8_t bytes[16];
    for (int c = 0; c < 4; ++c) {
        // The word 0x01020304 becomes the bytes 01 02 03 04, the byte order the AES instructions
        // expect for a round key.
        const uint32_t w = words[4 * round + c];
        bytes[4 * c] = static_cast<uint8_t>(w >> 24);
        bytes[4 * c + 1] = static_cast<uint8_t>(w >> 16);
        bytes[4 * c + 2] = static_cast<uint8_t>(w >> 8);
        bytes[4 * c + 3] = static_cast<uint8_t>(w);
    }
    const __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    // Only the stack copy is wiped; the key value returned in the register is the caller's to
    // handle.
    wipe_memory(bytes, sizeof bytes);
    return key;
}

// One round on eight blocks held in registers, the round key loaded once.
#define QF_EIGHT(op, k)       \
    do {                      \
        s0 = op(s0, k);       \
        s1 = op(s1, k);       \
        s2 = op(s2, k);       \
        s3 = op(s3, k);       \
        s4 = op(s4, k);       \
        s5 = op(s5, k);       \
        s6 = op(s6, k);       \
        s7 = op(s7, k);       \
    } while (false)

// Expands into one function per direction. The round keys are converted once per call into
// keys[0..rounds], and each block gets the first-key XOR, rounds - 1 middle rounds with round_op
// and a final round with last_op. Unaligned loads and stores let the buffer start at any address.
// With blocks 0 both loops are skipped, and keys is wiped before return.
#define QF_RUN_BLOCKS(name, round_op, last_op)                                                      \
    __attribute__((target("aes,sse2"))) void name(const uint32_t* words, int rounds, uint8_t* buffer, \
                                                  size_t blocks) {                                  \
        __m128i keys[most_round_keys];                                                              \
        for (int r = 0; r <= rounds; ++r) keys[r] = round_key(words, r);                            \
        auto* data = reinterpret_cast<__m128i*>(buffer);                                            \
        size_t i = 0;                                                                               \
        for (; i + lanes <= blocks; i += lanes) {                                                   \
            __m128i* p = data + i;                                                                  \
            const __m128i k0 = keys[0];                                                             \
            __m128i s0 = _mm_xor_si128(_mm_loadu_si128(p), k0);                                     \
            __m128i s1 = _mm_xor_si128(_mm_loadu_si128(p + 1), k0);                                 \
            __m128i s2 = _mm_xor_si128(_mm_loadu_si128(p + 2), k0);                                 \
            __m128i s3 = _mm_xor_si128(_mm_loadu_si128(p + 3), k0);                                 \
            __m128i s4 = _mm_xor_si128(_mm_loadu_si128(p + 4), k0);                                 \
            __m128i s5 = _mm_xor_si128(_mm_loadu_si128(p + 5), k0);                                 \
            __m128i s6 = _mm_xor_si128(_mm_loadu_si128(p + 6), k0);                                 \
            __m128i s7 = _mm_xor_si128(_mm_loadu_si128(p + 7), k0);                                 \
            for (int r = 1; r < rounds; ++r) {                                                      \
                const __m128i k = keys[r];                                                          \
                QF_EIGHT(round_op, k);                                                              \
            }                                                                                       \
            const __m128i last = keys[rounds];                                                      \
            QF_EIGHT(last_op, last);                                                                \
            _mm_storeu_si128(p, s0);                                                                \
            _mm_storeu_si128(p + 1, s1);                                                            \
            _mm_storeu_si128(p + 2, s2);                                                            \
            _mm_storeu_si128(p + 3, s3);                                                            \
            _mm_storeu_si128(p + 4, s4);                                                            \
            _mm_storeu_si128(p + 5, s5);                                                            \
            _mm_storeu_si128(p + 6, s6);                                                            \
            _mm_storeu_si128(p + 7, s7);                                                            \
        }                                                                                           \
        for (; i < blocks; ++i) {                                                                   \
            __m128i s = _mm_xor_si128(_mm_loadu_si128(data + i), keys[0]);                          \
            for (int r = 1; r < rounds; ++r) s = round_op(s, keys[r]);                              \
            _mm_storeu_si128(data + i, last_op(s, keys[rounds]));                                   \
        }                                                                                           \
        wipe_memory(keys, sizeof keys);                                                             \
    }

// The two functions differ only in their instructions, so the decipher pass gives the right bytes
// only when it is handed the inverse-cipher schedule.
QF_RUN_BLOCKS(encipher_run, _mm_aesenc_si128, _mm_aesenclast_si128)
QF_RUN_BLOCKS(decipher_run, _mm_aesdec_si128, _mm_aesdeclast_si128)

#undef QF_RUN_BLOCKS
#undef QF_EIGHT

bool check_processor() {
    // Fills in the processor data that __builtin_cpu_supports reads, so the check is valid even
    // when it first runs during static initialisation.
    __builtin_cpu_init();
    // Both features are required because the run functions are compiled with target("aes,sse2").
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
}

}  // namespace

bool aes_instructions_available() {
    // The function-local static makes the check run only once; C++ guarantees that its
    // initialisation happens once even when several threads call at the same time.
    static const bool available = check_processor();
    return available;
}

// This does not check that the instructions are present; the caller must have checked
// aes_instructions_available.
void encipher_blocks_with_instructions(const KeySchedule& schedule, uint8_t* buffer, size_t blocks) {
    encipher_run(schedule.encrypt, schedule.rounds, buffer, blocks);
}

void decipher_blocks_with_instructions(const KeySchedule& schedule, uint8_t* buffer, size_t blocks) {
    // Reads schedule.decrypt, which SetKey fills only when it was called for
    // CipherDirection::decrypt.
    decipher_run(schedule.decrypt, schedule.rounds, buffer, blocks);
}

#else

// With no x86 instructions the answer is always false, and the two block functions below leave the
// buffer untouched.
bool aes_instructions_available() { return false; }
void encipher_blocks_with_instructions(const KeySchedule&, uint8_t*, size_t) {}
void decipher_blocks_with_instructions(const KeySchedule&, uint8_t*, size_t) {}

#endif

}  // namespace qf
