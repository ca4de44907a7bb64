/*
 * Checks the enciphered vault file and the records inside it. Records are built by hand in their
 * byte layout: a 4-byte little-endian length that counts itself, the marker "QLRK", the id, a kind
 * byte, a flag byte, the title and each text ending in a zero byte. They are put into a Vault,
 * then saved and loaded through the fixture's temporary folder. With OpenSSL present, saved files
 * are also compared byte for byte with files enciphered by AES-256-ECB, keyed by the password cut
 * or space-filled to 32 bytes. Later tests cover record building, field parsing, indexing, sorting
 * and the add, edit, delete and password-change paths that rewrite the file.
 */
#include "vault/vault_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/dialog.h"
#include "vault/vault_test_costs.h"

#ifdef QF_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace qf {
namespace {

namespace fs = std::filesystem;

// ---- records and files written by hand, from the documented layout --------

void put_u32(std::string& out, uint32_t value) {
    // Writes the value low byte first, as the file layout stores it.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads four bytes at the given offset, low byte first; the caller must keep at + 4 within the
// string.
uint32_t get_u32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Kind 1 records get exactly 9 texts and every other kind exactly 15. Missing texts are empty, and
// extra ones are cut off. For example, a kind-2 record with title "Whole" and one text "a: b" is 4
// + 10 + 6 + 5 + 14 = 39 bytes.
std::string make_record(uint32_t id, uint8_t kind, const std::string& title,
                        std::vector<std::string> texts, uint8_t flag = 0) {
    texts.resize(kind == 1 ? 9 : 15);
    std::string body = "QLRK";
    put_u32(body, id);
    body += static_cast<char>(kind);
    body += static_cast<char>(flag);
    body += title;
    body += '\0';
    for (const auto& text : texts) {
        body += text;
        body += '\0';
    }
    std::string record;
    // The length counts its own four bytes, so the next record starts at this offset plus the
    // length.
    put_u32(record, static_cast<uint32_t>(body.size() + 4));
    return record + body;
}

// The title starts 14 bytes in, after the length, the marker, the id, the kind and the flag, and
// runs to its zero byte.
std::string record_title(const std::string& records, size_t offset) {
    return std::string(records.c_str() + offset + 14);
}

// Titles of the records in a plain record set, in buffer order.
std::vector<std::string> titles_in(const std::string& records) {
    std::vector<std::string> titles;
    // Steps from record to record by each stored length and stops when fewer than 14 bytes remain;
    // it is meant for record sets laid out by make_record, sorting or compaction.
    for (size_t at = 0; at + 14 <= records.size(); at += get_u32(records, at)) {
        titles.push_back(record_title(records, at));
    }
    return titles;
}

// lock_vault runs first, so the vault is emptied and its master cleared; tests that save
// afterwards set the master again or pass it in.
void set_records(Vault& vault, const std::string& bytes) {
    lock_vault(vault);
    vault.records.used = 0;
    // With no bytes the vault stays empty at zero used bytes and still gets indexed.
    if (!bytes.empty()) {
        buffer_create(static_cast<int64_t>(bytes.size()), vault.records.data);
        vault.records.data.put_bytes(0, bytes.data(), static_cast<int64_t>(bytes.size()));
        vault.records.used = static_cast<int32_t>(bytes.size());
    }
    index_vault(vault);
}

std::string records_of(const Vault& vault) {
    // A locked vault reports -1 used bytes, which gives an empty string here as well.
    if (vault.records.used <= 0) return {};
    return std::string(reinterpret_cast<const char*>(vault.records.data.data()),
                       static_cast<size_t>(vault.records.used));
}

// Slot 0 takes the first text, which is the title, and each later text takes the next slot; every
// other slot is left zero.
ByteBuffer dialog_with(const std::vector<std::string>& texts) {
    ByteBuffer values;
    buffer_create(dialog_values_size, values);
    values.fill(0, dialog_values_size, 0);
    for (size_t i = 0; i < texts.size(); ++i) put_dialog_slot_text(values, i, texts[i]);
    return values;
}

// Each test gets a fresh temporary folder holding the vault path, plus a vault set to the
// enciphered format with the test sealing costs.
class VaultFileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills the X's in place to make a unique folder name.
        std::string pattern = (fs::temp_directory_path() / "qf_vault_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern + "/";
        context_.path = folder_ + vault_file_name;
        // These tests are about the enciphered file.
        vault_.format = VaultFormat::enciphered;
        vault_.sealing = test::cheap_sealing;
    }
    // Removes the folder and everything the test left in it.
    void TearDown() override { fs::remove_all(folder_); }

    // Reads the whole file as bytes; a missing file gives an empty string.
    std::string read_file() const {
        std::ifstream file(context_.path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    // Overwrites the vault file in binary.
    void write_file(const std::string& bytes) const {
        std::ofstream(context_.path, std::ios::binary) << bytes;
    }
    // Lists the folder so tests can see that no extra files were left behind.
    std::vector<std::string> folder_names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        return names;
    }

    std::string folder_;
    VaultContext context_;
    Vault vault_;
};

// ---- the enciphered file ---------------------------------------------------

#ifdef QF_HAVE_OPENSSL

std::string openssl_ecb_256(const std::string& key, const std::string& data, bool encrypt) {
    // The key must be exactly 32 bytes and the data whole 16-byte blocks, since padding is turned
    // off below.
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(data.size() % 16, 0u);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                      nullptr, encrypt ? 1 : 0);
    // Without padding the output length equals the input length, block for block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // Leaves 16 spare bytes for the call, then cuts to what was written.
    std::string out(data.size() + 16, '\0');
    int written = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                     reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(written));
    return out;
}

