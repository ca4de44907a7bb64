/*
 * Exercises the sealed vault file, covering Argon2id keys made from a password at cheap test
 * costs, a 96-byte header followed by XChaCha20-Poly1305 records and a 16-byte tag, and the open
 * that tells refusals apart. The fixture's helpers wrap key making, sealing and opening, and its
 * open also checks that a failed open leaves neither key nor records behind. DerivationCount reads
 * a running count of Argon2id derivations, so a test can show that a refusal, a reseal or a reopen
 * with a kept key derived nothing. The layout test rebuilds the key, key check and plaintext with
 * libsodium alone. Later tests cover nonce freshness, password length and composition, the refusal
 * each header byte earns, cut files, oversized costs, rekeying and wiping.
 */
#include "vault/sealed_vault_file.h"
#include "vault/vault_test_costs.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qf {
namespace {

// Cheap costs: 1 pass over 8 KiB, the least Argon2id takes, so every test
// derives in well under a millisecond. Nothing here calibrates.
constexpr SealedKdfParams cheap = test::cheap_costs;
using test::cheap_limits;

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Returns an empty vector for an empty buffer without reading data(), so the range is only formed
// when there are bytes.
Bytes bytes_of(const ByteBuffer& buffer) {
    if (buffer.empty()) return {};
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

// Writes little-endian, lowest byte first: 0x01020304 becomes 04 03 02 01, the order the header
// fields use.
void put_u32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads four little-endian bytes back by shifting in from the highest byte down; the caller must
// keep at + 4 within the file.
uint32_t get_u32_at(const Bytes& file, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | file[at + i];
    return value;
}

// A kind-2 vault record: length, "QLRK", id, kind, flag, title, 15 lines.
std::string vault_record(uint32_t id, const std::string& title, const std::vector<std::string>& lines) {
    // Worked size for Router with one line: "QLRK" 4, id 4, kind 1, flag 1, "Router\0" 7, "PIN:
    // 0000\0" 10 and 14 empty lines of one NUL each give a 41-byte body.
    std::string body = "QLRK";
    put_u32(body, id);
    body += static_cast<char>(2);
    body += static_cast<char>(0);
    body += title + '\0';
    // Always writes exactly 15 NUL-ended lines, padding with empty ones; lines past the fifteenth
    // are dropped.
    for (size_t i = 0; i < 15; ++i) body += (i < lines.size() ? lines[i] : std::string()) + '\0';
    std::string record;
    // The length counts itself, so the Router body of 41 bytes is written as 45.
    put_u32(record, static_cast<uint32_t>(body.size() + 4));
    return record + body;
}

std::string sample_records() {
    // The second record holds a non-ASCII line, so the sealed plaintext carries multibyte UTF-8.
    return vault_record(1, "Bank", {"User Name: anna", "Password: s3cret!", "URL: https://bank.example"}) +
           vault_record(2, "Mail", {"User Name: anna@example.com", "Password: Øresund-7"}) +
           vault_record(3, "Router", {"PIN: 0000"});
}

// Counts the key derivations a block of code starts.
class DerivationCount {
public:
    // start_ is read when the object is built, so declare the counter right before the code whose
    // derivations it should count.
    uint64_t since() const { return argon2id_derivations() - start_; }

private:
    uint64_t start_ = argon2id_derivations();
};

class SealedVaultTest : public testing::Test {
protected:
    // A key for `password` under the cheap costs.
    static void make_key(const std::string& password, SealedVaultKey& key) {
        // gtest ASSERT_* may only appear in functions returning void, which is why the key comes
        // back through a reference.
        ASSERT_EQ(new_sealed_key(password, cheap, key, cheap_limits), SealedKeyMade::made);
    }
    // EXPECT rather than ASSERT lets the test go on; on failure the returned bytes are whatever
    // seal_vault left in the buffer.
    static Bytes seal(const Bytes& plain, const SealedVaultKey& key) {
        ByteBuffer file;
        EXPECT_TRUE(seal_vault(plain, key, file));
        return bytes_of(file);
    }
    // The file of `plain` under `password`.
    static Bytes sealed_file(const Bytes& plain, const std::string& password) {
        SealedVaultKey key;
        make_key(password, key);
        return seal(plain, key);
    }
    // Opens `file` and checks that nothing is left behind unless it opened.
    static SealedOpen open(const Bytes& file, const std::string& password, Bytes* plain_out = nullptr,
                           const SealedKdfLimits& limits = cheap_limits) {
        SealedVaultKey key;
        ByteBuffer plain;
        const SealedOpen result = open_sealed_vault(file, password, key, plain, limits);
        // The rule every open call in these tests checks: anything but opened must leave the
        // plaintext empty and the key not held.
        if (result != SealedOpen::opened) {
            EXPECT_TRUE(plain.empty());
            EXPECT_FALSE(key.held());
        } else {
            EXPECT_TRUE(key.held());
        }
        if (plain_out) *plain_out = bytes_of(plain);
        return result;
    }

    // Spaces and an apostrophe make the exact-password checks below meaningful for case, spacing
    // and punctuation.
    const std::string password_ = "Plume d'or 42";
};

// ---- the layout, read back with libsodium alone ----------------------------

TEST_F(SealedVaultTest, FileHoldsTheDocumentedHeaderAndOpensWithLibsodiumDirectly) {
    const Bytes plain = bytes_of(sample_records());
    SealedVaultKey key;
    make_key(password_, key);
    const Bytes file = seal(plain, key);

    // 96 header bytes, the plaintext, and the 16-byte Poly1305 tag. The header holds the magic
    // (0–8), version (8–10), derivation id (10–12), passes (12–16), memory in KiB (16–20), salt
    // (20–36), key check (36–68), nonce (68–92) and sealed length (92–96).
    ASSERT_EQ(file.size(), 96 + plain.size() + 16);
    EXPECT_EQ(0, std::memcmp(file.data(), "QFVAULT\0", 8));
    EXPECT_EQ(file[8] | file[9] << 8, 1);    // version
    EXPECT_EQ(file[10] | file[11] << 8, 1);  // Argon2id v1.3
    EXPECT_EQ(get_u32_at(file, 12), cheap.opslimit);
    EXPECT_EQ(get_u32_at(file, 16), cheap.memory_kib);
    EXPECT_TRUE(std::equal(key.salt().begin(), key.salt().end(), file.begin() + 20));
    // The sealed length counts the plaintext plus its tag, not the header.
    EXPECT_EQ(get_u32_at(file, 92), plain.size() + 16);

    // Argon2id of the password with the header's salt and costs: 64 bytes,
    // the record key then the MAC key.
    unsigned char derived[64];
    // Memory is widened to size_t before multiplying by 1024, so a large KiB count cannot wrap in
    // 32 bits; the cheap 8 KiB becomes 8192 bytes.
    ASSERT_EQ(0, crypto_pwhash(derived, sizeof derived, password_.data(), password_.size(), file.data() + 20,
                               get_u32_at(file, 12), size_t{get_u32_at(file, 16)} * 1024,
                               crypto_pwhash_ALG_ARGON2ID13));
    EXPECT_EQ(0, std::memcmp(derived, key.record_key().data(), 32));
    EXPECT_EQ(0, std::memcmp(derived + 32, key.mac_key().data(), 32));

    unsigned char check[32];
    // The key check is BLAKE2b over the first 36 header bytes keyed with the MAC key, so a wrong
    // password shows up as a mismatch here before any record is touched.
    crypto_generichash(check, sizeof check, file.data(), 36, derived + 32, 32);
    EXPECT_EQ(0, std::memcmp(check, file.data() + 36, 32));

    Bytes opened(plain.size());
    unsigned long long length = 0;
    // The whole 96-byte header is the associated data and the nonce sits at 68, so changing any
    // header byte makes the tag fail.
    ASSERT_EQ(0, crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &length, nullptr, file.data() + 96,
                                                            file.size() - 96, file.data(), 96, file.data() + 68,
                                                            derived));
    EXPECT_EQ(opened, plain);
    sodium_memzero(derived, sizeof derived);
}

// ---- round trips -------------------------------------------------------------

class SealedRoundTrip : public SealedVaultTest, public testing::WithParamInterface<size_t> {};

TEST_P(SealedRoundTrip, OpensToTheSameBytesAndSavesWithTheKeptKeyWithoutDeriving) {
    Bytes plain(GetParam());
    // i × 131 + (i >> 8), cut to a byte, varies along the buffer, so a misplaced block would not
    // round-trip unnoticed.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
    const Bytes file = sealed_file(plain, password_);

    SealedVaultKey key;
    ByteBuffer opened;
    ASSERT_EQ(open_sealed_vault(file, password_, key, opened, cheap_limits), SealedOpen::opened);
    EXPECT_EQ(bytes_of(opened), plain);
    // The kept key remembers the costs it was made with, so a later save writes the same header
    // costs.
    EXPECT_EQ(key.kdf_params(), cheap);

    // The save after an edit, and the load that checks it: no derivation.
    const DerivationCount count;
    ByteBuffer saved;
    ASSERT_TRUE(seal_vault(plain, key, saved));
    ByteBuffer again;
    EXPECT_EQ(reopen_sealed_vault(bytes_of(saved), key, again), SealedOpen::opened);
    EXPECT_EQ(bytes_of(again), plain);
    EXPECT_EQ(count.since(), 0u);
    // And the saved file opens from scratch with the password.
    Bytes reopened;
    EXPECT_EQ(open(bytes_of(saved), password_, &reopened), SealedOpen::opened);
    EXPECT_EQ(reopened, plain);
}

// An empty vault, a marker record's size, a few blocks, a megabyte.
INSTANTIATE_TEST_SUITE_P(Sizes, SealedRoundTrip, testing::Values(0, 1, 35, 4099, 1u << 20));

TEST_F(SealedVaultTest, TwoSavesOfTheSameRecordsDifferInNonceAndEveryByteAfterIt) {
    const Bytes plain = bytes_of(sample_records());
    SealedVaultKey key;
    make_key(password_, key);
    const Bytes first = seal(plain, key);
    const Bytes second = seal(plain, key);
    ASSERT_EQ(first.size(), second.size());
    // Same salt, costs and key check ...
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 68, second.begin()));
    // ... a fresh nonce, so the sealed records share no 16-byte run.
    EXPECT_FALSE(std::equal(first.begin() + 68, first.begin() + 92, second.begin() + 68));
    std::set<Bytes> runs;
    // Every 16-byte window of the first file's sealed part is collected; none may recur anywhere
    // in the second.
    for (size_t at = 96; at + 16 <= first.size(); ++at) runs.emplace(first.begin() + at, first.begin() + at + 16);
    for (size_t at = 96; at + 16 <= second.size(); ++at) {
        EXPECT_EQ(runs.count(Bytes(second.begin() + at, second.begin() + at + 16)), 0u) << "at " << at;
    }
    EXPECT_EQ(open(second, password_), SealedOpen::opened);
}

