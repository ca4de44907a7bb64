// The desktop's print system through libcups: destinations, their default,
// the printable area of a paper and one job per printout.
#include <cups/cups.h>

#include <cmath>

#include "platform/printing.h"

namespace qf {

namespace {

// Hundredths of a millimetre to thousandths of an inch.
int to_thousandths(int hundredths_mm) { return static_cast<int>(std::lround(hundredths_mm * 1000.0 / 2540.0)); }

// The destinations of the server, freed when it goes out of scope.
struct Destinations {
    cups_dest_t* list = nullptr;
    int count = 0;
    Destinations() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Destinations() { cupsFreeDests(count, list); }
    // Copying is deleted so the list is freed exactly once, by cupsFreeDests in the destructor.
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
    // Matches the name exactly and skips named instances, whose instance field is set, so only a
    // plain destination is returned. Returns nullptr when there is none.
    cups_dest_t* find(const std::string& name) const {
        for (int i = 0; i < count; ++i)
            if (!list[i].instance && name == list[i].name) return &list[i];
        return nullptr;
    }
};

class CupsPrintSystem final : public PrintSystem {
public:
    // A fresh destination list is fetched on every call, so each answer reflects the server at
    // that moment. Instances are left out, as in find.
    std::vector<std::string> printers() override {
        Destinations dests;
        std::vector<std::string> names;
        for (int i = 0; i < dests.count; ++i)
            if (!dests.list[i].instance) names.emplace_back(dests.list[i].name);
        return names;
    }

    std::string default_printer() override {
        Destinations dests;
        for (int i = 0; i < dests.count; ++i)
            if (dests.list[i].is_default && !dests.list[i].instance) return dests.list[i].name;
        // Empty when no plain destination is marked default.
        return {};
    }

    bool paper_margins(const std::string& printer, int paper_code, PaperMargins& margins) override {
        // Cleared first so that a false return leaves all four margins at zero.
        margins = PaperMargins{};
        Destinations dests;
        cups_dest_t* dest = dests.find(printer);
        if (!dest) return false;
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        if (!info) return false;
        cups_size_t size{};
        bool found = cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest, info, paper_media_name(paper_code).c_str(),
                                            CUPS_MEDIA_FLAGS_DEFAULT, &size) != 0;
        // Freed before the result is checked, so no return path keeps it.
        cupsFreeDestInfo(info);
        if (!found) return false;
        // CUPS gives margins in hundredths of a millimetre. For example, 635 (6.35 mm) becomes
        // lround(635000 / 2540) = 250 thousandths of an inch.
        margins.left = to_thousandths(size.left);
        margins.right = to_thousandths(size.right);
        margins.top = to_thousandths(size.top);
        margins.bottom = to_thousandths(size.bottom);
        return true;
    }

    bool submit_job(const std::string& printer, const std::string& pdf_file, const std::string& title,
                    int paper_code, std::string& error) override {
        Destinations dests;
        if (!dests.find(printer)) {
            error = "the printer \"" + printer + "\" is not known to the print system";
            return false;
        }
        cups_option_t* options = nullptr;
        // The print system recognises the PDF by its contents.
        int count = cupsAddOption("media", paper_media_name(paper_code).c_str(), 0, &options);
        int job = cupsPrintFile(printer.c_str(), pdf_file.c_str(), title.c_str(), count, options);
        cupsFreeOptions(count, options);
        // cupsPrintFile returns the new job id, or 0 when no job was created. The option list is
        // already freed either way.
        if (job == 0) {
            error = cupsLastErrorString();
            if (error.empty()) error = "the print system refused the job";
            return false;
        }
        return true;
    }
};

}  // namespace

// A factory, so callers see only the PrintSystem interface.
std::unique_ptr<PrintSystem> make_cups_print_system() { return std::make_unique<CupsPrintSystem>(); }

}  // namespace qf
