// What the update check, the update dialog and the About screen need to
// know: the build's version and release date, and the installation's
// settings from quillfield.conf over the built-in values.
#pragma once

#include <functional>
#include <string>

namespace qf {

class Config;

struct WebSettings {
    std::string version_text;  // "2.12"
    int release_year = 0, release_month = 0, release_day = 0;
    std::string update_host;   // "host" or "host:port"; empty: never connect
    std::string signing_key;   // Ed25519 public key of the installers, hex or base64
    std::string support_address;
    std::string web_site_address;
    int check_timeout_ms = 10000;     // the versions file
    int transfer_timeout_ms = 60000;  // the installer's size, body and signature
    // Whether programs may start from a folder; empty: the file system says
    // (folder_runs_programs). Tests put their own answer here.
    std::function<bool(const std::string& folder)> runs_programs;
};

// The settings "update_host", "update_signing_key", "support_address" and
// "web_site_address" over the values built into the program.
WebSettings load_web_settings(const Config& config, const std::string& version_text, int release_year,
                              int release_month, int release_day);

// The build's release date as the versions file writes dates: "2010/12/16".
std::string comparable_release_date(const WebSettings& web);

}  // namespace qf
