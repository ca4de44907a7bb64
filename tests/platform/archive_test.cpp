// SHA-256 against the standard's examples, and a tar writer whose output
// cannot be taken: a backup must fail then, never pass as whole.
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <string>

namespace qf {
namespace {

TEST(Sha256, GivesTheStandardDigestsWholeOrInPieces) {
    const struct {
        std::string text, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    Sha256 pieces;
    for (const auto& c : cases) {
        EXPECT_EQ(sha256_hex(c.text.data(), c.text.size()), c.digest) << c.text;
        for (const char byte : c.text) pieces.add(&byte, 1);
        EXPECT_EQ(pieces.hex(), c.digest) << c.text;  // and starts again for the next
    }
}

TEST(TarWriter, FailsWhenItsOutputIsRefused) {
    const std::string bytes(50000, 'x');
    for (const size_t taken : {size_t{0}, size_t{20480}}) {
        size_t given = 0;
        TarWriter writer([&](const void*, size_t count) {
            given += count;
            return given <= taken;
        });
        std::string error;
        const bool written = writer.add_file("address10.dat", bytes.data(), static_cast<int64_t>(bytes.size()), 0600,
                                             0, error) &&
                             writer.finish(error);
        EXPECT_FALSE(written) << taken;
        EXPECT_FALSE(error.empty()) << taken;
    }
}

}  // namespace
}  // namespace qf
