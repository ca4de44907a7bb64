// Changes to the vault: compaction, sorting, add, edit and delete. Each one
// ends with the file rewritten and loaded again, so what the screen shows is
// what the file holds. When the save fails the changed records stay in
// memory (the old file is untouched) and the screen reports the error.
#include <algorithm>
#include <vector>

#include "cipher/wipe.h"
#include "toolkit/dialog.h"
#include "vault/vault_file.h"

namespace qf {

namespace {

VaultSave save_and_reload(Vault& vault, const VaultContext& context, const std::string& master,
                          std::string& error) {
    const VaultSave saved = save_vault(vault, context.path, master, error);
    if (saved == VaultSave::written) {
        load_vault(vault, context, vault.master);
    } else {
        index_vault(vault, context.poll);
    }
    return saved;
}

std::vector<int32_t> live_offsets(const Vault& vault) {
    std::vector<int32_t> offsets;
    scan_records(vault.records, vault_record_header, [&](int32_t offset, int32_t) {
        if (vault_record_live(vault, offset)) offsets.push_back(offset);
    });
    return offsets;
}

// Round half to even of half the distance, for the first probe.
int32_t first_probe(int32_t lo, int32_t hi) {
    const int32_t distance = hi - lo;
    const int32_t half = distance / 2;
    const bool round_up = distance % 2 == 1 && half % 2 == 1;
    return lo + half + (round_up ? 1 : 0);
}

// Binary insertion of entry s into the sorted entries 0 ... s - 1. The probe
// rule (and so the place an equal key lands) is the one every vault file
// has been sorted with.
void insert_entry(std::vector<int32_t>& order, const std::vector<std::string>& keys, int32_t s) {
    const std::string& key = keys[order[s]];
    if (!(key < keys[order[s - 1]])) return;
    int32_t lo = 0;
    int32_t hi = s - 1;
    int32_t mid = first_probe(lo, hi);
    do {
        if (!(key < keys[order[mid]])) {
            lo = mid;
        } else {
            hi = mid;
        }
        mid = lo + (hi - lo) / 2;
    } while (mid != lo);
    if (keys[order[mid]] < key) ++mid;
    const int32_t moving = order[s];
    std::copy_backward(order.begin() + mid, order.begin() + s, order.begin() + s + 1);
    order[mid] = moving;
}

// Copies the records in `order` into a new buffer that replaces the old one.
void rewrite_in_order(Vault& vault, const std::vector<int32_t>& offsets,
                      const std::vector<int32_t>& order) {
    ByteBuffer sorted;
    buffer_create(vault.records.used, sorted);
    if (sorted.empty()) return;
    sorted.fill(0, sorted.size(), 0);
    int32_t written = 0;
    for (const int32_t entry : order) {
        const int32_t offset = offsets[entry];
        const int32_t length = vault.records.data.dword_at(offset);
        buffer_copy(vault.records.data, offset, sorted, written, length);
        written += length;
    }
    wipe_buffer(vault.records.data);
    vault.records.data = std::move(sorted);
    vault.records.used = written;
}

// One above the highest id of a live record (the index is current).
int32_t next_free_id(const Vault& vault) {
    uint32_t highest = 0;
    for (int32_t i = 0; i < vault.index.count; ++i) {
        highest = std::max(highest, static_cast<uint32_t>(vault.records.data.dword_at(
                                        static_cast<int64_t>(vault.index.at(i)) + 8)));
    }
    return static_cast<int32_t>(highest + 1);
}

}  // namespace

void compact_vault_records(Vault& vault) {
    if (vault.records.used <= 0) return;
    compact_records(vault.records, vault_record_header,
                    [&](int32_t offset, int32_t) { return vault_record_live(vault, offset); });
    // What lay beyond the kept records (deleted ones among it) is not left
    // readable in memory.
    const int64_t tail = static_cast<int64_t>(vault.records.data.size()) - vault.records.used;
    if (tail > 0) wipe_memory(vault.records.data.data() + vault.records.used, static_cast<size_t>(tail));
}

VaultSave compact_vault(Vault& vault, const VaultContext& context, const std::string& master,
                        std::string& error) {
    error.clear();
    if (vault.locked()) {
        error = "The vault is locked; nothing was saved.";
        return VaultSave::refused;
    }
    compact_vault_records(vault);
    return save_and_reload(vault, context, master, error);
}

void sort_vault_records(Vault& vault, const SortProgress& progress, const WalkPoll& poll) {
    if (vault.records.used <= 0) return;
    const std::vector<int32_t> offsets = live_offsets(vault);
    const auto count = static_cast<int32_t>(offsets.size());
    std::vector<std::string> keys;
    keys.reserve(offsets.size());
    for (const int32_t offset : offsets) keys.push_back(vault_sort_key(vault, offset));
    std::vector<int32_t> order(offsets.size());
    for (int32_t i = 0; i < count; ++i) order[i] = i;

    if (progress.update) progress.update(0, count);
    for (int32_t s = 1; s < count; ++s) {
        if (progress.update) progress.update(s, count);
        insert_entry(order, keys, s);
        // Only keeps the window painted: a sort that has started finishes,
        // so the change it belongs to is saved even when the user quits.
        if (poll) poll();
    }
    if (progress.close) progress.close();

    rewrite_in_order(vault, offsets, order);
    for (std::string& key : keys) wipe_text(key);
}

VaultSave sort_vault(Vault& vault, const VaultContext& context, const std::string& master,
                     std::string& error) {
    error.clear();
    if (vault.records.used <= 0) return VaultSave::unchanged;
    sort_vault_records(vault, context.progress, context.poll);
    return save_and_reload(vault, context, master, error);
}

VaultChange add_vault_record(Vault& vault, const VaultContext& context, const std::string& master,
                             const ByteBuffer& dialog_values) {
    VaultChange change;
    if (vault.locked()) return change;
    index_vault(vault, context.poll);
    const int32_t id = next_free_id(vault);
    ByteBuffer work;
    build_vault_record(work, dialog_values, id, vault_lines_kind);
    const bool appended = append_vault_record(vault, work);
    wipe_buffer(work);
    if (!appended) return change;
    change.saved = sort_vault(vault, context, master, change.error);
    change.select_id = id;
    return change;
}

VaultChange add_vault_records(Vault& vault, const VaultContext& context, const std::string& master,
                              int32_t count, const std::function<void(int32_t i, ByteBuffer& slots)>& fill) {
    VaultChange change;
    if (vault.locked() || count <= 0) return change;
    index_vault(vault, context.poll);
    const int32_t highest = next_free_id(vault) - 1;
    const int32_t old_used = std::max(vault.records.used, 0);
    if (static_cast<int64_t>(vault.records.data.size()) < old_used) return change;
    ByteBuffer slots, work;
    buffer_create(dialog_values_size, slots);
    bool whole = !slots.empty();
    int64_t used = old_used;
    for (int32_t i = 0; i < count && whole; ++i) {
        slots.fill(0, dialog_values_size, 0);
        fill(i, slots);
        const int32_t length = build_vault_record(work, slots, highest + 1 + i, vault_lines_kind);
        // The room doubles, so many records cost few copies (each old block
        // wiped as it goes).
        if (used + length > INT32_MAX) {
            whole = false;
        } else if (used + length > static_cast<int64_t>(vault.records.data.size())) {
            const int64_t room = std::min<int64_t>(INT32_MAX, std::max<int64_t>(used + length, 2 * used + 4096));
            whole = resize_wiped(vault.records.data, room);
        }
        if (whole) {
            vault.records.data.put_bytes(used, work.data(), length);
            used += length;
        }
    }
    wipe_buffer(slots);
    wipe_buffer(work);
    if (!whole) {
        // Back to the records as they were; what was added is not left readable.
        const int64_t size = vault.records.data.size();
        if (size > old_used) wipe_memory(vault.records.data.data() + old_used, static_cast<size_t>(size - old_used));
        change.error = "There is not enough memory to add these passwords; nothing was added.";
        return change;
    }
    vault.records.used = static_cast<int32_t>(used);
    change.saved = sort_vault(vault, context, master, change.error);
    change.select_id = highest + 1;
    return change;
}

VaultChange replace_vault_record(Vault& vault, const VaultContext& context,
                                 const std::string& master, const ByteBuffer& dialog_values,
                                 int32_t position) {
    VaultChange change;
    if (vault.locked() || position < 0 || position >= vault.index.count) return change;
    const int32_t offset = vault.index.at(position);
    const int32_t id = vault.records.data.dword_at(offset + 8);
    ByteBuffer work;
    build_vault_record(work, dialog_values, id, vault_lines_kind);
    work.put_byte(13, vault.records.data.byte_at(offset + 13));
    const bool appended = append_vault_record(vault, work);
    wipe_buffer(work);
    if (!appended) return change;
    // An edit never rewrites a record in place: the new one is appended
    // above and the old one deleted.
    vault.records.data.put_byte(offset + 12, vault_deleted);
    change.saved = sort_vault(vault, context, master, change.error);
    change.select_id = id;
    return change;
}

VaultChange delete_vault_record(Vault& vault, const VaultContext& context,
                                const std::string& master, int32_t position) {
    VaultChange change;
    if (vault.locked() || position < 0 || position >= vault.index.count) return change;
    vault.records.data.put_byte(static_cast<int64_t>(vault.index.at(position)) + 12, vault_deleted);
    // The index still lists the deleted record, so for the first record
    // this is its own id, which is gone after compaction.
    const int32_t above = std::max(0, position - 1);
    change.select_id = vault.records.data.dword_at(static_cast<int64_t>(vault.index.at(above)) + 8);
    change.saved = compact_vault(vault, context, master, change.error);
    return change;
}

}  // namespace qf
