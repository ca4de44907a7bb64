/*
 * Keeps the progress panel up and the window serviced while long work runs. WalkProgress serves
 * walks done on the interface thread: its lifetime brackets the walk, and each step or advance_to
 * call updates the bar, pumps input and reports a request to quit. run_work_with_progress and
 * run_stoppable_work instead run the work on a worker thread and poll it every 10 ms until a
 * release-stored flag says it is done; the stoppable form reads counts from SharedProgress and
 * answers Cancel or quit by setting its stop flag.
 */
#include "toolkit/walk_progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

#include "toolkit/input.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

std::string percent_text(int64_t done, int64_t total) { return std::to_string(progress_percent(done, total)) + "%"; }

}  // namespace

WalkProgress::WalkProgress(Ui& ui, std::string title, int64_t expected_steps)
    : ui_(ui), title_(std::move(title)), total_(std::max<int64_t>(expected_steps, 1)) {
    begin_work(ui_);
    show_progress(ui_, panel_, title_, percent_text(0, total_), 0, total_);
}

WalkProgress::~WalkProgress() {
    // Shown as full just before the panel goes, because advance_to never gets there.
    show_progress(ui_, panel_, title_, percent_text(total_, total_), total_, total_);
    hide_progress(ui_, panel_);
}

WalkPoll WalkProgress::poll() {
    // The closure holds this, so it must not be called after the WalkProgress is destroyed.
    return [this] { return step(); };
}

bool WalkProgress::step() { return advance_to(done_ + 1); }

bool WalkProgress::advance_to(int64_t done) {
    // The estimate may fall short; the bar then waits just below full.
    done_ = std::clamp<int64_t>(done, 0, total_ - 1);
    // The panel is redrawn only when the shown percent changes, but input is pumped on every step.
    if (progress_percent(done_, total_) != panel_.last_percent)
        show_progress(ui_, panel_, title_, percent_text(done_, total_), done_, total_);
    pump_during_work(ui_);
    return ui_.input.quit_request == 0;
}

void run_work_with_progress(Ui& ui, const std::string& title, int expected_ms, const std::function<void()>& work) {
    expected_ms = std::max(expected_ms, 1);
    std::atomic<bool> done{false};
    // The thread captures done and work by reference; the join below keeps both alive until it has
    // finished.
    std::thread worker([&] {
        work();
        done.store(true, std::memory_order_release);
    });
    ProgressWindow panel;
    const uint32_t start = ui.platform.ticks();
    begin_work(ui);
    while (!done.load(std::memory_order_acquire)) {
        const int64_t elapsed = static_cast<int64_t>(ui.platform.ticks() - start);
        // The bar follows elapsed time but stops at 19/20 of expected_ms, e.g. 1900 of 2000, until
        // the work ends.
        const int64_t shown = std::min<int64_t>(elapsed, expected_ms * 19LL / 20);
        show_progress(ui, panel, title, percent_text(shown, expected_ms), shown, expected_ms);
        pump_during_work(ui);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    // The panel is taken down and the screen presented only if it was ever shown.
    if (panel.last_percent >= 0) {
        hide_progress(ui, panel);
        present_all(ui);
    }
}

void run_stoppable_work(Ui& ui, const std::string& title, SharedProgress& progress, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true, std::memory_order_release);
    });
    ProgressWindow panel;
    panel.cancel_button = true;
    const uint32_t start = ui.platform.ticks();
    begin_work(ui);
    while (!done.load(std::memory_order_acquire)) {
        int64_t total = progress.total.load(), shown = progress.done.load();
        if (total <= 0) {
            // Nothing counted yet: the bar creeps over a few seconds.
            total = 5000;
            shown = std::min<int64_t>(static_cast<int64_t>(ui.platform.ticks() - start), total * 19 / 20);
        }
        shown = std::clamp<int64_t>(shown, 0, total - 1);
        show_progress(ui, panel, title, progress.stop ? "Stopping..." : percent_text(shown, total), shown, total);
        pump_during_work(ui);
        // A stop request is only a flag; the loop keeps waiting until the work itself ends.
        if (progress_cancel_asked(ui, panel) || ui.input.quit_request != 0) progress.stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    if (panel.last_percent >= 0) {
        hide_progress(ui, panel);
        present_all(ui);
    }
}

}  // namespace qf
