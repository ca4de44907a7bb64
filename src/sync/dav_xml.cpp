/*
 * Reads WebDAV multistatus and error answers with libxml2 and builds the request bodies the sync
 * sends. Every answer passes through read_document. There, CarriageReturns copies the text first,
 * protecting carriage returns inside the root element and refusing any <! declaration other than a
 * comment or CDATA. libxml2 then parses with the network and error output off, and the document is
 * checked once more for a DTD subset. parse_multistatus walks the root's children: read_response
 * gives each href its own DavResponse, read_propstat and read_prop fill DavProps, and
 * DavResponse::found later merges the 2xx propstats. The body builders join fixed prefixes with
 * element text passed through xml_escape.
 */
#include "sync/dav_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace qf {

namespace {

// Shared by the scan before parsing and the subset check after it, so a refused declaration gives
// the same sentence either way.
const char refused_doctype[] =
    "The server's answer declares a document type, which the sync refuses (it could pull in other files "
    "or expand without end).";

// std::string_view::compare clamps its count at the end, so a prefix that would run past the text
// simply fails to match.
bool starts_with(std::string_view text, size_t at, std::string_view prefix) {
    return text.compare(at, prefix.size(), prefix) == 0;
}

// Copies `xml`, turning each carriage return inside the root element into a
// character reference. An XML reader turns CR LF into LF (XML 1.0, 2.11);
// vCards end their lines with CR LF, and a card must come back as the
// server holds it. Inside CDATA, where references are not read, the section
// is closed around the reference. Refuses any <! declaration other than a
// comment or CDATA, so a DOCTYPE never reaches the parser.
class CarriageReturns {
public:
    // About one extra byte in 64 is reserved for the references added in place of carriage
    // returns.
    explicit CarriageReturns(std::string_view xml) : xml_(xml) { out_.reserve(xml.size() + xml.size() / 64); }

    // The order of tests matters: "<!--" and "<![CDATA[" are checked before the general "<!", so
    // comments and CDATA pass while DOCTYPE and every other declaration are refused. "<?" (the XML
    // declaration and processing instructions) is copied unchanged.
    bool run(std::string& out, std::string& error) {
        while (at_ < xml_.size()) {
            const char c = xml_[at_];
            if (c != '<') {
                text(c);
                continue;
            }
            if (starts_with(xml_, at_, "<!--")) copy_through("-->");
            else if (starts_with(xml_, at_, "<![CDATA[")) cdata();
            else if (starts_with(xml_, at_, "<!")) {
                error = refused_doctype;
                return false;
            } else if (starts_with(xml_, at_, "<?")) copy_through("?>");
            else tag();
        }
        out = std::move(out_);
        return true;
    }

private:
    void text(char c) {
        // depth_ is above 0 only inside the root element, so white space in the prolog keeps its
        // raw CR. Example: "BEGIN:VCARD\r\n" in address-data becomes "BEGIN:VCARD&#13;\n", which
        // the parser reads back as CR LF.
        if (c == '\r' && depth_ > 0) out_ += "&#13;";
        else out_ += c;
        ++at_;
    }

    void copy_through(std::string_view end) {
        // When the end marker is missing, the rest of the text is copied as it is and the scan
        // stops at the end.
        const size_t stop = xml_.find(end, at_ + 2);
        const size_t next = stop == std::string_view::npos ? xml_.size() : stop + end.size();
        out_.append(xml_.substr(at_, next - at_));
        at_ = next;
    }

