// Starting other programs (browser, mail program, installer). posix_spawn
// with an argument vector: no shell ever sees a path or address, so nothing
// in them can change what runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/platform.h"

// Passed to every start, so a started program inherits this program's environment.
extern char** environ;

namespace qf {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is not moved by changes to the wall clock. The count is cut to 32 bits.
uint32_t elapsed_ms(Clock::time_point since) {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

// Shared through a shared_ptr between the watch and every waiting thread, so the table lives until
// the last of them lets go. The mutex guards every field.
struct ProcessWatch::Table {
    std::mutex lock;
    std::function<void()> wake;  // cleared when the watch goes
    struct Entry {
        pid_t pid = 0;
        Clock::time_point started;
        ProcessExit exit;
    };
    // Keyed by the watch's own id, not the pid. Counting from 1 leaves 0 free to mean "not
    // started".
    std::map<int, Entry> entries;
    int next_id = 1;
};

ProcessWatch::ProcessWatch(std::function<void()> wake) : table_(std::make_shared<Table>()) {
    table_->wake = std::move(wake);
}

// With wake cleared under the lock, a thread that finishes later records the exit but calls
// nothing.
ProcessWatch::~ProcessWatch() {
    std::lock_guard<std::mutex> hold(table_->lock);
    table_->wake = nullptr;
}

SpawnResult ProcessWatch::start(const std::string& path, const std::vector<std::string>& args) {
    // The argument vector points into path and args, which stay alive until the spawn returns. The
    // const_cast is only because posix_spawn takes char*.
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
    // A bare name is looked up in PATH; a path containing any slash is used as given.
    const bool search_path = path.find('/') == std::string::npos;
    const int rc = search_path ? posix_spawnp(&pid, path.c_str(), nullptr, &attr, argv.data(), environ)
                               : posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    SpawnResult result;
    // The spawn functions return the error number itself rather than setting errno.
    if (rc != 0) {
        result.code = rc;
        result.message = std::strerror(rc);
        return result;
    }
    std::shared_ptr<Table> table = table_;
    {
        std::lock_guard<std::mutex> hold(table->lock);
        result.process = table->next_id++;
        // The entry exists before the thread starts, so the thread always finds it.
        table->entries[result.process] = Table::Entry{pid, Clock::now(), {}};
    }
    // The waiting thread alone reaps the child, so its status is never lost.
    std::thread([table, pid, id = result.process] {
        int status = 0;
        pid_t got;
        // The wait is retried when a signal interrupts it.
        do got = ::waitpid(pid, &status, 0);
        while (got < 0 && errno == EINTR);
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> hold(table->lock);
            auto found = table->entries.find(id);
            if (found != table->entries.end()) {
                ProcessExit& exit = found->second.exit;
                exit.finished = true;
                exit.after_ms = elapsed_ms(found->second.started);
                // If the wait failed for another reason, the program is still reported finished,
                // with status 0 and signal 0.
                if (got == pid && WIFEXITED(status)) exit.status = WEXITSTATUS(status);
                else if (got == pid && WIFSIGNALED(status)) exit.signal = WTERMSIG(status);
            }
            // wake is copied under the lock but called outside it, so it may call status without
            // deadlocking.
            wake = table->wake;
        }
        if (wake) wake();
    }).detach();
    return result;
}

ProcessExit ProcessWatch::status(int process) {
    std::lock_guard<std::mutex> hold(table_->lock);
    auto found = table_->entries.find(process);
    if (found == table_->entries.end()) {
        ProcessExit unknown;
        unknown.finished = true;
        return unknown;
    }
    ProcessExit exit = found->second.exit;
    // A finished program is reported once and then erased; later queries fall into the unknown
    // branch. A running one gets a fresh elapsed time.
    if (exit.finished) table_->entries.erase(found);
    else exit.after_ms = elapsed_ms(found->second.started);
    return exit;
}

}  // namespace qf
