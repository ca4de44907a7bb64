// The print system tests stand in: printers and margins as the test sets
// them, every job kept as a copy of its PDF.
#include <filesystem>
#include <system_error>

#include "platform/printing.h"

namespace qf {

bool ScriptedPrintSystem::paper_margins(const std::string& printer, int, PaperMargins& m) {
    m = PaperMargins{};
    bool known = false;
    for (const std::string& name : queue_names) known = known || name == printer;
    if (!known || !margins_known) return false;
    m = margins;
    return true;
}

bool ScriptedPrintSystem::submit_job(const std::string& printer, const std::string& pdf_file,
                                     const std::string& title, int paper_code, std::string& error) {
    if (!refusal.empty()) {
        error = refusal;
        return false;
    }
    Job job{printer, title, job_folder + "job" + std::to_string(jobs.size() + 1) + ".pdf", paper_code};
    std::error_code ec;
    std::filesystem::copy_file(pdf_file, job.copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    jobs.push_back(job);
    return true;
}

}  // namespace qf
