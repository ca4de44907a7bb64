// Drawing costs of the address screen over a large book.
//
//   bench_address_screen [count]     (default 50000 addresses)
//
// Generates the book in memory, then times at 1024 x 768 over the scripted
// desktop: a full screen redraw, a Down-key step inside the view (two rows,
// the details and the scroll bar), and a Down-key step that scrolls (the list
// image moved by one row, then the same drawing). Each is run many times;
// the best, the mean and the worst are printed. A key step must stay well
// under one frame (16 ms) whatever the size of the book.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "addresses/address_screen_parts.h"
#include "bench_support.h"
#include "toolkit/dialog.h"

namespace {

using qf::bench::Clock;
using qf::bench::Generator;
using qf::bench::time_ms;
using qf::bench::Timing;

const char* const first_names[] = {"John", "Anne", "Mary", "Robert", "Linda", "Michael", "Susan", "David"};
const char* const last_names[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Garcia"};

qf::AddressFields make_address(Generator& g, int i) {
    qf::AddressFields f;
    f[qf::address_first] = first_names[g.next() % 8];
    f[qf::address_last] = std::string(last_names[g.next() % 8]) + std::to_string(i);
    if (i % 4 == 0) f[qf::address_company] = "Company " + std::to_string(g.next() % 500);
    f[qf::address_line1] = std::to_string(1 + g.next() % 9999) + " Main Street";
    f[qf::address_city] = "Springfield";
    f[qf::address_state] = "IL";
    f[qf::address_zip] = std::to_string(60000 + g.next() % 9999);
    f[qf::address_home_phone] = "555-" + std::to_string(100 + g.next() % 899) + "-" + std::to_string(1000 + g.next() % 8999);
    f[qf::address_email] = "person" + std::to_string(i) + "@example.com";
    f[qf::address_web_site] = "www.example.com/" + std::to_string(i);
    return f;
}

void fill_book(qf::AddressBook& book, int count) {
    Generator g;
    qf::ByteBuffer slots;
    qf::buffer_create(qf::dialog_values_size, slots);
    for (int i = 0; i < count; ++i) {
        qf::buffer_fill(slots, 0, qf::dialog_values_size, 0);
        qf::put_address_slots(slots, make_address(g, i));
        qf::build_address_record(book, slots, i + 1, qf::address_kind_live, 0);
        qf::append_address_record(book);
        if (i % 3 == 0) book.records.data.put_byte(book.records.used - book.work.dword_at(0) + qf::address_selected_at, 1);
    }
    qf::index_addresses(book);
}

void report(const char* name, const Timing& t) {
    std::printf("%-34s best %8.3f ms   mean %8.3f ms   worst %8.3f ms   (%d runs)\n", name, t.best,
                t.mean(), t.worst, t.runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;

    qf::bench::BenchUi bench_ui;
    qf::Ui& ui = bench_ui.ui;

    qf::AddressSession session;
    session.loaded = true;
    const double fill = time_ms([&] { fill_book(session.book, count); });
    std::printf("%d addresses, %d bytes, generated and indexed in %.1f ms\n", session.book.count(),
                session.book.used(), fill);

    qf::AddressScreen screen(ui, session);
    screen.g = qf::address_layout(ui);
    qf::AddressBook& book = session.book;

    // From the middle of the book, so nothing is cheaper near its ends.
    book.top = book.count() / 2;
    book.current = book.top;

    Timing full;
    for (int i = 0; i < 100; ++i) full.add(time_ms([&] { qf::draw_address_screen(screen); }));
    report("full screen redraw", full);

    Timing in_view, scrolling;
    for (int i = 0; i < 2000; ++i) {
        const bool scrolls = book.current == book.top + screen.g.rows - 1;
        const double ms = time_ms([&] { qf::step_current(screen, 1); });
        (scrolls ? scrolling : in_view).add(ms);
    }
    report("Down step inside the view", in_view);
    report("Down step that scrolls", scrolling);

    // The step inside the view once more, a thousand times: down and up
    // again between the view's second and third rows.
    Timing back_and_forth;
    book.current = book.top + 1;
    for (int i = 0; i < 1000; ++i)
        back_and_forth.add(time_ms([&] { qf::step_current(screen, i % 2 == 0 ? 1 : -1); }));
    report("Down or Up step inside the view", back_and_forth);
    return 0;
}
