/*
 * A single thread takes piece copies from waiting_ and passes each to write_ outside the lock,
 * then returns the emptied string to spare_ so put can reuse its room; put, finish and run meet
 * under mutex_ and wake each other through changed_.
 */
#include "shell/piece_writer.h"

#include <utility>

namespace qf {

namespace {

constexpr size_t most_waiting = 2;

}  // namespace

// thread_ is declared last, so every other member exists before run starts.
PieceWriter::PieceWriter(Write write) : write_(std::move(write)), thread_([this] { run(); }) {}

PieceWriter::~PieceWriter() { finish(); }

bool PieceWriter::put(std::string_view piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || waiting_.size() < most_waiting; });
    if (failed_ || closing_) return false;
    std::string copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.front());
        spare_.pop_front();
    }
    copy.assign(piece);
    waiting_.push_back(std::move(copy));
    changed_.notify_all();
    return true;
}

bool PieceWriter::finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return !failed_;
}

void PieceWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
        // Closing alone does not stop the loop: queued pieces are written first.
        if (waiting_.empty()) return;  // closing, and everything is written
        std::string piece = std::move(waiting_.front());
        waiting_.pop_front();
        // The piece is written without the lock, so the next one can be made
        // meanwhile.
        lock.unlock();
        const bool written = write_(piece.data(), piece.size());
        lock.lock();
        if (!written) {
            failed_ = true;
            // Dropping the queue and setting failed_ wakes any put waiting for room, which then
            // returns false.
            waiting_.clear();
        }
        spare_.push_back(std::move(piece));
        changed_.notify_all();
    }
}

}  // namespace qf
