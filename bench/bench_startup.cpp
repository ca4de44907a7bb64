// Start-up and idle cost of the real program.
//
//   bench_startup [path/to/quillfield]
//
// 1. Time from process start to the first presented frame: the program is
//    started with --screenshot, which saves the first screen right after it
//    was presented and quits; the time is measured to the file's appearance.
//    Measured with an empty book and with a book of 50,000 addresses; the
//    peak memory (resident set) of each start is read when it ends.
// 2. Idle processor use: the program is started normally, left alone for a
//    second, then its CPU time is read from /proc over three seconds.
// Run it with a display (or inside xvfb-run); each run uses a fresh data folder.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// User plus system time of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// Time to the first frame of the address screen; peak_kib receives the
// start's peak resident memory.
double first_frame_ms(const std::string& binary, const std::string& folder, long& peak_kib) {
    std::string png = folder + "/first.png";
    unlink(png.c_str());
    auto t0 = Clock::now();
    pid_t pid = start({binary, "--screenshot", png, "address"});
    if (pid < 0) return -1;
    while (!exists(png) && Clock::now() - t0 < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    peak_kib = usage.ru_maxrss;
    return exists(png) ? ms : -1;
}

void put_u32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

// An address file of `count` records in the file's layout, sorted by name.
void write_book(const std::string& path, int count) {
    std::string file;
    for (int i = 1; i <= count; ++i) {
        char last[32];
        std::snprintf(last, sizeof last, "Name%06d", i);
        const std::string texts[] = {"Ann", last, "", "12 Main St", "", "Springfield", "NY", "10001", "",
                                     "555-123-4567", "", "", "ann@example.com", "", "", "", ""};
        std::string body = "QLRK";
        put_u32(body, static_cast<uint32_t>(i));
        body.push_back(1);
        body.push_back(0);
        put_u32(body, 0);
        for (const std::string& t : texts) {
            body += t;
            body.push_back('\0');
        }
        put_u32(file, static_cast<uint32_t>(body.size() + 4));
        file += body;
    }
    std::ofstream(path, std::ios::binary) << file;
}

double idle_cpu_percent(const std::string& binary) {
    pid_t pid = start({binary});
    if (pid < 0) return -1;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long before = cpu_ticks(pid);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long after = cpu_ticks(pid);
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (before < 0 || after < 0) return -1;
    return 100.0 * (after - before) / sysconf(_SC_CLK_TCK) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = argc > 1 ? argv[1] : "build/quillfield";
    char pattern[] = "/tmp/qf_bench_XXXXXX";
    std::string folder = mkdtemp(pattern);
    setenv("QUILLFIELD_DATA_DIR", (folder + "/data").c_str(), 1);

    const int runs = 5;
    for (int addresses : {0, 50000}) {
        std::filesystem::create_directories(folder + "/data");
        const std::string book = folder + "/data/address10.dat";
        unlink(book.c_str());
        if (addresses > 0) write_book(book, addresses);
        double best = 1e9, total = 0;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            long peak_kib = 0;
            double ms = first_frame_ms(binary, folder, peak_kib);
            if (ms < 0) {
                std::fprintf(stderr, "the program did not present a first frame (is there a display?)\n");
                return 1;
            }
            best = std::min(best, ms);
            total += ms;
            peak = std::max(peak, peak_kib);
        }
        std::printf("%d addresses: start to first presented frame: best %.1f ms, mean %.1f ms over %d runs; "
                    "peak memory %.1f MiB\n",
                    addresses, best, total / runs, runs, peak / 1024.0);
    }
    double idle = idle_cpu_percent(binary);
    std::printf("idle processor use of a running window: %.2f %% of one core over 3 s\n", idle);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
