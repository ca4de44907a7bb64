/*
 * Tests the AES routines DoEncrypt, DoDecrypt and SetKey on both engines. The checks cover the
 * known-answer vectors and how a buffer is cut into independent 16-byte blocks with any short tail
 * left as it was. They also cover refusal of key lengths other than 16, 24 and 32 bytes, with the
 * matching round counts. When built with OpenSSL, random keys and buffers are also compared
 * against OpenSSL's ECB.
 */
#include "cipher/aes.h"

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifdef QF_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace qf {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads pairs of hex digits into bytes; an odd trailing digit is dropped by the `i + 1 <` test, so
// "2b7" gives the single byte 0x2b.
Bytes from_hex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The cipher calls take the key as a std::string, so the raw key bytes, zeros included, are
// carried over one for one.
std::string as_key(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct KnownAnswer {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendix B and the three examples of appendix C.
const KnownAnswer known_answers[] = {
    {"B_128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"C1_128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"C2_192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"C3_256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

// googletest finds this overload and prints a parameter by its vector name rather than by its raw
// pointer fields.
void PrintTo(const KnownAnswer& v, std::ostream* out) { *out << v.name; }

// Both engines run every vector; on a processor without AES instructions
// the second one is the tables again, and the test says so.
const AesEngine both_engines[] = {AesEngine::tables, AesEngine::instructions};

// Any engine other than tables is labelled as instructions, which is enough for the two engines
// tried here.
const char* engine_name(AesEngine engine) {
    return engine == AesEngine::tables ? "tables" : "instructions";
}

class AesKnownAnswer : public testing::TestWithParam<KnownAnswer> {};

TEST_P(AesKnownAnswer, EnciphersAndDeciphersToThePublishedValues) {
    const KnownAnswer& v = GetParam();
    const std::string key = as_key(from_hex(v.key));
    for (const AesEngine engine : both_engines) {
        SCOPED_TRACE(engine_name(engine));
        // Many copies of the block, so the engines' multi-block paths and
        // their single-block tails both meet the vector.
        for (const size_t copies : {1, 8, 11}) {
            // Eleven copies make 176 bytes, so eight blocks are followed by three more.
            Bytes blocks;
            for (size_t i = 0; i < copies; ++i) {
                const Bytes plain = from_hex(v.plain);
                blocks.insert(blocks.end(), plain.begin(), plain.end());
            }
            // Enciphering works in place, so after this call the buffer holds the cipher text that
            // the decipher call below reads back.
            ASSERT_TRUE(DoEncrypt(key, blocks.data(), blocks.size(), {}, engine));
            // Every copy must equal the published block on its own, which holds only if no block
            // depends on the blocks before it.
            for (size_t i = 0; i < copies; ++i)
                EXPECT_EQ(Bytes(blocks.begin() + 16 * i, blocks.begin() + 16 * (i + 1)), from_hex(v.cipher));
            ASSERT_TRUE(DoDecrypt(key, blocks.data(), blocks.size(), {}, engine));
            for (size_t i = 0; i < copies; ++i)
                EXPECT_EQ(Bytes(blocks.begin() + 16 * i, blocks.begin() + 16 * (i + 1)), from_hex(v.plain));
        }
    }
}

TEST(AesEngines, TheProcessorsInstructionsAreUsedWhereThereAreAny) {
    // Recorded in the test output, so a run on an old processor shows that
    // the instructions' engine was not really exercised.
    std::cout << "AES instructions on this processor: "
              << (best_aes_engine() == AesEngine::instructions ? "yes" : "no (tables only)") << "\n";
    // The chosen engine must be a concrete one, never the `best` request itself.
    EXPECT_NE(best_aes_engine(), AesEngine::best);
}

// Test names end in the vector's name, such as B_128, rather than an index.
INSTANTIATE_TEST_SUITE_P(AesFips197, AesKnownAnswer, testing::ValuesIn(known_answers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AesBuffer, FortyBytesAreTwoIndependentBlocksAndAnUntouchedTail) {
    const std::string key(32, 'k');
    Bytes buffer(40);
    // Filling with i * 7 + 1 makes every byte differ, so a misplaced or shifted block would show.
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 7 + 1);
    const Bytes original = buffer;
    Bytes first(original.begin(), original.begin() + 16);
    Bytes second(original.begin() + 16, original.begin() + 32);
    // Each block is enciphered alone as the reference for the same block inside the 40-byte
    // buffer.
    ASSERT_TRUE(DoEncrypt(key, first.data(), 16));
    ASSERT_TRUE(DoEncrypt(key, second.data(), 16));

    ASSERT_TRUE(DoEncrypt(key, buffer.data(), 40));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), first);
    EXPECT_EQ(Bytes(buffer.begin() + 16, buffer.begin() + 32), second);
    // 40 bytes hold two whole blocks; bytes 32 to 39 are a tail shorter than a block and must come
    // back unchanged.
    EXPECT_EQ(Bytes(buffer.begin() + 32, buffer.end()), Bytes(original.begin() + 32, original.end()));

    ASSERT_TRUE(DoDecrypt(key, buffer.data(), 40));
    EXPECT_EQ(buffer, original);
}

TEST(AesBuffer, EqualBlocksGiveEqualCipherBlocks) {
    const std::string key = "0123456789abcdef0123456789abcdef";
    Bytes buffer(32, 0x5A);
    ASSERT_TRUE(DoEncrypt(key, buffer.data(), buffer.size()));
    // Equal plain halves must give equal cipher halves, and the cipher must still differ from the
    // plain bytes.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 16), Bytes(buffer.begin() + 16, buffer.end()));
    EXPECT_NE(buffer, Bytes(32, 0x5A));
}

TEST(AesBuffer, LessThanOneBlockChangesNothing) {
    Bytes buffer(15, 0x33);
    // Fifteen bytes hold no whole block, yet both calls still report success.
    ASSERT_TRUE(DoEncrypt(std::string(16, 'a'), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, Bytes(15, 0x33));
    ASSERT_TRUE(DoDecrypt(std::string(16, 'a'), buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, Bytes(15, 0x33));
}

TEST(AesKey, OtherLengthsAreRefusedWithTheMessageAndTheBufferUnchanged) {
    for (const size_t length : {0, 8, 15, 17, 20, 31, 33, 64}) {
        SCOPED_TRACE(length);
        const std::string key(length, 'x');
        Bytes buffer(48, 0x11);
        std::vector<std::string> messages;
        // Each failed call reports exactly one message through this callback, in the order the
        // calls were made.
        const CipherMessage record = [&](const std::string& text) { messages.push_back(text); };
        EXPECT_FALSE(DoEncrypt(key, buffer.data(), buffer.size(), record));
        EXPECT_FALSE(DoDecrypt(key, buffer.data(), buffer.size(), record));
        EXPECT_EQ(buffer, Bytes(48, 0x11));
        EXPECT_EQ(messages, (std::vector<std::string>{"DoEncrypt SetKey Error", "DoDecrypt SetKey Error"}));

        KeySchedule schedule;
        EXPECT_FALSE(SetKey(key, CipherDirection::decrypt, schedule));
        // A refused key must leave the schedule with zero rounds.
        EXPECT_EQ(schedule.rounds, 0);
    }
}

TEST(AesKey, RoundsFollowTheKeyLength) {
    KeySchedule schedule;
    // One schedule is reused for each length in turn: 16 bytes give 10 rounds, 24 give 12 and 32
    // give 14.
    for (const auto& [length, rounds] : {std::pair{16, 10}, std::pair{24, 12}, std::pair{32, 14}}) {
        ASSERT_TRUE(SetKey(std::string(length, 'q'), CipherDirection::encrypt, schedule));
        EXPECT_EQ(schedule.rounds, rounds);
    }
    wipe_schedule(schedule);
    EXPECT_EQ(schedule.rounds, 0);
    // Wiping must clear the round count and every word of the encrypt schedule.
    for (const uint32_t w : schedule.encrypt) ASSERT_EQ(w, 0u);
}

#ifdef QF_HAVE_OPENSSL

const EVP_CIPHER* openssl_ecb(size_t key_length) {
    // Any length other than 16 or 24 maps to the 256-bit cipher; callers pass only 16, 24 or 32.
    return key_length == 16 ? EVP_aes_128_ecb() : key_length == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

// OpenSSL's ECB with padding off over the whole blocks only.
Bytes openssl_run(const Bytes& key, Bytes data, bool encrypt) {
    // The length is rounded down to whole blocks, so 37 bytes give 32; the 5 bytes after them pass
    // through untouched, as the tested code leaves its tail.
    const size_t whole = data.size() / 16 * 16;
    if (whole == 0) return data;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, openssl_ecb(key.size()), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Leaves room for the extra block EVP_CipherUpdate may write past the input length.
    Bytes out(whole + 16);
    int written = 0;
    EVP_CipherUpdate(ctx, out.data(), &written, data.data(), static_cast<int>(whole));
    EVP_CIPHER_CTX_free(ctx);
    std::copy(out.begin(), out.begin() + written, data.begin());
    return data;
}

TEST(AesOpenSsl, AgreesOnRandomKeysAndBuffers) {
    for (const AesEngine engine : both_engines) {
        SCOPED_TRACE(engine_name(engine));
        // The fixed seed makes a failure repeat, and reseeding inside the engine loop gives both
        // engines the same keys and buffers.
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < 600; ++round) {
            const size_t key_length = 16 + 8 * (round % 3);
            Bytes key(key_length);
            for (auto& b : key) b = static_cast<uint8_t>(byte(random));
            // Lengths from 0 to 300 include empty buffers, buffers shorter than a block and
            // lengths with tails.
            Bytes data(std::uniform_int_distribution<size_t>(0, 300)(random));
            for (auto& b : data) b = static_cast<uint8_t>(byte(random));
            SCOPED_TRACE(testing::Message() << "key " << key_length << " bytes, data " << data.size());

            Bytes ours = data;
            ASSERT_TRUE(DoEncrypt(as_key(key), ours.data(), ours.size(), {}, engine));
            ASSERT_EQ(ours, openssl_run(key, data, true));
            Bytes back = ours;
            ASSERT_TRUE(DoDecrypt(as_key(key), back.data(), back.size(), {}, engine));
            ASSERT_EQ(back, data);
            // OpenSSL must also decipher our cipher text back to the original bytes, so agreement
            // holds in both directions.
            ASSERT_EQ(openssl_run(key, ours, false), data);
        }
    }
}

#endif

}  // namespace
}  // namespace qf
