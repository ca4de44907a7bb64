// Arbitrary bytes as comma-separated text, imported with the guessed field
// mapping and with one taken from the input: no crash, no hang, nothing of
// the book lost, only whole addresses added; the reader's sizes, mostly
// small, come from the input.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    qf::fuzz::ImportBench bench;
    qf::AddressImport target(bench.book);
    std::string error;
    const qf::CsvMappingChooser choose = [&](const std::vector<std::string>& titles, qf::CsvMapping& mapping) {
        // Odd first bytes keep the guess; even ones map every field to a column.
        if (size > 0 && data[0] % 2 == 0)
            for (size_t i = 0; i < mapping.size(); ++i)
                mapping[i] = static_cast<int>((i + data[0]) % (titles.size() + 2));
        return true;
    };
    const qf::ImportStatus status =
        qf::import_csv_file(bench.input(data, size), target, choose, {}, error, qf::fuzz::reader_sizes(data, size));
    if (status == qf::ImportStatus::no_text) {
        if (size > 4) std::abort();
        return 0;
    }
    if (status != qf::ImportStatus::done && status != qf::ImportStatus::done_cut_short) std::abort();
    bench.check(target);
    return 0;
}
