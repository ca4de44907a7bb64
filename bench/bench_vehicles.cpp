// Speed of the vehicle log on a large log, data and screen.
//
//   bench_vehicles [vehicles] [entries]     (default 20 vehicles, 20000 entries)
//
// Generates a log with the entries in scrambled order, writes it to a
// temporary folder, then times: load and index, select_vehicle with the
// statistics (one walk), one sort with rewrite (from the scrambled file each
// time), a search with its write, and at 1024 x 768 over the scripted desktop
// a full screen redraw and a Down-key step (the marks, the rows, the scroll
// bar and the tick box drawn, the whole window presented). The best, the
// mean and the worst are printed. A key step must stay well under one frame
// (16 ms), a sort with rewrite well under a second.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "shell/files.h"
#include "vehicles/vehicle_log.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_search.h"
#include "vehicles/vehicle_text.h"

namespace {

using qf::bench::Generator;
using qf::bench::time_ms;
using qf::bench::Timing;

const std::vector<const char*> makers = {"Honda", "Ford", "Toyota", "Kia", "Volvo", "Fiat", "Skoda", "Mazda"};
const std::vector<const char*> jobs = {"Oil change, filter", "Tyre rotation", "Brake pads", "Wiper blades",
                                       "Inspection", "Battery", "Coolant flush"};

void add(qf::VehicleLog& log, const qf::LogRecord& r, const std::string& text0, const std::string& text1) {
    qf::assemble_record(log, r);
    qf::finish_record(log, {text0, text1, "VIN", "PLATE"}, r.kind == qf::kind_vehicle ? 4 : r.kind == qf::kind_maintenance ? 1 : 0,
                      qf::ByteBuffer());
    qf::append_scratch(log);
}

void fill_log(qf::VehicleLog& log, int vehicles, int entries) {
    Generator g;
    for (int v = 0; v < vehicles; ++v) {
        qf::LogRecord r;
        r.kind = qf::kind_vehicle;
        r.vehicle_id = 2 * v + 1;
        r.year = 1990 + static_cast<int>(g.next() % 30);
        add(log, r, g.pick(makers), "Model " + std::to_string(v));
    }
    for (int i = 0; i < entries; ++i) {
        qf::LogRecord r;
        r.vehicle_id = 2 * (i % vehicles) + 1;
        r.entry_id = i / vehicles + 1;
        r.year = 2000 + static_cast<int>(g.next() % 25);
        r.month = 1 + static_cast<int>(g.next() % 12);
        r.day = 1 + static_cast<int>(g.next() % 28);
        r.odometer = static_cast<int32_t>(g.next() % 30000000);
        r.cost = static_cast<int32_t>(g.next() % 200000);
        if (i % 3 == 0) {
            r.kind = qf::kind_maintenance;
            add(log, r, g.pick(jobs), "");
        } else {
            r.kind = qf::kind_fuel;
            r.odometer_start = r.odometer - 40000 - static_cast<int32_t>(g.next() % 20000);
            r.volume = 25000 + static_cast<int32_t>(g.next() % 20000);
            r.economy = qf::new_economy(r.odometer_start, r.odometer, r.volume);
            add(log, r, "", "");
        }
    }
}

void report(const char* name, const Timing& t) {
    std::printf("%-34s best %8.3f ms   mean %8.3f ms   worst %8.3f ms   (%d runs)\n", name, t.best, t.mean(),
                t.worst, t.runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int vehicles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int entries = argc > 2 ? std::max(0, std::atoi(argv[2])) : 20000;

    std::string folder = (std::filesystem::temp_directory_path() / "qf_bench_XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    folder += "/";

    qf::VehicleLog generated;
    generated.file = folder + "vehicle11.dat";
    fill_log(generated, vehicles, entries);
    std::string error;
    qf::save_vehicle_log(generated, error);
    qf::ByteBuffer scrambled;
    qf::load_file(generated.file, scrambled);
    std::printf("%d vehicles, %d entries, %d bytes\n", vehicles, entries, generated.used());

    qf::bench::BenchUi bench_ui;
    qf::VehicleSession session;
    session.data_folder = folder;
    session.loaded = true;
    qf::VehicleLog& log = session.log;
    log.file = generated.file;

    Timing load, select, sort, search;
    for (int i = 0; i < 10; ++i) {
        // Each sort starts from the scrambled file.
        qf::save_file_atomic(log.file, scrambled, scrambled.size(), error);
        load.add(time_ms([&] { qf::load_vehicle_log(log, error); }));
        select.add(time_ms([&] { qf::select_vehicle(log, 1); }));
        sort.add(time_ms([&] { qf::sort_vehicle_log(log, error); }));
    }
    for (int i = 0; i < 5; ++i)
        search.add(time_ms([&] { qf::search_entries(log, 1, "oil", qf::MeasureSystem::metric, error); }));
    report("load and index", load);
    report("select_vehicle with statistics", select);
    report("sort with rewrite", sort);
    report("search with write", search);

    qf::select_vehicle(log, 1);
    qf::VehicleScreen screen(bench_ui.ui, session);
    screen.g = qf::vehicle_layout(bench_ui.ui);
    log.current_entry = log.top = 0;
    qf::fresh_marks(log);
    Timing full, step;
    for (int i = 0; i < 100; ++i) full.add(time_ms([&] { qf::draw_vehicle_screen(screen, true); }));
    for (int i = 0; i < std::min(500, log.entry_count() - 1); ++i)
        step.add(time_ms([&] { qf::step_current_entry(screen, 1); }));
    std::printf("%d entries listed for the first vehicle\n", log.entry_count());
    report("full screen redraw", full);
    report("Down key step", step);

    std::filesystem::remove_all(folder);
    return 0;
}