// Takes at most the first 32 bytes and fills a shorter password with spaces; "abcde" becomes abcde
// plus 27 spaces.
std::string padded_key(const std::string& master) {
    std::string key = master.substr(0, 32);
    key.resize(32, ' ');
    return key;
}

// The vault file as its layout describes it, enciphered by OpenSSL.
std::string openssl_vault_file(const std::string& master, const std::string& records,
                               uint32_t stored_length) {
    // The 256-byte header holds the password's length in byte 0 and the password from byte 1. The
    // stored record length sits little-endian in bytes 36 to 39, and the rest is zero.
    std::string header(256, '\0');
    header[0] = static_cast<char>(master.size());
    header.replace(1, master.size(), master);
    std::string length;
    put_u32(length, stored_length);
    header.replace(36, 4, length);
    const std::string key = padded_key(master);
    std::string file = openssl_ecb_256(key, header, true);
    if (!records.empty()) {
        // There is always one block more than the full blocks of records. For example, 100 bytes
        // give 6 + 1 = 7 blocks (112 bytes), and 96 bytes give 7 blocks, the seventh all padding.
        const size_t blocks = records.size() / 16 + 1;
        std::string region = records;
        region.resize(blocks * 16, '\0');
        file += openssl_ecb_256(key, region, true);
        // Then come records.size() % 16 zero bytes after the enciphered region. For 100 bytes that
        // is 4, so the file is 256 + 112 + 4 = 372 bytes; for 96 bytes it is none.
        file += std::string(records.size() % 16, '\0');
    }
    return file;
}

// Stores the true record length in the header.
std::string openssl_vault_file(const std::string& master, const std::string& records) {
    return openssl_vault_file(master, records, static_cast<uint32_t>(records.size()));
}

struct LayoutCase {
    const char* name;
    size_t line_length;  // 0: no record at all
    size_t file_size;
    size_t trailing_zeros;
};

// Lets test failures show the case by its name.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class VaultLayout : public VaultFileTest, public testing::WithParamInterface<LayoutCase> {};

// Saves one record, or none, and checks the size, the exact bytes against the OpenSSL build, the
// trailing zeros and a reload.
TEST_P(VaultLayout, SaveWritesTheDocumentedBytesAndTheyOpenAgain) {
    const LayoutCase& c = GetParam();
    const std::string records =
        c.line_length == 0 ? "" : make_record(1, 2, "Ten chars!", {std::string(c.line_length, 'v')});
    set_records(vault_, records);
    std::string error;
    ASSERT_EQ(save_vault(vault_, context_.path, "Plume", error), VaultSave::written) << error;

    const std::string file = read_file();
    EXPECT_EQ(file.size(), c.file_size);
    EXPECT_EQ(file, openssl_vault_file("Plume", records));
    EXPECT_EQ(file.substr(file.size() - c.trailing_zeros), std::string(c.trailing_zeros, '\0'));

    Vault reopened;
    // A fresh vault reopens the file, so nothing is carried over from the saving vault in memory.
    EXPECT_EQ(load_vault(reopened, context_, "Plume"), VaultLoad::opened);
    EXPECT_EQ(reopened.used(), static_cast<int32_t>(records.size()));
    EXPECT_EQ(reopened.count(), records.empty() ? 0 : 1);
    EXPECT_EQ(records_of(reopened), records);
}

