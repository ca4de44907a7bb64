// Drawing costs of the toolkit at 1024 x 768: a full-window redraw
// (background, main frame, a panel with text) and one list-row redraw, the
// unit of work of a key step in a list.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "toolkit/bitmaps.h"
#include "toolkit/buttons.h"
#include "toolkit/main_frame.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace {

void full_window_redraw(benchmark::State& state) {
    qf::bench::BenchUi b;
    qf::Ui& ui = b.ui;
    for (auto _ : state) {
        qf::draw_page_background(ui);
        qf::draw_main_frame(ui);
        qf::draw_popup_panel(ui, 262, 200, 762, 500);
        for (int i = 0; i < 8; ++i)
            qf::draw_text(ui, ui.back, 512, 220 + 23 * i, qf::align_centre, qf::colour_heading, ui.fonts.heading,
                          "Line " + std::to_string(i) + " of a panel with some text");
        qf::draw_button(ui, 0, 442, 460, 512, 485, "OK", 0);
        qf::draw_button(ui, 0, 512, 460, 582, 485, "Cancel", 0);
        qf::present_all(ui);
    }
}
BENCHMARK(full_window_redraw)->Unit(benchmark::kMillisecond);

void list_row_redraw(benchmark::State& state) {
    qf::bench::BenchUi b;
    qf::Ui& ui = b.ui;
    int row = 0;
    for (auto _ : state) {
        int y = 100 + 23 * (row++ % 20);
        ui.back.fill_rect(row % 2 ? qf::colour_selection : qf::colour_list_back, 20, y, 600, 23);
        qf::draw_text_shadow(ui, ui.back, 24, y, qf::align_left, qf::colour_list_text, ui.fonts.text,
                             "Lastname, Firstname  -  Company Name Ltd", qf::colour_shadow);
        qf::present(ui, 20, y, 600, 23);
    }
}
BENCHMARK(list_row_redraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
