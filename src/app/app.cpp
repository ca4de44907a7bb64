#include "app/app.h"

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/data_file_list.h"
#include "platform/display_scale.h"
#include "app/module_screens.h"
#include "shell/data_files.h"
#include "shell/files.h"
#include "toolkit/dialog.h"
#include "shell/texts.h"
#include "toolkit/clipboard.h"
#include "toolkit/launch.h"
#include "toolkit/message_box.h"

namespace qf {

namespace {

const std::string product = "Quillfield";
const std::string crlf = "\r\n";

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Options that take the following argument as their value.
bool option_has_value(const std::string& option) { return option == "--screenshot" || option == "--make-icon"; }

// The window's layout at its full size.
constexpr int layout_width = 1024, layout_height = 768;

// Window size and place inside the work area (right and bottom exclusive).
void place_window(ScreenGeometry& g, const PlatformRect& area) {
    int left = area.x, top = area.y, right = area.x + area.w, bottom = area.y + area.h;
    g.screen_width = right - left;
    g.screen_height = bottom - top - 1;
}

void centre_window(ScreenGeometry& g, const PlatformRect& area) {
    if (g.screen_width > layout_width && g.screen_height > layout_height) {
        g.screen_width = layout_width;
        g.screen_height = layout_height;
    }
    // Halves round to nearest, like the rest of the layout arithmetic.
    auto half_round = [](int v) { return static_cast<int>(std::lround(v / 2.0)); };
    g.window_x = area.x + half_round(area.w - g.screen_width);
    g.window_y = area.y + half_round(area.h - g.screen_height);
    g.half_width = half_round(g.screen_width);
}

// Where a refused allocation is reported; set while a run is in progress.
Platform* memory_report_platform = nullptr;

void report_memory_failure(const std::string& caption, const std::string& text) {
    if (memory_report_platform) system_message(*memory_report_platform, caption, text, BoxIcon::none);
    else std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// Points memory reports at this run's platform for as long as the run lasts.
struct MemoryReportScope {
    explicit MemoryReportScope(Platform& platform) {
        memory_report_platform = &platform;
        set_buffer_failure_hook(report_memory_failure);
    }
    ~MemoryReportScope() { memory_report_platform = nullptr; }
};

void report_box(Platform& platform, const std::string& caption, const std::string& text) {
    system_message(platform, caption, text, BoxIcon::none);
}

// Start-up steps up to the window; false when the program must end.
bool check_system(App& app) {
    if (app.platform.system_version() < minimum_system_version) {
        system_message(app.platform, "System Error",
                       product + " requires" + crlf + "SDL 2.0.16 or later." + crlf + crlf +
                           "(Debian 12, Ubuntu 22.04 or later)",
                       BoxIcon::error);
        return false;
    }
    return true;
}

void prepare_folders(App& app, const std::string& program_folder) {
    app.paths = make_app_paths(program_folder);
    if (!folder_exists(app.paths.data_folder)) make_folders(app.paths.data_folder);
    app.ui.log = ErrorLog(app.paths.error_log);
    app.ui.log.reset();
    for (const std::string* file : {&app.paths.address_file, &app.paths.vault_file, &app.paths.sealed_vault_file,
                                    &app.paths.vehicle_file, &app.paths.settings_file})
        if (file_exists(*file)) clear_read_only(*file);
    app.config.load(app.paths.config_file);
}

bool take_lock(App& app) {
    if (app.lock.acquire(app.paths.lock_file, app.paths.fallback_lock_file)) return true;
    system_message(app.platform, product + " is already running.",
                   "Please close " + product + " and try again.", BoxIcon::error);
    return false;
}

std::string installer_file_name() {
    std::string name = product + " setup.exe";
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// The scale to draw at: the setting, else what the desktop asks, else 1;
// when `fit`, stepped down by quarters (not below 1) while the window at
// that scale would not fit the work area, which the platform still gives in
// device pixels here.
double choose_ui_scale(App& app, bool fit) {
    double scale = ui_scale_setting(app.config.get("ui_scale", ""));
    if (scale == 0) scale = app.platform.desktop_scale();
    if (scale == 0) scale = 1;
    PlatformRect area;
    if (!fit || !app.platform.work_area(area)) return scale;
    while (scale > smallest_ui_scale &&
           (layout_width * scale > area.w + 1e-9 || layout_height * scale > area.h + 1e-9))
        scale -= ui_scale_step;
    return std::max(scale, smallest_ui_scale);
}

bool check_screen(App& app) {
    // A screenshot is the window the work area gives, drawn at the scale:
    // it goes on no desktop, so nothing needs to fit.
    const bool picture_only = !app.ui.screenshot_path.empty();
    const double scale = choose_ui_scale(app, !picture_only);
    if (!picture_only) app.platform.set_ui_scale(scale);
    PlatformRect area;
    if (!app.platform.work_area(area)) area = PlatformRect{0, 0, 0, 0};
    ScreenGeometry& g = app.ui.geometry;
    app.platform.full_screen_size(g.full_screen_width, g.full_screen_height);
    place_window(g, area);
    const std::string advice = crlf + "Increase your screen resolution or set your taskbar to auto-hide.";
    if (g.screen_width < 950) {
        report_box(app.platform, "Insufficient Screen Width (" + std::to_string(g.screen_width) + " pixels)",
                   product + " needs a screen area at least 950 pixels wide." + advice);
        return false;
    }
    if (g.screen_height < 700) {
        report_box(app.platform, "Insufficient Screen Height (" + std::to_string(g.screen_height) + " pixels)",
                   product + " needs a screen area at least 700 pixels high." + advice);
        return false;
    }
    centre_window(g, area);
    if (picture_only) app.platform.set_ui_scale(scale);
    if (app.platform.colour_depth() < 16) {
        report_box(app.platform, "Insufficient Colors!",
                   "Please change to a High Color or True Color screen setting");
        return false;
    }
    return true;
}

bool open_window(App& app) {
    ScreenGeometry& g = app.ui.geometry;
    if (!app.platform.create_window(product, g.window_x, g.window_y, g.screen_width, g.screen_height)) {
        report_box(app.platform, "", "Unable to create window");
        return false;
    }
    if (!app.ui.back.create(g.screen_width, g.screen_height, app.platform.ui_scale())) {
        report_box(app.platform, "", "Unable to create window");
        return false;
    }
    return true;
}

void shutdown_cleanup(App& app) {
    wait_input_idle(app.ui);
    unlink((app.paths.data_folder + "temp.htm").c_str());
    unlink(app.paths.scratch_file.c_str());
    app.ui.title_strip.release();
    app.ui.back.release();
}

void hand_over_installer(App& app) {
    const std::vector<uint8_t>& image = app.ui.update.installer_image;
    if (image.empty()) return;
    // The folder was chosen when the user agreed to close; it is chosen
    // again should it no longer let programs start.
    std::string folder = app.ui.update.installer_folder;
    if (folder.empty() || !folder_runs_programs(folder)) {
        std::string tried;
        folder = installer_folder(tried);
        if (folder.empty()) {
            const std::string error = "The update cannot be installed: programs may not be started from " + tried + ".";
            log_line(app.ui.log, error);
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
    }
    std::string path = folder + installer_file_name();
    std::string error;
    // The temporary folder is shared: the file gets its mode before it takes
    // the name, and a link under that name is replaced, never followed.
    if (!save_file_atomic(path, image.data(), static_cast<int64_t>(image.size()), error, 0700)) {
        log_line(app.ui.log, error);
        return;
    }
    log_line(app.ui.log, "Install File Size (C): " + signed_form(static_cast<int64_t>(image.size())));
    log_line(app.ui.log, "Install File: " + path);
    std::string dir_option = "/Dir=\"" + app.paths.program_folder + "\"";
    log_line(app.ui.log, "Install Parameters: /silent " + dir_option);
    // Without a shell the folder travels as one argument and needs no quotes.
    run_program(app.ui, path, {"/silent", "/Dir=" + app.paths.program_folder});
}

// After the last saves and before the exit path: every save that still
// failed is named with its reason, since the changes behind it end with the
// program. This does not stop the quit.
void report_failed_saves(App& app) {
    const std::vector<FailedSave> failures = app.ui.failed_saves.to_report_at_quit();
    if (failures.empty()) return;
    std::string text = failures.size() == 1 ? "A file could not be saved, so the changes kept for it are lost:"
                                            : "Some files could not be saved, so the changes kept for them are lost:";
    for (const FailedSave& failure : failures) {
        text += crlf + failure.error;
        log_line(app.ui.log, "Not saved at exit: " + failure.error);
    }
    system_message(app.platform, product + ": changes not saved", text, BoxIcon::error);
}

void exit_path(App& app) {
    app.update_check.abandon();
    // A copied vault value does not outlive the program on the clipboard.
    clear_copied_text(app.ui, true);
    int64_t size = static_cast<int64_t>(app.ui.update.installer_image.size());
    log_line(app.ui.log, "Install File Size (A): " + signed_form(size));
    shutdown_cleanup(app);
    app.lock.release();
    log_line(app.ui.log, "Install File Size (B): " + signed_form(size));
    hand_over_installer(app);
}

}  // namespace

// Settings are reloaded before each change and written right after it. A
// failure is shown once per run; the exit path reports it if it was not.
void store_module_settings(App& app) {
    load_settings(app.settings);
    app.settings.image.put_byte(settings_saved_module, app.ui.current_module);
    if (app.vehicles.loaded) app.settings.image.put_dword(settings_saved_vehicle, saved_vehicle_id(app.vehicles));
    std::string error;
    SaveFailures& failures = app.ui.failed_saves;
    if (save_settings(app.settings, error)) {
        failures.saved(app.settings.path);
        return;
    }
    log_line(app.ui.log, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    failures.failed(app.settings.path, error, true);
    if (failures.find(app.settings.path)->shown || app.ui.input.quit_request != 0) return;
    failures.mark_shown(app.settings.path);
    int result = 1;
    show_dialog(app.ui, dialog_lines(app.ui, error + " The program's choices (such as the module to start with) are not kept."),
                "", 1, "OK", 0, result);
}

std::string version_text() { return std::to_string(version_major) + "." + std::to_string(version_minor); }

namespace {

std::string with_newlines(std::string text) {
    for (size_t p; (p = text.find("\r\n")) != std::string::npos;) text.replace(p, 2, "\n");
    return text;
}

}  // namespace

void print_message(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.empty() ? product.c_str() : caption.c_str(),
                 with_newlines(text).c_str());
}

void system_message(Platform& platform, const std::string& caption, const std::string& text, BoxIcon icon) {
    print_message(caption, text);
    const std::string shown = with_newlines(text);
    platform.message_box(caption, shown, icon, draw_message_box(platform, caption.empty() ? product : caption, shown, icon));
}

std::string module_words(const std::vector<std::string>& args, std::string& screenshot) {
    std::string words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            if (option_has_value(a) && i + 1 < args.size()) {
                if (a == "--screenshot") screenshot = args[i + 1];
                ++i;
            }
            continue;
        }
        if (!words.empty()) words += ' ';
        words += a;
    }
    return lower(trim_blanks(words));
}

int module_from_command_line(const std::string& words, int fallback) {
    if (words.find("address") != std::string::npos) return module_addresses;
    if (words.find("vehicle") != std::string::npos) return module_vehicles;
    if (words.find("password") != std::string::npos) return module_vault;
    return fallback;
}

StartProblem window_start_problem(const std::vector<std::string>& args) {
    // A screenshot and a desktop launcher are made without a window.
    bool windowless = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) continue;
        if (!option_has_value(a))
            return {2, "Unknown option \"" + a + "\".\n\n" + command_line_help()};
        windowless = true;
        ++i;
    }
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!windowless && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        return {1, "Quillfield needs a desktop: no display was found (DISPLAY and WAYLAND_DISPLAY are not set).\n"};
    return {};
}