// The expected sizes come from openssl_vault_file: 100 bytes give 112 + 4, 96 bytes give 112 + 0,
// and no records give the bare 256-byte header.
INSTANTIATE_TEST_SUITE_P(
    Vault, VaultLayout,
    testing::Values(LayoutCase{"Record100Bytes", 60, 256 + 116, 4},  // 7 blocks and 4 zero bytes
                    LayoutCase{"Record96Bytes", 56, 256 + 112, 0},   // the 7th block all padding
                    LayoutCase{"Empty", 0, 256, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The password is matched exactly on load, with letter case and spaces counted; saving trims
// spaces but loading does not.
TEST_F(VaultFileTest, FileMadeElsewhereOpensOnlyWithTheExactPassword) {
    // Mixes a kind-2 and a kind-1 record so both layouts are read from a foreign file.
    const std::string records = make_record(4, 2, "Bank", {"PIN: 1234"}) + make_record(9, 1, "Mail", {"me"});
    write_file(openssl_vault_file("Secret", records));

    struct Try {
        const char* master;
        VaultLoad result;
    };
    for (const Try& t : {Try{"secret", VaultLoad::locked}, Try{"Secret ", VaultLoad::locked},
                         Try{" Secret", VaultLoad::locked}, Try{"SECRET", VaultLoad::locked},
                         Try{"Secret", VaultLoad::opened}}) {
        SCOPED_TRACE(t.master);
        EXPECT_EQ(load_vault(vault_, context_, t.master), t.result);
        // The password tried is kept as the vault's master even when it fails.
        EXPECT_EQ(vault_.master, t.master);
        if (t.result == VaultLoad::locked) {
            // A wrong password leaves the vault locked, with -1 used bytes and no records.
            EXPECT_EQ(vault_.used(), -1);
            EXPECT_EQ(vault_.count(), 0);
        } else {
            EXPECT_EQ(vault_.used(), static_cast<int32_t>(records.size()));
            EXPECT_EQ(vault_.count(), 2);
            EXPECT_EQ(records_of(vault_), records);
        }
    }
}

// The header is deciphered independently with the padded key and its fields are checked. A 32-byte
// password fills bytes 1 to 32 and leaves three zero bytes before the length at 36.
TEST_F(VaultFileTest, KeyIsThePasswordCutOrSpaceFilledToThirtyTwoBytes) {
    for (const std::string& master : {std::string("abcde"), std::string("0123456789abcdefghijABCDEFGHIJ+-")}) {
        SCOPED_TRACE(master);
        set_records(vault_, make_record(1, 2, "t", {}));
        std::string error;
        ASSERT_EQ(save_vault(vault_, context_.path, master, error), VaultSave::written);
        const std::string header = openssl_ecb_256(padded_key(master), read_file().substr(0, 256), false);
        EXPECT_EQ(static_cast<uint8_t>(header[0]), master.size());
        EXPECT_EQ(header.substr(1, master.size()), master);
        EXPECT_EQ(get_u32(header, 36), static_cast<uint32_t>(vault_.used()));
        // The gap between the password and the length field is all zeros; for "abcde" that is
        // bytes 6 to 35.
        EXPECT_EQ(header.substr(1 + master.size(), 35 - master.size()), std::string(35 - master.size(), '\0'));
        // Bytes 40 to 255 of the header are all zero.
        EXPECT_EQ(header.substr(40), std::string(216, '\0'));
    }
    // vault_key itself pads a short password with spaces to 32 bytes and cuts a long one to 32.
    EXPECT_EQ(vault_key("abcde"), "abcde" + std::string(27, ' '));
    EXPECT_EQ(vault_key(std::string(40, 'z')), std::string(32, 'z'));
}

// The good file's data region is 3 blocks (48 bytes) plus 7 zeros, 55 bytes in all. Used bytes
// never exceed the whole blocks found after the header: a stored length of 5000 or all ones gives
// 48, and a file cut 20 bytes in gives 16. A record that no longer fits is not counted.
TEST_F(VaultFileTest, DamagedHeadersAndRecordSizesAreReadSafely) {
    const std::string record = make_record(1, 2, "Whole", {"a: b"});  // 39 bytes
    struct Damage {
        const char* name;
        std::string file;
        int32_t used;
        int32_t count;
        bool damaged;
    };
    const std::string good = openssl_vault_file("pw", record);  // data region 55 bytes
    std::string long_record = record;
    // The low byte of the record's length becomes 200, so it claims far more bytes than the 39
    // present; the stored file length still matches, so the file is not marked damaged.
    long_record[0] = static_cast<char>(200);  // runs past the data
    const std::vector<Damage> cases = {
        {"length far beyond the data", openssl_vault_file("pw", record, 5000), 48, 1, true},
        {"length of all ones", openssl_vault_file("pw", record, 0xFFFFFFFFu), 48, 1, true},
        {"header only but a length", openssl_vault_file("pw", "", 64), 0, 0, true},
        {"cut inside the data", good.substr(0, 256 + 20), 16, 0, true},
        {"record longer than the data", openssl_vault_file("pw", long_record), 39, 0, false},
        {"length zero with data", openssl_vault_file("pw", record, 0), 0, 0, true},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        write_file(d.file);
        EXPECT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::opened);
        EXPECT_EQ(vault_.used(), d.used);
        EXPECT_EQ(vault_.count(), d.count);
        EXPECT_EQ(vault_.damaged, d.damaged);
        // Used bytes must never run past the buffer actually held.
        EXPECT_LE(vault_.used(), static_cast<int32_t>(vault_.records.data.size()));
        // Every record that does get indexed must parse whole.
        for (int32_t i = 0; i < vault_.count(); ++i) EXPECT_EQ(parse_vault_record(vault_, i).title, "Whole");
    }
}

#endif  // QF_HAVE_OPENSSL

// A missing file gives an empty vault without creating the file. A file shorter than the 256-byte
// header is treated as missing, and an empty vault saves as the header alone.
TEST_F(VaultFileTest, MissingShortAndEmptyFilesGiveAnEmptyVault) {
    EXPECT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::no_file);
    EXPECT_EQ(vault_.used(), 0);
    EXPECT_FALSE(fs::exists(context_.path)) << "loading must not create the file";

    write_file(std::string(255, 'x'));
    EXPECT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::no_file);
    EXPECT_EQ(vault_.used(), 0);
    EXPECT_EQ(vault_.count(), 0);

    std::string error;
    set_records(vault_, "");
    ASSERT_EQ(save_vault(vault_, context_.path, "pw", error), VaultSave::written);
    EXPECT_EQ(fs::file_size(context_.path), 256u);
    EXPECT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::opened);
    EXPECT_EQ(vault_.used(), 0);
    EXPECT_EQ(vault_.count(), 0);
}