TEST_F(SealedVaultTest, FileShowsNeitherThePasswordNorAnyRepeatedBlockOfRepetitiveRecords) {
    // Fifty equal letters, forty times over: the old electronic codebook
    // would show the same block again and again.
    const std::string fifty(50, 'A');
    std::string text;
    for (int i = 0; i < 40; ++i) text += fifty;
    const std::string password = "Sixteen letters!";
    const Bytes file = sealed_file(bytes_of(text), password);

    const std::string image(file.begin(), file.end());
    EXPECT_EQ(image.find(password), std::string::npos);
    // Neither the password nor a run of 16 plaintext letters may appear in the file's bytes.
    EXPECT_EQ(image.find(std::string(16, 'A')), std::string::npos);
    std::set<Bytes> runs;
    // Checks every 16-byte window across the whole file, header included, for a repeat.
    for (size_t at = 0; at + 16 <= file.size(); ++at) {
        EXPECT_TRUE(runs.emplace(file.begin() + at, file.begin() + at + 16).second) << "16 bytes at " << at << " repeat";
    }
}

// ---- passwords ----------------------------------------------------------------

struct PasswordCase {
    const char* name;
    std::string password;
    bool fits;
};

class SealedPassword : public SealedVaultTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(SealedPassword, OnlyOneToThirtyTwoCharactersOfUtf8SealAFile) {
    const PasswordCase& c = GetParam();
    // The fit is measured in characters, not bytes; a refused password yields bad_password and
    // leaves the key not held.
    EXPECT_EQ(sealed_password_fits(c.password), c.fits);
    SealedVaultKey key;
    const SealedKeyMade made = new_sealed_key(c.password, cheap, key, cheap_limits);
    EXPECT_EQ(made, c.fits ? SealedKeyMade::made : SealedKeyMade::bad_password);
    EXPECT_EQ(key.held(), c.fits);
    if (!c.fits) return;
    const Bytes file = seal(bytes_of(sample_records()), key);
    EXPECT_EQ(open(file, c.password), SealedOpen::opened);
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SealedPassword,
    testing::Values(PasswordCase{"Empty", "", false}, PasswordCase{"OneLetter", "x", true},
                    PasswordCase{"ThirtyTwoAscii", std::string(32, 'p'), true},
                    PasswordCase{"ThirtyThreeAscii", std::string(33, 'p'), false},
                    // Counted in characters: 64 bytes of é, 128 bytes of emoji.
                    PasswordCase{"ThirtyTwoAccented", repeated("\xC3\xA9", 32), true},
                    PasswordCase{"ThirtyThreeAccented", repeated("\xC3\xA9", 33), false},
                    PasswordCase{"ThirtyTwoEmoji", repeated("\xF0\x9F\x94\x91", 32), true},
                    // e and a combining acute are one character once composed.
                    PasswordCase{"ThirtyTwoDecomposed", repeated("e\xCC\x81", 32), true},
                    PasswordCase{"CutSequence", "abc\xC3", false},
                    PasswordCase{"Overlong", "\xC0\xAF", false},
                    PasswordCase{"ZeroByteInside", std::string("ab\0cd", 5), true}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return info.param.name; });

