// Stand-ins for quillfield-sync.so that the loader's tests load: one whose
// table answers (its --sync says who called it), one of another version of
// the table, and one without the entry point. They call nothing of the
// program, so they load into the test program, which exports nothing.
#include <ostream>
#include <string>

#include "sync/sync_entry.h"

#if defined(TEST_MODULE_KIND_good) || defined(TEST_MODULE_KIND_old_version)

namespace {

int answer(const qf::AppPaths&, const std::string& server, const std::string& user, std::ostream& out,
           std::ostream&) {
    out << "test module: " << user << " at " << server;
    return 42;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const qf::SyncFunctions* quillfield_sync_functions() {
    static const qf::SyncFunctions functions = [] {
        qf::SyncFunctions f;
#ifdef TEST_MODULE_KIND_old_version
        f.version = qf::sync_functions_version + 1;
#endif
        f.sync_command = &answer;
        return f;
    }();
    return &functions;
}

#else

extern "C" __attribute__((visibility("default"))) int quillfield_something_else() { return 1; }

#endif
