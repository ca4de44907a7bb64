// What the address printouts share, for their source files only.
#pragma once

#include <functional>

#include "addresses/address_book.h"
#include "addresses/address_print.h"
#include "printing/print_job.h"

namespace qf {

struct Ui;

// Walks the indexed addresses in order with the progress panel up and the
// window alive; body sees each address. False when a quit request stopped
// the walk.
bool walk_printed_addresses(Ui& ui, const AddressBook& book, const std::function<void(const AddressEntry&)>& body);

// Ends a printout: the document goes to the printer (or its file), or is
// removed when the walk was stopped. True when it reached its place.
bool finish_printout(Ui& ui, const PrintContext& context, PrinterDC& dc, bool walked);

}  // namespace qf
