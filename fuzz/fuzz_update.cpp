// Arbitrary bytes as what the update server sends: a versions file, a size
// answer, a download and a signature. Reading them must neither crash nor
// read outside the data, and what is read must keep its promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/signature.h"
#include "web/update_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The versions file.
    for (const char* key : {"Version:", "Released:", "Upgrades:", "Installer:"}) {
        const std::string value = qf::versions_value(bytes, key);
        if (value.find('\r') != std::string::npos) std::abort();
        if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) std::abort();
    }
    const std::string number = qf::version_number(qf::versions_value(bytes, "Version:"));
    if (number.find(' ') != std::string::npos) std::abort();
    (void)qf::display_release_date(qf::versions_value(bytes, "Released:"));
    (void)qf::display_release_date(bytes);
    const std::string target = qf::versions_value(bytes, "Installer:");
    if (qf::usable_target(target)) {
        // A usable target never adds a line to a request.
        const std::string request = qf::download_request(target);
        if (request.find("\r\n") != request.size() - 4) std::abort();
    }

    // Answers: the length header and the body.
    if (qf::content_length(bytes) < 0) std::abort();
    const size_t start = qf::body_start(bytes.data(), bytes.size());
    const std::string body = qf::response_body(bytes);
    if ((start == std::string::npos) != body.empty() && start != bytes.size()) std::abort();
    if (start != std::string::npos && body != bytes.substr(start)) std::abort();

    // A signature or a key in any of its written forms.
    const std::vector<uint8_t> signature = qf::signature_decode(body, qf::signature_bytes);
    if (!signature.empty() && signature.size() != qf::signature_bytes) std::abort();
    const std::vector<uint8_t> key = qf::signature_decode(bytes, qf::signature_key_bytes);
    if (!key.empty() && key.size() != qf::signature_key_bytes) std::abort();
    const std::vector<uint8_t> message(data, data + size);
    (void)qf::signature_verifies(message, signature, key);
    return 0;
}
