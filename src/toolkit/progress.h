// The progress panel that long operations (sorting, importing, exporting,
// downloading) show in the middle of the window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/canvas.h"

namespace qf {

struct Ui;

// What the panel keeps between updates; the operation that shows it owns one.
struct ProgressWindow {
    int last_percent = -1;  // -1 while the panel is not shown
    Canvas saved;           // the screen under the panel
};
using ProgressPanel = ProgressWindow;

// The percentage shown for done of total steps: 0 ... 100, truncated, so
// 100 % appears only when the work is finished; a total of 0 counts as done.
int progress_percent(int64_t done, int64_t total);

// Shows the panel on the first call and redraws its bar only when the
// percentage changed (always at 100 %), so a long loop costs at most about a
// hundred redraws whatever its length.
void show_progress(Ui& ui, ProgressWindow& progress, const std::string& title, const std::string& text,
                   int64_t done, int64_t total);

// Puts back what lay under the panel (the caller presents) and forgets it.
void hide_progress(Ui& ui, ProgressWindow& progress);

}  // namespace qf
