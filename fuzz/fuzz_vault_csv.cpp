// Arbitrary bytes as a password list (vault_csv): no crash, no hang; every
// record it gives is one the vault holds as it stands (UTF-8 in NFC, no
// control character, at most 60 characters a text, at most 15 lines); and
// those records, written in KeePassXC's layout and read again, come back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/unicode_text.h"
#include "shell/text_coding.h"
#include "toolkit/dialog.h"
#include "vault/vault_csv.h"
#include "vault/vault_file.h"

namespace {

bool fits(const std::string& text) {
    if (!qf::valid_utf8_text(text) || qf::char_count(text) > 60 || qf::nfc(text) != text) return false;
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const qf::VaultCsvImport import =
        qf::read_vault_csv(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)qf::vault_csv_summary(import, static_cast<int32_t>(import.entries.size()));
    if (import.status != qf::VaultCsvStatus::read && !import.entries.empty()) std::abort();

    qf::Vault vault;
    vault.records.used = 0;
    qf::ByteBuffer slots, work;
    qf::buffer_create(qf::dialog_values_size, slots);
    int32_t id = 0;
    for (const qf::VaultCsvEntry& entry : import.entries) {
        if (!fits(entry.title) || entry.lines.size() > 15) std::abort();
        slots.fill(0, qf::dialog_values_size, 0);
        qf::put_dialog_slot_text(slots, 0, entry.title);
        for (size_t n = 0; n < entry.lines.size(); ++n) {
            if (!fits(entry.lines[n])) std::abort();
            qf::put_dialog_slot_text(slots, static_cast<int>(n) + 1, entry.lines[n]);
        }
        qf::build_vault_record(work, slots, ++id, qf::vault_lines_kind);
        if (!qf::append_vault_record(vault, work)) std::abort();
    }
    qf::index_vault(vault);
    int32_t written = 0;
    const std::string text = qf::write_vault_csv(vault, written);
    if (written != static_cast<int32_t>(import.entries.size())) std::abort();
    // Whatever the file's character set, the round trip gives the same records.
    const qf::VaultCsvImport again = qf::read_vault_csv(text);
    if (again.entries.size() != import.entries.size()) std::abort();
    for (size_t i = 0; i < again.entries.size(); ++i) {
        if (again.entries[i].title != import.entries[i].title || again.entries[i].lines != import.entries[i].lines) {
            std::abort();
        }
    }
    return 0;
}
