// The tests link the sync in (qf_sync): the window's flows, --sync and the
// backup take its table, as the window program takes the module's, and
// never load quillfield-sync.so (whose calls into the program this test
// program does not export).
#include "app/sync_module.h"

namespace {

[[maybe_unused]] const bool linked = [] {
    qf::use_sync_functions(quillfield_sync_functions());
    return true;
}();

}  // namespace
