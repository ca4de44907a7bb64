// Whole-process speed and memory of the command-line import and export,
// side by side with a peer program on the same file.
//
//   bench_address_transfer path/to/quillfield [count]     (default 10000 cards)
//
// Writes `count` vCards (about 300 bytes each) to a temporary folder, then
// times, each run in a fresh process and the best of seven kept, ours and
// the peer's taking turns:
//   quillfield --import cards.vcf              into an empty book
//   quillfield --export vcard out.vcf          every address of that book
//   quillfield --export csv out.csv
// and, when `abook` is on the PATH, the peer on the same file: its import
// (vCard to its own book format), its one-step vCard-to-CSV conversion, and
// its exports from its own book to vCard and CSV, each with
//   abook --convert --informat F --infile IN --outformat G --outfile OUT
// Peak memory is the process's maximum resident set and CPU its user and
// system time (getrusage of the child); wall clock includes the flush to disk
// that every save of ours waits for.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

using qf::bench::Generator;

const std::vector<const char*> first_names = {"John", "Anne", "Mary", "Robert", "Linda", "Michael",
                                              "Susan", "David", "Karen", "James", "Zo\xC3\xAB", "\xC3\x89milie"};
const std::vector<const char*> last_names = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Miller",
                                             "Davis", "Garcia", "Wilson", "Taylor", "M\xC3\xBCller", "O'Neil"};
const std::vector<const char*> companies = {"Acme Corp", "Zeta LLC", "Baker Bros", "Northwind", "Contoso"};
const std::vector<const char*> cities = {"Springfield", "Albany", "Portland", "Austin", "Denver"};

// One card as address programs write them today (version 3.0, UTF-8).
std::string make_card(Generator& g, int i) {
    const std::string first = g.pick(first_names), last = std::string(g.pick(last_names)) + std::to_string(i % 997);
    std::string c = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    c += "N:" + last + ";" + first + ";;;\r\nFN:" + first + " " + last + "\r\n";
    c += std::string("ORG:") + g.pick(companies) + "\r\n";
    c += "ADR;TYPE=WORK:;;" + std::to_string(1 + g.next() % 9999) + " Main Street;" + g.pick(cities) + ";NY;" +
         std::to_string(10000 + g.next() % 89999) + ";USA\r\n";
    c += "TEL;TYPE=WORK,VOICE:555-" + std::to_string(100 + g.next() % 899) + "-" + std::to_string(1000 + g.next() % 8999) + "\r\n";
    c += "TEL;TYPE=CELL:555-" + std::to_string(100 + g.next() % 899) + "-" + std::to_string(1000 + g.next() % 8999) + "\r\n";
    c += "EMAIL;TYPE=INTERNET:person" + std::to_string(i) + "@example.com\r\n";
    c += "URL:http://www.example.com/people/" + std::to_string(i) + "\r\n";
    c += "NOTE:Met at the conference in " + std::string(g.pick(cities)) + "\\nLikes tea\r\n";
    c += "BDAY:1970-01-" + std::to_string(10 + i % 19) + "\r\nEND:VCARD\r\n";
    return c;
}

struct Run {
    double ms = 0;       // wall clock
    double cpu_ms = 0;   // user and system time of the child
    long max_rss_kb = 0;
    int status = -1;
};

