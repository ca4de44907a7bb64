// AES (FIPS-197) in electronic-codebook mode on whole 16-byte blocks, in
// place. The password vault is the only user: it enciphers its file header and
// data region with a 32-byte key (AES-256).
//
// Every call of DoEncrypt / DoDecrypt expands its own key schedule, uses it
// for all blocks of that call and wipes it before returning, so no key
// material outlives a call and the functions share no state between threads.
//
// Two engines give the same bytes: the processor's AES instructions, used
// where the processor has them (checked at run time; constant time, several
// blocks at once), and table-driven code for every other processor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qf {

constexpr int aes_block_size = 16;
// 4 x (14 + 1) words for AES-256, held in a 256-byte array per schedule.
constexpr int aes_schedule_words = 64;

enum class CipherDirection { encrypt, decrypt };

// The round keys of one call. `encrypt` holds the FIPS-197 key expansion;
// `decrypt` the schedule of the equivalent inverse cipher (round keys in
// reverse order, InvMixColumns applied to all but the first and last). The
// destructor wipes both, so an early return cannot leave them behind.
struct KeySchedule {
    uint32_t encrypt[aes_schedule_words] = {};
    uint32_t decrypt[aes_schedule_words] = {};
    int rounds = 0;  // 10, 12 or 14 once a key is set; 0 when none is

    KeySchedule() = default;
    KeySchedule(const KeySchedule&) = delete;
    KeySchedule& operator=(const KeySchedule&) = delete;
    ~KeySchedule();
};

// Overwrites both round-key arrays (256 zero bytes each) and the round count.
void wipe_schedule(KeySchedule& schedule);

// Accepts a key of 16, 24 or 32 bytes (AES-128, -192, -256) and fills the
// enciphering schedule, and for CipherDirection::decrypt also the inverse one.
// Any other length is refused: false, and the schedule is left wiped.
bool SetKey(std::string_view key, CipherDirection direction, KeySchedule& schedule);

// One block in place, with a schedule that SetKey prepared for the direction.
void encipher_block(const KeySchedule& schedule, uint8_t block[aes_block_size]);
void decipher_block(const KeySchedule& schedule, uint8_t block[aes_block_size]);

// Where a refused key is reported: the text "DoEncrypt SetKey Error" or
// "DoDecrypt SetKey Error". The interface shows it in a system message box
// without a caption of its own; when no callback is given it goes to standard
// error.
using CipherMessage = std::function<void(const std::string& text)>;

// Which code runs the blocks. `best` is the instructions where the processor
// has them, else the tables; asking for the instructions on a processor
// without them gets the tables too. Tests and benchmarks name an engine.
enum class AesEngine { best, tables, instructions };

// The engine `best` stands for on this processor.
AesEngine best_aes_engine();

// Enciphers length / 16 consecutive blocks from the start of the buffer, each
// on its own with the same key (no chaining, no initial vector, no padding).
// Bytes after the last whole block are left as they are. A refused key
// reports the message and leaves the buffer unchanged; the result is false.
bool DoEncrypt(std::string_view key, uint8_t* buffer, size_t length,
               const CipherMessage& message = {}, AesEngine engine = AesEngine::best);
// The same with the inverse cipher.
bool DoDecrypt(std::string_view key, uint8_t* buffer, size_t length,
               const CipherMessage& message = {}, AesEngine engine = AesEngine::best);

}  // namespace qf
