#include "toolkit/walk_progress.h"

#include <algorithm>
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
    show_progress(ui_, panel_, title_, percent_text(total_, total_), total_, total_);
    hide_progress(ui_, panel_);
}

WalkPoll WalkProgress::poll() {
    return [this] { return step(); };
}

bool WalkProgress::step() { return advance_to(done_ + 1); }

bool WalkProgress::advance_to(int64_t done) {
    // The estimate may fall short; the bar then waits just below full.
    done_ = std::clamp<int64_t>(done, 0, total_ - 1);
    if (progress_percent(done_, total_) != panel_.last_percent)
        show_progress(ui_, panel_, title_, percent_text(done_, total_), done_, total_);
    pump_during_work(ui_);
    return ui_.input.quit_request == 0;
}

}  // namespace qf
