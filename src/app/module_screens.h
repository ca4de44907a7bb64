// The module screens and the drawing that start-up does before the first one.
#pragma once

namespace qf {

struct App;
class Config;

// "clipboard_clear_seconds" of quillfield.conf: seconds after which a copied
// vault value leaves the clipboard, 0 for never; 30 when unset or not a number.
int clipboard_clear_setting(const Config& config);

// Fonts, background textures and the frame's hooks, once the window exists.
void start_interface(App& app);
// Draws the background and the main frame, presents them and shows the window.
void show_first_frame(App& app);
// Runs the screen of `module` until a tab for another module is clicked or
// the program is asked to quit.
void run_module_screen(App& app, int module);

}  // namespace qf