// A directory at the vault path cannot be read: the vault stays locked, changes are refused and
// the directory is left alone.
TEST_F(VaultFileTest, UnreadableFileKeepsTheVaultLocked) {
    fs::create_directory(context_.path);
    EXPECT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::unreadable);
    EXPECT_TRUE(vault_.locked());
    EXPECT_EQ(add_vault_record(vault_, context_, "pw", dialog_with({"x"})).saved, VaultSave::refused);
    EXPECT_TRUE(fs::is_directory(context_.path));
}

// The master is trimmed before saving, so only "pw" reopens the file. A master of spaces trims to
// nothing and clears the master. A 33-byte master is refused, and so is a locked vault. After each
// refusal the file is unchanged.
TEST_F(VaultFileTest, SaveTrimsTheMasterAndRefusesWhatCannotBeWritten) {
    set_records(vault_, make_record(1, 2, "t", {}));
    std::string error;
    ASSERT_EQ(save_vault(vault_, context_.path, "  pw  ", error), VaultSave::written);
    EXPECT_EQ(vault_.master, "pw");
    Vault other;
    EXPECT_EQ(load_vault(other, context_, "pw"), VaultLoad::opened);
    EXPECT_EQ(load_vault(other, context_, "  pw  "), VaultLoad::locked);
    const std::string before = read_file();

    EXPECT_EQ(save_vault(vault_, context_.path, "   ", error), VaultSave::no_master);
    EXPECT_EQ(vault_.master, "");
    EXPECT_EQ(save_vault(vault_, context_.path, std::string(33, 'p'), error), VaultSave::refused);
    // A locked vault has no records in memory: saving would empty the file.
    EXPECT_EQ(save_vault(other, context_.path, "other", error), VaultSave::refused);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read_file(), before);
}

// Saves a small file, then grows the records with two 60-character records and saves again with
// the file-size limit just above the old size, so the write fails partway.
TEST_F(VaultFileTest, FailedSaveLeavesTheOldFileAndTheRecordsInMemory) {
    set_records(vault_, make_record(1, 2, "Old", {}));
    std::string error;
    ASSERT_EQ(save_vault(vault_, context_.path, "pw", error), VaultSave::written);
    const std::string before = read_file();
    ASSERT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::opened);
    const std::string bigger = records_of(vault_) + make_record(2, 2, "New", {std::string(60, 'n')}) +
                               make_record(3, 2, "More", {std::string(60, 'm')});
    set_records(vault_, bigger);
    // set_records locked the vault and cleared its master, so it is set back.
    vault_.master = "pw";

    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // SIGXFSZ is ignored so that going past the size limit makes the write fail instead of ending
    // the process.
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Ten bytes over the old file size is far too small for the two added 60-character records.
    small.rlim_cur = before.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Both the limit and the handler are restored right after this call, so later writes in the
    // suite are not blocked.
    const VaultSave saved = sort_vault(vault_, context_, "pw", error);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(saved, VaultSave::failed);
    // The error text must mention the file by this name.
    EXPECT_NE(error.find("password10.dat"), std::string::npos) << error;
    EXPECT_EQ(read_file(), before);
    // Only the vault file remains, so nothing written on the way is left in the folder.
    EXPECT_EQ(folder_names(), std::vector<std::string>{vault_file_name});
    EXPECT_EQ(vault_.count(), 3);
    // The records in memory stay sorted by title even though the save failed.
    EXPECT_EQ(titles_in(records_of(vault_)), (std::vector<std::string>{"More", "New", "Old"}));
}

