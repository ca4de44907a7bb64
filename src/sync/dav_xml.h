// The XML of WebDAV and CardDAV: reading a server's multistatus answers
// (RFC 4918, RFC 6352, RFC 6578) and writing the few request bodies the sync
// sends. The answers come from a server the user named, which may be hostile
// or broken, so the reader loads nothing from the network, refuses every
// document with a document type declaration (the way to external files and
// to entities that expand without end) and matches elements by namespace
// URI, whatever prefixes the server chose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf {

inline constexpr std::string_view dav_namespace = "DAV:";
inline constexpr std::string_view carddav_namespace = "urn:ietf:params:xml:ns:carddav";

// The properties the sync reads from a propstat. Texts are as sent, except
// that hrefs, ETags, tokens and names lose the white space around them;
// address data is kept byte for byte (line ends included).
struct DavProps {
    bool has_etag = false;
    std::string etag;                    // DAV:getetag, quotes kept
    bool collection = false;             // DAV:resourcetype holds DAV:collection
    bool addressbook = false;            // ... and CARDDAV:addressbook
    std::string displayname;             // DAV:displayname
    std::string current_user_principal;  // the href in DAV:current-user-principal
    std::string addressbook_home_set;    // the first href in CARDDAV:addressbook-home-set
    std::string sync_token;              // DAV:sync-token asked for as a property
    bool has_address_data = false;
    std::string address_data;            // CARDDAV:address-data
    bool sync_collection = false;        // DAV:supported-report-set lists DAV:sync-collection
};

struct DavPropstat {
    int status = 0;  // from its DAV:status line; 0 when missing or unreadable
    DavProps props;
};

struct DavResponse {
    std::string href;  // as sent (one response per href when a response names several)
    int status = 0;    // the response's own DAV:status (a sync report's 404 for a removed card); 0 when none
    std::vector<DavPropstat> propstats;

    // The properties of every propstat with a 2xx status, together.
    DavProps found() const;
};

struct DavMultistatus {
    std::vector<DavResponse> responses;
    std::string sync_token;  // the top-level DAV:sync-token of a sync-collection report
};

// Reads a multistatus document. False, with a sentence in `error`, for a
// document that is not well-formed XML, has a DOCTYPE, or is not a
// DAV:multistatus.
bool parse_multistatus(std::string_view xml, DavMultistatus& out, std::string& error);

// The name of the condition in a DAV:error body (RFC 4918 section 16), such
// as "valid-sync-token" or "no-uid-conflict"; "" when the body is no such
// document.
std::string dav_error_condition(std::string_view xml);

// Text for an element's content or an attribute value: & < > " ' and the
// carriage return (which an XML reader would otherwise turn into a plain
// line feed) as references.
std::string xml_escape(std::string_view text);

// Request bodies. Property names are given with the prefix "d:" (DAV:) or
// "c:" (CardDAV), for example {"d:getetag", "c:addressbook-home-set"}.
std::string propfind_body(const std::vector<std::string>& props);
// RFC 6578 sync-collection report, sync-level 1, asking for getetag; an
// empty token asks for every member.
std::string sync_collection_body(const std::string& token);
// RFC 6352 addressbook-multiget asking for getetag and address-data.
std::string multiget_body(const std::vector<std::string>& hrefs);
// RFC 5689 extended MKCOL making an address book with this display name.
std::string mkcol_addressbook_body(const std::string& display_name);

}  // namespace qf
