#include "addresses/address_book.h"

#include <algorithm>
#include <cstring>
#include <functional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/unicode_text.h"
#include "shell/byte_scan.h"
#include "shell/data_files.h"
#include "shell/file_texts.h"
#include "shell/files.h"
#include "toolkit/dialog.h"

namespace qf {

namespace {

int32_t usable_used(const RecordSet& records) {
    return std::clamp<int32_t>(records.used, 0, static_cast<int32_t>(records.data.size()));
}

// Copies every record for which keep(offset) holds into a new image, in buffer
// order. False when the walk was stopped before its end: the image is then
// incomplete and must not be written.
bool copy_records(const RecordSet& records, const std::function<bool(int32_t)>& keep,
                  ByteBuffer& image, int32_t& length, const WalkPoll& poll) {
    length = 0;
    buffer_create(usable_used(records), image);
    bool stopped = false;
    scan_records(
        records, address_texts_at,
        [&](int32_t offset, int32_t record_length) {
            if (!keep(offset)) return;
            buffer_copy(records.data, offset, image, length, record_length);
            length += record_length;
        },
        [&] {
            if (!poll || poll()) return true;
            stopped = true;
            return false;
        });
    return !stopped;
}

int32_t id_at_position(const AddressBook& book, int32_t position) {
    return book.records.data.dword_at(static_cast<int64_t>(book.index.at(position)) + address_id_at);
}

// Offset of the listed record at `position` when it is still a whole record.
bool listed_offset(const AddressBook& book, int32_t position, int32_t& offset, int32_t& length) {
    if (position < 0 || position >= book.index.count) return false;
    offset = book.index.at(position);
    length = address_record_length(book.records, offset);
    return length > 0;
}

}  // namespace

// ---- the file ---------------------------------------------------------------

const RecordTextLayout& address_text_layout() {
    static const RecordTextLayout layout{
        address_texts_at,
        [](const ByteBuffer&, int32_t, int32_t) { return TextSpan{address_texts_at, address_field_count}; },
        make_marker_record(std::string(address_texts_at, '\0'), address_field_count)};
    return layout;
}

std::string unreadable_file_sentence(const AddressBook& book) {
    if (!book.write_refusal.empty()) return book.write_refusal;
    return file_name_of(book.file) +
           " could not be read, so it is left as it is. Changes to the addresses cannot be "
           "saved until it can be read.";
}

int32_t damaged_bytes(const RecordSet& records) {
    int64_t covered = 0;
    scan_records(records, address_texts_at, [&](int32_t, int32_t length) { covered += length; });
    return static_cast<int32_t>(usable_used(records) - covered);
}

namespace {

// A damaged file is kept as it was before anything can rewrite it; when no
// copy can be made the book refuses to write, so nothing more is lost.
void settle_damage(AddressBook& book, const ByteBuffer& file_bytes, const std::string& problem, std::string& error) {
    std::string copy, copy_error;
    if (keep_damaged_copy(book.file, file_bytes, file_bytes.size(), copy, copy_error)) {
        error = damaged_file_message(book.file, problem, "The addresses that could be read are listed.", copy);
        return;
    }
    book.file_unreadable = true;
    book.write_refusal = file_name_of(book.file) + " is damaged: " + problem + ". " + copy_error +
                         " So that nothing more is lost, changes to the addresses cannot be saved.";
    error = book.write_refusal;
}

}  // namespace

bool load_addresses(AddressBook& book, std::string& error, const WalkPoll& poll) {
    book.records.used = 0;
    book.file_unreadable = false;
    book.read_texts_fit_cp1252 = false;
    book.write_refusal.clear();
    error.clear();
    std::string reason;
    // The set counts bytes in 32 bits; a larger file would be read cut short
    // and could later be written back that way. The file is read into the
    // set's own block when it has the room (a reload, a delete's rewrite).
    const DataFileState state = read_data_file(book.file, book.records.data, reason, INT32_MAX, true);
    if (state == DataFileState::unreadable) {
        book.file_unreadable = true;
        error = unreadable_file_message(book.file, reason,
                                        "changes to the addresses cannot be saved until it can be read.");
    } else {
        book.records.used = static_cast<int32_t>(book.records.data.size());
        const LoadedTexts loaded = take_file_texts(
            book.records, address_text_layout(),
            "part of it is not address records (it may have been cut short or overwritten)");
        book.file_coding = loaded.coding;
        book.read_texts_fit_cp1252 = loaded.texts_fit_cp1252;
        if (loaded.too_large) {
            book.file_unreadable = true;
            error = unreadable_file_message(book.file, texts_too_long_reason,
                                            "changes to the addresses cannot be saved until it can be read.");
        } else if (!loaded.damage.empty()) {
            settle_damage(book, loaded.file_bytes(book.records), loaded.damage, error);
        }
    }
    index_addresses(book, poll);
    book.saved_changes = book.changes;
    return state != DataFileState::unreadable;
}

void mark_address_change(AddressBook& book) {
    ++book.changes;
    book.read_texts_fit_cp1252 = false;
}

bool address_book_changed(const AddressBook& book) { return book.changes != book.saved_changes; }

bool save_addresses(AddressBook& book, std::string& error) {
    const int32_t used = usable_used(book.records);
    if (used == 0) return true;
    if (book.file_unreadable) {
        error = unreadable_file_sentence(book);
        return false;
    }
    if (!save_record_file(book.file, book.records, address_text_layout(), error, &book.file_coding)) return false;
    book.saved_changes = book.changes;
    return true;
}

bool replace_address_file(AddressBook& book, ByteBuffer& image, int32_t length,
                          std::string& error, const WalkPoll& poll) {
    if (book.file_unreadable) {
        error = unreadable_file_sentence(book);
        return false;
    }
    if (length > 0 && !image.holds(0, length)) {
        error = "There is not enough memory to rewrite " + file_name_of(book.file) + ".";
        return false;
    }
    book.read_texts_fit_cp1252 = false;
    RecordSet rewritten;
    rewritten.data = std::move(image);
    rewritten.used = length;
    const bool saved = save_record_file(book.file, rewritten, address_text_layout(), error, &book.file_coding);
    image = std::move(rewritten.data);
    if (!saved) return false;
    // The image now is the file's texts; taking it over spares a read that could only
    // give the same bytes back.
    if (length == 0) buffer_free(image);
    else if (static_cast<int64_t>(image.size()) != length) buffer_resize(length, image);
    book.records.data = std::move(image);
    book.records.used = length;
    book.saved_changes = book.changes;
    index_addresses(book, poll);
    return true;
}

// ---- the index ----------------------------------------------------------------

void index_addresses(AddressBook& book, const WalkPoll& poll) {
    const ByteBuffer& data = book.records.data;
    const bool selected_only = book.selected_only != 0;
    build_index(
        book.records, address_texts_at,
        [&](int32_t offset, int32_t) {
            if (data.byte_at(offset + address_kind_at) != address_kind_live) return false;
            return !selected_only || data.byte_at(offset + address_selected_at) != 0;
        },
        book.index, poll);
    update_all_selected(book);
}

void update_all_selected(AddressBook& book) {
    bool all = book.index.count > 0;
    for (int32_t i = 0; all && i < book.index.count; ++i) all = address_selected(book, i) != 0;
    book.all_selected = all ? 1 : 0;
}

int32_t position_of_id(const AddressBook& book, int32_t id) {
    for (int32_t i = 0; i < book.index.count; ++i)
        if (id_at_position(book, i) == id) return i;
    return -1;
}

int32_t next_address_id(const AddressBook& book) {
    // Every record counts, listed or not, so a new id can never meet an id
    // already in the file. Ids are unsigned there; unsigned arithmetic keeps a
    // foreign maximum from overflowing.
    uint32_t highest = book.id_floor;
    scan_records(book.records, address_texts_at, [&](int32_t offset, int32_t) {
        highest = std::max(highest, static_cast<uint32_t>(book.records.data.dword_at(offset + address_id_at)));
    });
    return static_cast<int32_t>(highest + 1u);
}

// ---- one record -------------------------------------------------------------

int32_t address_record_length(const RecordSet& records, int32_t offset) {
    const int32_t used = usable_used(records);
    if (offset < 0 || static_cast<int64_t>(offset) + address_texts_at > used) return 0;
    if (records.data.dword_at(static_cast<int64_t>(offset) + 4) != record_signature) return 0;
    const int32_t length = records.data.dword_at(offset);
    if (length < address_texts_at || static_cast<int64_t>(offset) + length > used) return 0;
    return length;
}

void view_address_texts(const RecordSet& records, int32_t offset, int32_t length, std::string_view* texts,
                        int field_count) {
    std::string_view block;
    if (records.data.holds(offset, length) && length > address_texts_at)
        block = std::string_view(reinterpret_cast<const char*>(records.data.data()) + offset + address_texts_at,
                                 static_cast<size_t>(length - address_texts_at));
    split_address_texts(block, texts, field_count);
}

void split_address_texts(std::string_view block, std::string_view* texts, int field_count) {
    // One walk over the block finds the zero byte after each text, sixteen
    // bytes at a step: a record's texts are short, so a step often ends
    // several. Once the zero bytes run out, the rest of the block is the
    // next text and the ones after it are empty.
    const int wanted = std::clamp(field_count, 0, static_cast<int>(address_field_count));
    std::string_view* out = texts;
    std::string_view* const out_end = texts + wanted;
    const char* const p = block.data();
    const size_t n = block.size();
    const char* start = p;  // where the next text starts
    size_t at = 0;
    if (out != out_end) {
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const auto zeros_at = [p, zero](size_t from) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        };
        // Takes the texts that end at the zero bytes of `zeros` (bit i for
        // byte from + i); false once every text wanted is taken.
        const auto take = [&](size_t from, unsigned zeros) {
            for (; zeros != 0; zeros &= zeros - 1) {
                const char* end = p + from + __builtin_ctz(zeros);
                *out++ = std::string_view(start, static_cast<size_t>(end - start));
                start = end + 1;
                if (out == out_end) return false;
            }
            return true;
        };
        bool more = true;
        for (; more && at + 16 <= n; at += 16) more = take(at, zeros_at(at));
        // The last bytes as the last sixteen of the block, those seen already
        // left out: nothing past its end is read.
        if (more && n >= 16 && at < n) more = take(at, zeros_at(n - 16) >> (16 - (n - at)));
        if (n >= 16) at = n;
#endif
        for (; out != out_end && at < n; ++at) {
            if (p[at] != '\0') continue;
            *out++ = std::string_view(start, static_cast<size_t>(p + at - start));
            start = p + at + 1;
        }
    }
    if (out != out_end) *out++ = block.substr(std::min(static_cast<size_t>(start - p), n));
    while (out != out_end) *out++ = block.substr(n);
    for (int k = wanted; k < field_count; ++k) texts[k] = {};
}

