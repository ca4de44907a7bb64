// Vault records in memory: the index, reading a record's texts, the sort key
// and assembling a new record.
#include <algorithm>
#include <cstring>

#include "cipher/wipe.h"
#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/texts.h"
#include "toolkit/dialog.h"
#include "vault/vault_file.h"

namespace qf {

namespace {

// End of the record at `offset` (its length, cut to the used bytes), or -1
// when no record header fits there. Record lengths come from the file, so a
// text is never read beyond this end.
int32_t record_end(const Vault& vault, int32_t offset) {
    const int64_t used = std::clamp<int64_t>(vault.records.used, 0, vault.records.data.size());
    if (offset < 0 || offset + static_cast<int64_t>(vault_record_header) > used) return -1;
    const int64_t length = vault.records.data.dword_at(offset);
    if (length < vault_record_header) return -1;
    return static_cast<int32_t>(std::min<int64_t>(offset + length, used));
}

// Reads the zero-ended texts of one record in order. A text missing its zero
// byte ends at the record's end; texts asked for past the end are empty.
class RecordTexts {
public:
    RecordTexts(const ByteBuffer& data, int32_t offset, int32_t end)
        : data_(data), position_(offset + vault_record_header), end_(end) {}

    std::string next() {
        if (position_ >= end_) return {};
        const auto* begin = reinterpret_cast<const char*>(data_.data() + position_);
        const auto room = static_cast<size_t>(end_ - position_);
        const auto* zero = static_cast<const char*>(std::memchr(begin, 0, room));
        const size_t length = zero ? static_cast<size_t>(zero - begin) : room;
        position_ += static_cast<int32_t>(length) + 1;
        return std::string(begin, length);
    }

private:
    const ByteBuffer& data_;
    int32_t position_;
    int32_t end_;
};

std::string fixed_field_name(int32_t i) {
    const std::string names = vault_fixed_names;
    size_t start = 0;
    for (int32_t n = 0; n < i; ++n) start = names.find(',', start) + 1;
    const size_t comma = names.find(',', start);
    return names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
}

void clear_fields(VaultFields& fields) {
    if (fields.names.size() != static_cast<uint32_t>(vault_field_table_size)) {
        wipe_buffer(fields.names);
        buffer_create(vault_field_table_size, fields.names);
    }
    if (fields.values.size() != static_cast<uint32_t>(vault_field_table_size)) {
        wipe_buffer(fields.values);
        buffer_create(vault_field_table_size, fields.values);
    }
    fields.names.fill(0, vault_field_table_size, 0);
    fields.values.fill(0, vault_field_table_size, 0);
    fields.count = 0;
}

// A text cut to what its slot holds, between two characters.
void put_slot(ByteBuffer& table, int64_t slot, const std::string& text) {
    const auto length = static_cast<int32_t>(kept_chars(text, vault_field_chars));
    table.put_word(slot, length);
    table.put_bytes(slot + 2, text.data(), length);
}

void add_pair(VaultFields& fields, const std::string& name, const std::string& value) {
    if (fields.count >= vault_lines) return;
    const int64_t slot = static_cast<int64_t>(fields.count) * vault_field_slot;
    put_slot(fields.names, slot, name);
    put_slot(fields.values, slot, value);
    ++fields.count;
}

// Kind 1: the fixed field's name and the value exactly as stored.
void parse_fixed_fields(RecordTexts& texts, VaultFields& fields) {
    for (int32_t i = 0; i < vault_fixed_fields; ++i) {
        WipedText text(texts.next());
        if (text.get().find_first_not_of(' ') != std::string::npos) {
            add_pair(fields, fixed_field_name(i) + ":", text.get());
        }
    }
}

// Kind 2: "Name: Value" split at the first colon; the name keeps the colon.
// A line without one has an empty name and is all value.
void parse_lines(RecordTexts& texts, VaultFields& fields) {
    for (int32_t i = 0; i < vault_lines; ++i) {
        WipedText line(texts.next());
        const std::string_view text = line.get();
        if (text.find_first_not_of(' ') == std::string_view::npos) continue;
        const size_t colon = text.find(':');
        const size_t split = colon == std::string_view::npos ? 0 : colon + 1;
        WipedText name(trim_blanks(text.substr(0, split)));
        WipedText value(trim_blanks(text.substr(split)));
        add_pair(fields, name.get(), value.get());
    }
}

}  // namespace

bool vault_record_live(const Vault& vault, int32_t offset) {
    return vault.records.data.byte_at(static_cast<int64_t>(offset) + 12) > 0;
}

void index_vault(Vault& vault, const WalkPoll& poll) {
    build_index(
        vault.records, vault_record_header,
        [&](int32_t offset, int32_t) { return vault_record_live(vault, offset); }, vault.index,
        poll);
}

namespace {

// The four texts of a key joined by single spaces and trimmed, each as
// `form` gives it.
template <typename Form>
std::string joined_key(const WipedText (&parts)[4], const Form& form) {
    WipedText joined;
    for (int n = 0; n < 4; ++n) {
        if (n > 0) joined.get() += ' ';
        WipedText text(form(parts[n].get()));
        joined.get() += text.get();
    }
    return trim_blanks(joined.get());
}

}  // namespace

std::string vault_sort_key(const Vault& vault, int32_t offset) {
    const int32_t end = record_end(vault, offset);
    if (end < 0) return {};
    RecordTexts texts(vault.records.data, offset, end);
    WipedText parts[4];
    bool ascii = true;
    for (WipedText& part : parts) {
        part.get() = texts.next();
        ascii = ascii && ascii_text(part.get());
    }
    if (ascii) {
        std::string key = joined_key(parts, [](const std::string& text) { return text; });
        upper_ascii_in_place(key.data(), key.size());
        return key;
    }
    // The texts folded, a zero byte, the texts in upper case: the fold puts
    // "Øresund" among the O's, the upper case orders what folds alike.
    WipedText folded(joined_key(parts, [](const std::string& text) { return fold_to_ascii_upper(text); }));
    WipedText upper(joined_key(parts, [](const std::string& text) { return upper_text(text); }));
    std::string key;
    key.reserve(folded.get().size() + 1 + upper.get().size());
    key.append(folded.get()).append(1, '\0').append(upper.get());
    return key;
}

VaultRecordInfo parse_vault_record(Vault& vault, int32_t position) {
    VaultRecordInfo info;
    clear_fields(vault.fields);
    if (position < 0 || position >= vault.index.count) return info;
    const int32_t offset = vault.index.at(position);
    const int32_t end = record_end(vault, offset);
    if (end < 0) return info;
    const ByteBuffer& data = vault.records.data;
    info.offset = offset;
    info.id = data.dword_at(offset + 8);
    info.kind = data.byte_at(offset + 12);
    info.flag = data.byte_at(offset + 13);
    RecordTexts texts(data, offset, end);
    info.title = texts.next();
    if (info.kind == vault_fixed) parse_fixed_fields(texts, vault.fields);
    if (info.kind == vault_lines_kind) parse_lines(texts, vault.fields);
    return info;
}

int32_t build_vault_record(ByteBuffer& work, const ByteBuffer& dialog_values, int32_t id,
                           int32_t kind) {
    if (work.size() != static_cast<uint32_t>(record_work_size)) {
        wipe_buffer(work);
        buffer_create(record_work_size, work);
    }
    work.fill(0, record_work_size, 0);
    work.put_dword(4, record_signature);
    work.put_dword(8, id);
    work.put_byte(12, kind);
    work.put_byte(13, 0);
    int32_t position = vault_record_header;
    // A slot holds at most 81 characters, so 16 texts always fit the area.
    // The cut counts characters, as the slot does: a text of many bytes (a
    // line read from Windows-1252, whose bytes from 0x80 take two or three
    // each in UTF-8) is kept whole, and no cut ever parts a character.
    for (int32_t i = 0; i <= vault_lines; ++i) {
        WipedText text(dialog_slot_text(dialog_values, i));
        const size_t kept = kept_chars(text.get(), dialog_slot_chars);
        if (kept < text.get().size()) text.get().resize(kept);
        work.put_zstring(position, text.get());
        position += static_cast<int32_t>(text.get().size()) + 1;
    }
    work.put_dword(0, position);
    return position;
}

bool append_vault_record(Vault& vault, const ByteBuffer& work) {
    const int32_t length = work.dword_at(0);
    if (vault.records.used < 0 || length < vault_record_header || !work.holds(0, length)) return false;
    const int64_t base = vault.records.used;
    if (base + length > INT32_MAX) return false;
    if (!vault.records.data.holds(0, base) && base > 0) return false;
    if (!resize_wiped(vault.records.data, base + length)) return false;
    vault.records.data.put_bytes(base, work.data(), length);
    vault.records.used = static_cast<int32_t>(base + length);
    return true;
}

int32_t find_vault_position(const Vault& vault, int32_t id) {
    for (int32_t i = 0; i < vault.index.count; ++i) {
        if (vault.records.data.dword_at(static_cast<int64_t>(vault.index.at(i)) + 8) == id) return i;
    }
    return -1;
}

}  // namespace qf
