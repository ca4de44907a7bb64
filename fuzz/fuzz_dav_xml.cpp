// Arbitrary bytes as a CardDAV server's answer: the multistatus reader must
// neither crash nor hang, whether the bytes are the whole answer or the
// properties inside a well-formed one, and what it reads must keep its
// promises. Bytes that are valid XML text also go through the escaping the
// sync's requests use and must come back exactly, line ends included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sync/dav_xml.h"

namespace {

// Used by check to confirm that the reader trims hrefs and etags: neither may start or end with a
// space, tab, CR or LF.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// UTF-8 of characters XML 1.0 allows (no overlong forms, no surrogates).
bool is_xml_text(const std::string& text) {
    // Decodes one character per step. For example, C3 A9 has lead C3, which matches 110xxxxx,
    // giving code 0x03 and length 2; the next byte adds A9 & 0x3F = 0x29, so code becomes 0xE9,
    // which passes.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        size_t length = 0;
        if (lead < 0x80) code = lead, length = 1;
        else if ((lead & 0xE0) == 0xC0) code = lead & 0x1F, length = 2;
        else if ((lead & 0xF0) == 0xE0) code = lead & 0x0F, length = 3;
        else if ((lead & 0xF8) == 0xF0) code = lead & 0x07, length = 4;
        else return false;
        // A sequence cut off by the end of the text is rejected rather than read past it.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // These are the least codes for each length, so overlong forms fail. For example, C0 80
        // decodes to 0, which is below 0x80.
        static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length]) return false;
        // Rejects control characters other than tab, LF and CR, the surrogates D800 to DFFF, FFFE,
        // FFFF and anything above 10FFFF. Leads F5 to F7 pass the mask but end up above 10FFFF.
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed) return false;
        i += length;
    }
    return true;
}

// Every href must be non-empty and trimmed, every status must lie in 0 to 999, and the found etag,
// if any, must be trimmed.
void check(const qf::DavMultistatus& answer) {
    for (const qf::DavResponse& response : answer.responses) {
        if (response.href.empty() || is_blank(response.href.front()) || is_blank(response.href.back())) std::abort();
        if (response.status < 0 || response.status > 999) std::abort();
        for (const qf::DavPropstat& propstat : response.propstats)
            if (propstat.status < 0 || propstat.status > 999) std::abort();
        const qf::DavProps found = response.found();
        if (!found.etag.empty() && (is_blank(found.etag.front()) || is_blank(found.etag.back()))) std::abort();
    }
}

// Head and tail wrap the input as the properties of one response, so the bytes reach the property
// reader.
const std::string head =
    "<?xml version=\"1.0\"?>\r\n<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
    "<d:response><d:href>/book/a.vcf</d:href><d:propstat><d:prop>";
const std::string tail = "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;

    qf::DavMultistatus whole;
    // A failed parse must leave an error and no responses.
    if (qf::parse_multistatus(bytes, whole, error)) check(whole);
    else if (error.empty() || !whole.responses.empty()) std::abort();
    (void)qf::dav_error_condition(bytes);

    qf::DavMultistatus inside;
    // When the wrapped text parses, it must still give exactly one response.
    if (qf::parse_multistatus(head + bytes + tail, inside, error)) {
        check(inside);
        if (inside.responses.size() != 1) std::abort();
    }

    // Only text XML allows can come back from a parse. The address data must match byte for byte,
    // while the trimmed href is checked only for its "/x" start.
    if (is_xml_text(bytes)) {
        qf::DavMultistatus escaped;
        const std::string xml = "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                                "<d:response><d:href>/x" + qf::xml_escape(bytes) + "</d:href><d:propstat><d:prop>"
                                "<c:address-data>" + qf::xml_escape(bytes) + "</c:address-data>" + tail;
        if (!qf::parse_multistatus(xml, escaped, error)) std::abort();
        if (escaped.responses.size() != 1) std::abort();
        if (escaped.responses[0].found().address_data != bytes) std::abort();
        if (escaped.responses[0].href.rfind("/x", 0) != 0) std::abort();
    }
    return 0;
}