AddressFields read_address_texts(const RecordSet& records, int32_t offset, int32_t length,
                                 int field_count) {
    std::array<std::string_view, address_field_count> texts;
    const int count = std::clamp(field_count, 0, static_cast<int>(address_field_count));
    view_address_texts(records, offset, length, texts.data(), count);
    AddressFields fields;
    for (int i = 0; i < count; ++i) fields[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)];
    return fields;
}

bool read_address(const AddressBook& book, int32_t position, AddressEntry& entry) {
    int32_t offset = 0, length = 0;
    if (!listed_offset(book, position, offset, length)) return false;
    const ByteBuffer& data = book.records.data;
    entry.offset = offset;
    entry.id = data.dword_at(offset + address_id_at);
    entry.kind = data.byte_at(offset + address_kind_at);
    entry.selected = data.byte_at(offset + address_selected_at);
    entry.fields = read_address_texts(book.records, offset, length);
    return true;
}

int32_t address_selected(const AddressBook& book, int32_t position) {
    int32_t offset = 0, length = 0;
    if (!listed_offset(book, position, offset, length)) return 0;
    return book.records.data.byte_at(offset + address_selected_at);
}

void set_address_selected(AddressBook& book, int32_t position, int32_t value) {
    int32_t offset = 0, length = 0;
    if (!listed_offset(book, position, offset, length)) return;
    if (book.records.data.byte_at(offset + address_selected_at) == value) return;
    book.records.data.put_byte(offset + address_selected_at, value);
    mark_address_change(book);
}

