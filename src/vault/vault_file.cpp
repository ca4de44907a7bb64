// The vault's files: the enciphered file's key rule, reading and writing
// either file, locking.
#include <algorithm>

#include "cipher/aes.h"
#include "cipher/wipe.h"
#include "shell/data_files.h"
#include "shell/file_texts.h"
#include "shell/files.h"
#include "shell/text_coding.h"
#include "shell/texts.h"
#include "platform/sealing.h"
#include "vault/vault_file.h"
#include "vault/vault_file_parts.h"

namespace qf {

void hold_records_memory(Vault& vault) {
    if (!vault.records.data.empty()) keep_out_of_swap(vault.records.data.data(), vault.records.data.size());
}

void release_records_memory(Vault& vault) {
    if (!vault.records.data.empty()) allow_swap(vault.records.data.data(), vault.records.data.size());
    wipe_buffer(vault.records.data);
}

void forget_vault_memory(Vault& vault) {
    release_records_memory(vault);
    vault.records.used = 0;
    buffer_free(vault.index.offsets);
    vault.index.count = 0;
    wipe_buffer(vault.fields.names);
    wipe_buffer(vault.fields.values);
    vault.fields.count = 0;
    vault.damaged = false;
    vault.file_message.clear();
}

void set_vault_master(Vault& vault, const std::string& master) {
    if (&vault.master == &master) return;
    wipe_text(vault.master);
    vault.master = master;
}

namespace {

// The stored password, compared with the master as the user typed it (in
// the file's Windows-1252): the stored one was trimmed when it was saved, so
// a typed password with a leading or trailing space never opens the file.
bool header_opens(const ByteBuffer& header, const std::string& file_master) {
    WipedText raw(header.pstring_at(0));
    WipedText stored(trim_blanks(raw.get()));
    return stored.get() == file_master;
}

// The master password as the file holds it: Windows-1252. False when it has
// a character that Windows-1252 cannot hold.
bool file_form_of_master(const std::string& master, WipedText& file_master) {
    if (utf8_to_cp1252_exact(master, file_master.get())) return true;
    wipe_text(file_master.get());
    return false;
}

}  // namespace

// Where vault records keep their texts, and the marker of a plain text in
// UTF-8: a deleted record of id 0 with the title "UTF-8" and 15 empty lines.
const RecordTextLayout& vault_text_layout() {
    static const RecordTextLayout layout{
        vault_record_header,
        [](const ByteBuffer& data, int32_t offset, int32_t) {
            const int32_t kind = data.byte_at(static_cast<int64_t>(offset) + 12);
            if (kind == vault_fixed) return TextSpan{vault_record_header, 1 + vault_fixed_fields};
            if (kind == vault_lines_kind) return TextSpan{vault_record_header, 1 + vault_lines};
            return TextSpan{};
        },
        make_marker_record(std::string(vault_record_header, '\0'), 1 + vault_lines)};
    return layout;
}

namespace {

// A sound file of L data bytes is the header alone when L is 0, else the
// header and L + 16 bytes of data region.
bool length_matches(uint32_t stored_length, int64_t size) {
    if (stored_length == 0) return size == vault_header_size;
    return size == vault_header_size + static_cast<int64_t>(stored_length) + aes_block_size;
}

// Deciphers the data region into the records. Only whole blocks that were
// read can hold record data, so a stored length beyond them is cut there.
// False when memory ran out: the records are then not in memory.
bool read_data_region(Vault& vault, const ByteBuffer& image, int64_t size, const std::string& key,
                      uint32_t stored_length) {
    const int64_t data_length = size - vault_header_size;
    const int64_t whole = data_length / aes_block_size * aes_block_size;
    const int64_t used = std::min<int64_t>(stored_length, whole);
    vault.damaged = !length_matches(stored_length, size);
    if (used <= 0) return true;
    buffer_create(whole, vault.records.data);
    if (vault.records.data.empty()) return false;
    vault.records.data.put_bytes(0, image.data() + vault_header_size, whole);
    DoDecrypt(key, vault.records.data.data(), static_cast<size_t>(whole));
    if (!resize_wiped(vault.records.data, used)) {
        wipe_buffer(vault.records.data);
        return false;
    }
    vault.records.used = static_cast<int32_t>(used);
    return true;
}

std::string refusal_reason(const Vault& vault) {
    if (vault.records.used < 0) return "The vault is locked; nothing was saved.";
    WipedText file_master;
    if (!file_form_of_master(trim_blanks(vault.master), file_master)) {
        return "The master password holds a character that the password file cannot keep (it takes the letters, "
               "digits and signs of Western European languages only); nothing was saved.";
    }
    if (file_master.get().size() > static_cast<size_t>(vault_master_max)) {
        return "The master password is longer than 32 characters; nothing was saved.";
    }
    return "The vault could not be prepared for saving; nothing was saved.";
}

}  // namespace

Vault::~Vault() { lock_vault(*this); }

std::string vault_key(const std::string& master) {
    std::string key(static_cast<size_t>(vault_key_size), ' ');
    std::copy_n(master.begin(), std::min<size_t>(master.size(), vault_key_size), key.begin());
    return key;
}

VaultLoad open_vault_image(Vault& vault, const ByteBuffer& image, int64_t size,
                           const std::string& master, const WalkPoll& poll) {
    set_vault_master(vault, master);
    forget_vault_memory(vault);
    size = std::min<int64_t>(size, image.size());
    if (size < vault_header_size) {
        index_vault(vault, poll);
        return VaultLoad::no_file;
    }
    WipedText file_master;
    // A password the file cannot hold is not the file's password.
    const bool held = file_form_of_master(vault.master, file_master);
    WipedText key(vault_key(file_master.get()));
    ByteBuffer header;
    buffer_create(vault_header_size, header);
    header.put_bytes(0, image.data(), vault_header_size);
    DoDecrypt(key.get(), header.data(), vault_header_size);
    const bool opens = held && header_opens(header, file_master.get());
    const auto stored_length = static_cast<uint32_t>(header.dword_at(vault_used_offset));
    wipe_buffer(header);
    if (!opens) {
        vault.records.used = -1;
        index_vault(vault, poll);
        return VaultLoad::locked;
    }
    if (!read_data_region(vault, image, size, key.get(), stored_length)) {
        // Not an empty vault: kept locked so that no save replaces the file.
        vault.records.used = -1;
        return VaultLoad::unreadable;
    }
    settle_loaded_records(vault, poll);
    return VaultLoad::opened;
}

void settle_loaded_records(Vault& vault, const WalkPoll& poll) {
    ByteBuffer plain_file;
    const FileTexts texts = texts_from_file(vault.records, vault_text_layout(), &plain_file);
    wipe_buffer(plain_file);
    if (texts.bad_texts > 0) vault.damaged = true;
    hold_records_memory(vault);
    index_vault(vault, poll);
}

namespace {

constexpr const char* vault_damage_effect = "The passwords that could be read are shown.";
constexpr const char* short_vault_effect = "None of its passwords can be read, so the vault starts empty.";
constexpr const char* short_vault_problem = "it is too short to hold a password file";
constexpr const char* vault_length_problem = "its length does not match the length its header gives";

}  // namespace

VaultLoad refuse_vault_file(Vault& vault, const std::string& master, const std::string& message) {
    set_vault_master(vault, master);
    forget_vault_memory(vault);
    vault.key.wipe();
    vault.records.used = -1;
    vault.file_message = message;
    return VaultLoad::unreadable;
}

std::string sealed_vault_path(const std::string& vault_path) {
    if (vault_path.empty()) return {};
    const size_t slash = vault_path.rfind('/');
    return (slash == std::string::npos ? std::string() : vault_path.substr(0, slash + 1)) + sealed_vault_file_name;
}

bool vault_file_exists(const std::string& vault_path) {
    if (vault_path.empty()) return false;
    return file_exists(data_file_target(vault_path)) || file_exists(data_file_target(sealed_vault_path(vault_path)));
}

VaultLoad load_vault(Vault& vault, const VaultContext& context, const std::string& master) {
    if (const std::string sealed = sealed_vault_path(context.path);
        !sealed.empty() && file_exists(data_file_target(sealed))) {
        return load_sealed_vault(vault, context, sealed, master);
    }
    vault.key.wipe();
    ByteBuffer image;
    std::string reason;
    const DataFileState state = read_data_file(context.path, image, reason);
    vault.format = state == DataFileState::missing ? VaultFormat::none : VaultFormat::enciphered;
    if (state == DataFileState::unreadable) {
        return refuse_vault_file(vault, master,
                           unreadable_file_message(context.path, reason,
                                                   "no password can be shown or saved until it can be read."));
    }
    const int64_t size = image.size();
    const VaultLoad loaded = open_vault_image(vault, image, size, master, context.poll);
    // A file shorter than its header is damaged too (an empty vault is 256
    // bytes); no file at all is simply an empty vault.
    const bool short_file = state != DataFileState::missing && size < vault_header_size;
    if (!short_file && !vault.damaged) return loaded;
    // The damaged file is kept as it was before anything can rewrite it.
    std::string copy, copy_error;
    const std::string problem = short_file ? short_vault_problem : vault_length_problem;
    if (!keep_damaged_copy(context.path, image, size, copy, copy_error)) {
        return refuse_vault_file(vault, master,
                           file_name_of(context.path) + " is damaged: " + problem + ". " + copy_error +
                               " So that nothing more is lost, no password can be saved.");
    }
    vault.damaged = true;
    vault.file_message =
        damaged_file_message(context.path, problem, short_file ? short_vault_effect : vault_damage_effect, copy);
    return loaded;
}

VaultSave make_vault_image(const Vault& vault, const std::string& master, ByteBuffer& image) {
    buffer_free(image);
    WipedText typed(trim_blanks(master));
    if (typed.get().empty()) return VaultSave::no_master;
    WipedText trimmed;
    const bool held = file_form_of_master(typed.get(), trimmed);
    const int32_t records_used = vault.records.used;
    // Locked means the records are not in memory: writing would replace the
    // file with an empty vault. A longer password would not fit the header,
    // nor one with a character the header's Windows-1252 cannot hold.
    if (records_used < 0 || !held || trimmed.get().size() > static_cast<size_t>(vault_master_max)) {
        return VaultSave::refused;
    }
    if (records_used > 0 && !vault.records.data.holds(0, records_used)) return VaultSave::refused;
    WipedText converted;
    const std::span<const uint8_t> plain_bytes = vault_plain_image(vault, converted.get());
    const auto used = static_cast<int32_t>(plain_bytes.size());
    const uint8_t* plain = plain_bytes.data();

    const int64_t region = used > 0 ? static_cast<int64_t>(used) + aes_block_size : 0;
    buffer_create(vault_header_size + region, image);
    if (image.empty()) return VaultSave::refused;
    image.fill(0, image.size(), 0);
    image.put_pstring(0, trimmed.get());
    image.put_dword(vault_used_offset, used);
    if (used > 0) image.put_bytes(vault_header_size, plain, used);

    WipedText key(vault_key(trimmed.get()));
    const size_t enciphered = used > 0 ? static_cast<size_t>(used / aes_block_size + 1) * aes_block_size : 0;
    const bool done = DoEncrypt(key.get(), image.data(), vault_header_size) &&
                      DoEncrypt(key.get(), image.data() + vault_header_size, enciphered);
    if (!done) {
        // Never hand plain text on towards the disk.
        wipe_buffer(image);
        return VaultSave::refused;
    }
    return VaultSave::written;
}

std::span<const uint8_t> vault_plain_image(const Vault& vault, std::string& converted) {
    const int32_t records_used = std::max(0, vault.records.used);
    if (file_image(vault.records, vault_text_layout(), converted)) {
        return {reinterpret_cast<const uint8_t*>(converted.data()), converted.size()};
    }
    return {vault.records.data.data(), static_cast<size_t>(records_used)};
}

VaultSave save_vault(Vault& vault, const std::string& path, const std::string& master,
                     std::string& error) {
    error.clear();
    if (vault.format != VaultFormat::enciphered) return save_sealed_vault(vault, sealed_vault_path(path), master, error);
    {
        WipedText trimmed(trim_blanks(master));
        set_vault_master(vault, trimmed.get());
    }
    ByteBuffer image;
    const VaultSave made = make_vault_image(vault, vault.master, image);
    if (made == VaultSave::refused) error = refusal_reason(vault);
    if (made != VaultSave::written) return made;
    // The vault is the owner's alone, whatever the folder's mode.
    if (!save_data_file(path, image, image.size(), error, private_file_mode)) return VaultSave::failed;
    return VaultSave::written;
}

void lock_vault(Vault& vault) {
    forget_vault_memory(vault);
    vault.key.wipe();
    vault.records.used = -1;
    wipe_text(vault.master);
}

}  // namespace qf
