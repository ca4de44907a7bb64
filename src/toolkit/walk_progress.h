// The progress panel over a long walk through a record set (sorting,
// searching). The walk asks after every record whether to go on; the window
// is serviced only every few milliseconds, so a large set is not slowed down
// by the desktop's queue, and input made meanwhile waits for the walk's end
// instead of being lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/records.h"
#include "toolkit/progress.h"

namespace qf {

struct Ui;

// Shows the progress panel during a walk and keeps the window alive
// meanwhile; the walk stops when the user asks to quit. The panel is taken
// away when this goes out of scope (the caller then redraws).
class WalkProgress {
public:
    WalkProgress(Ui& ui, std::string title, int64_t expected_steps);
    ~WalkProgress();
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;
    WalkPoll poll();
    // Moves the bar to `done` of the expected steps; false when the user
    // asked to quit.
    bool advance_to(int64_t done);

private:
    bool step();
    Ui& ui_;
    ProgressWindow panel_;
    std::string title_;
    int64_t done_ = 0, total_ = 1;
};

// Runs `work` on a thread of its own (it must not touch the window) while
// the window is serviced as during a walk: input made meanwhile is kept for
// afterwards. Once the work has lasted, the progress panel shows `title`
// with a bar that creeps towards full over about expected_ms and waits just
// below it. Returns when the work is done (a request to quit waits for it
// too, and stays set); the panel is then taken away and the screen presented.
void run_work_with_progress(Ui& ui, const std::string& title, int expected_ms, const std::function<void()>& work);

// What work on its own thread tells the window (and hears from it): how far
// it is, and whether the user asked it to stop. Safe from both threads.
struct SharedProgress {
    std::atomic<int64_t> done{0};
    std::atomic<int64_t> total{0};  // 0: not known yet (the bar creeps)
    std::atomic<bool> stop{false};  // Cancel, Escape, or a request to quit
};

// As run_work_with_progress, for work that can stop: the panel has a Cancel
// button (Escape too), which, like a request to quit, sets progress.stop;
// the work looks at it between its steps and ends as soon as it safely can.
// The bar follows progress.done of progress.total. Returns when the work
// has ended.
void run_stoppable_work(Ui& ui, const std::string& title, SharedProgress& progress, const std::function<void()>& work);

}  // namespace qf