    void cdata() {
        // 9 is the length of "<![CDATA[".
        const size_t start = at_ + 9;
        const size_t stop = xml_.find("]]>", start);
        const size_t end = stop == std::string_view::npos ? xml_.size() : stop;
        out_ += "<![CDATA[";
        for (size_t i = start; i < end; ++i) {
            // Example: "a\rb" inside CDATA becomes "<![CDATA[a]]>&#13;<![CDATA[b]]>", and the
            // parser joins the pieces back into "a", CR, "b".
            if (xml_[i] == '\r' && depth_ > 0) out_ += "]]>&#13;<![CDATA[";
            else out_ += xml_[i];
        }
        // An unterminated section gets no closing marker, so the parser then fails it as not
        // well-formed.
        if (stop != std::string_view::npos) out_ += "]]>";
        at_ = stop == std::string_view::npos ? xml_.size() : stop + 3;
    }

    // A start or end tag, to its '>' (one inside a quoted attribute value
    // does not end it); keeps count of the open elements.
    void tag() {
        const bool closing = starts_with(xml_, at_, "</");
        char quote = 0;
        size_t i = at_ + 1;
        for (; i < xml_.size(); ++i) {
            const char c = xml_[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        const size_t next = i < xml_.size() ? i + 1 : xml_.size();
        // A '/' just before '>' marks an empty-element tag such as "<d:getetag/>", which leaves
        // the depth unchanged.
        const bool empty = i < xml_.size() && xml_[i - 1] == '/';
        // Signed, so end tags that outnumber start tags push the depth below 0 instead of wrapping
        // round.
        if (closing) --depth_;
        else if (!empty) ++depth_;
        out_.append(xml_.substr(at_, next - at_));
        at_ = next;
    }

    std::string_view xml_;
    std::string out_;
    size_t at_ = 0;
    long depth_ = 0;
};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// call_once makes xmlInitParser run once even when several worker threads read answers at the same
// time.
void start_libxml_once() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Parses with nothing from the network, no entity substitution, no DTD
// loading, no messages on standard error. XML_PARSE_HUGE lifts the 10 MB
// limit on one text (a card with a large photo); the answer's size is
// capped before it gets here.
Doc read_document(std::string_view xml, std::string& error) {
    start_libxml_once();
    std::string prepared;
    if (!CarriageReturns(xml).run(prepared, error)) return nullptr;
    // xmlReadMemory takes its length as an int, so a larger text could not be passed to it.
    if (prepared.size() > static_cast<size_t>(INT32_MAX)) {
        error = "The server's answer is too large to read.";
        return nullptr;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    Doc doc(xmlReadMemory(prepared.data(), static_cast<int>(prepared.size()), nullptr, nullptr, options));
    if (!doc) {
        error = "The server's answer is not well-formed XML.";
        return nullptr;
    }
    // A second guard: any DOCTYPE that got past the scan still ends the read here.
    if (doc->intSubset || doc->extSubset) {
        error = refused_doctype;
        return nullptr;
    }
    return doc;
}

// Matches by namespace URI, whatever the prefix. An element with no namespace never matches, so an
// unqualified <href> is ignored.
bool is(const xmlNode* node, std::string_view ns, std::string_view name) {
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           ns == reinterpret_cast<const char*>(node->ns->href) && name == reinterpret_cast<const char*>(node->name);
}

// Character data directly inside the element, CDATA included.
std::string text_of(const xmlNode* node) {
    // Only direct children count: text and CDATA pieces are joined in order, and text inside
    // nested elements is skipped.
    std::string text;
    for (const xmlNode* child = node->children; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
    return text;
}

std::string trimmed(std::string_view text) {
    // Text made only of white space gives "".
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Only the first DAV:href child is read; "" when there is none.
std::string first_href(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next)
        if (is(child, dav_namespace, "href")) return trimmed(text_of(child));
    return {};
}

// "HTTP/1.1 404 Not Found" -> 404.
int status_code(std::string_view line) {
    // Leading white space is skipped (all white space leaves an empty line). Exactly three digits
    // must follow the first space and be followed by the end, a space, CR or LF. Example:
    // "HTTP/1.1 207 Multi-Status" gives 207, while "HTTP/1.1 2070" and "207 OK" give 0.
    line = std::string_view(line).substr(std::min(line.size(), line.find_first_not_of(" \t\r\n")));
    const size_t space = line.find(' ');
    if (line.rfind("HTTP/", 0) != 0 || space == std::string_view::npos || line.size() < space + 4) return 0;
    int code = 0;
    for (size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return (space + 4 == line.size() || line[space + 4] == ' ' || line[space + 4] == '\r' || line[space + 4] == '\n') ? code : 0;
}

// Servers differ in how deep the report's name sits (RFC 3253 wraps it in
// supported-report/report; some leave out the report element), so a short
// search below the set is enough and cannot run away.
bool lists_sync_report(const xmlNode* node, int depth = 0) {
    // Children are searched down to four levels below the set, so a deep or hostile tree costs
    // only a bounded walk.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (is(child, dav_namespace, "sync-collection")) return true;
        if (depth < 3 && child->type == XML_ELEMENT_NODE && lists_sync_report(child, depth + 1)) return true;
    }
    return false;
}

void read_resourcetype(const xmlNode* node, DavProps& props) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        // The flags are only ever set here, so the order of the children does not matter.
        if (is(child, dav_namespace, "collection")) props.collection = true;
        if (is(child, carddav_namespace, "addressbook")) props.addressbook = true;
    }
}

void read_prop(const xmlNode* prop, DavProps& props) {
    for (const xmlNode* node = prop->children; node; node = node->next) {
        // has_etag records that the element was present, even when its text is empty.
        if (is(node, dav_namespace, "getetag")) {
            props.has_etag = true;
            props.etag = trimmed(text_of(node));
        } else if (is(node, dav_namespace, "resourcetype")) {
            read_resourcetype(node, props);
        } else if (is(node, dav_namespace, "displayname")) {
            props.displayname = trimmed(text_of(node));
        } else if (is(node, dav_namespace, "current-user-principal")) {
            props.current_user_principal = first_href(node);
        } else if (is(node, carddav_namespace, "addressbook-home-set")) {
            props.addressbook_home_set = first_href(node);
        } else if (is(node, dav_namespace, "sync-token")) {
            props.sync_token = trimmed(text_of(node));
        } else if (is(node, carddav_namespace, "address-data")) {
            props.has_address_data = true;
            // Not trimmed, so the card keeps its bytes and line ends exactly.
            props.address_data = text_of(node);
        } else if (is(node, dav_namespace, "supported-report-set")) {
            // Combined with OR, so a later supported-report-set without the report does not clear
            // an earlier find.
            props.sync_collection = props.sync_collection || lists_sync_report(node);
        }
    }
}

DavPropstat read_propstat(const xmlNode* node) {
    DavPropstat propstat;
    for (const xmlNode* child = node->children; child; child = child->next) {
        // A propstat without a DAV:status keeps status 0, which found() then leaves out.
        if (is(child, dav_namespace, "status")) propstat.status = status_code(text_of(child));
        else if (is(child, dav_namespace, "prop")) read_prop(child, propstat.props);
    }
    return propstat;
}

// Each non-empty href gets its own copy of the status and propstats; empty hrefs are dropped, and
// a response without an href adds nothing.
void read_response(const xmlNode* node, std::vector<DavResponse>& out) {
    DavResponse response;
    std::vector<std::string> hrefs;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (is(child, dav_namespace, "href")) hrefs.push_back(trimmed(text_of(child)));
        else if (is(child, dav_namespace, "status")) response.status = status_code(text_of(child));
        else if (is(child, dav_namespace, "propstat")) response.propstats.push_back(read_propstat(child));
    }
    for (std::string& href : hrefs) {
        if (href.empty()) continue;
        out.push_back(response);
        out.back().href = std::move(href);
    }
}

// Later propstats win for the ETag and the address data; the booleans are combined with OR.
void merge(DavProps& into, const DavProps& from) {
    if (from.has_etag) {
        into.has_etag = true;
        into.etag = from.etag;
    }
    into.collection = into.collection || from.collection;
    into.addressbook = into.addressbook || from.addressbook;
    into.sync_collection = into.sync_collection || from.sync_collection;
    if (from.has_address_data) {
        into.has_address_data = true;
        into.address_data = from.address_data;
    }
    // These strings are taken only when non-empty, so an empty value in a later propstat never
    // erases an earlier one.
    for (auto field : {&DavProps::displayname, &DavProps::current_user_principal, &DavProps::addressbook_home_set,
                       &DavProps::sync_token})
        if (!(from.*field).empty()) into.*field = from.*field;
}

void append_element(std::string& out, const std::string& name, const std::string& text) {
    // Only the text is escaped; `name` is inserted as given and must be a valid element name.
    out += "<" + name + ">" + xml_escape(text) + "</" + name + ">";
}

const char body_start[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
const char namespaces[] = " xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"";

}  // namespace

// Example: a 200 propstat holding getetag and a 404 propstat holding displayname give props with
// only the ETag set.
DavProps DavResponse::found() const {
    DavProps props;
    for (const DavPropstat& propstat : propstats)
        if (propstat.status >= 200 && propstat.status < 300) merge(props, propstat.props);
    return props;
}

bool parse_multistatus(std::string_view xml, DavMultistatus& out, std::string& error) {
    // Reset first, so a failed read leaves an empty result rather than a stale one.
    out = DavMultistatus{};
    const Doc doc = read_document(xml, error);
    if (!doc) return false;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!is(root, dav_namespace, "multistatus")) {
        error = "The server's answer is not a WebDAV multistatus document.";
        return false;
    }
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (is(node, dav_namespace, "response")) read_response(node, out.responses);
        else if (is(node, dav_namespace, "sync-token")) out.sync_token = trimmed(text_of(node));
    }
    return true;
}

