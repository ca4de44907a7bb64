// PieceWriter: hands pieces of a file to a writing function on a thread of
// its own, so that the system's copying and the disk's work overlap the
// making of the next piece. Pieces are copied and written in the order given;
// at most two wait at a time, so a long file is never held whole.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qf {

class PieceWriter {
public:
    // `write` runs on the writer's thread, one piece at a time; false from it
    // ends the writing (later pieces are dropped).
    using Write = std::function<bool(const char* bytes, size_t count)>;
    explicit PieceWriter(Write write);
    // Waits for the pieces given so far.
    ~PieceWriter();
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Queues a copy of the piece; false once a write has failed.
    bool put(std::string_view piece);
    // Waits until every piece is written; false when a write failed. After
    // it, whatever `write` reported may be read on this thread.
    bool finish();

private:
    void run();

    Write write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    std::deque<std::string> spare_;  // written pieces, their room kept
    bool closing_ = false, failed_ = false;
    std::thread thread_;
};

}  // namespace qf
