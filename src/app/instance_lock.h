// One copy per user: a lock file held with flock. The kernel drops the lock
// when a copy dies, so a file left by a crash never blocks the next start.
#pragma once

#include <string>

namespace qf {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another copy holds the lock.
    bool acquire(const std::string& path);
    // Deletes the lock file and lets go of it.
    void release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace qf