// The parse error is dropped; any failure gives "". Only the local name of the root's first
// element child is returned, whatever its namespace.
std::string dav_error_condition(std::string_view xml) {
    std::string error;
    const Doc doc = read_document(xml, error);
    if (!doc) return {};
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!is(root, dav_namespace, "error")) return {};
    for (const xmlNode* node = root->children; node; node = node->next)
        if (node->type == XML_ELEMENT_NODE && node->name) return reinterpret_cast<const char*>(node->name);
    return {};
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // The carriage return is escaped for the same reason as in CarriageReturns: a raw one
        // would come back as a line feed.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string propfind_body(const std::vector<std::string>& props) {
    std::string out = std::string(body_start) + "<d:propfind" + namespaces + "><d:prop>";
    // Names are inserted as given, so callers must use the "d:" and "c:" prefixes declared in
    // `namespaces`.
    for (const std::string& prop : props) out += "<" + prop + "/>";
    return out + "</d:prop></d:propfind>";
}

std::string sync_collection_body(const std::string& token) {
    std::string out = std::string(body_start) + "<d:sync-collection" + namespaces + ">";
    // An empty token gives an empty DAV:sync-token element.
    append_element(out, "d:sync-token", token);
    return out + "<d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>";
}

std::string multiget_body(const std::vector<std::string>& hrefs) {
    std::string out = std::string(body_start) + "<c:addressbook-multiget" + namespaces +
                      "><d:prop><d:getetag/><c:address-data/></d:prop>";
    // Each href is escaped, so an href holding '&' still yields well-formed XML.
    for (const std::string& href : hrefs) append_element(out, "d:href", href);
    return out + "</c:addressbook-multiget>";
}

std::string mkcol_addressbook_body(const std::string& display_name) {
    std::string out = std::string(body_start) + "<d:mkcol" + namespaces +
                      "><d:set><d:prop><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>";
    // The display name is escaped like any other element text.
    append_element(out, "d:displayname", display_name);
    return out + "</d:prop></d:set></d:mkcol>";
}

}  // namespace qf
