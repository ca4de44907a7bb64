// Reaching outside the program: web pages and local HTML files in the
// user's browser, new messages in the user's mail program.
#pragma once

#include <string>

namespace qf {

struct Ui;

// Whether the page opened is written to the error log. Pages that come from
// the password vault are withheld: the log is plain text.
enum class PageLog { shown, withheld };

// Opens a web address, or a local file given by its full path, in the
// browser. Tells the user "Could not locate your web browser?" when none can
// be found or chosen.
void open_url(Ui& ui, const std::string& url, PageLog page_log = PageLog::shown);

// Opens the mail program's compose window for a new message. 0 when the mail
// program was started, 1 when it could not be.
int send_email(Ui& ui, const std::string& address, const std::string& subject, const std::string& body);

// The browser command: $BROWSER (its first usable entry), else xdg-open or a
// well-known browser on the PATH; empty when there is none.
std::string find_browser();

// A web address made safe to hand to a browser: the characters that have a
// meaning of their own in addresses are percent-escaped, "%" first.
std::string escape_url(const std::string& url);

// The full path of an executable program named `name` on the PATH (or `name`
// itself when it holds a "/" and is executable); empty when there is none.
std::string find_program(const std::string& name);

}  // namespace qf
