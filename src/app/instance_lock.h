// One copy per user: a lock file held with flock. The kernel drops the lock
// when a copy dies, so a file left by a crash never blocks the next start.
//
// The lock file lies in a folder other users may write to (the temporary
// folder when there is no $XDG_RUNTIME_DIR), so it is opened without
// following links, never truncated unless it is this user's own plain file,
// and only a live holder of this user's own lock refuses the start. When
// something that is not ours sits under the lock's name (another user's
// file, a link, a folder) the lock moves to the fallback path instead.
#pragma once

#include <string>

namespace qf {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another copy of ours holds the lock (at `path`, or at
    // `fallback` when `path` is taken by something not ours), or when
    // neither place can hold a lock.
    bool acquire(const std::string& path, const std::string& fallback = {});
    // Deletes the lock file (when it is still the one held) and lets go.
    void release();
    bool held() const { return fd_ >= 0; }
    // The file actually held.
    const std::string& path() const { return path_; }

private:
    enum class Outcome { held, busy, not_ours };
    Outcome try_path(const std::string& path);

    int fd_ = -1;
    std::string path_;
};

}  // namespace qf