int run_quillfield(Platform& platform, const std::vector<std::string>& args, const std::string& program_folder) {
    App app(platform);
    Ui& ui = app.ui;
    MemoryReportScope memory_reports(platform);
    if (!check_system(app)) return 1;
    app.command_line = module_words(args, ui.screenshot_path);
    prepare_folders(app, program_folder);
    if (!take_lock(app)) return 1;
    // No other copy can be saving now: what temporary files remain are
    // leftovers of interrupted saves, and one may hold the vault.
    remove_data_folder_leftovers(app.paths);
    unlink((app.paths.temp_folder + installer_file_name()).c_str());
    unlink((installer_cache_folder() + installer_file_name()).c_str());
    if (!check_screen(app) || !open_window(app)) return 1;

    // A picture for a reviewer shows the window as it looks when in use.
    if (!ui.screenshot_path.empty()) ui.input.active_window = 1;
    start_interface(app);
    wait_input_idle(ui);
    app.settings.path = app.paths.settings_file;
    load_settings(app.settings);
    ui.current_module = std::clamp(app.settings.image.byte_at(settings_saved_module), 0, 2);
    app.saved_vehicle = app.settings.image.dword_at(settings_saved_vehicle);
    ui.current_module = module_from_command_line(app.command_line, ui.current_module);
    show_first_frame(app);
    load_vehicle_session(app.vehicles, app.saved_vehicle);
    if (!app.vehicles.notices.empty()) {
        tell_vehicle_notices(ui, app.vehicles);
        show_first_frame(app);
    }
    // A picture for a reviewer needs no update server.
    if (ui.screenshot_path.empty()) app.update_check.start(app.web, ui.update);

    while (true) {
        ui.next_module = -1;
        run_module_screen(app, ui.current_module);
        store_module_settings(app);
        if (ui.next_module >= 0) ui.current_module = ui.next_module;
        if (ui.input.quit_request > 0) break;
    }
    report_failed_saves(app);
    exit_path(app);
    return 0;
}

}  // namespace qf
