// A Ui over a scripted desktop, ready for toolkit tests.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scripted_platform.h"
#include "toolkit/dialog.h"
#include "toolkit/ui.h"

namespace qf::test {

// Where show_dialog puts its fields and buttons on the 1024 x 768 window.
struct DialogGeometry {
    int lines, fields, buttons;
    int height() const { return 23 * lines + 33 * fields + 70; }
    int top() const { return static_cast<int>(std::lround(384 - height() / 2.0)); }
    int row_top(int i) const { return top() + 20 + 23 * lines + 33 * i; }
    int button_y() const { return row_top(0) + 33 * fields + 10; }
    int button_x(int m) const { return 512 - 35 * buttons + 70 * m; }
};

struct TestUi {
    ScriptedPlatform platform;
    Ui ui{platform};
    std::vector<DrawnText> texts;

    explicit TestUi(int width = 1024, int height = 768) {
        ScreenGeometry& g = ui.geometry;
        g.screen_width = width;
        g.screen_height = height;
        g.half_width = (width + 1) / 2;
        platform.create_window("Quillfield", 0, 0, width, height);
        ui.back.create(width, height);
        ui.background_image.create(width, height);
        ui.background_image.gradient_rect(rgb(60, 90, 140), rgb(30, 45, 75), true, 0, 0, width, height);
        ui.popup_image.create(width, height);
        ui.popup_image.fill_rect(rgb(214, 210, 196), 0, 0, width, height);
        ui.back.copy_from(ui.background_image, 0, 0, width, height, 0, 0);
        set_fonts(ui.fonts, 20);
        buffer_create(dialog_values_size, ui.dialog_values);
        buffer_fill(ui.dialog_values, 0, dialog_values_size, 0);
        buffer_create(1024, ui.scratch);
        ui.input.active_window = 1;
        ui.text_record = &texts;
    }

    // True when some drawn text equals `text`.
    bool drew(const std::string& text) const {
        for (const auto& t : texts)
            if (t.text == text) return true;
        return false;
    }

    // Saves the back buffer when QF_SHOTS names a folder, for looking at.
    void shot(const std::string& name) const {
        if (const char* dir = std::getenv("QF_SHOTS")) ui.back.write_png(std::string(dir) + "/" + name + ".png");
    }
};

}  // namespace qf::test
