/*
 * Fills the App once the window exists: fonts, dialog and scratch buffers, background pictures,
 * each module's file paths, the print system and settings read from the config, and the frame's
 * hooks into the modules; then it draws the first frame and dispatches to a module's screen. The
 * hooks capture `ui` and `app` by reference, so the App must outlive every hook. Screenshot mode,
 * a non-empty ui.screenshot_path, gives the vault no file and turns off syncs by the clock.
 */
#include "app/module_screens.h"

#include "toolkit/dialog.h"

#include "app/app.h"
#include "app/sync_module.h"
#include "toolkit/bitmaps.h"
#include "toolkit/main_frame.h"
#include "web/about_screen.h"
#include "web/browser.h"
#include "web/update_dialog.h"

namespace qf {

void start_interface(App& app) {
    Ui& ui = app.ui;
    set_fonts(ui.fonts, 20);
    buffer_create(dialog_values_size, ui.dialog_values);
    // The fresh buffer is zeroed so that no dialog reads an unset value.
    buffer_fill(ui.dialog_values, 0, dialog_values_size, 0);
    buffer_create(1024, ui.scratch);
    load_background(ui, app.paths.data_folder + "background.bmp", "BACKGROUND", ui.background_image);
    load_background(ui, app.paths.data_folder + "popup.bmp", "POPUP", ui.popup_image);
    app.platform.set_window_icon(resource_bitmap("PROGRAM"));
    ui.help_file = app.paths.help_file;
    ui.help_host = app.config.get("help_host", "www.quillfield.com");
    ui.hooks.draw_main_frame = [&ui] { draw_main_frame(ui); };
    app.addresses.address_file = app.paths.address_file;
    app.addresses.settings_file = app.paths.settings_file;
    app.addresses.scratch_file = app.paths.scratch_file;
    // A print system set on the App beforehand is kept; only when none is set is the CUPS one made
    // here.
    if (!app.print_system) app.print_system = make_cups_print_system();
    // The address and vehicle modules share this one print system by pointer; the App keeps
    // ownership through print_system.
    app.addresses.print = PrintContext{app.print_system.get(), app.paths.data_folder};
    MapHosts& hosts = app.addresses.map_hosts;
    // Each map host keeps its built-in value unless quillfield.conf names another.
    hosts.google = app.config.get("map_host_google", hosts.google);
    hosts.mapquest = app.config.get("map_host_mapquest", hosts.mapquest);
    hosts.yahoo = app.config.get("map_host_yahoo", hosts.yahoo);
    hosts.bing = app.config.get("map_host_bing", hosts.bing);
    app.vault.default_master_password = default_master_password_setting(app.config);
    app.vault.lock_minutes = vault_lock_minutes_setting(app.config);
    // A picture of the vault must never show stored passwords: in screenshot
    // mode the vault screen works on no file and shows an empty vault.
    app.vault.vault_file = ui.screenshot_path.empty() ? app.paths.vault_file : std::string();
    ui.hooks.open_url = [&ui](const std::string& url) { open_url(ui, url); };
    app.web = load_web_settings(app.config, version_text(), program_release_year, program_release_month,
                                program_release_day);
    // The about screen is handed a callback that stores the module settings, so changes made there
    // are saved through store_module_settings.
    ui.hooks.show_about = [&app] { show_about(app.ui, app.web, [&app] { store_module_settings(app); }); };
    ui.hooks.show_update = [&app] { run_update_dialog(app.ui, app.web); };
    app.vehicles.data_folder = app.paths.data_folder;
    app.vehicles.print = PrintContext{app.print_system.get(), app.paths.data_folder};
    ui.hooks.clear_vehicle_find = [&app] { app.vehicles.log.search_text.clear(); };
    ui.clipboard_clear_seconds = clipboard_clear_setting(app.config);
    app.sync.database = app.paths.sync_database;
    // No syncs by the clock for a picture of the screen.
    connect_sync_hooks(app.addresses.sync, app.sync, ui.screenshot_path.empty());
}

int clipboard_clear_setting(const Config& config) {
    // Whole seconds, 0 for never; anything else keeps the default.
    return config.whole_number("clipboard_clear_seconds", 30, 6);
}

void show_first_frame(App& app) {
    Ui& ui = app.ui;
    draw_page_background(ui);
    draw_main_frame(ui);
    present_all(ui);
    ui.update.installer_image.clear();
    // The release store makes the cleared installer image visible to any thread that reads this
    // flag with acquire.
    ui.update.update_info_ready.store(0, std::memory_order_release);
    app.platform.show_normal();
}

void run_module_screen(App& app, int module) {
    switch (module) {
    case module_vehicles: run_vehicle_screen(app.ui, app.vehicles); break;
    case module_vault: run_vault_screen(app.ui, app.vault); break;
    // Every module number other than vehicles and vault, an unknown one included, opens the
    // address screen.
    default: run_address_screen(app.ui, app.addresses); break;
    }
}

}  // namespace qf
