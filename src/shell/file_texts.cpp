#include "shell/file_texts.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "shell/data_files.h"
#include "shell/text_coding.h"

namespace qf {
namespace {

int32_t usable_length(const RecordSet& set) {
    return static_cast<int32_t>(std::clamp<int64_t>(set.used, 0, set.data.size()));
}

std::string_view bytes_at(const RecordSet& set, int64_t offset, int64_t count) {
    return {reinterpret_cast<const char*>(set.data.data()) + offset, static_cast<size_t>(count)};
}

// The record's text block: from its span's start to the zero byte that ends
// its last text (or the record's end when a text has none).
struct TextBlock {
    int32_t begin = 0;  // offsets inside the record
    int32_t end = 0;
};

TextBlock text_block(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place) {
    const TextSpan span = layout.texts ? layout.texts(set.data, place.offset, place.length) : TextSpan{};
    if (span.count <= 0 || span.at >= place.length || span.at < 0) return {place.length, place.length};
    const char* record = reinterpret_cast<const char*>(set.data.data()) + place.offset;
    int32_t at = span.at;
    for (int32_t i = 0; i < span.count && at < place.length; ++i) {
        const void* zero = std::memchr(record + at, 0, static_cast<size_t>(place.length - at));
        at = zero ? static_cast<int32_t>(static_cast<const char*>(zero) - record) + 1 : place.length;
    }
    return {span.at, at};
}

bool is_marker(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place) {
    return !layout.marker.empty() && static_cast<size_t>(place.length) == layout.marker.size() &&
           bytes_at(set, place.offset, place.length) == layout.marker;
}

bool has_high_bytes(std::string_view text) { return !all_ascii(text); }

void put_length(std::string& out, size_t record_start) {
    const uint32_t length = static_cast<uint32_t>(out.size() - record_start);
    for (int i = 0; i < 4; ++i) out[record_start + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Appends the record with its text block made by `convert` (which appends
// the new block and may refuse, leaving the block as it was).
template <typename Convert>
void append_converted(const RecordSet& set, RecordPlace place, TextBlock block, std::string& out, Convert convert) {
    const size_t start = out.size();
    out.append(bytes_at(set, place.offset, block.begin));
    const std::string_view texts = bytes_at(set, place.offset + block.begin, block.end - block.begin);
    if (!convert(texts, out)) out.append(texts);
    out.append(bytes_at(set, place.offset + block.end, place.length - block.end));
    put_length(out, start);
}

// Walks the set's used bytes: record(place) for each whole record and
// gap(offset, count) for the bytes between them.
template <typename Record, typename Gap>
void walk_with_gaps(const RecordSet& set, int32_t min_length, Record record, Gap gap) {
    int32_t done = 0;
    scan_records(set, min_length, [&](int32_t offset, int32_t length) {
        if (offset > done) gap(done, offset - done);
        record(RecordPlace{offset, length});
        done = offset + length;
    });
    const int32_t used = usable_length(set);
    if (used > done) gap(done, used - done);
}

void take_image(RecordSet& set, const std::string& image, ByteBuffer* original) {
    ByteBuffer data;
    if (!image.empty()) {
        buffer_create(static_cast<int64_t>(image.size()), data);
        data.put_bytes(0, image.data(), static_cast<int64_t>(image.size()));
    }
    if (original) *original = std::move(set.data);
    set.data = std::move(data);
    set.used = static_cast<int32_t>(image.size());
}

}  // namespace

std::string make_marker_record(std::string header, int text_count) {
    std::string record = std::move(header);
    record.resize(std::max<size_t>(record.size(), record_header_size), '\0');
    std::memcpy(record.data() + 4, "QLRK", 4);
    record += utf8_marker_text;
    record.append(static_cast<size_t>(std::max(text_count, 1)), '\0');
    const uint32_t length = static_cast<uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) record[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return record;
}

FileTexts texts_from_file(RecordSet& set, const RecordTextLayout& layout, ByteBuffer* original) {
    FileTexts result;
    bool high = false;
    scan_records(set, layout.min_length, [&](int32_t offset, int32_t length) {
        const RecordPlace place{offset, length};
        if (is_marker(set, layout, place)) {
            result.marked = true;
            return;
        }
        if (high) return;
        const TextBlock block = text_block(set, layout, place);
        high = has_high_bytes(bytes_at(set, offset + block.begin, block.end - block.begin));
    });
    if (!result.marked && !high) return result;

    std::string image;
    image.reserve(static_cast<size_t>(usable_length(set)) + (result.marked ? 0 : usable_length(set) / 8));
    walk_with_gaps(
        set, layout.min_length,
        [&](RecordPlace place) {
            if (is_marker(set, layout, place)) return;
            append_converted(set, place, text_block(set, layout, place), image,
                             [&](std::string_view texts, std::string& out) {
                                 if (!result.marked) {
                                     append_cp1252_as_utf8(texts, out);
                                     return true;
                                 }
                                 // Each text on its own: one bad text costs no
                                 // good one its characters.
                                 size_t at = 0;
                                 while (at < texts.size()) {
                                     size_t end = texts.find('\0', at);
                                     end = end == std::string_view::npos ? texts.size() : end + 1;
                                     const std::string_view text = texts.substr(at, end - at);
                                     if (valid_utf8_text(text)) {
                                         out.append(text);
                                     } else {
                                         ++result.bad_texts;
                                         append_cp1252_as_utf8(text, out);
                                     }
                                     at = end;
                                 }
                                 return true;
                             });
        },
        [&](int32_t offset, int32_t count) { image.append(bytes_at(set, offset, count)); });
    // Windows-1252 bytes take up to three in UTF-8; a set counts its bytes in
    // 32 bits.
    if (image.size() > static_cast<size_t>(INT32_MAX)) {
        result.too_large = true;
        return result;
    }
    take_image(set, image, original);
    return result;
}

LoadedTexts take_file_texts(RecordSet& set, const RecordTextLayout& layout, const std::string& not_records) {
    int64_t covered = 0;
    scan_records(set, layout.min_length, [&](int32_t, int32_t length) { covered += length; });
    const bool damaged = covered != usable_length(set);
    LoadedTexts loaded;
    const FileTexts texts = texts_from_file(set, layout, &loaded.original);
    loaded.too_large = texts.too_large;
    if (damaged) {
        loaded.damage = not_records;
    } else if (texts.bad_texts > 0) {
        loaded.damage = "some of its texts are not the UTF-8 text it says it holds (they are shown as Windows-1252 text)";
    }
    return loaded;
}

FileCoding file_coding(const RecordSet& set, const RecordTextLayout& layout, const std::vector<RecordPlace>* places) {
    FileCoding coding = FileCoding::as_is;
    const auto judge = [&](RecordPlace place) {
        if (coding == FileCoding::utf8 || is_marker(set, layout, place)) return;
        const TextBlock block = text_block(set, layout, place);
        const std::string_view texts = bytes_at(set, place.offset + block.begin, block.end - block.begin);
        if (!has_high_bytes(texts)) return;
        coding = fits_cp1252(texts) ? FileCoding::cp1252 : FileCoding::utf8;
    };
    if (places) {
        for (const RecordPlace& place : *places)
            if (set.data.holds(place.offset, place.length)) judge(place);
    } else {
        scan_records(set, layout.min_length, [&](int32_t offset, int32_t length) { judge({offset, length}); });
    }
    return coding;
}

void append_file_record(const RecordSet& set, const RecordTextLayout& layout, RecordPlace place, FileCoding coding,
                        std::string& out) {
    if (coding != FileCoding::cp1252) {
        out.append(bytes_at(set, place.offset, place.length));
        return;
    }
    append_converted(set, place, text_block(set, layout, place), out, [](std::string_view texts, std::string& to) {
        std::string converted;
        if (!utf8_to_cp1252_exact(texts, converted)) return false;
        to += converted;
        return true;
    });
}

bool file_image(const RecordSet& set, const RecordTextLayout& layout, std::string& image) {
    const FileCoding coding = file_coding(set, layout);
    if (coding == FileCoding::as_is) return false;
    image.clear();
    image.reserve(static_cast<size_t>(usable_length(set)) + layout.marker.size());
    if (coding == FileCoding::utf8) {
        image += layout.marker;
        image.append(bytes_at(set, 0, usable_length(set)));
        return true;
    }
    walk_with_gaps(
        set, layout.min_length, [&](RecordPlace place) { append_file_record(set, layout, place, coding, image); },
        [&](int32_t offset, int32_t count) { image.append(bytes_at(set, offset, count)); });
    return true;
}

bool save_record_file(const std::string& path, const RecordSet& set, const RecordTextLayout& layout,
                      std::string& error) {
    std::string image;
    if (file_image(set, layout, image))
        return save_data_file(path, image.data(), static_cast<int64_t>(image.size()), error);
    return save_data_file(path, set.data, usable_length(set), error);
}

bool write_file_records(const RecordSet& set, const RecordTextLayout& layout,
                        const std::function<bool(const void* bytes, int64_t count)>& write) {
    std::string image;
    if (!file_image(set, layout, image)) {
        const int32_t used = usable_length(set);
        return used == 0 || write(set.data.data(), used);
    }
    return write(image.data(), static_cast<int64_t>(image.size()));
}

bool write_file_records_in_order(const RecordSet& set, const RecordTextLayout& layout,
                                 const std::vector<RecordPlace>& order,
                                 const std::function<bool(const uint8_t* bytes, int64_t count)>& write) {
    const FileCoding coding = file_coding(set, layout, &order);
    if (coding == FileCoding::as_is) return write_records_in_order(set, order, write);
    constexpr size_t piece_size = 65536;
    std::string piece = coding == FileCoding::utf8 ? layout.marker : std::string();
    piece.reserve(2 * piece_size);
    const auto flush = [&] {
        const bool written = piece.empty() || write(reinterpret_cast<const uint8_t*>(piece.data()),
                                                    static_cast<int64_t>(piece.size()));
        piece.clear();
        return written;
    };
    for (const RecordPlace& place : order) {
        if (!set.data.holds(place.offset, place.length)) continue;
        append_file_record(set, layout, place, coding, piece);
        if (piece.size() >= piece_size && !flush()) return false;
    }
    return flush();
}

}  // namespace qf
