// AES: the table-driven engine, kept for processors without AES
// instructions, and the entry points, which pick the engine. The tables are not typed in: they are computed at compile
// time from the field arithmetic of FIPS-197 (GF(2^8) modulo x^8 + x^4 + x^3 +
// x + 1), so each entry follows visibly from its definition.
#include "cipher/aes.h"

#include <array>
#include <iostream>

#include "cipher/aes_instructions.h"
#include "cipher/wipe.h"

namespace qf {

namespace {

// ---- field arithmetic -----------------------------------------------------

constexpr uint8_t times_x(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

constexpr uint8_t multiply(uint8_t a, uint8_t b) {
    uint8_t product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        a = times_x(a);
        b >>= 1;
    }
    return product;
}

constexpr uint8_t rotate_byte(uint8_t a, int n) {
    return static_cast<uint8_t>((a << n) | (a >> (8 - n)));
}

// S-box: the multiplicative inverse (0 for 0) followed by the affine map.
// Inverses come from the powers of the generator 03, which run through all
// 255 non-zero elements: the inverse of 03^k is 03^(255 - k).
constexpr std::array<uint8_t, 256> make_sbox() {
    std::array<uint8_t, 256> power{};
    std::array<uint8_t, 256> log{};
    uint8_t value = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = value;
        log[value] = static_cast<uint8_t>(k);
        value = multiply(value, 0x03);
    }
    std::array<uint8_t, 256> sbox{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t inverse = x == 0 ? 0 : power[(255 - log[x]) % 255];
        sbox[x] = static_cast<uint8_t>(inverse ^ rotate_byte(inverse, 1) ^ rotate_byte(inverse, 2) ^
                                       rotate_byte(inverse, 3) ^ rotate_byte(inverse, 4) ^ 0x63);
    }
    return sbox;
}

constexpr std::array<uint8_t, 256> make_inverse(const std::array<uint8_t, 256>& sbox) {
    std::array<uint8_t, 256> inverse{};
    for (int x = 0; x < 256; ++x) inverse[sbox[x]] = static_cast<uint8_t>(x);
    return inverse;
}

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (static_cast<uint32_t>(b0) << 24) | (static_cast<uint32_t>(b1) << 16) |
           (static_cast<uint32_t>(b2) << 8) | b3;
}

constexpr uint32_t rotate_right(uint32_t w, int n) { return (w >> n) | (w << (32 - n)); }

constexpr auto sbox = make_sbox();
constexpr auto inverse_sbox = make_inverse(sbox);

static_assert(sbox[0x00] == 0x63 && sbox[0x53] == 0xED, "S-box values of FIPS-197 section 5.1.1");
static_assert(inverse_sbox[0x63] == 0x00, "inverse S-box");

// Round tables: table 0 maps a byte to the column MixColumns makes of
// SubBytes(byte) in row 0 ({02, 01, 01, 03} times the S-box value); tables 1-3
// are the same column rotated down by one, two and three rows. The
// deciphering tables do the same for InvSubBytes and InvMixColumns
// ({0e, 09, 0d, 0b}).
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

constexpr RoundTables make_encipher_tables() {
    RoundTables tables{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = sbox[x];
        const uint32_t column = word(multiply(s, 2), s, s, multiply(s, 3));
        for (int t = 0; t < 4; ++t) tables[t][x] = t == 0 ? column : rotate_right(column, 8 * t);
    }
    return tables;
}

constexpr RoundTables make_decipher_tables() {
    RoundTables tables{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = inverse_sbox[x];
        const uint32_t column =
            word(multiply(s, 0x0E), multiply(s, 0x09), multiply(s, 0x0D), multiply(s, 0x0B));
        for (int t = 0; t < 4; ++t) tables[t][x] = t == 0 ? column : rotate_right(column, 8 * t);
    }
    return tables;
}

constexpr RoundTables te = make_encipher_tables();
constexpr RoundTables td = make_decipher_tables();

constexpr uint8_t round_constants[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1B, 0x36};

constexpr uint8_t byte_of(uint32_t w, int n) { return static_cast<uint8_t>(w >> (24 - 8 * n)); }

uint32_t sub_word(uint32_t w) {
    return word(sbox[byte_of(w, 0)], sbox[byte_of(w, 1)], sbox[byte_of(w, 2)], sbox[byte_of(w, 3)]);
}

