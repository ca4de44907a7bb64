// The sealed vault file's costs on this machine.
//
//   bench_vault_kdf
//
// 1. The costs calibration picks for a new file (and how long it took), and
//    the time of one derivation under them.
// 2. A vault of 5,000 records: opening with the password (derivation and
//    records), opening again with the kept key, sealing, and saving to disk
//    (sealing and the crash-safe write) with the kept key: no derivation.
// 3. What a guesser gets: passwords tried per second on one core against the
//    sealed file (one derivation each) and against password10.dat (one AES
//    key schedule and block each).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "cipher/aes.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "vault/sealed_vault_file.h"
#include "vault/vault_file.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

using qf::bench::best_seconds;

const char* named(qf::SealedOpen result) {
    return result == qf::SealedOpen::opened ? "opened" : "NOT OPENED";
}

}  // namespace

int main() {
    const std::string master = "Bench master";

    const auto calibration_start = Clock::now();
    const qf::SealedKdfParams params = qf::calibrate_sealed_kdf();
    const double calibration = std::chrono::duration<double>(Clock::now() - calibration_start).count();
    std::printf("Calibrated for about 0.5 s (took %.2f s): Argon2id, %u passes over %u MiB\n", calibration,
                params.opslimit, params.memory_kib / 1024);

    qf::SealedVaultKey key;
    const double derive = best_seconds(3, [&] {
        if (qf::new_sealed_key(master, params, key) != qf::SealedKeyMade::made) std::printf("  derivation FAILED\n");
    });
    std::printf("  one derivation          %8.1f ms (best of 3)\n", derive * 1e3);

    qf::Vault vault;
    vault.records.used = 0;
    std::mt19937 random(2);
    qf::ByteBuffer work;
    for (int n = 1; n <= 5000; ++n) {
        qf::build_vault_record(work, qf::bench::vault_record_dialog(n, random), n, qf::vault_lines_kind);
        qf::append_vault_record(vault, work);
    }
    const std::span<const uint8_t> plain(vault.records.data.data(), static_cast<size_t>(vault.records.used));
    std::printf("Vault of 5000 records, %zu bytes of records\n", plain.size());

    qf::ByteBuffer file;
    const double seal = best_seconds(5, [&] { qf::seal_vault(plain, key, file); });
    const std::span<const uint8_t> sealed(file.data(), file.size());

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qf_bench_sealed_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / qf::sealed_vault_file_name).string();
    std::string error;
    const uint64_t derivations_before = qf::argon2id_derivations();
    const double save = best_seconds(5, [&] {
        qf::ByteBuffer image;
        qf::seal_vault(plain, key, image);
        qf::save_data_file(path, image, image.size(), error, qf::private_file_mode);
    });
    const bool saved_without_deriving = qf::argon2id_derivations() == derivations_before;

    qf::SealedVaultKey opened_key;
    qf::ByteBuffer records;
    qf::SealedOpen result = qf::SealedOpen::not_a_vault;
    const double open = best_seconds(3, [&] { result = qf::open_sealed_vault(sealed, master, opened_key, records); });
    const char* open_result = named(result);
    const double reopen = best_seconds(5, [&] { result = qf::reopen_sealed_vault(sealed, opened_key, records); });
    std::printf("  open with the password  %8.1f ms (%s)\n", open * 1e3, open_result);
    std::printf("  open with the kept key  %8.2f ms (%s)\n", reopen * 1e3, named(result));
    std::printf("  seal in memory          %8.2f ms\n", seal * 1e3);
    std::printf("  save (seal and write)   %8.2f ms (%s)\n", save * 1e3,
                saved_without_deriving ? "no derivation" : "DERIVED");

    // Both files through the vault's own load and save, as the screen uses
    // them: a change saves and loads again.
    std::printf("The vault's load and save of the same 5000 records:\n");
    for (const qf::VaultFormat format : {qf::VaultFormat::enciphered, qf::VaultFormat::sealed}) {
        const std::filesystem::path files = folder / (format == qf::VaultFormat::sealed ? "sealed" : "enciphered");
        std::filesystem::create_directories(files);
        qf::VaultContext context;
        context.path = (files / qf::vault_file_name).string();
        qf::Vault saved_vault;
        saved_vault.sealing.new_file = params;
        saved_vault.format = format;
        saved_vault.records.used = vault.records.used;
        qf::buffer_create(vault.records.used, saved_vault.records.data);
        saved_vault.records.data.put_bytes(0, vault.records.data.data(), vault.records.used);
        qf::save_vault(saved_vault, context.path, master, error);
        qf::Vault loaded;
        const double first_load = best_seconds(1, [&] { qf::load_vault(loaded, context, master); });
        const uint64_t before = qf::argon2id_derivations();
        const double load = best_seconds(5, [&] { qf::load_vault(loaded, context, master); });
        const double store = best_seconds(5, [&] { qf::save_vault(loaded, context.path, master, error); });
        const bool derived = qf::argon2id_derivations() != before;
        std::printf("  %-26s unlock %7.1f ms, load %6.2f ms, save %6.2f ms (%s, %d records)\n",
                    format == qf::VaultFormat::sealed ? "password20.qfv (sealed)" : "password10.dat (enciphered)",
                    first_load * 1e3, load * 1e3, store * 1e3, derived ? "DERIVED" : "no derivation",
                    loaded.count());
    }
    std::filesystem::remove_all(folder);

    // password10.dat: a guess is checked by one AES-256 key schedule and one
    // block (the first holds the password's length and first letters).
    uint8_t block[16] = {};
    const int old_guesses = 200000;
    const double old_time = best_seconds(3, [&] {
        for (int i = 0; i < old_guesses; ++i) qf::DoDecrypt(qf::vault_key("guess" + std::to_string(i)), block, 16);
    });
    std::printf("Guesses per second on one core: sealed file %.1f, password10.dat %.0f (%.0f times more)\n",
                1 / derive, old_guesses / old_time, (old_guesses / old_time) * derive);
    return 0;
}