// ---- dialog slots ---------------------------------------------------------------

AddressFields get_address_slots(const ByteBuffer& dialog_values) {
    AddressFields fields;
    for (int i = 0; i < address_field_count; ++i) fields[static_cast<size_t>(i)] = dialog_slot_text(dialog_values, i);
    return fields;
}

void put_address_slots(ByteBuffer& dialog_values, const AddressFields& fields) {
    for (int i = 0; i < address_field_count; ++i) put_dialog_slot_text(dialog_values, i, fields[static_cast<size_t>(i)]);
}

// ---- adding -------------------------------------------------------------------

int32_t build_address_record(AddressBook& book, const ByteBuffer& dialog_values, int32_t id,
                             int32_t kind, int32_t reserved) {
    return build_address_record(book, get_address_slots(dialog_values), id, kind, reserved);
}

int32_t build_address_record(AddressBook& book, const AddressFields& fields, int32_t id, int32_t kind,
                             int32_t reserved) {
    ByteBuffer& work = book.work;
    if (work.size() != static_cast<uint32_t>(address_work_size)) {
        buffer_free(work);
        buffer_create(address_work_size, work);
        if (work.empty()) return 0;
        buffer_fill(work, 0, address_work_size, 0);
    }
    // Only the work area's own builds write past its header, so what lies
    // beyond the last record built is clear already.
    const int32_t dirty_end = std::clamp(work.dword_at(address_size_at), address_texts_at, address_work_size);
    work.put_dword(4, record_signature);
    work.put_dword(address_id_at, id);
    work.put_byte(address_kind_at, kind);
    work.put_byte(address_selected_at, 0);
    work.put_dword(address_reserved_at, reserved);
    int32_t position = address_texts_at;
    for (const std::string& text : fields) {
        // A field holds at most one slot's characters, so 17 of them always fit.
        const auto length = static_cast<int32_t>(kept_chars(text, address_text_max));
        work.put_bytes(position, text.data(), length);
        work.put_byte(position + length, 0);
        position += length + 1;
    }
    // The rest of the work area stays clear, as a new area starts.
    if (dirty_end > position) buffer_fill(work, position, dirty_end - position, 0);
    work.put_dword(address_size_at, position);
    return position;
}