TEST_F(VaultFileTest, LockWipesEverythingAndRefusesChanges) {
    set_records(vault_, make_record(1, 2, "t", {"a: b"}));
    vault_.master = "pw";
    // Parsing fills the field list, so the lock can be seen to clear it.
    parse_vault_record(vault_, 0);
    lock_vault(vault_);
    EXPECT_TRUE(vault_.locked());
    EXPECT_EQ(vault_.count(), 0);
    EXPECT_TRUE(vault_.records.data.empty());
    EXPECT_TRUE(vault_.fields.names.empty());
    EXPECT_EQ(vault_.master, "");
    const ByteBuffer dialog = dialog_with({"x"});
    EXPECT_EQ(add_vault_record(vault_, context_, "pw", dialog).saved, VaultSave::refused);
    // The refused add must not create a file.
    EXPECT_FALSE(fs::exists(context_.path));
}

// ---- records ----------------------------------------------------------------

TEST(VaultRecords, BuildLaysOutTheRecordFromTheDialogSlots) {
    std::vector<std::string> texts = {"Bank"};
    // Slot 2 holds "PIN: 1234" and slot 15 holds " last " with its spaces, which building keeps as
    // given.
    for (int i = 1; i <= 15; ++i) texts.push_back(i == 2 ? "PIN: 1234" : i == 15 ? " last " : "");
    ByteBuffer work;
    // Id 7 and kind 2 go into the header bytes of the built record.
    const int32_t length = build_vault_record(work, dialog_with(texts), 7, 2);
    const std::string expected = make_record(7, 2, "Bank", {"", "PIN: 1234", "", "", "", "", "", "", "", "",
                                                             "", "", "", "", " last "});
    ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
    // The work buffer is always record_work_size, whatever the record's length.
    EXPECT_EQ(work.size(), static_cast<uint32_t>(record_work_size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(work.data()), expected.size()), expected);
    // The byte after the record is zero.
    EXPECT_EQ(work.byte_at(length), 0);
}

struct ParseCase {
    const char* line;
    const char* name;
    const char* value;
};

// Lines split at their first colon: the name keeps its colon and both parts are trimmed. A line
// without a colon has an empty name and the trimmed line as its value. Empty or blank lines yield
// no field.
TEST(VaultRecords, LinesSplitAtTheFirstColon) {
    const std::vector<ParseCase> cases = {
        {"Meeting: 10:30", "Meeting:", "10:30"},
        {"  User :  bob  ", "User :", "bob"},
        {"no colon here ", "", "no colon here"},
        {":leading", ":", "leading"},
        {"Trailing:", "Trailing:", ""},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    // The blank lines inserted here must not show up, so the field count equals the number of
    // cases.
    lines.insert(lines.begin() + 2, "     ");  // a line of spaces is not shown
    lines.insert(lines.begin(), "");
    Vault vault;
    set_records(vault, make_record(3, 2, "Title", lines, 9));

    const VaultRecordInfo info = parse_vault_record(vault, 0);
    // The only record sits at offset 0, with id 3, kind 2 and flag 9 as built.
    EXPECT_EQ(info.offset, 0);
    EXPECT_EQ(info.id, 3);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.flag, 9);
    EXPECT_EQ(info.title, "Title");
    ASSERT_EQ(vault.fields.count, static_cast<int32_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(vault.fields.name(static_cast<int32_t>(i)), cases[i].name);
        EXPECT_EQ(vault.fields.value(static_cast<int32_t>(i)), cases[i].value);
    }
}