TEST_F(SealedVaultTest, PasswordOpensWhateverCompositionOfItsLettersIsTyped) {
    const Bytes plain = bytes_of(sample_records());
    // Sealed with a decomposed é and a composed ü, then opened with the opposite spelling of each.
    // Both must reach the same bytes before derivation, while dropping the accent gives a
    // different password.
    const Bytes file = sealed_file(plain, "Cafe\xCC\x81 M\xC3\xBC" "ller");      // e + combining acute
    EXPECT_EQ(open(file, "Caf\xC3\xA9 Mu\xCC\x88" "ller"), SealedOpen::opened);  // é, u + combining diaeresis
    EXPECT_EQ(open(file, "Cafe M\xC3\xBC" "ller"), SealedOpen::wrong_password);
}

// ---- refusals -------------------------------------------------------------------

struct WrongCase {
    const char* name;
    std::string password;
};

TEST_F(SealedVaultTest, OnlyTheExactPasswordOpens) {
    const Bytes file = sealed_file(bytes_of(sample_records()), password_);
    const std::vector<WrongCase> cases = {
        {"other case", "plume d'or 42"}, {"trailing space", password_ + " "}, {"one letter short", "Plume d'or 4"},
        {"leading space", " " + password_}, {"empty", ""}, {"not UTF-8", "Plume d'or 4\xFF"},
    };
    // A password that is not valid UTF-8 is still reported as wrong_password, not as a separate
    // refusal.
    for (const WrongCase& c : cases) EXPECT_EQ(open(file, c.password), SealedOpen::wrong_password) << c.name;
    EXPECT_EQ(open(file, password_), SealedOpen::opened);
}

