#include "app/module_screens.h"

#include "app/app.h"

namespace qf {

namespace {

// Until the module screens are built, each module shows the page background
// and keeps the window alive: it polls input and ends on a quit request.
void draw_page(Ui& ui) {
    const ScreenGeometry& g = ui.geometry;
    ui.back.gradient_rect(rgb(62, 92, 140), rgb(28, 44, 74), true, 0, 0, g.screen_width, g.screen_height);
    ui.back.fill_rect(rgb(0, 0, 128), 0, 0, g.screen_width, 50);
}

void placeholder_screen(App& app) {
    Ui& ui = app.ui;
    draw_page(ui);
    if (ui.hooks.draw_main_frame) ui.hooks.draw_main_frame();
    present_all(ui);
    while (ui.input.quit_request == 0 && ui.next_module < 0) {
        if (!ui.screenshot_path.empty()) {
            ui.back.write_png(ui.screenshot_path);
            ui.input.quit_request = 2;
            break;
        }
        pump_input(ui, true);
    }
}

}  // namespace

void start_interface(App&) {}

void show_first_frame(App& app) {
    Ui& ui = app.ui;
    draw_page(ui);
    if (ui.hooks.draw_main_frame) ui.hooks.draw_main_frame();
    present_all(ui);
    ui.update.installer_image.clear();
    ui.update.update_info_ready.store(0, std::memory_order_release);
    app.platform.show_normal();
}

void run_module_screen(App& app, int) { placeholder_screen(app); }

}  // namespace qf
