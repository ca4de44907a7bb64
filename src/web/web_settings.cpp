/*
 * Builds the settings the update code uses from the configuration, falling back on values built
 * into the program, and writes the build's release date in the form the versions file uses. The
 * update host and signing key are empty unless the build defines them.
 */
#include "web/web_settings.h"

#include <cstdio>

#include "shell/config.h"

#ifndef QF_UPDATE_HOST
#define QF_UPDATE_HOST ""
#endif
#ifndef QF_UPDATE_SIGNING_KEY
#define QF_UPDATE_SIGNING_KEY ""
#endif

namespace qf {

WebSettings load_web_settings(const Config& config, const std::string& version_text, int release_year,
                              int release_month, int release_day) {
    WebSettings web;
    web.version_text = version_text;
    web.release_year = release_year;
    web.release_month = release_month;
    web.release_day = release_day;
    // With no configured host and none built in, the host stays empty, and check_for_update and
    // UpdateCheck::start then make no connection.
    web.update_host = config.get("update_host", QF_UPDATE_HOST);
    web.signing_key = config.get("update_signing_key", QF_UPDATE_SIGNING_KEY);
    web.support_address = config.get("support_address", "support@quillfield.com");
    web.web_site_address = config.get("web_site_address", "http://www.quillfield.com/");
    return web;
}

std::string comparable_release_date(const WebSettings& web) {
    char text[32];
    // Zero padding makes the dates sort as text: 2011, 5 and 3 become "2011/05/03".
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", web.release_year, web.release_month, web.release_day);
    return text;
}

}  // namespace qf
