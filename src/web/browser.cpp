#include "shell/texts.h"
#include "web/browser.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "shell/files.h"
#include "toolkit/dialog.h"
#include "toolkit/file_selector.h"
#include "toolkit/launch.h"
#include "toolkit/ui.h"

namespace qf {

namespace {

bool executable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0 && !folder_exists(path); }

void remove_quotes(std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '"') out += c;
    s.swap(out);
}

// The last resort: the user points at the browser program.
std::string ask_for_browser(Ui& ui) {
    std::string folder = special_folder(SpecialFolder::home);
    std::string name;
    int result = 0;
    select_file(ui, "Where is your web browser?", folder, name, result);
    if (result == 1 && executable(folder + name)) return folder + name;
    return {};
}

}  // namespace

std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return executable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        if (executable(candidate)) return candidate;
    }
    return {};
}

std::string find_browser() {
    // $BROWSER lists commands separated by ":"; only a bare program is taken,
    // never a command line, since nothing here goes through a shell.
    if (const char* env = std::getenv("BROWSER")) {
        std::istringstream entries(env);
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            entry = trim_blanks(entry);
            if (entry.find(' ') != std::string::npos || entry.find("%s") != std::string::npos) continue;
            if (std::string found = find_program(entry); !found.empty()) return found;
        }
    }
    for (const char* name : {"xdg-open", "firefox", "chromium", "google-chrome", "epiphany"})
        if (std::string found = find_program(name); !found.empty()) return found;
    return {};
}

std::string escape_url(const std::string& url) {
    static const std::pair<char, const char*> escapes[] = {
        {'%', "%25"}, {' ', "%20"}, {'<', "%3C"}, {'>', "%3E"}, {'#', "%23"}, {'{', "%7B"}, {'}', "%7D"},
        {'|', "%7C"}, {'\\', "%5C"}, {'^', "%5E"}, {'~', "%7E"}, {'[', "%5B"}, {']', "%5D"}, {'`', "%60"}};
    std::string out = url;
    // One pass per character, in this order, as the escapes are defined: the
    // percent sign first, so the escapes made later are not escaped again.
    for (const auto& [c, escape] : escapes) {
        std::string next;
        for (char ch : out) {
            if (ch == c) next += escape;
            else next += ch;
        }
        out.swap(next);
    }
    return out;
}

void open_url(Ui& ui, const std::string& url, PageLog page_log) {
    std::string browser = find_browser();
    if (browser.empty()) browser = ask_for_browser(ui);
    if (browser.empty()) {
        int result = 1;
        show_dialog(ui, "Could not locate your web browser?", "", 1, "OK", 0, result);
        return;
    }
    std::string page = url;
    remove_quotes(page);
    // A local file goes as it is (no shell, so no quoting); a web address is escaped.
    if (page.empty() || page[0] != '/') page = escape_url(page);
    // A page text is data, never an option of the browser program.
    if (!page.empty() && page[0] == '-') return;
    log_line(ui.log, "Browser: " + browser);
    log_line(ui.log, "Page: " + (page_log == PageLog::shown ? page : std::string("(withheld)")));
    // A launcher that finds no browser behind it gives up at once; the user
    // hears of that as of a browser that cannot be found.
    run_program(ui, browser, {page}, "Could not locate your web browser?");
}

int send_email(Ui& ui, const std::string& address, const std::string& subject, const std::string& body) {
    int result = 1;
    std::string mailer = find_program("xdg-email");
    if (!mailer.empty()) {
        std::vector<std::string> args;
        std::string to = trim_blanks(address), title = trim_blanks(subject);
        if (!title.empty()) args.insert(args.end(), {"--subject", title});
        if (!body.empty()) args.insert(args.end(), {"--body", body});
        // Without an address the compose window opens with no recipient. The
        // address travels as a mailto: address, so a stored text can never
        // pass itself off as an option of the mail program.
        if (!to.empty()) args.push_back("mailto:" + escape_url(to));
        const SpawnResult started = ui.platform.start_process(mailer, args);
        if (started.code == 0) {
            result = 0;
            watch_launch(ui, started.process, mailer, "Unable to open email program?");
        }
    }
    // The mail program may have covered or moved the window.
    ui.platform.move_window(ui.geometry.window_x, ui.geometry.window_y);
    ui.platform.show_normal();
    return result;
}

}  // namespace qf
