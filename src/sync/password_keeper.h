// Where the password of the CardDAV account is kept between runs: in the
// desktop's secret store (the Secret Service, through libsecret: GNOME
// Keyring, KWallet, KeePassXC), under the server and the user name. It is
// never written anywhere else. Where no secret store answers, nothing is kept
// and the program asks once per run.
//
// Each call talks to the session's message bus and may wait for it: call
// from a worker thread, never from the thread that draws the window.
#pragma once

#include <optional>
#include <string>

namespace qf {

struct KeptPassword {
    std::optional<std::string> password;  // set when the store holds one
    bool store_answered = false;          // false: no secret store on this desktop
    std::string problem;                  // why the store did not answer, for the log
};

// The password kept for this account.
KeptPassword look_up_password(const std::string& server, const std::string& user);
// Keeps the password for this account (replacing one kept before). False,
// with the reason in `problem`, when no store took it.
bool keep_password(const std::string& server, const std::string& user, const std::string& password,
                   std::string& problem);
// Forgets the account's password (nothing to forget is no failure).
bool forget_password(const std::string& server, const std::string& user, std::string& problem);

}  // namespace qf
