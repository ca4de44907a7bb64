// The progress panel that long operations (sorting, importing, exporting,
// downloading) show in the middle of the window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/canvas.h"

namespace qf {

struct Ui;

// What the panel keeps between updates; the operation that shows it owns one.
// Work that ends quickly shows no panel at all: the panel appears once the
// work has lasted show_after_ms, and then redraws at most once every
// redraw_every_ms (and always at 100 %), so a fast operation is not slowed
// down by presenting frames nobody can read.
struct ProgressWindow {
    int last_percent = -1;  // -1 while the panel is not shown
    Canvas saved;           // the screen under the panel
    int show_after_ms = 250;
    int redraw_every_ms = 33;
    // Bookkeeping of the timing above.
    bool timing = false;     // the work's first update has been seen
    uint32_t started_at = 0; // ticks of that first update
    uint32_t drawn_at = 0;   // ticks of the last redraw
    // A Cancel button under the bar (the panel is taller by its row); the
    // work asks progress_cancel_asked whether it was pressed.
    bool cancel_button = false;
};
using ProgressPanel = ProgressWindow;

// The percentage shown for done of total steps: 0 ... 100, truncated, so
// 100 % appears only when the work is finished; a total of 0 counts as done.
int progress_percent(int64_t done, int64_t total);

// The first call starts the work's clock; the panel shows once the work has
// lasted show_after_ms and redraws its bar only when the percentage changed
// and redraw_every_ms have passed (always at 100 %), so a long loop costs at
// most about a hundred redraws whatever its length.
void show_progress(Ui& ui, ProgressWindow& progress, const std::string& title, const std::string& text,
                   int64_t done, int64_t total);

// Where the panel's Cancel button lies (right and bottom exclusive).
void progress_cancel_box(const Ui& ui, int& x1, int& y1, int& x2, int& y2);

// True when, while the panel with its Cancel button shows, the button was
// clicked or Escape pressed: looks through the input held during the work
// and takes that press (and what came before it) out of it.
bool progress_cancel_asked(Ui& ui, const ProgressWindow& progress);

// Puts back what lay under the panel when it was shown (the caller presents)
// and forgets it; the next show_progress starts a new piece of work.
void hide_progress(Ui& ui, ProgressWindow& progress);

}  // namespace qf
