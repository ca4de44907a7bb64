// Arbitrary bytes as "vehicle11.dat": load, select every vehicle under every
// filter, read and draw the listed rows, search, sort with rewrite and save
// must neither crash nor read outside the data. The sort must keep exactly
// the records of non-zero kind that the walk finds (byte for byte), in key
// order, and the file must end up as the image of the set.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scripted_platform.h"
#include "toolkit/bitmaps.h"
#include "toolkit/ui.h"
#include "vehicles/vehicle_screen_parts.h"
#include "vehicles/vehicle_search.h"
#include "record_checks.h"
#include "work_folder.h"

namespace {

using qf::fuzz::read_bytes;
using qf::fuzz::write_bytes;

// The bytes the file must hold for the records in memory.
std::string set_image(const qf::VehicleLog& log) { return qf::fuzz::file_form(log.records, qf::vehicle_text_layout()); }

std::vector<qf::fuzz::KeptRecord> kept_records(const qf::VehicleLog& log) {
    return qf::fuzz::kept_records(log.records, qf::log_texts_at, qf::log_kind_at, qf::kind_dead,
                                  [&](int32_t offset) { return qf::vehicle_sort_key(log, offset); });
}

void check_listed(const qf::VehicleLog& log, int32_t vehicle_id) {
    qf::LogRecord r;
    for (int32_t i = 0; i < log.vehicle_count(); ++i)
        if (!qf::read_vehicle(log, i, r) || r.kind != qf::kind_vehicle) std::abort();
    for (int32_t i = 0; i < log.entry_count(); ++i) {
        if (!qf::read_entry(log, i, r)) std::abort();
        if (r.vehicle_id != vehicle_id || (r.kind != qf::kind_maintenance && r.kind != qf::kind_fuel)) std::abort();
        if (r.photo_fits && (r.photo_at < r.texts_end || r.photo_at + r.photo_size != r.length)) std::abort();
    }
}

struct FuzzUi {
    qf::ScriptedPlatform platform;
    qf::Ui ui{platform};
    FuzzUi() {
        platform.create_window("Quillfield", 0, 0, 1024, 768);
        ui.back.create(1024, 768);
        ui.background_image.create(1024, 768);
        qf::set_fonts(ui.fonts, 20);
        ui.input.active_window = 1;
    }
};

}  // namespace

// Drawing the rows loads fonts once; the font libraries keep their caches for
// the whole process, which is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libfreetype.so\nleak:libcairo.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static FuzzUi fuzz_ui;
    const qf::fuzz::WorkFolder folder("qf_fuzz_vehicles");
    qf::VehicleSession session;
    session.data_folder = folder.path() + "/";
    session.loaded = true;
    qf::VehicleLog& log = session.log;
    log.file = folder.path() + "/vehicle11.dat";
    log.today_override = {2024, 5, 31};
    write_bytes(log.file, data, size);
    std::string error;
    if (!qf::load_vehicle_log(log, error)) std::abort();
    // A file without a marker is written back byte for byte; a marked one
    // loses stray markers and repairs what is not UTF-8.
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (qf::fuzz::round_trips(input, qf::vehicle_text_layout()) && set_image(log) != input) std::abort();

    qf::VehicleScreen screen(fuzz_ui.ui, session);
    screen.g = qf::vehicle_layout(fuzz_ui.ui);
    const int vehicles = std::min(log.vehicle_count(), 3);
    for (int v = 0; v <= vehicles; ++v) {
        log.current_vehicle = v;
        const int32_t id = v < vehicles ? qf::current_vehicle_id(log) : static_cast<int32_t>(size);
        for (int32_t filter = 0; filter < 4; ++filter) {
            log.filter = filter;
            qf::select_vehicle(log, id);
            check_listed(log, id);
        }
        log.filter = qf::filter_all;
        qf::select_vehicle(log, id);
        log.top = std::max(0, log.entry_count() - screen.g.rows);
        log.current_entry = log.entry_count() - 1;
        qf::fresh_marks(log);
        if (v == 0) qf::draw_vehicle_screen(screen, true);
        else qf::draw_entry_rows(screen);
    }

    log.current_vehicle = 0;
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2));
    if (!qf::search_entries(log, qf::current_vehicle_id(log), text, qf::MeasureSystem::us, error)) std::abort();
    if (read_bytes(log.file) != set_image(log)) std::abort();

    const auto before = kept_records(log);
    if (!qf::sort_vehicle_log(log, error)) std::abort();
    qf::fuzz::check_sort_kept(before, kept_records(log), [](const std::string& a, const std::string& b) {
        return std::string_view(a) < std::string_view(b);
    });
    if (read_bytes(log.file) != set_image(log)) std::abort();
    return 0;
}
