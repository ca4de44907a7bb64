// The application: start-up, the module loop and the exit path. This is the
// one place that knows every module.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "addresses/address_screen.h"
#include "app/instance_lock.h"
#include "platform/printing.h"
#include "platform/platform.h"
#include "shell/app_paths.h"
#include "shell/config.h"
#include "shell/settings.h"
#include "sync/sync_screen.h"
#include "toolkit/ui.h"
#include "vault/vault_screen.h"
#include "vehicles/vehicle_screen.h"
#include "web/update_check.h"
#include "web/web_settings.h"

namespace qf {

constexpr int version_major = 2;
constexpr int version_minor = 12;
std::string version_text();
constexpr int program_release_year = 2010, program_release_month = 12, program_release_day = 16;

// The oldest SDL that the program's event handling relies on.
constexpr int minimum_system_version = 20016;

struct App {
    explicit App(Platform& p) : platform(p), ui(p) {}

    Platform& platform;
    AppPaths paths;
    Config config;
    Settings settings;
    Ui ui;
    InstanceLock lock;
    std::string command_line;  // trimmed, lower case, "--" options taken out
    int saved_vehicle = 0;
    std::unique_ptr<PrintSystem> print_system;  // the desktop's printers (CUPS)
    AddressSession addresses;  // read on the address screen's first visit
    VehicleSession vehicles;   // converted and loaded at start-up
    VaultSession vault;  // locked and empty until the vault screen is first entered
    SyncWindowState sync;  // the contacts' sync: its database, the password asked this run
    WebSettings web;     // update server, signing key, support and web site addresses
    UpdateCheck update_check;  // declared last: let go before the rest goes
};

// Writes the module shown (and the vehicle) to the settings file; a failure
// is shown once per run.
void store_module_settings(App& app);

// Splits the program's arguments into the module words (joined by blanks)
// and the "--" options; `screenshot` receives the value of --screenshot.
std::string module_words(const std::vector<std::string>& args, std::string& screenshot);

// The module a command line asks for, or `fallback` when it names none.
int module_from_command_line(const std::string& words, int fallback);

// What ends the window program before it starts: an option it does not know
// (status 2, with the usage), or no desktop to show a window on (status 1):
// no DISPLAY, no WAYLAND_DISPLAY and no SDL_VIDEODRIVER asked for, as over
// ssh, where SDL would run on without a window, holding the single-instance
// lock, until it is killed. A screenshot and a desktop launcher need no
// desktop. Status 0 and no text when the window can start.
struct StartProblem {
    int status = 0;
    std::string text;  // for standard error
};
StartProblem window_start_problem(const std::vector<std::string>& args);

// The whole run: start-up, module loop, exit path. Returns the exit status.
int run_quillfield(Platform& platform, const std::vector<std::string>& args,
                   const std::string& program_folder);

// The system message box (the program's own small window, usable before the
// main window exists); the text also goes to standard error so a refusal
// shows in a terminal and in logs. Line breaks are CR LF or LF.
void system_message(Platform& platform, const std::string& caption, const std::string& text,
                    BoxIcon icon);

// Only the standard-error half, for paths that never show a window (the
// command-line import, export and help print and exit).
void print_message(const std::string& caption, const std::string& text);

}  // namespace qf