// InvMixColumns of one round-key word. The decipher tables include the
// inverse S-box, so the S-box is applied first to cancel it.
uint32_t inverse_mix_column(uint32_t w) {
    return td[0][sbox[byte_of(w, 0)]] ^ td[1][sbox[byte_of(w, 1)]] ^ td[2][sbox[byte_of(w, 2)]] ^
           td[3][sbox[byte_of(w, 3)]];
}

uint32_t load_word(const uint8_t* p) { return word(p[0], p[1], p[2], p[3]); }

void store_word(uint8_t* p, uint32_t w) {
    for (int n = 0; n < 4; ++n) p[n] = byte_of(w, n);
}

// The last round's column (no MixColumns): row r comes from the r-th word
// given, which the caller picks by the (inverse) row shift.
uint32_t last_encipher_column(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return word(sbox[byte_of(a, 0)], sbox[byte_of(b, 1)], sbox[byte_of(c, 2)], sbox[byte_of(d, 3)]);
}

uint32_t last_decipher_column(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return word(inverse_sbox[byte_of(a, 0)], inverse_sbox[byte_of(b, 1)], inverse_sbox[byte_of(c, 2)],
                inverse_sbox[byte_of(d, 3)]);
}

// ---- key schedule ---------------------------------------------------------

void expand_key(std::string_view key, int key_words, int rounds, uint32_t* w) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    for (int i = 0; i < key_words; ++i) w[i] = load_word(bytes + 4 * i);
    const int total = 4 * (rounds + 1);
    for (int i = key_words; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % key_words == 0) {
            temp = sub_word(rotate_right(temp, 24)) ^
                   (static_cast<uint32_t>(round_constants[i / key_words - 1]) << 24);
        } else if (key_words > 6 && i % key_words == 4) {
            temp = sub_word(temp);
        }
        w[i] = w[i - key_words] ^ temp;
    }
}

void invert_schedule(const uint32_t* encrypt, int rounds, uint32_t* decrypt) {
    for (int round = 0; round <= rounds; ++round) {
        for (int c = 0; c < 4; ++c) {
            const uint32_t w = encrypt[4 * (rounds - round) + c];
            const bool outer = round == 0 || round == rounds;
            decrypt[4 * round + c] = outer ? w : inverse_mix_column(w);
        }
    }
}

// ---- whole-buffer operations ----------------------------------------------

bool run_blocks(std::string_view key, uint8_t* buffer, size_t length, CipherDirection direction,
                const char* refusal, const CipherMessage& message, AesEngine engine) {
    KeySchedule schedule;
    if (!SetKey(key, direction, schedule)) {
        wipe_schedule(schedule);
        if (message) {
            message(refusal);
        } else {
            std::cerr << refusal << '\n';
        }
        return false;
    }
    const size_t blocks = buffer == nullptr ? 0 : length / aes_block_size;
    if (engine == AesEngine::best) engine = best_aes_engine();
    if (engine == AesEngine::instructions && aes_instructions_available()) {
        if (direction == CipherDirection::encrypt) {
            encipher_blocks_with_instructions(schedule, buffer, blocks);
        } else {
            decipher_blocks_with_instructions(schedule, buffer, blocks);
        }
        wipe_schedule(schedule);
        return true;
    }
    // Two loops rather than one through a function pointer, so each block
    // function can be inlined into its loop.
    if (direction == CipherDirection::encrypt) {
        for (size_t i = 0; i < blocks; ++i) encipher_block(schedule, buffer + i * aes_block_size);
    } else {
        for (size_t i = 0; i < blocks; ++i) decipher_block(schedule, buffer + i * aes_block_size);
    }
    wipe_schedule(schedule);
    return true;
}

}  // namespace

KeySchedule::~KeySchedule() { wipe_schedule(*this); }

void wipe_schedule(KeySchedule& schedule) {
    wipe_memory(schedule.encrypt, sizeof schedule.encrypt);
    wipe_memory(schedule.decrypt, sizeof schedule.decrypt);
    schedule.rounds = 0;
}

bool SetKey(std::string_view key, CipherDirection direction, KeySchedule& schedule) {
    wipe_schedule(schedule);
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) return false;
    const int key_words = static_cast<int>(key.size() / 4);
    const int rounds = key_words + 6;
    expand_key(key, key_words, rounds, schedule.encrypt);
    if (direction == CipherDirection::decrypt) invert_schedule(schedule.encrypt, rounds, schedule.decrypt);
    schedule.rounds = rounds;
    return true;
}