Run run(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
    std::vector<std::string> env_strings = env_extra;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp, argv;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = args;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.max_rss_kb = usage.ru_maxrss;
    const auto ms_of = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    r.cpu_ms = ms_of(usage.ru_utime) + ms_of(usage.ru_stime);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// One program run again and again: `prepare` runs before each time.
struct Job {
    std::vector<std::string> args;
    std::function<void()> prepare;
    std::vector<Run> runs;
};

// The jobs of a group take turns, round after round, so that ours and the
// peer's see the machine alike (a shared machine's speed drifts over
// seconds). Each job's best wall and CPU times are kept, with its largest
// peak memory.
constexpr int rounds = 7;

void take_turns(std::vector<Job*> jobs, const std::vector<std::string>& env) {
    for (int round = 0; round < rounds; ++round) {
        for (Job* job : jobs) {
            if (job->prepare) job->prepare();
            const Run r = run(job->args, env);
            if (r.status != 0) {
                std::fprintf(stderr, "%s ended with status %d\n", job->args[0].c_str(), r.status);
                std::exit(1);
            }
            job->runs.push_back(r);
        }
    }
}

Run best(const Job& job) {
    Run b;
    b.ms = b.cpu_ms = 1e300;
    for (const Run& r : job.runs) {
        b.ms = std::min(b.ms, r.ms);
        b.cpu_ms = std::min(b.cpu_ms, r.cpu_ms);
        b.max_rss_kb = std::max(b.max_rss_kb, r.max_rss_kb);
    }
    b.status = 0;
    return b;
}

void report(const char* what, const Run& ours, const Run* peer) {
    std::printf("  %-22s quillfield %6.1f ms (CPU %5.1f) %5.1f MB", what, ours.ms, ours.cpu_ms,
                ours.max_rss_kb / 1024.0);
    if (peer)
        std::printf("   abook %6.1f ms (CPU %5.1f) %5.1f MB   speed x%.1f (CPU x%.1f), memory %.0f%%", peer->ms,
                    peer->cpu_ms, peer->max_rss_kb / 1024.0, peer->ms / ours.ms, peer->cpu_ms / ours.cpu_ms,
                    100.0 * ours.max_rss_kb / peer->max_rss_kb);
    std::printf("\n");
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        rest.erase(0, colon + 1);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s path/to/quillfield [count]\n", argv[0]);
        return 2;
    }
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    char pattern[] = "/tmp/qf_bench_transfer_XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string cards = folder + "/cards.vcf", data = folder + "/data/";
    {
        std::ofstream out(cards, std::ios::binary);
        Generator g;
        for (int i = 0; i < count; ++i) out << make_card(g, i);
    }
    std::filesystem::create_directories(folder + "/run");
    std::filesystem::create_directories(folder + "/home");
    const std::vector<std::string> env = {"QUILLFIELD_DATA_DIR=" + data, "XDG_RUNTIME_DIR=" + folder + "/run",
                                          "HOME=" + folder + "/home"};
    std::printf("%d vCards, %.1f MB, in %s\n", count, std::filesystem::file_size(cards) / 1048576.0, folder.c_str());

    const auto empty_book = [&] {
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
    };
    Job import{{program, "--import", cards}, empty_book, {}};
    Job vcard{{program, "--export", "vcard", folder + "/out.vcf"}, {}, {}};
    Job csv{{program, "--export", "csv", folder + "/out.csv"}, {}, {}};
    // The book the exports read: one import first.
    empty_book();
    if (run(import.args, env).status != 0) {
        std::fprintf(stderr, "the first import failed\n");
        return 1;
    }

    const bool peer = on_path("abook");
    const std::string own = folder + "/book.abook";
    const auto abook = [&](const std::string& in_format, const std::string& in, const std::string& out_format,
                           const std::string& out) {
        // abook never overwrites its output file.
        return Job{{"abook", "--convert", "--informat", in_format, "--infile", in, "--outformat", out_format,
                    "--outfile", out},
                   [out] { std::filesystem::remove(out); },
                   {}};
    };
    Job peer_import = abook("vcard", cards, "abook", own);
    Job peer_convert = abook("vcard", cards, "csv", folder + "/abook.csv");
    Job peer_vcard = abook("abook", own, "vcard", folder + "/abook.vcf");
    Job peer_csv = abook("abook", own, "csv", folder + "/abook.csv");
    if (peer) {
        take_turns({&import, &peer_import, &peer_convert}, env);
        take_turns({&vcard, &peer_vcard}, env);
        take_turns({&csv, &peer_csv}, env);
    } else {
        std::printf("  (abook is not installed: the peer is left out)\n");
        take_turns({&import}, env);
        take_turns({&vcard}, env);
        take_turns({&csv}, env);
    }
    const Run p_import = best(peer_import), p_convert = best(peer_convert), p_vcard = best(peer_vcard),
              p_csv = best(peer_csv);
    report("import vCards", best(import), peer ? &p_import : nullptr);
    report("  (peer vCard to CSV)", best(import), peer ? &p_convert : nullptr);
    report("export as vCard", best(vcard), peer ? &p_vcard : nullptr);
    report("export as CSV", best(csv), peer ? &p_csv : nullptr);
    if (peer)
        std::printf("  the peer's import writes its own address-book file from the cards; its exports read\n"
                    "  that file; the second line is its one-step vCard-to-CSV conversion of the cards\n");
    std::filesystem::remove_all(folder);
    return 0;
}
