// The About screen: a panel over the dimmed window with the version and
// release date, the maker's support address and web site as links, and
// "Check For Updates".
#pragma once

#include <functional>

#include "web/web_settings.h"

namespace qf {

struct Ui;

// Runs until OK is clicked, an update check was asked for, or the program
// is asked to quit. Does nothing while another frame screen is open.
// save_settings runs after the update dialog that "Check For Updates"
// opened has closed.
void show_about(Ui& ui, const WebSettings& web, const std::function<void()>& save_settings = {});

}  // namespace qf
