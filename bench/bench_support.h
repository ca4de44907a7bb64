// Pieces the benchmark programs share: a timer, a record of timings, and a
// toolkit over a scripted 1024 x 768 desktop.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/scripted_platform.h"
#include "toolkit/bitmaps.h"
#include "toolkit/dialog.h"
#include "toolkit/text.h"
#include "toolkit/ui.h"

namespace qf::bench {

using Clock = std::chrono::steady_clock;

// Milliseconds one call of `step` takes.
template <typename Step>
double time_ms(Step&& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Seconds the fastest of `runs` calls of `work` takes.
template <typename Work>
double best_seconds(int runs, Work&& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, time_ms(work) / 1000.0);
    return best;
}

struct Timing {
    double best = 1e300, worst = 0, total = 0;
    int runs = 0;
    void add(double ms) {
        best = std::min(best, ms);
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
    }
    double mean() const { return total / std::max(runs, 1); }
};

// The add dialog's slots for password record `n`: a random title, a user
// name, a password and a web address.
inline ByteBuffer vault_record_dialog(int n, std::mt19937& random) {
    ByteBuffer values;
    buffer_create(4096, values);
    values.fill(0, 4096, 0);
    std::string title = "Site ";
    for (int i = 0; i < 8; ++i) title += static_cast<char>('a' + random() % 26);
    values.put_pstring(0, title + " " + std::to_string(n));
    values.put_pstring(dialog_slot_size, "User Name: someone" + std::to_string(n) + "@example.com");
    values.put_pstring(2 * dialog_slot_size, "Password: " + std::to_string(random()));
    values.put_pstring(3 * dialog_slot_size, "URL: https://www.example.com/login");
    return values;
}

// A small fixed pseudo-random generator, so every run times the same data.
struct Generator {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    const char* pick(const std::vector<const char*>& list) { return list[next() % list.size()]; }
};

// The toolkit as the program sets it up, drawing into a scripted window.
struct BenchUi {
    ScriptedPlatform platform;
    Ui ui{platform};
    BenchUi() {
        platform.create_window("Quillfield", 0, 0, 1024, 768);
        ui.back.create(1024, 768);
        set_fonts(ui.fonts, 20);
        load_background(ui, "", "BACKGROUND", ui.background_image);
        load_background(ui, "", "POPUP", ui.popup_image);
        ui.input.active_window = 1;
    }
};

}  // namespace qf::bench
