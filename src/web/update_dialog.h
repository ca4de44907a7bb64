// The update dialog: what the versions file says about the current release,
// and the download of its installer, which is kept in memory and handed
// over when the program closes.
#pragma once

#include <cstdint>

#include "web/web_settings.h"

namespace qf {

struct Ui;

// The largest installer accepted.
constexpr int64_t max_installer_bytes = 512LL * 1024 * 1024;
// The most bytes of an answer's header lines accepted.
constexpr int64_t max_header_bytes = 64 * 1024;
// The most bytes of a signature file accepted.
constexpr int64_t max_signature_bytes = 4096;

// Does nothing until the update check has published its findings.
void run_update_dialog(Ui& ui, const WebSettings& web);

// Install or Reinstall: asks the installer's size, downloads it with a
// progress panel, checks its length and signature and keeps it in
// ui.update.installer_image; then asks whether to close the program now.
void download_installer(Ui& ui, const WebSettings& web, const std::string& target);

}  // namespace qf
