// An import file as UTF-8 text, read forward a chunk at a time: the line
// reader of the vCard import and the record reader of the comma-separated
// import. A file that is not UTF-8 is read as Windows-1252.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "addresses/address_import.h"
#include "shell/text_coding.h"
#include "shell/byte_scan.h"

namespace qf {

namespace {

const char byte_order_mark[] = "\xEF\xBB\xBF";

// Length of the sequence a lead byte starts, 0 for a byte that cannot lead.
int sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Checks bytes [0, n). When `final` is false a sequence cut by the end is
// allowed and its length left in `tail`.
bool check_utf8(const unsigned char* p, size_t n, bool final, size_t& tail, bool& beyond_ascii) {
    tail = 0;
    size_t i = 0;
    while (i < n) {
        i += ascii_prefix_length(reinterpret_cast<const char*>(p + i), n - i);
        if (i == n) break;
        const unsigned char c = p[i];
        beyond_ascii = true;
        const int length = sequence_length(c);
        if (length == 0) return false;
        for (int k = 1; k < length; ++k) {
            if (i + static_cast<size_t>(k) >= n) {
                if (final) return false;
                tail = n - i;
                return true;
            }
            const unsigned char cc = p[i + static_cast<size_t>(k)];
            if ((cc & 0xC0) != 0x80) return false;
            // The second byte rules out overlong forms, surrogates and code
            // points above U+10FFFF.
            if (k == 1 && ((c == 0xE0 && cc < 0xA0) || (c == 0xED && cc > 0x9F) || (c == 0xF0 && cc < 0x90) ||
                           (c == 0xF4 && cc > 0x8F)))
                return false;
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

// Appends a block of a Windows-1252 file to `window` as UTF-8; ASCII runs
// are copied as they are.
void append_cp1252_block(const char* bytes, size_t length, std::string& window) {
    size_t at = 0;
    while (at < length) {
        const size_t run = ascii_prefix_length(bytes + at, length - at);
        window.append(bytes + at, run);
        at += run;
        size_t high = at;
        while (high < length && static_cast<unsigned char>(bytes[high]) >= 0x80) ++high;
        append_cp1252_as_utf8(std::string_view(bytes + at, high - at), window);
        at = high;
    }
}

}  // namespace

bool valid_utf8(const std::string& bytes) {
    size_t tail = 0;
    bool beyond = false;
    return check_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), true, tail, beyond);
}

bool ImportSource::open(const std::string& path, std::string& error, const ImportOptions& options) {
    look_ahead_ = std::max(options.look_ahead, 16);
    block_size_ = std::max(options.block_size, 1);
    if (folder_exists(path)) {
        error = path + " is a folder, not a file.";
        return false;
    }
    if (!file_exists(path)) {
        error = "The file " + path + " does not exist.";
        return false;
    }
    file_ = open_file("i", path);
    if (!file_.valid()) {
        error = "The file " + path + " cannot be opened.";
        return false;
    }
    size_ = file_size(file_);
    // One pass decides how the text is read: UTF-8 only when the whole file
    // is well-formed UTF-8 with something beyond ASCII, or carries the mark.
    // A sequence cut by a block's end is moved to the front of the buffer
    // and finished by the next block.
    ByteBuffer block;
    buffer_create(block_size_ + 4, block);
    size_t pending = 0;
    bool valid = true, beyond = false, first = true;
    int64_t done = 0;
    while (valid && done < size_) {
        const int64_t got =
            read_bytes(file_, block, static_cast<int64_t>(pending), std::min<int64_t>(block_size_, size_ - done));
        if (got <= 0) {
            size_ = done;  // the file shrank, or cannot be read further
            break;
        }
        done += got;
        uint8_t* bytes = block.data();
        const size_t length = pending + static_cast<size_t>(got);
        if (first) {
            first = false;
            if (length >= 3 && std::memcmp(bytes, byte_order_mark, 3) == 0) {
                utf8_ = true;
                break;
            }
        }
        size_t tail = 0;
        valid = check_utf8(bytes, length, done >= size_, tail, beyond);
        std::memmove(bytes, bytes + length - tail, tail);
        pending = tail;
    }
    if (!utf8_) utf8_ = valid && beyond && pending == 0;
    rewind();
    return true;
}

bool ImportSource::open_part(const std::string& path, const ImportSource& whole, int64_t begin, int64_t end) {
    file_ = open_file("i", path);
    if (!file_.valid()) return false;
    utf8_ = whole.utf8_;
    look_ahead_ = whole.look_ahead_;
    block_size_ = whole.block_size_;
    begin_ = std::clamp<int64_t>(begin, 0, whole.size_);
    size_ = std::clamp<int64_t>(end, begin_, whole.size_);
    rewind();
    return true;
}

void ImportSource::rewind() {
    seek_file(file_, begin_);
    read_ = begin_;
    window_.clear();
    start_ = 0;
}

int64_t ImportSource::position() const {
    return std::clamp<int64_t>(read_ - static_cast<int64_t>(available()), 0, size_);
}

bool ImportSource::at_end() {
    fill();
    return available() == 0;
}

// Keeps at least the look-ahead of text ahead of the reader (less at the
// end). The text still ahead moves to the front of the window at most once
// per look-ahead read; views into the window end their life then.
bool ImportSource::fill() {
    const auto look_ahead = static_cast<size_t>(look_ahead_);
    if (available() >= look_ahead || read_ >= size_) return available() > 0;
    window_.erase(0, start_);
    start_ = 0;
    // One block buffer serves the whole read.
    if (chunk_.empty()) buffer_create(block_size_, chunk_);
    while (available() < look_ahead && read_ < size_) {
        const int64_t got = read_bytes(file_, chunk_, 0, std::min<int64_t>(block_size_, size_ - read_));
        if (got <= 0) {
            size_ = read_;
            break;
        }
        const bool first = read_ == 0;
        read_ += got;
        const auto* bytes = reinterpret_cast<const char*>(chunk_.data());
        size_t length = static_cast<size_t>(got);
        if (!utf8_) {
            append_cp1252_block(bytes, length, window_);
            continue;
        }
        // UTF-8 goes in as it is, without its byte-order mark.
        if (first && length >= 3 && std::memcmp(bytes, byte_order_mark, 3) == 0) {
            bytes += 3;
            length -= 3;
        }
        window_.append(bytes, length);
    }
    return available() > 0;
}

bool ImportSource::read_line(std::string_view& line) {
    if (!fill()) return false;
    const size_t limit = std::min(available(), static_cast<size_t>(look_ahead_));
    const char* text = window_.data() + start_;
    // The line ends at the first CR or LF.
    const size_t found = find_first_byte(std::string_view(text, limit), '\r', '\n');
    const size_t end = found == std::string_view::npos ? limit : found;
    line = std::string_view(text, end);
    if (end == limit) {
        consume(end);
        return true;
    }
    // A CR LF pair is one line end; the LF may lie just past the chunk.
    const bool pair = text[end] == '\r' && end + 1 < available() && text[end + 1] == '\n';
    consume(end + (pair ? 2 : 1));
    return true;
}

bool ImportSource::read_line(std::string& line) {
    std::string_view view;
    if (!read_line(view)) return false;
    line.assign(view);
    return true;
}

int ImportSource::peek() {
    if (available() == 0 && !fill()) return -1;
    return static_cast<unsigned char>(window_[start_]);
}

bool ImportSource::read_csv_record(std::vector<std::string>& columns, char separator, bool* unclosed) {
    columns.clear();
    if (!fill()) return false;
    std::string column;
    bool quoted = false;
    const auto keep = [&](char c) {
        // Bytes enough for a field's characters; the field is cut at a
        // character boundary when the record is tidied.
        if (column.size() < static_cast<size_t>(address_text_max_bytes)) column += c;
    };
    // The text is walked a window at a time. Its last byte is left for the
    // next turn unless the file ends there, so that the byte after a quote
    // or a CR is always in view.
    for (;;) {
        const char* text = window_.data() + start_;
        const size_t held = available();
        const size_t limit = read_ < size_ ? held - 1 : held;
        size_t i = 0;
        while (i < limit) {
            const char c = text[i++];
            if (c == '"') {
                if (quoted && i < held && text[i] == '"') {
                    keep('"');
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (c == separator && !quoted) {
                columns.push_back(std::move(column));
                column.clear();
            } else if (c == '\r' || c == '\n') {
                if (c == '\r' && i < held && text[i] == '\n') ++i;
                if (!quoted) {
                    consume(i);
                    columns.push_back(std::move(column));
                    return true;
                }
                keep(' ');
            } else {
                keep(c);
            }
        }
        consume(i);
        if (!fill()) break;
    }
    // The end of the file ends the record, inside quotes or not.
    if (quoted && unclosed != nullptr) *unclosed = true;
    columns.push_back(std::move(column));
    return true;
}

char ImportSource::csv_separator() {
    if (!fill()) return ',';
    const std::string_view text(window_.data() + start_, std::min(available(), static_cast<size_t>(look_ahead_)));
    bool quoted = false, tab = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) return ',';
        else if (c == '\t') tab = true;
        else if ((c == '\r' || c == '\n') && !quoted) break;
    }
    return tab ? '\t' : ',';
}

}  // namespace qf