void encipher_block(const KeySchedule& schedule, uint8_t block[aes_block_size]) {
    const uint32_t* rk = schedule.encrypt;
    uint32_t s0 = load_word(block) ^ rk[0];
    uint32_t s1 = load_word(block + 4) ^ rk[1];
    uint32_t s2 = load_word(block + 8) ^ rk[2];
    uint32_t s3 = load_word(block + 12) ^ rk[3];
    // Column c of the next state takes row r from column c + r (ShiftRows).
    for (int round = 1; round < schedule.rounds; ++round) {
        rk += 4;
        const uint32_t t0 = te[0][byte_of(s0, 0)] ^ te[1][byte_of(s1, 1)] ^ te[2][byte_of(s2, 2)] ^
                            te[3][byte_of(s3, 3)] ^ rk[0];
        const uint32_t t1 = te[0][byte_of(s1, 0)] ^ te[1][byte_of(s2, 1)] ^ te[2][byte_of(s3, 2)] ^
                            te[3][byte_of(s0, 3)] ^ rk[1];
        const uint32_t t2 = te[0][byte_of(s2, 0)] ^ te[1][byte_of(s3, 1)] ^ te[2][byte_of(s0, 2)] ^
                            te[3][byte_of(s1, 3)] ^ rk[2];
        const uint32_t t3 = te[0][byte_of(s3, 0)] ^ te[1][byte_of(s0, 1)] ^ te[2][byte_of(s1, 2)] ^
                            te[3][byte_of(s2, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // The last round has no MixColumns: the S-box alone.
    rk += 4;
    store_word(block, last_encipher_column(s0, s1, s2, s3) ^ rk[0]);
    store_word(block + 4, last_encipher_column(s1, s2, s3, s0) ^ rk[1]);
    store_word(block + 8, last_encipher_column(s2, s3, s0, s1) ^ rk[2]);
    store_word(block + 12, last_encipher_column(s3, s0, s1, s2) ^ rk[3]);
}

void decipher_block(const KeySchedule& schedule, uint8_t block[aes_block_size]) {
    const uint32_t* rk = schedule.decrypt;
    uint32_t s0 = load_word(block) ^ rk[0];
    uint32_t s1 = load_word(block + 4) ^ rk[1];
    uint32_t s2 = load_word(block + 8) ^ rk[2];
    uint32_t s3 = load_word(block + 12) ^ rk[3];
    // Column c of the next state takes row r from column c - r (InvShiftRows).
    for (int round = 1; round < schedule.rounds; ++round) {
        rk += 4;
        const uint32_t t0 = td[0][byte_of(s0, 0)] ^ td[1][byte_of(s3, 1)] ^ td[2][byte_of(s2, 2)] ^
                            td[3][byte_of(s1, 3)] ^ rk[0];
        const uint32_t t1 = td[0][byte_of(s1, 0)] ^ td[1][byte_of(s0, 1)] ^ td[2][byte_of(s3, 2)] ^
                            td[3][byte_of(s2, 3)] ^ rk[1];
        const uint32_t t2 = td[0][byte_of(s2, 0)] ^ td[1][byte_of(s1, 1)] ^ td[2][byte_of(s0, 2)] ^
                            td[3][byte_of(s3, 3)] ^ rk[2];
        const uint32_t t3 = td[0][byte_of(s3, 0)] ^ td[1][byte_of(s2, 1)] ^ td[2][byte_of(s1, 2)] ^
                            td[3][byte_of(s0, 3)] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    store_word(block, last_decipher_column(s0, s3, s2, s1) ^ rk[0]);
    store_word(block + 4, last_decipher_column(s1, s0, s3, s2) ^ rk[1]);
    store_word(block + 8, last_decipher_column(s2, s1, s0, s3) ^ rk[2]);
    store_word(block + 12, last_decipher_column(s3, s2, s1, s0) ^ rk[3]);
}

AesEngine best_aes_engine() {
    return aes_instructions_available() ? AesEngine::instructions : AesEngine::tables;
}

bool DoEncrypt(std::string_view key, uint8_t* buffer, size_t length, const CipherMessage& message,
               AesEngine engine) {
    return run_blocks(key, buffer, length, CipherDirection::encrypt, "DoEncrypt SetKey Error", message, engine);
}

bool DoDecrypt(std::string_view key, uint8_t* buffer, size_t length, const CipherMessage& message,
               AesEngine engine) {
    return run_blocks(key, buffer, length, CipherDirection::decrypt, "DoDecrypt SetKey Error", message, engine);
}

}  // namespace qf
