#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

bool InstanceLock::acquire(const std::string& path) {
    release();
    // Another copy may delete the file between our open and our lock; a lock
    // on a file that no longer has this name locks nothing, so try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat held {}, named {};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            if (ftruncate(fd, 0) == 0) {
                // The lock file records who holds it, for a person looking.
                std::string pid = std::to_string(getpid()) + "\n";
                ssize_t written = write(fd, pid.data(), pid.size());
                (void)written;
            }
            fd_ = fd;
            path_ = path;
            return true;
        }
        ::close(fd);
    }
    return false;
}

void InstanceLock::release() {
    if (fd_ < 0) return;
    unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace qf
