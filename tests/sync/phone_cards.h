// Cards as another client writes them, for the sync's tests: vCard 3.0 with
// CRLF line ends, a PRODID and a UID of the client's own, N and FN; the
// base64 that photos and Basic authorisation are written in; and a
// record's fields made from a name.
#pragma once

#include <string>
#include <vector>

#include "addresses/address_book.h"

namespace qf::test {

// A record's fields with only the names (and the e-mail) given.
inline AddressFields person(const std::string& first, const std::string& last, const std::string& email = "") {
    AddressFields fields;
    fields[address_first] = first;
    fields[address_last] = last;
    fields[address_email] = email;
    return fields;
}

// A card with N and FN from the names (FN the ones that are not empty, with
// a space between), then `more` content lines as given (each ended by CRLF
// here; a line may hold its own folds). The names go in as they are: a
// caller escapes what needs it.
inline std::string server_card(const std::string& uid, const std::string& first, const std::string& last,
                               const std::vector<std::string>& more = {}) {
    std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Other//Phone//EN\r\nUID:" + uid + "\r\n";
    const std::string full = first.empty() || last.empty() ? first + last : first + " " + last;
    text += "N:" + last + ";" + first + ";;;\r\nFN:" + full + "\r\n";
    for (const std::string& line : more) text += line + "\r\n";
    return text + "END:VCARD\r\n";
}

inline std::string base64(const std::string& text) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        unsigned value = static_cast<unsigned char>(text[i]) << 16;
        if (i + 1 < text.size()) value |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) value |= static_cast<unsigned char>(text[i + 2]);
        out += digits[(value >> 18) & 63];
        out += digits[(value >> 12) & 63];
        out += i + 1 < text.size() ? digits[(value >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[value & 63] : '=';
    }
    return out;
}

}  // namespace qf::test
