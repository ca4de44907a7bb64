// Starting other programs (browser, mail program, installer). posix_spawn
// with an argument vector: no shell ever sees a path or address, so nothing
// in them can change what runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

extern char** environ;

namespace qf {

SpawnResult spawn_detached(const std::string& path, const std::vector<std::string>& args) {
    // Children are never waited for; let the kernel reap them.
    static const bool reaping = [] {
        signal(SIGCHLD, SIG_IGN);
        return true;
    }();
    (void)reaping;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child starts with SIGCHLD at its default, so its own children work.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    bool search_path = path.find('/') == std::string::npos;
    int rc = search_path ? posix_spawnp(&pid, path.c_str(), nullptr, &attr, argv.data(), environ)
                         : posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    SpawnResult result;
    if (rc != 0) {
        result.code = rc;
        result.message = std::strerror(rc);
    }
    return result;
}

}  // namespace qf