bool append_address_record(AddressBook& book) {
    const int32_t length = book.work.dword_at(address_size_at);
    if (length < address_texts_at || length > address_work_size ||
        book.work.dword_at(4) != record_signature)
        return false;
    if (!append_record(book.records, book.work, length)) return false;
    mark_address_change(book);
    return true;
}

void append_record_texts(const AddressFields& fields, std::string& block) {
    const auto kept = [](const std::string& text) { return kept_chars(text, address_text_max); };
    size_t total = 0;
    for (const std::string& text : fields) total += kept(text) + 1;
    // The room comes zeroed, which puts the zero after each text.
    size_t at = block.size();
    block.resize(at + total);
    for (const std::string& text : fields) {
        size_t count = kept(text);
#if defined(__GNUC__)
        // Knowing the count is short, the compiler would copy with a string
        // instruction that is slow to start; hiding it keeps the library's
        // copy, which is quicker for short texts.
        asm("" : "+r"(count));
#endif
        std::memcpy(block.data() + at, text.data(), count);
        at += count + 1;
    }
}

bool append_address_block(AddressBook& book, std::string_view block, int32_t id, int32_t kind) {
    const auto length = static_cast<int32_t>(address_texts_at + block.size());
    const int32_t base = grow_records(book.records, length);
    if (base < 0) return false;
    ByteBuffer& data = book.records.data;
    data.put_dword(base + address_size_at, length);
    data.put_dword(base + 4, record_signature);
    data.put_dword(base + address_id_at, id);
    data.put_byte(base + address_kind_at, kind);
    // Selected and reserved stay 0.
    data.put_bytes(base + address_texts_at, block.data(), static_cast<int64_t>(block.size()));
    mark_address_change(book);
    return true;
}

// ---- deleting -------------------------------------------------------------------

bool delete_address(AddressBook& book, int32_t id, std::string& error, const WalkPoll& poll) {
    if (usable_used(book.records) == 0) return true;
    ByteBuffer image;
    int32_t length = 0;
    const ByteBuffer& data = book.records.data;
    const auto other_id = [&](int32_t offset) { return data.dword_at(offset + address_id_at) != id; };
    if (!copy_records(book.records, other_id, image, length, poll)) {
        error.clear();
        return false;
    }
    // The address above the deleted one is found again by its id after the
    // reload, since positions change with the rewrite.
    const int32_t above = std::max(0, book.current - 1);
    const bool listed = above < book.index.count;
    const int32_t remembered = listed ? id_at_position(book, above) : 0;
    if (!replace_address_file(book, image, length, error, poll)) return false;
    book.current = above;
    if (listed) book.current = std::max(0, position_of_id(book, remembered));
    return true;
}

bool delete_selected_addresses(AddressBook& book, std::string& error, const WalkPoll& poll) {
    if (usable_used(book.records) == 0) return true;
    ByteBuffer image;
    int32_t length = 0;
    const ByteBuffer& data = book.records.data;
    const auto unselected = [&](int32_t offset) { return data.byte_at(offset + address_selected_at) == 0; };
    if (!copy_records(book.records, unselected, image, length, poll)) {
        error.clear();
        return false;
    }
    return replace_address_file(book, image, length, error, poll);
}

}  // namespace qf
