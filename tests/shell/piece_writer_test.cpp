// The writer thread of long exports: pieces arrive whole and in order, and a
// failed write ends the writing and is reported.
#include "shell/piece_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace qf {
namespace {

TEST(PieceWriter, WritesEveryPieceInOrder) {
    std::string file;
    PieceWriter writer([&](const char* bytes, size_t count) {
        file.append(bytes, count);
        return true;
    });
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        const std::string piece(static_cast<size_t>(i % 97) + 1, static_cast<char>('a' + i % 26));
        expected += piece;
        ASSERT_TRUE(writer.put(piece));
    }
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(file, expected);
    EXPECT_FALSE(writer.put("late"));  // nothing is taken after the end
}

TEST(PieceWriter, AFailedWriteStopsTheWriting) {
    int writes = 0;
    PieceWriter writer([&](const char*, size_t) { return ++writes < 3; });
    bool refused = false;
    for (int i = 0; i < 100 && !refused; ++i) refused = !writer.put("piece");
    EXPECT_TRUE(refused);
    EXPECT_FALSE(writer.finish());
    EXPECT_EQ(writes, 3);  // nothing after the failed write
}

}  // namespace
}  // namespace qf
