// Text costs: measuring and drawing a typical 40-character list line, the
// unit of work of every row a key step redraws. Each case runs with the same
// line over and over (a row drawn again), going through 64 lines (a screen
// drawn again: the fonts keep the texts they laid out last) and going through
// 1000 lines (new rows every time, each laid out afresh). Lines are plain
// ASCII, Windows-1252 with accented letters, and UTF-8 with Han and Arabic
// names (which need fallback fonts and shaping).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/fonts.h"
#include "platform/unicode_text.h"

namespace {

qf::FontRequest list_font() {
    qf::FontRequest f;
    f.face = "Sans Expert";
    f.height = 20;
    return f;
}

// 1000 different lines of 40 characters.
std::vector<std::string> lines(const char* const* first, const char* const* last, size_t names, bool utf8) {
    std::vector<std::string> out;
    for (int i = 0; i < 1000; ++i) {
        std::string line = std::string(first[i % names]) + ", " + last[(i * 5) % names] + " " +
                           std::to_string(1000 + i) + " Main Street, Springfield";
        out.push_back(line.substr(0, utf8 ? qf::cut_at_chars(line, 40) : 40));
    }
    return out;
}

const char* const ascii_first[] = {"Robert", "Linda", "Michael", "Susan", "David", "Mary", "John", "Anne"};
const char* const ascii_last[] = {"Johnson", "Williams", "Brown", "Jones", "Miller", "Davis", "Garcia", "Smith"};
// Windows-1252 bytes.
const char* const latin_first[] = {"J\xFCrgen", "Fran\xE7ois", "Ren\xE9" "e", "S\xF8ren", "\xC5sa", "Jos\xE9", "In\xE9s", "Bj\xF6rn"};
const char* const latin_last[] = {"M\xFCller", "Lef\xE8vre", "Gro\xDF", "N\xE6ss", "\xD6" "berg", "N\xFA\xF1" "ez", "Pe\xF1" "a", "K\xF6nig"};
// UTF-8.
const char* const mixed_first[] = {"王小明", "محمد", "Łukasz", "Δημήτρης", "李娜", "فاطمة", "Jürgen", "Дмитрий"};
const char* const mixed_last[] = {"Chen", "Haddad", "Dvořák", "Papadakis", "王", "علي", "Müller", "Иванов"};

const std::vector<std::string>& ascii_lines() {
    static const auto l = lines(ascii_first, ascii_last, 8, false);
    return l;
}
const std::vector<std::string>& latin_lines() {
    static const auto l = lines(latin_first, latin_last, 8, false);
    return l;
}
const std::vector<std::string>& mixed_lines() {
    static const auto l = lines(mixed_first, mixed_last, 8, true);
    return l;
}

// Through Canvas, as the screens measure: Windows-1252 texts.
void canvas_measure(benchmark::State& state, const std::vector<std::string>& texts, size_t count) {
    qf::Canvas canvas(1024, 64);
    const qf::FontRequest font = list_font();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(canvas.measure_text(font, texts[i++ % count]));
}

// Measuring and then drawing, as the toolkit's draw_text does for every text.
void canvas_draw(benchmark::State& state, const std::vector<std::string>& texts, size_t count) {
    qf::Canvas canvas(1024, 64);
    const qf::FontRequest font = list_font();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % count];
        canvas.fill_rect(qf::rgb(255, 255, 255), 0, 0, 600, 23);
        const int width = canvas.measure_text(font, text).width;
        canvas.draw_text(font, 4, 1, qf::rgb(0, 0, 0), text);
        benchmark::DoNotOptimize(width);
    }
}

// UTF-8 texts straight to the fonts.
void utf8_measure(benchmark::State& state, const std::vector<std::string>& texts, size_t count) {
    const qf::FontRequest font = list_font();
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(qf::font_measure(font, texts[i++ % count]));
}

void utf8_draw(benchmark::State& state, const std::vector<std::string>& texts, size_t count) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1024, 64);
    cairo_t* cr = cairo_create(surface);
    const qf::FontRequest font = list_font();
    size_t i = 0;
    for (auto _ : state) {
        const std::string& text = texts[i++ % count];
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, 600, 23);
        cairo_fill(cr);
        const int width = qf::font_measure(font, text).width;
        qf::font_draw(cr, font, 4, 1, 0, text);
        benchmark::DoNotOptimize(width);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK_CAPTURE(canvas_measure, ascii_same, ascii_lines(), 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_measure, ascii_64, ascii_lines(), 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_measure, ascii_1000, ascii_lines(), 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_measure, latin_1000, latin_lines(), 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_draw, ascii_same, ascii_lines(), 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_draw, ascii_64, ascii_lines(), 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_draw, ascii_1000, ascii_lines(), 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(canvas_draw, latin_1000, latin_lines(), 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_measure, mixed_same, mixed_lines(), 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_measure, mixed_64, mixed_lines(), 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_measure, mixed_1000, mixed_lines(), 1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_draw, mixed_same, mixed_lines(), 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_draw, mixed_64, mixed_lines(), 64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(utf8_draw, mixed_1000, mixed_lines(), 1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
