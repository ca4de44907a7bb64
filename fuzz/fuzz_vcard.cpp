// Arbitrary bytes as a vCard file: the import must neither crash nor hang,
// must keep what the book held, and must add only whole addresses. The
// reader's sizes come from the input, mostly small, so that small inputs
// meet refills of the reader's text inside lines and values, and the two
// halves of a file read at once.
#include "fuzz_import_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    qf::fuzz::ImportBench bench;
    qf::AddressImport target(bench.book);
    std::string error;
    const qf::ImportOptions options = qf::fuzz::reader_sizes(data, size);
    const qf::ImportStatus status = qf::import_vcard_file(bench.input(data, size), target, {}, error, options);
    if (status != qf::ImportStatus::done) std::abort();
    bench.check(target);
    return 0;
}
