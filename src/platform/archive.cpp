/*
 * Wraps libarchive for writing and reading tar archives, and libsodium for SHA-256 digests. A
 * TarWriter hands every finished block to its sink through Handle::write; add_file writes a
 * header, then the data, then closes the entry, and finish writes the archive's end and frees the
 * library handle. Any failure sets `failed`, after which every later add_file or finish refuses. A
 * TarReader rewinds the descriptor, then next and read alternate over members; the first error is
 * kept in open_error and returned by every call after it. Sha256 keeps libsodium's running state
 * behind a pointer and restarts it after each hex.
 */
#include "platform/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>

namespace qf {

namespace {

// sodium_init returns 0 on success, 1 when it was already initialised and -1 on failure, so any
// result of 0 or more counts as ready; the function-local static runs it once, even across
// threads.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Falls back to `otherwise` when there is no library handle or when the library has no message
// (null or empty), so `error` is never left blank.
std::string reason_of(archive* a, const char* otherwise) {
    const char* text = a ? archive_error_string(a) : nullptr;
    return text && *text ? text : otherwise;
}

// libarchive's blocks: 20 records of 512 bytes, as tar has always written.
constexpr size_t block_bytes = 10240;

}  // namespace

// ---- SHA-256 -------------------------------------------------------------------

struct Sha256::State {
    crypto_hash_sha256_state sodium;
};

// The library is initialised before the first hash state is set up.
Sha256::Sha256() : state_(std::make_unique<State>()) {
    sodium_ready();
    crypto_hash_sha256_init(&state_->sodium);
}

Sha256::~Sha256() = default;

void Sha256::add(const void* bytes, size_t count) {
    if (count > 0) crypto_hash_sha256_update(&state_->sodium, static_cast<const unsigned char*>(bytes), count);
}

// 32 digest bytes become 64 hex digits plus the terminating NUL, which fills the 65-byte `text`;
// re-initialising straight after finalising lets the same object take a new digest.
std::string Sha256::hex() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_->sodium, digest);
    crypto_hash_sha256_init(&state_->sodium);
    char text[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(text, sizeof text, digest, sizeof digest);
    return text;
}

std::string sha256_hex(const void* bytes, size_t count) {
    Sha256 digest;
    digest.add(bytes, count);
    return digest.hex();
}

// ---- writing --------------------------------------------------------------------

struct TarWriter::Handle {
    archive* a = nullptr;
    Sink sink;
    bool open = false, failed = false;

    // libarchive calls this for each block it writes. After a refusing sink it returns -1 and sets
    // the error first, so the failing library call reports this text, which reason_of then passes
    // back to the caller.
    static la_ssize_t write(archive* a, void* self, const void* bytes, size_t count) {
        auto* h = static_cast<Handle*>(self);
        if (!h->sink(bytes, count)) {
            archive_set_error(a, EIO, "the archive could not be written");
            return -1;
        }
        return static_cast<la_ssize_t>(count);
    }
};

// Each setup step runs only if the one before returned ARCHIVE_OK, because && stops at the first
// false. The Handle's address is passed as client data and cast back in Handle::write; a setup
// failure leaves the writer failed from the start.
TarWriter::TarWriter(Sink sink) : handle_(std::make_unique<Handle>()) {
    handle_->sink = std::move(sink);
    handle_->a = archive_write_new();
    archive* a = handle_->a;
    handle_->open = a && archive_write_set_format_ustar(a) == ARCHIVE_OK &&
                    archive_write_add_filter_none(a) == ARCHIVE_OK &&
                    archive_write_set_bytes_per_block(a, static_cast<int>(block_bytes)) == ARCHIVE_OK &&
                    archive_write_open2(a, handle_.get(), nullptr, &Handle::write, nullptr, nullptr) == ARCHIVE_OK;
    handle_->failed = !handle_->open;
}

TarWriter::~TarWriter() {
    // An archive never finished is dropped: nothing more reaches the sink.
    if (handle_->a) archive_write_free(handle_->a);
}