// Fixed-kind texts take the fixed names by slot: User Name, Password, PIN, URL and then Note 1 to
// Note 5. Empty or blank texts are skipped, so "last" in slot 9 is Note 5, and values keep their
// stored spaces.
TEST(VaultRecords, FixedFieldRecordsUseTheFixedNames) {
    Vault vault;
    set_records(vault, make_record(1, 1, "Old style", {" bob ", "", "0000", "  ", "", "", "", "", "last"}) +
                           make_record(2, 7, "Unknown kind", {"a: b"}));
    ASSERT_EQ(vault.count(), 2);
    parse_vault_record(vault, 0);
    ASSERT_EQ(vault.fields.count, 3);
    EXPECT_EQ(vault.fields.name(0), "User Name:");
    EXPECT_EQ(vault.fields.value(0), " bob ");  // as stored
    EXPECT_EQ(vault.fields.name(1), "PIN:");
    EXPECT_EQ(vault.fields.value(1), "0000");
    EXPECT_EQ(vault.fields.name(2), "Note 5:");

    // A live record of another kind is listed but shows no pairs.
    EXPECT_EQ(parse_vault_record(vault, 1).title, "Unknown kind");
    EXPECT_EQ(vault.fields.count, 0);
    EXPECT_EQ(vault.fields.name(0), "");
    // A position past the last record gives offset -1.
    EXPECT_EQ(parse_vault_record(vault, 2).offset, -1);
}

// Both the name and the value are cut to 81 bytes; the name is cut before its colon, so none
// remains.
TEST(VaultRecords, LongTextsAreCutToTheirSlot) {
    Vault vault;
    set_records(vault, make_record(1, 2, "t", {std::string(100, 'n') + ":" + std::string(100, 'v')}));
    parse_vault_record(vault, 0);
    ASSERT_EQ(vault.fields.count, 1);
    EXPECT_EQ(vault.fields.name(0), std::string(81, 'n'));
    EXPECT_EQ(vault.fields.value(0), std::string(81, 'v'));
}

// Three stray bytes, a kind-0 record and a bare marker surround the two live records. Indexing
// finds only A and C, and a lookup by id finds C at position 1 and nothing for id 2.
TEST(VaultRecords, IndexSkipsDeletedRecordsAndDamagedBytes) {
    const std::string records = "\x01\x02\x03" + make_record(1, 2, "A", {}) + make_record(2, 0, "Gone", {}) +
                                "QLRK" + make_record(3, 2, "C", {});
    Vault vault;
    set_records(vault, records);
    ASSERT_EQ(vault.count(), 2);
    EXPECT_EQ(parse_vault_record(vault, 0).title, "A");
    EXPECT_EQ(parse_vault_record(vault, 1).title, "C");
    EXPECT_EQ(find_vault_position(vault, 3), 1);
    EXPECT_EQ(find_vault_position(vault, 2), -1);

    // Compaction keeps only the indexed records, back to back.
    compact_vault_records(vault);
    EXPECT_EQ(records_of(vault), make_record(1, 2, "A", {}) + make_record(3, 2, "C", {}));
}

TEST(VaultRecords, IndexStopsWhenTheProgramQuits) {
    Vault vault;
    set_records(vault, make_record(1, 2, "A", {}) + make_record(2, 2, "B", {}) + make_record(3, 2, "C", {}));
    int polls = 0;
    // The poll returns false on its second call, which stops indexing with two of the three
    // records listed.
    index_vault(vault, [&] { return ++polls < 2; });
    EXPECT_EQ(vault.count(), 2);
}

struct KeyCase {
    std::vector<std::string> texts;  // title, then texts 1-3 (and more, ignored)
    std::string key;
};

// The key is the title and the first three texts in capitals, joined by single spaces and trimmed
// at the ends; an empty middle text still leaves its space, so "a", "", "b" gives "A  B".
// Non-ASCII keys hold the folded ASCII form, a zero byte, then the capitalized form.
TEST(VaultRecords, SortKeyJoinsTitleAndThreeTextsInCapitals) {
    const std::vector<KeyCase> cases = {
        {{"Bank", "User: me", "PIN: 1", "Note: x", "ignored"}, "BANK USER: ME PIN: 1 NOTE: X"},
        {{"  mail ", "", "", ""}, "MAIL"},
        {{"", "", "x", ""}, "X"},
        {{"a", "", "b", ""}, "A  B"},
        // Not all ASCII: the join folded, a zero byte, the join in upper case.
        {{"café ÿ", "", "", ""}, std::string("CAFE Y\0CAFÉ Ÿ", 15)},
        {{" Øresund", "user: Łukasz", "", "x"}, std::string("ORESUND USER: LUKASZ  X\0ØRESUND USER: ŁUKASZ  X", 49)},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.key);
        Vault vault;
        // The texts after the title become the record's texts.
        set_records(vault, make_record(1, 2, c.texts[0], {c.texts.begin() + 1, c.texts.end()}));
        EXPECT_EQ(vault_sort_key(vault, 0), c.key);
    }
    Vault fixed;
    set_records(fixed, make_record(1, 1, "Site", {"user", "secret", "42", "url"}));
    // A fixed-kind key takes the title, user name, password and PIN.
    EXPECT_EQ(vault_sort_key(fixed, 0), "SITE USER SECRET 42");
}

