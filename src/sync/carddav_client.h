// The address book's CardDAV server: finding a user's address books from
// what the user typed (RFC 6764 and RFC 6352), and one address book as a
// CardServer (changes by the sync-collection report of RFC 6578 or by
// comparing ETags, cards by addressbook-multiget, conditional writes).
// Synchronous: the caller runs it on a worker thread and passes a cancel
// callback, which ends a running request promptly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sync/card_server.h"
#include "sync/dav_xml.h"
#include "sync/http_client.h"

namespace qf {

struct DavAccount {
    // An address book's URL for CardDavClient; for discovery what the user
    // typed: a URL, or a host or host:port (https is tried first).
    std::string url;
    std::string user;
    std::string password;
    bool plain_http_confirmed = false;  // the user agreed to plain http to another machine
    std::function<bool()> cancelled;    // true ends the running request
    size_t max_answer_bytes = size_t{64} << 20;  // a larger answer is not read
};

struct AddressBookInfo {
    std::string url;   // the collection's full URL, ending in '/'
    std::string name;  // its display name, else the last part of its path
};

// The address books the account's user can reach, found through the
// current user principal of the given URL or of /.well-known/carddav and
// the principal's address-book home set; a URL that is itself an address
// book is offered too. Fails with a sentence when none is found.
ServerResult discover_address_books(const DavAccount& account, std::vector<AddressBookInfo>& books);

// What a user typed as a server, as a URL: a scheme is kept, none means
// https; a path of "/" is added when there is none. False with a sentence
// for what cannot be a server address.
bool server_url_from_typed(const std::string& typed, std::string& url, std::string& error);

// An href from a server's answer as an absolute path on the server at
// `base` (the URL the answer came from): a path is kept as sent, a full URL
// on the same server is cut to its path, a relative one is resolved. False
// for a URL on another server or an href that cannot be used.
bool href_to_path(const std::string& href, const UrlParts& base, std::string& path);

// A file name percent-encoded as one path segment: everything but ASCII
// letters, digits and - . _ ~ is encoded.
std::string encode_path_segment(const std::string& name);

class CardDavClient : public CardServer {
public:
    // `account.url` is the address book's collection URL.
    explicit CardDavClient(const DavAccount& account);

    ServerResult changes_since(const std::string& token, CardChanges& out) override;
    ServerResult fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) override;
    WriteResult create(const std::string& href, const std::string& body) override;
    WriteResult replace(const std::string& href, const std::string& etag, const std::string& body) override;
    ServerResult remove(const std::string& href, const std::string& etag) override;
    std::string href_for(const std::string& file_name) const override;

    // The collection's path on the server (ends in '/').
    const std::string& collection_path() const { return collection_.path; }
    // HTTP requests sent so far (for the benchmark's figures).
    int requests_sent() const { return http_.requests_sent(); }

    static constexpr size_t fetch_batch = 100;  // hrefs per multiget report

private:
    ServerResult request(const std::string& method, const std::string& path, const std::string& depth,
                         const std::string& body, HttpResponse& response);
    ServerResult multistatus(const std::string& method, const std::string& path, const std::string& depth,
                             const std::string& body, DavMultistatus& out);
    ServerResult offers_sync_report(bool& offered);
    ServerResult sync_report(const std::string& token, CardChanges& out);
    ServerResult list_every_card(CardChanges& out);
    ServerResult fetch_batch_of(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out);
    ServerResult fetch_one_by_one(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out);
    WriteResult put(const std::string& href, const std::string& condition, const std::string& value,
                    const std::string& body);

    UrlParts collection_;
    std::string setup_error_;  // set when the URL given cannot be used
    HttpClient http_;
    int sync_report_ = -1;  // -1 not asked yet, else whether the book offers the sync-collection report
};

}  // namespace qf
