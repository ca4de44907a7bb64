// Tar archives (ustar) written and read through libarchive, and SHA-256
// digests (libsodium) of the bytes that go in and come out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qf {

// A SHA-256 digest taken over bytes given in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* bytes, size_t count);
    // The digest of everything added, as 64 lower-case hexadecimal digits.
    // The digest starts again empty afterwards.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of one run of bytes.
std::string sha256_hex(const void* bytes, size_t count);

// Writes a ustar archive to `sink` in blocks as members are added. The sink
// returns false when it could not take the bytes; the writer then fails.
class TarWriter {
public:
    using Sink = std::function<bool(const void* bytes, size_t count)>;
    explicit TarWriter(Sink sink);
    ~TarWriter();
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    // Adds a plain file: its name, its permission bits, its modification
    // time (seconds since 1970) and all its bytes. False with the library's
    // reason in `error`.
    bool add_file(const std::string& name, const void* bytes, int64_t count, int mode, int64_t modified,
                  std::string& error);
    // Writes the end of the archive and lets go of the sink. True only when
    // every byte was taken.
    bool finish(std::string& error);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// A member as its header describes it.
struct TarMember {
    std::string name;         // the path as written in the archive
    bool plain_file = false;  // a file's bytes: not a link, hard link, folder, device or sparse file
    int64_t size = -1;        // -1 when the header gives no size
};

// Reads a tar archive (ustar, pax or GNU) from an open file, from its start;
// the file stays open when the reader goes. Compressed archives are not read.
class TarReader {
public:
    explicit TarReader(int fd);
    ~TarReader();
    TarReader(const TarReader&) = delete;
    TarReader& operator=(const TarReader&) = delete;

    enum class Next { member, end, failed };
    // The next member's header (the rest of the current member is skipped);
    // `end` after the last; `failed` with the reason in `error`.
    Next next(TarMember& member, std::string& error);
    // Up to `count` bytes of the current member: 0 at its end, -1 with the
    // reason in `error`.
    int64_t read(void* bytes, size_t count, std::string& error);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace qf
