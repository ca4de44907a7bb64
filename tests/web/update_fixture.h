// What the update tests share: a versions file, a signed installer and a
// loopback server that plays the maker's web server.
#pragma once

#include <sodium.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "web/loopback_server.h"
#include "web/web_settings.h"

namespace qf::test {

// The versions file as the maker's server writes it (CR LF lines).
inline std::string versions_file(const std::string& version, const std::string& released,
                                 const std::string& installer = "/demos/quillfield_setup.run") {
    return "Other Product Version: 9.9\r\n"
           "Quillfield Version: " + version + "\r\n"
           "Quillfield Released: " + released + "\r\n"
           "Quillfield Upgrades: http://example.invalid/upgrades.htm\r\n"
           "Quillfield Installer: " + installer + "\r\n";
}

inline std::string http_ok(const std::string& body, const std::string& length_header = "Content-Length") {
    return "HTTP/1.0 200 OK\r\n" + length_header + ": " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// An Ed25519 key pair made for one test.
struct SigningKey {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];

    SigningKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium unusable");
        crypto_sign_keypair(public_key, secret_key);
    }
    std::string public_hex() const {
        char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, public_key, sizeof public_key);
        return hex;
    }
    std::string sign(const std::string& message) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secret_key);
        return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
    }
};

// The maker's server: answers by the request's first line; anything it does
// not know gets 404.
class UpdateServer {
public:
    UpdateServer()
        : server_(std::make_unique<LoopbackServer>([this](const std::string& request) { return answer(request); })) {}

    void on(const std::string& request_line, Reply reply) {
        std::lock_guard<std::mutex> hold(lock_);
        replies_[request_line] = std::move(reply);
    }
    // The installer at `target`: its size for HEAD, its body for GET and its
    // signature at target + ".sig".
    void serve_installer(const std::string& target, const std::string& body, const std::string& signature) {
        on("HEAD  " + target + "  HTTP/1.0", {"HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                                  "\r\n\r\n"});
        on("GET " + target + " HTTP/1.0", {http_ok(body)});
        on("GET " + target + ".sig HTTP/1.0", {http_ok(signature)});
    }
    void serve_versions(const std::string& text) {
        on("GET  http://" + host() + "/demos/versions.txt  HTTP/1.0", {http_ok(text)});
    }

    std::string host() const { return server_->host(); }
    std::vector<std::string> requests() const { return server_->requests(); }
    int connections() const { return server_->connections(); }

private:
    Reply answer(const std::string& request) {
        const std::string line = request.substr(0, request.find("\r\n"));
        std::lock_guard<std::mutex> hold(lock_);
        auto found = replies_.find(line);
        if (found != replies_.end()) return found->second;
        return {"HTTP/1.0 404 Not Found\r\n\r\n"};
    }

    std::mutex lock_;
    std::map<std::string, Reply> replies_;
    std::unique_ptr<LoopbackServer> server_;  // last: it stops before the replies go
};

inline WebSettings test_web_settings(const std::string& host, const std::string& key_hex) {
    WebSettings web;
    web.version_text = "2.12";
    web.release_year = 2010;
    web.release_month = 12;
    web.release_day = 16;
    web.update_host = host;
    web.signing_key = key_hex;
    web.support_address = "support@example.invalid";
    web.web_site_address = "http://www.example.invalid/";
    web.check_timeout_ms = 2000;
    web.transfer_timeout_ms = 2000;
    return web;
}

}  // namespace qf::test
