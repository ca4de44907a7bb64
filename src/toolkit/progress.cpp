#include "toolkit/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "toolkit/buttons.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

// The panel lies centred in the window; its shadow reaches this far beyond
// its right and bottom edges.
constexpr int panel_half_width = 115;
constexpr int panel_above = 30, panel_below = 32;
constexpr int bar_half_width = 100, bar_height = 18;
constexpr int shadow_reach = 10;
// The Cancel button's row below the bar.
constexpr int cancel_row = 36, cancel_half_width = 35, cancel_height = 25;

struct ProgressLayout {
    int cx, cy;
    int left, top, right, bottom;  // the panel
    int bar_x1, bar_y1, bar_x2, bar_y2;  // the bar box, both corners included
};

ProgressLayout layout(const Ui& ui, bool cancel_button = false) {
    ProgressLayout l{};
    l.cx = static_cast<int>(std::lround(ui.geometry.screen_width / 2.0));
    l.cy = static_cast<int>(std::lround(ui.geometry.screen_height / 2.0));
    l.left = l.cx - panel_half_width;
    l.top = l.cy - panel_above;
    l.right = l.cx + panel_half_width;
    l.bottom = l.cy + panel_below + (cancel_button ? cancel_row : 0);
    l.bar_x1 = ui.geometry.half_width - bar_half_width;
    l.bar_x2 = ui.geometry.half_width + bar_half_width;
    l.bar_y1 = l.cy;
    l.bar_y2 = l.cy + bar_height;
    return l;
}

void draw_frame(Ui& ui, const ProgressLayout& l, const std::string& title) {
    draw_popup_panel(ui, l.left, l.top, l.right, l.bottom);
    draw_inset_box(ui, l.bar_x1, l.bar_y1, l.bar_x2, l.bar_y2, colour_field);
    draw_text(ui, ui.back, l.cx, l.top + 5, align_centre, colour_heading, ui.fonts.small_bold, title);
}

// The text is drawn twice, clipped to either side of the fill's end, so it
// changes colour exactly where the fill stops.
void draw_bar(Ui& ui, const ProgressLayout& l, const std::string& text, int percent) {
    Canvas& dc = ui.back;
    int fill_end = l.bar_x1 + 2 * percent;  // first column not filled
    int centre = ui.geometry.half_width;
    set_clip(dc, l.bar_x1, l.bar_y1, fill_end, l.bar_y2 + 1);
    fill_rect(dc, colour_selection, l.bar_x1, l.bar_y1, fill_end - 1, l.bar_y2);
    draw_text(ui, dc, centre, l.bar_y1, align_centre, colour_selected_text, ui.fonts.small, text);
    set_clip(dc, fill_end, l.bar_y1, l.bar_x2 + 1, l.bar_y2 + 1);
    fill_rect(dc, colour_list_back, fill_end, l.bar_y1, l.bar_x2, l.bar_y2);
    draw_text(ui, dc, centre, l.bar_y1, align_centre, colour_accent, ui.fonts.small, text);
    reset_clip(ui);
}

}  // namespace

int progress_percent(int64_t done, int64_t total) {
    // Nothing to do is as good as done.
    if (total <= 0) return 100;
    done = std::clamp<int64_t>(done, 0, total);
    if (done == total) return 100;
    // Totals too large to multiply by 100 are scaled down first; the result
    // stays below 100 until the work is done.
    if (total > INT64_MAX / 100) return static_cast<int>(std::min<int64_t>(99, done / (total / 100)));
    return static_cast<int>(done * 100 / total);
}

void show_progress(Ui& ui, ProgressWindow& progress, const std::string& title, const std::string& text,
                   int64_t done, int64_t total) {
    int percent = progress_percent(done, total);
    if (percent == progress.last_percent && percent != 100) return;
    const uint32_t now = ui.platform.ticks();
    if (!progress.timing) {
        progress.timing = true;
        progress.started_at = now;
    }
    if (progress.last_percent < 0) {
        if (static_cast<int64_t>(now - progress.started_at) < progress.show_after_ms) return;
    } else if (percent != 100 && static_cast<int64_t>(now - progress.drawn_at) < progress.redraw_every_ms) {
        return;
    }
    progress.drawn_at = now;
    ProgressLayout l = layout(ui, progress.cancel_button);
    if (progress.last_percent < 0) {
        save_screen(ui, progress.saved);
        draw_frame(ui, l, title);
        if (progress.cancel_button) {
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            progress_cancel_box(ui, x1, y1, x2, y2);
            draw_button(ui, 0, x1, y1, x2, y2, "Cancel", 0);
        }
    }
    draw_bar(ui, l, text, percent);
    present(ui, l.left, l.top, l.right - l.left + shadow_reach, l.bottom - l.top + shadow_reach);
    progress.last_percent = percent;
}

void progress_cancel_box(const Ui& ui, int& x1, int& y1, int& x2, int& y2) {
    const ProgressLayout l = layout(ui, true);
    x1 = ui.geometry.half_width - cancel_half_width;
    x2 = ui.geometry.half_width + cancel_half_width;
    y1 = l.bar_y2 + 12;
    y2 = y1 + cancel_height;
}

bool progress_cancel_asked(Ui& ui, const ProgressWindow& progress) {
    if (!progress.cancel_button || progress.last_percent < 0) return false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    progress_cancel_box(ui, x1, y1, x2, y2);
    auto& held = ui.held_events;
    for (auto e = held.begin(); e != held.end(); ++e) {
        const bool click = e->kind == EventKind::mouse_down && e->button == MouseButton::left && e->x >= x1 &&
                           e->x < x2 && e->y >= y1 && e->y < y2;
        const bool escape = e->kind == EventKind::key_down && e->key == Key::escape;
        if (!click && !escape) continue;
        // What the user did before giving up belonged to the work; the
        // release of the press goes too, so nothing behind the panel gets it.
        auto end = std::next(e);
        for (auto r = end; r != held.end(); ++r)
            if ((click && r->kind == EventKind::mouse_up) || (escape && r->kind == EventKind::key_up)) {
                end = std::next(r);
                break;
            }
        held.erase(held.begin(), end);
        return true;
    }
    return false;
}

void hide_progress(Ui& ui, ProgressWindow& progress) {
    if (progress.last_percent >= 0 && progress.saved.valid()) {
        ProgressLayout l = layout(ui, progress.cancel_button);
        restore_rect(ui, progress.saved, l.left, l.top, l.right - l.left + shadow_reach,
                     l.bottom - l.top + shadow_reach);
    }
    progress.saved.release();
    progress.last_percent = -1;
    progress.timing = false;
}

}  // namespace qf
