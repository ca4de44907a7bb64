#include "app/sync_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "addresses/address_screen.h"
#include "shell/app_paths.h"
#include "shell/files.h"
#include "sync/sync_screen.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

struct SyncSource {
    const SyncFunctions* functions = nullptr;
    std::string error;  // the sentence for the user when there is no table
};

SyncSource from(const SyncFunctions* functions, const std::string& reason) {
    SyncSource source{functions, {}};
    if (!functions) source.error = "The contacts' sync could not be loaded: " + reason + ".";
    return source;
}

// Set by use_sync_functions (before main, in the tests).
std::optional<SyncSource>& given_source() {
    static std::optional<SyncSource> given;
    return given;
}

const SyncSource& loaded_module() {
    // Once per run, whatever the outcome: a module that failed fails again.
    static const SyncSource loaded = [] {
        std::string reason;
        const SyncFunctions* functions = load_sync_module(sync_module_places(executable_folder()), reason);
        return from(functions, reason);
    }();
    return loaded;
}

void tell(Ui& ui, const std::string& text) {
    log_line(ui.log, text);
    int result = 1;
    show_dialog(ui, dialog_lines(ui, text), "", 1, "OK", 0, result);
}

// For the buttons: the user asked, so every failure is told.
const SyncFunctions* functions_or_tell(Ui& ui) {
    std::string error;
    const SyncFunctions* functions = sync_functions(error);
    if (!functions) tell(ui, error);
    return functions;
}

// For what runs by itself while an account exists: told once per run, not
// on every visit of the address screen.
const SyncFunctions* functions_or_tell_once(Ui& ui) {
    static bool told = false;
    std::string error;
    const SyncFunctions* functions = sync_functions(error);
    if (!functions && !told) {
        told = true;
        tell(ui, error + " The address book is not synced in this run.");
    }
    return functions;
}

}  // namespace

std::vector<std::string> sync_module_places(const std::string& program_folder) {
    // The program's folder comes from /proc/self/exe, free of links: ".."
    // may be taken away by the letter.
    const std::string installed =
        std::filesystem::path(program_folder + "../lib/quillfield/" + sync_module_name).lexically_normal();
    return {program_folder + sync_module_name, installed};
}

const SyncFunctions* load_sync_module(const std::vector<std::string>& places, std::string& error) {
    const auto place = std::find_if(places.begin(), places.end(), [](const std::string& p) { return file_exists(p); });
    if (place == places.end()) {
        error = std::string(sync_module_name) + " is in none of the places the program looks in (";
        for (size_t i = 0; i < places.size(); ++i) error += (i ? ", " : "") + places[i];
        error += ")";
        return nullptr;
    }
    // Every symbol is bound now, so a module that does not fit this program
    // fails here with the name of what is missing, not later in the middle
    // of a sync. Local: its libraries' symbols stay out of everyone's way.
    // A module is never unloaded (GLib's types cannot be), not even a
    // refused one.
    void* handle = ::dlopen(place->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = ::dlerror();
        error = reason ? reason : *place + " cannot be opened";
        return nullptr;
    }
    using Entry = const SyncFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, sync_entry_name));
    if (!entry) {
        const char* reason = ::dlerror();
        error = reason ? reason : *place + " has no " + sync_entry_name;
        return nullptr;
    }
    const SyncFunctions* functions = entry();
    if (!functions || functions->version != sync_functions_version) {
        error = *place + " belongs to another version of Quillfield (its table is version " +
                (functions ? std::to_string(functions->version) : std::string("none")) + ", this program's " +
                std::to_string(sync_functions_version) + ")";
        return nullptr;
    }
    return functions;
}

const SyncFunctions* sync_functions(std::string& error) {
    const SyncSource& source = given_source() ? *given_source() : loaded_module();
    if (!source.functions) error = source.error;
    return source.functions;
}

void use_sync_functions(const SyncFunctions* functions, const std::string& reason) {
    given_source() = from(functions, reason);
}

int run_sync_command(const AppPaths& paths, const std::string& server, const std::string& user, std::ostream& out,
                     std::ostream& err) {
    std::string error;
    const SyncFunctions* functions = sync_functions(error);
    if (!functions) {
        err << error << "\n";
        return 1;
    }
    return functions->sync_command(paths, server, user, out, err);
}

void connect_sync_hooks(AddressSyncHooks& hooks, SyncWindowState& state, bool timed) {
    hooks.sync_now = [&state](Ui& ui, AddressSession& session) {
        if (const SyncFunctions* functions = functions_or_tell(ui)) functions->sync_now(ui, session, state);
    };
    hooks.set_up_account = [&state](Ui& ui, AddressSession& session) {
        if (const SyncFunctions* functions = functions_or_tell(ui)) functions->set_up_account(ui, session, state);
    };
    hooks.book_loaded = [&state](AddressBook& book) {
        book.id_floor = 0;
        if (!file_exists(state.database)) return;
        std::string error;
        if (const SyncFunctions* functions = sync_functions(error)) functions->apply_id_floor(state.database, book);
    };
    if (!timed) return;
    hooks.plan_timed_sync = [&state](Ui& ui) {
        ui.alarm = ScreenAlarm{};
        if (!file_exists(state.database)) return;
        if (const SyncFunctions* functions = functions_or_tell_once(ui)) functions->plan_timed_sync(ui, state);
    };
    hooks.timed_sync = [&state](Ui& ui, AddressSession& session) {
        if (!file_exists(state.database)) return;
        std::string error;
        if (const SyncFunctions* functions = sync_functions(error))
            functions->sync_by_the_clock(ui, session, state);
    };
}

}  // namespace qf
