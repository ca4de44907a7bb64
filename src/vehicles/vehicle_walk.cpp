// The progress panel over a long walk through the log, and the sorted
// rewrite every change ends in. The walk asks after every record whether to
// go on; the window is serviced only every few milliseconds, so a large log
// is not slowed down by the desktop's queue.
#include <algorithm>
#include <utility>

#include "toolkit/input.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_search.h"

namespace qf {

namespace {

constexpr uint32_t pump_interval_ms = 30;

std::string percent_text(int64_t done, int64_t total) { return std::to_string(progress_percent(done, total)) + "%"; }

}  // namespace

LogWalkProgress::LogWalkProgress(Ui& ui, std::string title, int64_t expected_steps)
    : ui_(ui), title_(std::move(title)), total_(std::max<int64_t>(expected_steps, 1)) {
    last_pump_ = ui_.platform.ticks();
    show_progress(ui_, panel_, title_, percent_text(0, total_), 0, total_);
}

LogWalkProgress::~LogWalkProgress() {
    show_progress(ui_, panel_, title_, percent_text(total_, total_), total_, total_);
    hide_progress(ui_, panel_);
}

WalkPoll LogWalkProgress::poll() {
    return [this] { return step(); };
}

bool LogWalkProgress::step() {
    // The estimate may fall short; the bar then waits just below full.
    done_ = std::min(done_ + 1, total_ - 1);
    if (progress_percent(done_, total_) != panel_.last_percent)
        show_progress(ui_, panel_, title_, percent_text(done_, total_), done_, total_);
    const uint32_t now = ui_.platform.ticks();
    if (now - last_pump_ >= pump_interval_ms) {
        last_pump_ = now;
        pump_input(ui_, false);
    }
    return ui_.input.quit_request == 0;
}

void note_vehicle_save(Ui& ui, const VehicleLog& log, bool saved, const std::string& error) {
    if (saved) {
        ui.failed_saves.saved(log.file);
        return;
    }
    if (error.empty()) return;  // a walk the user stopped wrote nothing
    ui.failed_saves.failed(log.file, error);
    report_vehicle_failure(ui, error);
}

bool sort_with_progress(VehicleScreen& s) {
    std::string error;
    bool sorted = false;
    {
        // A record takes at least 52 bytes; the walk steps once per record
        // and once per byte of a damaged stretch.
        LogWalkProgress progress(s.ui, "Sorting Records", s.log.used() / 52 + 1);
        sorted = sort_vehicle_log(s.log, error, progress.poll());
    }
    note_vehicle_save(s.ui, s.log, sorted, error);
    return sorted;
}

}  // namespace qf