TEST_F(SealedVaultTest, ChangedRecordBytesAreDamageNotAWrongPassword) {
    const Bytes file = sealed_file(bytes_of(sample_records()), password_);
    // The first sealed byte, one in the middle, the last byte of the tag.
    for (const size_t at : {size_t{96}, file.size() / 2 + 48, file.size() - 1}) {
        Bytes changed = file;
        changed[at] ^= 0x01;
        EXPECT_EQ(open(changed, password_), SealedOpen::damaged) << "byte " << at;
    }
}

// Every header byte changed in one bit: never opens, and each field fails
// the way it should.
struct HeaderField {
    // A half-open byte range of the header, with the results a flipped bit there may give.
    size_t first, end;
    std::vector<SealedOpen> allowed;
};

TEST_F(SealedVaultTest, EveryChangedHeaderByteIsRefusedForItsField) {
    const Bytes file = sealed_file(bytes_of(sample_records()), password_);
    using O = SealedOpen;
    const std::vector<HeaderField> fields = {
        {0, 8, {O::not_a_vault}},                        // magic
        {8, 12, {O::unsupported}},                       // version, key derivation
        {12, 20, {O::bad_limits, O::wrong_password}},    // costs: refused, or a different key
        {20, 36, {O::wrong_password}},                   // salt
        {36, 68, {O::wrong_password}},                   // key check
        {68, 92, {O::damaged}},                          // nonce: the tag fails
        {92, 96, {O::damaged}},                          // length: not the file's
    };
    for (const HeaderField& field : fields) {
        for (size_t at = field.first; at < field.end; ++at) {
            // Bits 0, 3 and 6 of each byte: three flips per header byte.
            for (int bit = 0; bit < 8; bit += 3) {
                Bytes changed = file;
                changed[at] ^= static_cast<uint8_t>(1u << bit);
                const SealedOpen result = open(changed, password_);
                EXPECT_NE(std::find(field.allowed.begin(), field.allowed.end(), result), field.allowed.end())
                    << "byte " << at << " bit " << bit << " gave " << static_cast<int>(result);
            }
        }
    }
}

