// Cipher throughput and the cost of the vault's file operations.
//
//   bench_aes [megabytes]
//
// 1. AES-128 and AES-256 in ECB over one buffer (default 16 MB): the
//    program's two engines (the processor's AES instructions, where it has
//    them, and the table-driven fallback) and, when built with OpenSSL,
//    OpenSSL's EVP in the same run; the ratios say how much of OpenSSL's
//    time each engine takes.
// 2. A vault of 5,000 records: sorting, saving, loading, and one add as the
//    vault screen runs it (sort, save, load).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cipher/aes.h"
#include "toolkit/dialog.h"
#include "vault/vault_file.h"
#include "bench_support.h"

#ifdef QF_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

using qf::bench::best_seconds;

#ifdef QF_HAVE_OPENSSL
void openssl_encrypt(const std::string& key, std::vector<uint8_t>& buffer) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_ecb() : EVP_aes_256_ecb();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int written = 0;
    EVP_EncryptUpdate(ctx, buffer.data(), &written, buffer.data(), static_cast<int>(buffer.size()));
    EVP_CIPHER_CTX_free(ctx);
}
#endif

// Fills the buffer with seeded bytes, then times both key lengths over OpenSSL (when built with
// it) and each engine, printing MB/s as the buffer size in MB divided by the best of 5 times.
void bench_cipher(size_t megabytes) {
    // Shifting by 20 turns megabytes into bytes: 16 gives 16,777,216, a whole number of 16-byte
    // blocks, as ECB without padding needs.
    std::vector<uint8_t> buffer(megabytes << 20);
    // The fixed seed gives the same data on every run of the benchmark.
    std::mt19937 random(1);
    for (auto& b : buffer) b = static_cast<uint8_t>(random());
    const double mb = static_cast<double>(megabytes);
    // The engine chosen for this processor decides whether the instructions engine is timed at
    // all.
    const bool instructions = qf::best_aes_engine() == qf::AesEngine::instructions;
    std::printf("AES-ECB over %zu MB (best of 5); AES instructions on this processor: %s\n", megabytes,
                instructions ? "yes" : "no");
    // Keys of 16 and 32 bytes select AES-128 and AES-256; `key_length * 8` prints 128 or 256.
    for (const size_t key_length : {16u, 32u}) {
        const std::string key(key_length, 'k');
#ifdef QF_HAVE_OPENSSL
        // OpenSSL is timed before the engines so that every engine's ratio below divides by the
        // same `ossl`.
        const double ossl = best_seconds(5, [&] { openssl_encrypt(key, buffer); });
        std::printf("  AES-%zu OpenSSL:       encipher %8.1f MB/s\n", key_length * 8, mb / ossl);
#endif
        for (const auto engine : {qf::AesEngine::instructions, qf::AesEngine::tables}) {
            if (engine == qf::AesEngine::instructions && !instructions) continue;
            const char* name = engine == qf::AesEngine::tables ? "tables      " : "instructions";
            // Each pass enciphers the buffer in place, so every timed pass starts from the
            // previous pass's output.
            const double enc = best_seconds(5, [&] { qf::DoEncrypt(key, buffer.data(), buffer.size(), {}, engine); });
            const double dec = best_seconds(5, [&] { qf::DoDecrypt(key, buffer.data(), buffer.size(), {}, engine); });
            std::printf("  AES-%zu %s:  encipher %8.1f MB/s, decipher %8.1f MB/s", key_length * 8, name, mb / enc,
                        mb / dec);
#ifdef QF_HAVE_OPENSSL
            // Below 1 means the engine is faster: 0.05 s against OpenSSL's 0.10 s prints 0.50x.
            std::printf("  -> %.2fx OpenSSL's time", enc / ossl);
#endif
            std::printf("\n");
        }
    }
}

void bench_vault(int records) {
    // The process id in the folder name keeps benchmarks running side by side out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qf_bench_vault_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    qf::VaultContext context;
    context.path = (folder / qf::vault_file_name).string();
    const std::string master = "Bench master";

    qf::Vault vault;
    // Loaded from the fresh folder before any record is appended.
    qf::load_vault(vault, context, master);
    std::mt19937 random(2);
    qf::ByteBuffer work;
    // Records are numbered 1 to `records`; the seeded generator makes each run build the same
    // vault.
    for (int n = 1; n <= records; ++n) {
        qf::build_vault_record(work, qf::bench::vault_record_dialog(n, random), n, qf::vault_lines_kind);
        qf::append_vault_record(vault, work);
    }
    std::printf("Vault of %d records, %d bytes of data\n", records, vault.used());

    // Timed once only, because after the first pass the records are already in order and a second
    // pass would not measure an unsorted sort.
    const double sort = best_seconds(1, [&] { qf::sort_vault_records(vault, {}, {}); });
    std::string error;
    const double save = best_seconds(5, [&] { qf::save_vault(vault, context.path, master, error); });
    const double load = best_seconds(5, [&] { qf::load_vault(vault, context, master); });
    std::printf("  sort (first, unsorted) %8.2f ms\n", sort * 1e3);
    std::printf("  save                   %8.2f ms\n", save * 1e3);
    std::printf("  load                   %8.2f ms (%d records listed)\n", load * 1e3, vault.count());

    // Built before timing so that only the add itself is measured, numbered one past the last
    // record.
    const qf::ByteBuffer extra = qf::bench::vault_record_dialog(records + 1, random);
    // One run only, as each add grows the vault and a repeat would time a different vault.
    const double add = best_seconds(1, [&] { qf::add_vault_record(vault, context, master, extra); });
    std::printf("  add one (sort, save, load) %4.2f ms\n", add * 1e3);
    std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument makes `atoi` return 0, which `std::max` raises to 1 MB.
    const size_t megabytes = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 16;
    bench_cipher(megabytes);
    bench_vault(5000);
    return 0;
}