TEST(VaultRecords, SortOrdersByKeyDropsDeletedAndReportsProgress) {
    Vault vault;
    set_records(vault, make_record(1, 2, "bank", {"x"}) + make_record(2, 2, "Zoo", {}) +
                           make_record(3, 0, "Deleted", {}) + "junk" + make_record(4, 2, "BANK", {"x"}) +
                           make_record(5, 2, "Ban", {}) + make_record(6, 2, "apple", {}));
    std::vector<std::pair<int32_t, int32_t>> updates;
    int closes = 0;
    int polls = 0;
    const SortProgress progress{[&](int32_t done, int32_t total) { updates.emplace_back(done, total); },
                                [&] { ++closes; }};
    // The poll always answers true, so the sort runs to the end.
    sort_vault_records(vault, progress, [&] { return ++polls > 0; });

    const std::vector<std::string> titles = titles_in(records_of(vault));
    ASSERT_EQ(titles.size(), 5u);
    EXPECT_EQ(titles[0], "apple");
    EXPECT_EQ(titles[1], "Ban");  // a prefix sorts first
    // "bank" and "BANK" have equal keys; either order is sorted.
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 2, titles.begin() + 4),
              (std::vector<std::string>{"BANK", "bank"}));
    EXPECT_EQ(titles[4], "Zoo");
    // Progress reports from 0 to 4 out of the 5 live records; the junk and the kind-0 record are
    // not counted.
    EXPECT_EQ(updates, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(polls, 4);
}

TEST(VaultRecords, SortPutsLatinLettersWithTheirAsciiForms) {
    const std::vector<std::string> titles = {"Zoo", "Øresund", "Olive", "Ελένη", "Ångström", "apple",
                                             "Łódź", "Lodge", "Andes", "Orange"};
    std::string records;
    for (size_t i = 0; i < titles.size(); ++i) records += make_record(static_cast<uint32_t>(i + 1), 2, titles[i], {});
    Vault vault;
    set_records(vault, records);
    // Empty progress and poll callbacks are accepted.
    sort_vault_records(vault, {}, {});
    // Each title sorts by its folded form, so Ångström falls between Andes and apple and Łódź
    // after Lodge, and the Greek title sorts after every Latin one.
    EXPECT_EQ(titles_in(records_of(vault)), (std::vector<std::string>{"Andes", "Ångström", "apple", "Lodge", "Łódź",
                                                                       "Olive", "Orange", "Øresund", "Zoo", "Ελένη"}));
}

TEST(VaultRecords, SortOfManyRandomTitlesIsOrdered) {
    std::mt19937 random(7);
    std::string records;
    for (uint32_t id = 1; id <= 300; ++id) {
        std::string title;
        // Titles are drawn from a few letters in both cases and a space, so many keys are equal or
        // prefixes of one another.
        for (int n = 0; n < 1 + static_cast<int>(random() % 4); ++n) title += static_cast<char>("aAbBcC "[random() % 7]);
        records += make_record(id, 2, title, {std::string(1, static_cast<char>('a' + random() % 3))});
    }
    Vault vault;
    set_records(vault, records);
    sort_vault_records(vault, {}, {});
    // The index is rebuilt so positions follow the new buffer order.
    index_vault(vault);
    ASSERT_EQ(vault.count(), 300);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < vault.count(); ++i) keys.push_back(vault_sort_key(vault, vault.index.at(i)));
    // The keys must come out in order, and the sorted ids must be distinct, so no record was lost
    // or doubled.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < vault.count(); ++i) ids.push_back(static_cast<uint32_t>(parse_vault_record(vault, i).id));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// ---- add, edit, delete ------------------------------------------------------

std::vector<std::string> titles_on_disk(const VaultContext& context, const std::string& master) {
    // A fresh vault loads the file from disk; a file that does not open gives a one-entry marker
    // list.
    Vault check;
    if (load_vault(check, context, master) != VaultLoad::opened) return {"(does not open)"};
    std::vector<std::string> titles;
    for (int32_t i = 0; i < check.count(); ++i) titles.push_back(parse_vault_record(check, i).title);
    return titles;
}