bool TarWriter::add_file(const std::string& name, const void* bytes, int64_t count, int mode, int64_t modified,
                         std::string& error) {
    archive* a = handle_->a;
    // Refuses after an earlier failure, on a negative count, or on null bytes with a nonzero
    // count; each refusal also marks the writer failed for good.
    if (handle_->failed || count < 0 || (count > 0 && bytes == nullptr)) {
        error = reason_of(a, "the archive could not be written");
        handle_->failed = true;
        return false;
    }
    archive_entry* entry = archive_entry_new();
    if (!entry) {
        error = "there is not enough memory";
        handle_->failed = true;
        return false;
    }
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    // Only the permission bits, including setuid, setgid and sticky, are kept; the type is always
    // a regular file.
    archive_entry_set_perm(entry, static_cast<__LA_MODE_T>(mode & 07777));
    archive_entry_set_size(entry, count);
    archive_entry_set_mtime(entry, static_cast<time_t>(modified), 0);
    bool done = archive_write_header(a, entry) == ARCHIVE_OK;
    // The entry is needed only for the header call, so it is freed before the data is written.
    archive_entry_free(entry);
    const auto* at = static_cast<const char*>(bytes);
    // archive_write_data may take fewer bytes than it is offered, so the loop goes on from where
    // it stopped; a result of 0 or less ends it as a failure. With count 0 the loop is skipped and
    // only the header and the entry's end are written.
    for (int64_t left = count; done && left > 0;) {
        const la_ssize_t written = archive_write_data(a, at, static_cast<size_t>(left));
        done = written > 0;
        if (done) {
            at += written;
            left -= written;
        }
    }
    done = done && archive_write_finish_entry(a) == ARCHIVE_OK;
    if (!done) {
        error = reason_of(a, "the archive could not be written");
        handle_->failed = true;
    }
    return done;
}

// Whatever the outcome, the library handle is freed and nulled here, so the destructor frees
// nothing a second time and every later add_file is refused.
bool TarWriter::finish(std::string& error) {
    archive* a = handle_->a;
    const bool done = !handle_->failed && archive_write_close(a) == ARCHIVE_OK;
    if (!done) error = reason_of(a, "the archive could not be written");
    archive_write_free(a);
    handle_->a = nullptr;
    handle_->failed = true;  // nothing more may be added
    return done;
}

// ---- reading --------------------------------------------------------------------

struct TarReader::Handle {
    archive* a = nullptr;
    std::string open_error;
};

TarReader::TarReader(int fd) : handle_(std::make_unique<Handle>()) {
    handle_->a = archive_read_new();
    archive* a = handle_->a;
    if (!a) {
        handle_->open_error = "there is not enough memory";
        return;
    }
    // The descriptor is rewound first so that reading always starts at the archive's beginning; a
    // non-empty open_error is the only sign that the reader cannot be used.
    if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_support_format_tar(a) != ARCHIVE_OK ||
        archive_read_open_fd(a, fd, block_bytes) != ARCHIVE_OK)
        handle_->open_error = reason_of(a, "it cannot be read");
}

TarReader::~TarReader() {
    if (handle_->a) archive_read_free(handle_->a);
}

TarReader::Next TarReader::next(TarMember& member, std::string& error) {
    // The member is reset first, so on `end` or `failed` the caller sees the defaults: an empty
    // name, not a plain file, and size -1.
    member = TarMember{};
    if (!handle_->open_error.empty()) {
        error = handle_->open_error;
        return Next::failed;
    }
    archive* a = handle_->a;
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return Next::end;
    // A warning (a malformed extended header, a name that does not convert)
    // counts as a failure: only an archive read without doubt is used.
    if (status != ARCHIVE_OK || !entry) {
        error = reason_of(a, "it is not a tar archive");
        handle_->open_error = error;
        return Next::failed;
    }
    const char* name = archive_entry_pathname(entry);
    member.name = name ? name : "";
    // A plain file is a regular entry that is neither a hard link nor a symbolic link and has no
    // sparse map.
    member.plain_file = archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
                        archive_entry_symlink(entry) == nullptr && archive_entry_sparse_count(entry) == 0;
    member.size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    return Next::member;
}

int64_t TarReader::read(void* bytes, size_t count, std::string& error) {
    if (!handle_->open_error.empty()) {
        error = handle_->open_error;
        return -1;
    }
    // archive_read_data returns 0 at the end of the current member and a negative value on an
    // error; the error is kept so every later next and read fail too.
    const la_ssize_t got = archive_read_data(handle_->a, bytes, count);
    if (got < 0) {
        error = reason_of(handle_->a, "it cannot be read");
        handle_->open_error = error;
        return -1;
    }
    return got;
}

}  // namespace qf
