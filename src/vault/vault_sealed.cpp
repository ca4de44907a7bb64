// The vault in its sealed file: loading under a password or the kept key,
// saving, and moving an enciphered vault into a sealed file.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cipher/wipe.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "shell/texts.h"
#include "vault/vault_file.h"
#include "vault/vault_file_parts.h"

namespace qf {

namespace {

// A sealed file is never larger than its 31-bit sealed length and header.
constexpr int64_t sealed_file_max_bytes = int64_t{INT32_MAX};

// The effect told in the message for a damaged file whose copy could be kept.
constexpr const char* sealed_refused_effect =
    "No password can be shown or saved until the file is replaced, so that nothing more is lost.";

// Costs are not judged when a refused file's header is read for the message.
constexpr SealedKdfLimits any_costs{0, UINT32_MAX, 0, UINT32_MAX};

// Whole MiB, rounded down: 65536 KiB gives "64 MiB" and 1500 KiB gives "1 MiB".
std::string mib_text(uint32_t kib) { return std::to_string(kib / 1024) + " MiB"; }

// Why a file that is not opened under any password is refused.
std::string sealed_problem(SealedOpen refusal, const std::span<const uint8_t> file, const SealedKdfLimits& limits) {
    // The header is read again with any costs allowed, so the costs it asks for can be quoted even
    // when those costs got the file refused.
    SealedHeader header;
    SealedOpen judged = SealedOpen::opened;
    const bool sound_header = read_sealed_header(file, any_costs, header, judged);
    switch (refusal) {
    case SealedOpen::damaged:
        // A damaged file is told apart by cause: too short for a header, a header that does not
        // read soundly, or else a seal that fails.
        if (file.size() < sealed_header_size) return "it ends inside its header";
        if (!sound_header) return "its length does not match the length its header gives";
        return "its passwords do not match their seal: they were changed or damaged after they were saved";
    case SealedOpen::unsupported: return "it is of a newer kind than this version of Quillfield can read";
    case SealedOpen::bad_limits:
        return "its header asks for a key derivation of " + std::to_string(header.kdf_params.opslimit) +
               " passes over " + mib_text(header.kdf_params.memory_kib) + ", beyond the " +
               std::to_string(limits.min_opslimit) + " to " + std::to_string(limits.max_opslimit) + " passes over " +
               mib_text(limits.min_memory_kib) + " to " + mib_text(limits.max_memory_kib) + " a vault may ask for";
    // Any other refusal, including any not named here, reads as not a password file.
    default: return "it does not begin as a password file";
    }
}

// True when the sizes and the bytes match; an empty span is compared by size only, so a.data() is
// not read then.
bool same_bytes(const ByteBuffer& a, std::span<const uint8_t> b) {
    return static_cast<size_t>(a.size()) == b.size() && (b.empty() || std::equal(b.begin(), b.end(), a.data()));
}

}  // namespace

// Loads the sealed file under master. The kept key is tried first when it came from this very
// password, else the key is derived from master. On opening the records are filled. A wrong
// password leaves the vault locked with its key wiped. Every other outcome refuses the file, and
// past the unreadable and out-of-memory cases a copy of the file is kept when possible.
VaultLoad load_sealed_vault(Vault& vault, const VaultContext& context, const std::string& sealed_path,
                            const std::string& master) {
    vault.format = VaultFormat::sealed;
    ByteBuffer image;
    std::string reason;
    const DataFileState state = read_data_file(sealed_path, image, reason, sealed_file_max_bytes);
    if (state == DataFileState::unreadable) {
        return refuse_vault_file(vault, master,
                                 unreadable_file_message(sealed_path, reason,
                                                         "no password can be shown or saved until it can be read."));
    }
    // The key opens the file without a derivation only when it was derived
    // from this very password.
    const bool kept_key = vault.key.held() && master == vault.master;
    set_vault_master(vault, master);
    forget_vault_memory(vault);
    // A negative buffer size is taken as an empty file.
    const std::span<const uint8_t> file(image.data(), static_cast<size_t>(std::max<int64_t>(0, image.size())));
    ByteBuffer plain;
    SealedOpen opened = SealedOpen::wrong_password;
    if (kept_key) opened = reopen_sealed_vault(file, vault.key, plain);
    // Another salt: the file was replaced since; the password decides.
    if (!kept_key || opened == SealedOpen::wrong_password) {
        opened = open_sealed_vault(file, master, vault.key, plain, vault.sealing.limits);
    }
    switch (opened) {
    case SealedOpen::opened:
        // used is taken from plain before plain is moved into the records.
        vault.records.used = static_cast<int32_t>(plain.size());
        vault.records.data = std::move(plain);
        settle_loaded_records(vault, context.poll);
        return VaultLoad::opened;
    case SealedOpen::wrong_password:
        vault.key.wipe();
        // used −1 is what save_sealed_vault reads as a locked vault.
        vault.records.used = -1;
        index_vault(vault, context.poll);
        return VaultLoad::locked;
    case SealedOpen::no_memory:
        return refuse_vault_file(vault, master,
                                 unreadable_file_message(sealed_path, "there was not enough memory to derive its key",
                                                         "no password can be shown or saved until it can be read."));
    default: break;
    }
    const std::string problem = sealed_problem(opened, file, vault.sealing.limits);
    std::string copy, copy_error;
    // When no copy can be kept, the message says why and that saving is off; otherwise
    // damaged_file_message names the copy.
    if (!keep_damaged_copy(sealed_path, image, image.size(), copy, copy_error)) {
        return refuse_vault_file(vault, master,
                                 file_name_of(sealed_path) + " is damaged: " + problem + ". " + copy_error +
                                     " So that nothing more is lost, no password can be saved.");
    }
    return refuse_vault_file(vault, master, damaged_file_message(sealed_path, problem, sealed_refused_effect, copy));
}

// Seals the records under the trimmed master and writes the file. The held key is reused only when
// the vault is sealed and the password is unchanged; otherwise a new key is derived. The vault's
// master is set to the trimmed password before any check, even when nothing is written, but
// vault.key changes only after a successful write.
VaultSave save_sealed_vault(Vault& vault, const std::string& sealed_path, const std::string& master,
                            std::string& error) {
    error.clear();
    WipedText trimmed(trim_blanks(master));
    const bool key_fits = vault.key.held() && vault.format == VaultFormat::sealed && trimmed.get() == vault.master;
    set_vault_master(vault, trimmed.get());
    // An empty password returns no_master with error left empty.
    if (trimmed.get().empty()) return VaultSave::no_master;
    const int32_t used = vault.records.used;
    // A locked vault (used −1) has no records to write, so it is never sealed.
    if (used < 0) {
        error = "The vault is locked; nothing was saved.";
        return VaultSave::refused;
    }
    if (!sealed_password_fits(trimmed.get())) {
        error = "The master password must be 1 to 32 characters; nothing was saved.";
        return VaultSave::refused;
    }
    // An empty vault (used 0) needs no check of its buffer.
    if (used > 0 && !vault.records.data.holds(0, used)) {
        error = "The vault could not be prepared for saving; nothing was saved.";
        return VaultSave::refused;
    }
    // A new master password gets a new salt under the same costs; a new file
    // gets the configured costs, else costs measured on this machine.
    SealedVaultKey fresh;
    if (!key_fits) {
        // The costs come from the held key when there is one, else from the configured costs for
        // new files; an opslimit of 0 means none were configured, so they are measured here.
        SealedKdfParams costs = vault.key.held() ? vault.key.kdf_params() : vault.sealing.new_file;
        if (costs.opslimit == 0) costs = calibrate_sealed_kdf();
        const SealedKeyMade made = new_sealed_key(trimmed.get(), costs, fresh, vault.sealing.limits);
        if (made != SealedKeyMade::made) {
            error = made == SealedKeyMade::no_memory
                        ? "There was not enough memory to derive the vault's key; nothing was saved."
                        : "The vault's key could not be made; nothing was saved.";
            return VaultSave::refused;
        }
    }
    const SealedVaultKey& key = key_fits ? vault.key : fresh;
    WipedText converted;
    ByteBuffer file;
    if (!seal_vault(vault_plain_image(vault, converted.get()), key, file)) {
        error = "The vault could not be prepared for saving; nothing was saved.";
        return VaultSave::refused;
    }
    // The vault is the owner's alone, whatever the folder's mode.
    if (!save_data_file(sealed_path, file, file.size(), error, private_file_mode)) return VaultSave::failed;
    // The new key replaces the old one only once the file is on disk, so a failed write leaves the
    // vault under its former key.
    if (!key_fits) vault.key = std::move(fresh);
    vault.format = VaultFormat::sealed;
    return VaultSave::written;
}

// Moves an open enciphered vault into the sealed file beside it. It saves under master, reads the
// file back and compares it with the records, and only then removes the enciphered file. Each
// failure before that point restores the enciphered format, a wiped key and the old master
// password.
VaultSave upgrade_vault(Vault& vault, const VaultContext& context, const std::string& master, std::string& error) {
    error.clear();
    if (vault.format != VaultFormat::enciphered || vault.locked()) {
        error = "Only an open password file of the older kind can be upgraded.";
        return VaultSave::refused;
    }
    const std::string sealed_path = sealed_vault_path(context.path);
    WipedText old_master(vault.master);
    vault.key.wipe();
    // Format none makes key_fits false in save_sealed_vault, so a fresh key is derived for the new
    // file.
    vault.format = VaultFormat::none;
    const auto stay_enciphered = [&] {
        vault.format = VaultFormat::enciphered;
        vault.key.wipe();
        set_vault_master(vault, old_master.get());
    };
    const VaultSave saved = save_sealed_vault(vault, sealed_path, master, error);
    if (saved != VaultSave::written) {
        stay_enciphered();
        return saved;
    }
    // Read back what was written before the old file goes.
    bool same = false;
    {
        ByteBuffer image, plain;
        std::string reason;
        // The read-back uses the key just kept, so no second derivation runs; anything short of a
        // sound read, an opening and equal bytes counts as a mismatch.
        if (read_data_file(sealed_path, image, reason, sealed_file_max_bytes) == DataFileState::sound) {
            const std::span<const uint8_t> file(image.data(), static_cast<size_t>(image.size()));
            if (reopen_sealed_vault(file, vault.key, plain) == SealedOpen::opened) {
                WipedText converted;
                same = same_bytes(plain, vault_plain_image(vault, converted.get()));
            }
        }
        // The opened copy is wiped whatever the comparison found.
        wipe_buffer(plain);
    }
    if (!same) {
        ::unlink(data_file_target(sealed_path).c_str());
        // Once the unverified sealed file is removed, the vault goes back to its enciphered state
        // and old password.
        stay_enciphered();
        error = "The new password file did not read back as it was written, so it was removed; your passwords "
                "stay in " + file_name_of(context.path) + ".";
        return VaultSave::failed;
    }
    // A missing old file (ENOENT) counts as removed. Any other failure still returns written, with
    // error telling the user to delete the old file.
    if (::unlink(data_file_target(context.path).c_str()) != 0 && errno != ENOENT) {
        // The sealed file wins from now on; the old one only lingers.
        error = file_name_of(context.path) + " could not be removed (" + std::strerror(errno) +
                "); your passwords are now kept in " + file_name_of(sealed_path) + ", so you may delete it yourself.";
    }
    return VaultSave::written;
}

}  // namespace qf