TEST_F(VaultFileTest, AddEditAndDeleteRewriteTheFileEachTime) {
    ASSERT_EQ(load_vault(vault_, context_, "pw"), VaultLoad::no_file);
    vault_.format = VaultFormat::enciphered;

    // Ids start at 1. One record of N bytes takes N/16 + 1 blocks plus N % 16 zero bytes, which is
    // always N + 16 bytes after the header.
    VaultChange change = add_vault_record(vault_, context_, "pw", dialog_with({"Bravo", "User: b"}));
    EXPECT_EQ(change.saved, VaultSave::written);
    EXPECT_EQ(change.select_id, 1);
    EXPECT_EQ(fs::file_size(context_.path), static_cast<uintmax_t>(256 + vault_.used() + 16));
    // The second add gets id 2 and is sorted in ahead of Bravo, both on disk and in memory.
    change = add_vault_record(vault_, context_, "pw", dialog_with({"Alpha", "Site: a.example", "", "PIN: 9"}));
    EXPECT_EQ(change.select_id, 2);
    EXPECT_EQ(titles_on_disk(context_, "pw"), (std::vector<std::string>{"Alpha", "Bravo"}));
    EXPECT_EQ(find_vault_position(vault_, 2), 0);

    // The edit keeps the id and the flag byte and sorts the record anew.
    vault_.records.data.put_byte(vault_.index.at(1) + 13, 5);
    // The flag byte at offset 13 was set to 5 just before this; replacing position 1 (Bravo, id 1)
    // must keep that flag and the id.
    change = replace_vault_record(vault_, context_, "pw", dialog_with({"Aardvark", "Note: n"}), 1);
    EXPECT_EQ(change.saved, VaultSave::written);
    EXPECT_EQ(change.select_id, 1);
    EXPECT_EQ(titles_on_disk(context_, "pw"), (std::vector<std::string>{"Aardvark", "Alpha"}));
    const VaultRecordInfo edited = parse_vault_record(vault_, 0);
    EXPECT_EQ(edited.id, 1);
    EXPECT_EQ(edited.flag, 5);
    EXPECT_EQ(vault_.fields.value(0), "n");
    // Used bytes equal exactly the two current records, so the old text of the edited record is
    // not kept.
    EXPECT_EQ(vault_.used(), static_cast<int32_t>(make_record(1, 2, "Aardvark", {"Note: n"}).size() +
                                                  make_record(2, 2, "Alpha", {"Site: a.example", "", "PIN: 9"}).size()));

    // Ids keep rising after an edit.
    change = add_vault_record(vault_, context_, "pw", dialog_with({"Charlie"}));
    EXPECT_EQ(change.select_id, 3);

    // Deleting selects the record above; the first record selects itself,
    // which is then gone.
    change = delete_vault_record(vault_, context_, "pw", 1);
    // Deleting position 1 (Alpha) selects the record above it, id 1.
    EXPECT_EQ(change.saved, VaultSave::written);
    EXPECT_EQ(change.select_id, 1);
    EXPECT_EQ(titles_on_disk(context_, "pw"), (std::vector<std::string>{"Aardvark", "Charlie"}));
    change = delete_vault_record(vault_, context_, "pw", 0);
    // Deleting the first record selects its own id, which no longer exists.
    EXPECT_EQ(change.select_id, 1);
    EXPECT_EQ(find_vault_position(vault_, change.select_id), -1);
    EXPECT_EQ(titles_on_disk(context_, "pw"), (std::vector<std::string>{"Charlie"}));
    EXPECT_EQ(vault_.count(), 1);

    // A position past the end is refused without writing.
    EXPECT_EQ(delete_vault_record(vault_, context_, "pw", 5).saved, VaultSave::refused);
    change = delete_vault_record(vault_, context_, "pw", 0);
    EXPECT_EQ(change.saved, VaultSave::written);
    // Deleting the last record leaves the header-only file.
    EXPECT_EQ(fs::file_size(context_.path), 256u);
    EXPECT_EQ(vault_.used(), 0);
}

TEST_F(VaultFileTest, ChangingTheMasterReenciphersTheWholeFile) {
    ASSERT_EQ(load_vault(vault_, context_, "Plume"), VaultLoad::no_file);
    vault_.format = VaultFormat::enciphered;
    // The record is added and saved under the first password.
    add_vault_record(vault_, context_, "Plume", dialog_with({"Entry", "a: b"}));
    std::string error;
    // Saving with a new password enciphers the whole file again, so the old password no longer
    // opens it.
    ASSERT_EQ(save_vault(vault_, context_.path, "New one", error), VaultSave::written);
    EXPECT_EQ(titles_on_disk(context_, "Plume"), std::vector<std::string>{"(does not open)"});
    EXPECT_EQ(titles_on_disk(context_, "New one"), std::vector<std::string>{"Entry"});
}

}  // namespace
}  // namespace qf
