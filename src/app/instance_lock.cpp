#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qf {

namespace {

// This user's own plain file with no other name: safe to lock and rewrite.
bool ours(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

InstanceLock::Outcome InstanceLock::try_path(const std::string& path) {
    // Another copy may delete the file between our open and our lock; a lock
    // on a file that no longer has this name locks nothing, so try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool created = true;
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            created = false;
            // O_NONBLOCK: a pipe planted under the name must not hang the start.
            fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile
        }
        if (fd < 0) return Outcome::not_ours;  // a link, a folder, another user's file
        struct stat held {};
        if (::fstat(fd, &held) != 0 || !ours(held)) {
            ::close(fd);
            return Outcome::not_ours;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return Outcome::busy;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && same_file(held, named)) {
            // The lock file records who holds it, for a person looking.
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (created || ::ftruncate(fd, 0) == 0) {
                const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
                (void)written;
            }
            fd_ = fd;
            path_ = path;
            return Outcome::held;
        }
        ::close(fd);
    }
    return Outcome::not_ours;
}

bool InstanceLock::acquire(const std::string& path, const std::string& fallback) {
    release();
    switch (try_path(path)) {
    case Outcome::held: return true;
    case Outcome::busy: return false;
    case Outcome::not_ours: break;
    }
    return !fallback.empty() && try_path(fallback) == Outcome::held;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    // Only the file we hold goes: never another file that took its name.
    struct stat held {}, named {};
    if (::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 && same_file(held, named)) {
        ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qf