TEST_F(SealedVaultTest, EveryCutOfTheFileIsRefusedWithoutDeriving) {
    const Bytes file = sealed_file(bytes_of(sample_records()), password_);
    const DerivationCount count;
    // Every length from 0 up to one short of the file is tried. Even cuts shorter than the 8-byte
    // magic count as damaged, not as not_a_vault.
    for (size_t length = 0; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(open(cut, password_), SealedOpen::damaged) << "cut to " << length;
    }
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_EQ(open(longer, password_), SealedOpen::damaged);
    EXPECT_EQ(count.since(), 0u);
}

// Headers no file of this program has: each is refused before anything is
// derived, so none costs the memory or time it asks for.
struct HostileHeader {
    const char* name;
    size_t at;
    uint32_t value;
    int width;  // bytes written at `at`
    SealedOpen expected;
};

class SealedHostileHeader : public SealedVaultTest, public testing::WithParamInterface<HostileHeader> {};

TEST_P(SealedHostileHeader, IsRefusedWithoutDeriving) {
    const HostileHeader& c = GetParam();
    Bytes file = sealed_file(bytes_of(sample_records()), password_);
    // Writes the value little-endian over width bytes. For example, MemoryTwoGiB puts 2u << 20
    // KiB, which is 2 GiB, into the memory field.
    for (int i = 0; i < c.width; ++i) file[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    const DerivationCount count;
    // Under the test's cheap limits and under the real ones alike.
    EXPECT_EQ(open(file, password_, nullptr, cheap_limits), c.expected);
    // Under the real limits the refusal may differ, so only not opening is required.
    EXPECT_NE(open(file, password_, nullptr, sealed_file_limits), SealedOpen::opened);
    SealedHeader header;
    SealedOpen refusal = SealedOpen::opened;
    // read_sealed_header parses the header alone; it returns false and sets refusal to the same
    // answer open gives.
    EXPECT_FALSE(read_sealed_header(file, cheap_limits, header, refusal));
    EXPECT_EQ(refusal, c.expected);
    EXPECT_EQ(count.since(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SealedHostileHeader,
    testing::Values(HostileHeader{"MemoryTerabytes", 16, 0xFFFFFFFFu, 4, SealedOpen::bad_limits},
                    HostileHeader{"MemoryTwoGiB", 16, 2u << 20, 4, SealedOpen::bad_limits},
                    HostileHeader{"MemoryNone", 16, 0, 4, SealedOpen::bad_limits},
                    HostileHeader{"MemoryBelowArgon2", 16, 7, 4, SealedOpen::bad_limits},
                    HostileHeader{"PassesNone", 12, 0, 4, SealedOpen::bad_limits},
                    HostileHeader{"PassesBillions", 12, 0xFFFFFFFFu, 4, SealedOpen::bad_limits},
                    HostileHeader{"VersionNext", 8, 2, 2, SealedOpen::unsupported},
                    HostileHeader{"VersionNone", 8, 0, 2, SealedOpen::unsupported},
                    HostileHeader{"DerivationUnknown", 10, 2, 2, SealedOpen::unsupported},
                    HostileHeader{"LengthNone", 92, 0, 4, SealedOpen::damaged},
                    HostileHeader{"LengthBelowTag", 92, 15, 4, SealedOpen::damaged},
                    HostileHeader{"LengthHuge", 92, 0xFFFFFFFFu, 4, SealedOpen::damaged},
                    HostileHeader{"OtherMagic", 0, 0x4C524C51u, 4, SealedOpen::not_a_vault}),
    [](const testing::TestParamInfo<HostileHeader>& info) { return info.param.name; });

TEST_F(SealedVaultTest, CheapFileIsRefusedByTheRealLimitsAndOtherFilesAreNoVault) {
    const Bytes file = sealed_file(bytes_of(sample_records()), password_);
    const DerivationCount count;
    // The cheap test costs fall below sealed_file_limits, so a file made with them is refused as
    // bad_limits before deriving.
    EXPECT_EQ(open(file, password_, nullptr, sealed_file_limits), SealedOpen::bad_limits);
    // The enciphered password10.dat begins with enciphered noise, a record
    // file with a record.
    EXPECT_EQ(open(Bytes(256, 0x5A), password_), SealedOpen::not_a_vault);
    EXPECT_EQ(open(bytes_of(sample_records()), password_), SealedOpen::not_a_vault);
    EXPECT_EQ(count.since(), 0u);
}

// ---- keys ---------------------------------------------------------------------------

TEST_F(SealedVaultTest, NewPasswordGetsANewSaltAndOnlyItOpensTheResealedFile) {
    const Bytes plain = bytes_of(sample_records());
    SealedVaultKey old_key;
    make_key(password_, old_key);
    SealedVaultKey same_again;
    make_key(password_, same_again);
    // Each new key draws its own salt, so the same password gives different salts and record keys.
    EXPECT_NE(old_key.salt(), same_again.salt());
    EXPECT_FALSE(std::equal(old_key.record_key().begin(), old_key.record_key().end(), same_again.record_key().begin()));

    SealedVaultKey new_key;
    // Rekeying passes the old key's costs, so the new key keeps them and only the salt and
    // password change.
    ASSERT_EQ(new_sealed_key("Nouvelle plume", old_key.kdf_params(), new_key, cheap_limits), SealedKeyMade::made);
    EXPECT_NE(new_key.salt(), old_key.salt());
    EXPECT_EQ(new_key.kdf_params(), old_key.kdf_params());
    const Bytes file = seal(plain, new_key);
    EXPECT_TRUE(std::equal(new_key.salt().begin(), new_key.salt().end(), file.begin() + 20));
    EXPECT_EQ(open(file, "Nouvelle plume"), SealedOpen::opened);
    EXPECT_EQ(open(file, password_), SealedOpen::wrong_password);
    // The old key, still held, does not open the resealed file either.
    ByteBuffer opened;
    // The old key's MAC key no longer matches the new key check, so it reads as a wrong password
    // and the output stays empty.
    EXPECT_EQ(reopen_sealed_vault(file, old_key, opened), SealedOpen::wrong_password);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SealedVaultTest, NewKeyRefusesCostsOutsideTheLimits) {
    SealedVaultKey key;
    const DerivationCount count;
    EXPECT_EQ(new_sealed_key(password_, {0, 8}, key, cheap_limits), SealedKeyMade::bad_limits);
    EXPECT_EQ(new_sealed_key(password_, {1, 4096}, key, cheap_limits), SealedKeyMade::bad_limits);
    // Each call is refused before deriving, and the key is still not held after all three.
    EXPECT_EQ(new_sealed_key(password_, cheap, key, sealed_file_limits), SealedKeyMade::bad_limits);
    EXPECT_FALSE(key.held());
    EXPECT_EQ(count.since(), 0u);
}

TEST_F(SealedVaultTest, WipeZeroesTheKeyBytesAndTheKeySealsNothingMore) {
    SealedVaultKey key;
    make_key(password_, key);
    // The pointer is taken before wipe and read after it, so wipe must zero these 64 bytes in
    // place.
    const uint8_t* bytes = key.key_bytes();
    ASSERT_NE(bytes, nullptr);
    ASSERT_TRUE(std::any_of(bytes, bytes + 64, [](uint8_t b) { return b != 0; }));
    const Bytes file = seal(bytes_of(sample_records()), key);

    key.wipe();
    EXPECT_FALSE(key.held());
    EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(key.salt().begin(), key.salt().end(), [](uint8_t b) { return b == 0; }));
    ByteBuffer out;
    // A wiped key seals nothing and leaves the output empty.
    EXPECT_FALSE(seal_vault(bytes_of(sample_records()), key, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(reopen_sealed_vault(file, key, out), SealedOpen::wrong_password);
    EXPECT_TRUE(out.empty());
}

TEST_F(SealedVaultTest, FailedOpenDropsTheKeyAndRecordsOfAnEarlierOpen) {
    const Bytes plain = bytes_of(sample_records());
    const Bytes file = sealed_file(plain, password_);
    SealedVaultKey key;
    ByteBuffer records;
    ASSERT_EQ(open_sealed_vault(file, password_, key, records, cheap_limits), SealedOpen::opened);
    // The second open reuses the key and buffer from a successful one; its failure must clear both
    // rather than keep the earlier contents.
    EXPECT_EQ(open_sealed_vault(file, "not it", key, records, cheap_limits), SealedOpen::wrong_password);
    EXPECT_FALSE(key.held());
    EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace qf
