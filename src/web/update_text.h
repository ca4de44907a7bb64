// The texts of the update check: the versions file and its keys, the
// request lines, and what is read out of the server's answers.
#pragma once

#include <cstdint>
#include <string>

namespace qf {

// The value of "Quillfield " + key ("Version:", "Released:", "Upgrades:",
// "Installer:"): the text after its first occurrence up to the next CR or
// the end, blanks around it removed; empty when the key is missing.
std::string versions_value(const std::string& text, const std::string& key);

// The version number: the value's first word, as shown_value cuts it.
std::string version_number(const std::string& version_value);

// The most characters of a value of the versions file that the window
// shows (the title bar, the update dialog).
constexpr size_t max_shown_value_chars = 40;
// A value as the window shows it: up to its first control character, and
// when longer than max_chars characters, cut at a character boundary with
// "..." at the end (max_chars in all).
std::string shown_value(const std::string& value, size_t max_chars = max_shown_value_chars);

// A release is newer when its "Released:" text sorts after the build's date.
bool release_is_newer(const std::string& released, const std::string& build_date);

// "2011/05/03" as "May 3, 2011"; a text not in that form is shown as it is.
std::string display_release_date(const std::string& date);

// The About screen's form of the build's date: "Dec 16, 2010".
std::string about_release_date(int year, int month, int day);

// The request lines, each ended by CR LF and the empty line.
std::string versions_request(const std::string& host);
std::string size_request(const std::string& target);
std::string download_request(const std::string& target);
std::string signature_request(const std::string& target);

// A request target as the versions file gives it is used only when it is
// printable text without blanks, so it cannot add lines to a request.
bool usable_target(const std::string& target);

// Everything after the first CR LF CR LF; empty when there is none.
std::string response_body(const std::string& response);
// Where the body starts, or std::string::npos.
size_t body_start(const char* response, size_t length);

// The number after the first "Content-Length:" (exactly so written) up to
// the next CR, leading blanks ignored; 0 when missing or not a number.
int64_t content_length(const std::string& response);

}  // namespace qf
