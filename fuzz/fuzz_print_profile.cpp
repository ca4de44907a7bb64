// Arbitrary bytes as a print profile: a profile is taken only when it holds
// together with its layout, and fitting the layout afterwards keeps the
// cells on the page whatever the file said.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/unicode_text.h"
#include "printing/print_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    qf::PrintContext context;  // no print system: the PDF printer
    qf::PrintSetup setup;
    // The last byte (in the driver settings, 0 in a real profile) picks the layout.
    const int job = size > 0 ? data[size - 1] % 8 : 0;
    qf::reset_print_settings(context, setup,
                             job == 0 ? qf::vehicle_report_job() : job == 7 ? qf::day_timer_job() : qf::address_layout_job(job));
    qf::ByteBuffer file;
    if (size > 0) {
        qf::buffer_create(static_cast<int64_t>(size), file);
        file.put_bytes(0, data, static_cast<int64_t>(size));
    }
    std::string problem;
    const bool taken = qf::take_print_profile(setup, file, problem);
    if (taken != problem.empty()) std::abort();
    if (taken && qf::ps_get(setup, qf::ps_total) != static_cast<int32_t>(size)) std::abort();
    qf::fit_layout(setup);
    const int32_t h = qf::ps_get(setup, qf::ps_horizontal_position), v = qf::ps_get(setup, qf::ps_vertical_position);
    if (h < 0 || v < 0 || h > setup.page_width || v > setup.page_height) std::abort();
    // The texts come out as well-formed UTF-8 of at most their slots' characters.
    const std::string face = qf::face_name(setup), printer = qf::printer_name(setup);
    if (qf::char_count(face) > 31 || qf::char_count(printer) > 199) std::abort();
    if (!qf::valid_utf8_text(face) || !qf::valid_utf8_text(printer)) std::abort();
    for (int line = 0; line < 4; ++line)
        if (!qf::valid_utf8_text(qf::return_address_line(setup, line))) std::abort();
    return 0;
}
