/*
 * Talks CardDAV over HTTP for the sync: it finds a user's address books from a typed server
 * address, and it reads and writes the cards of one address book collection. Discovery walks from
 * the typed URL to the current-user principal, then the addressbook-home-set, then that home's
 * children, and offers each address book collection at most once. CardDavClient first asks whether
 * the collection offers the sync-collection report and caches the answer; changes_since then uses
 * that report, asking again while answers come back cut short, or falls back to listing every
 * card's ETag. Card bodies come from addressbook-multiget reports in batches, or by GET one card
 * at a time when the report is refused or the answer is too large. Writes are conditional PUT and
 * DELETE requests, and the server's refusals are turned into readable sentences.
 */
#include "sync/carddav_client.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "sync/dav_xml.h"

namespace qf {

namespace {

HttpOptions options_for(const DavAccount& account) {
    HttpOptions options;
    options.user = account.user;
    options.password = account.password;
    options.plain_http_confirmed = account.plain_http_confirmed;
    options.cancelled = account.cancelled;
    options.max_body_bytes = account.max_answer_bytes;
    return options;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes each '%' that is followed by two hex digits and keeps any other '%' as it is: "a%2Fb"
// gives "a/b", while "50%" stays "50%".
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Two paths name the same resource whatever their percent-encoding and a
// collection's closing '/'.
bool same_resource(const std::string& a, const std::string& b) {
    // Decoding before comparing makes "/a%20b/" and "/a b" the same resource; only one closing
    // slash is dropped from each side.
    std::string x = percent_decoded(a), y = percent_decoded(b);
    if (!x.empty() && x.back() == '/') x.pop_back();
    if (!y.empty() && y.back() == '/') y.pop_back();
    return x == y;
}

bool is_usable_path(const std::string& href) {
    // A usable path starts with a single '/' ('//' would begin a network-path reference to a
    // host). It also holds no control character, DEL or fragment '#'.
    if (href.empty() || href.front() != '/' || href.rfind("//", 0) == 0) return false;
    return std::none_of(href.begin(), href.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '#';
    });
}

std::string with_closing_slash(std::string path) {
    const size_t query = path.find('?');
    // A path with a query is left as it is. Otherwise "/books/home" becomes "/books/home/", and ""
    // becomes "/".
    if (query == std::string::npos && (path.empty() || path.back() != '/')) path += '/';
    return path;
}

// The last segment of a collection's path, decoded: the name of an address
// book that has no display name.
std::string last_segment(const std::string& path) {
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    // For "/dav/My%20Book/" the closing slashes are trimmed and the segment after the last '/'
    // decodes to "My Book". When there is no '/', rfind gives npos, and npos plus one wraps to 0,
    // so the whole text is taken.
    return percent_decoded(trimmed.substr(trimmed.rfind('/') + 1));
}

const char* const xml_type = "application/xml; charset=utf-8";

// One WebDAV request on a client whose answers are multistatus documents;
// `answered` is the URL that answered (after redirects), against which the
// hrefs in the answer are read.
ServerResult dav_request(HttpClient& http, const std::string& method, const std::string& url,
                         const std::string& depth, const std::string& body, DavMultistatus& out, UrlParts& answered) {
    HttpRequest request{method, url, {{"Content-Type", xml_type}}, body};
    if (!depth.empty()) request.headers.emplace_back("Depth", depth);
    HttpResponse response;
    ServerResult result = http.send(request, response);
    std::string error;
    // The answering URL is parsed before the status is checked, so even a failed request tells
    // which host answered. An unparsable URL ends the request with status 0.
    if (!parse_url(response.url.empty() ? url : response.url, answered, error)) return {0, error};
    if (!result.ok()) return result;
    // A 2xx status other than 207 counts as a wrong answer, because only a multistatus carries the
    // properties that were asked for.
    if (result.status != 207)
        return {result.status, "The server " + answered.host + " answered without the list it was asked for (" +
                                   std::to_string(result.status) + ")."};
    if (!parse_multistatus(response.body, out, error))
        return {result.status, error + " (from " + answered.host + ")"};
    return result;
}

// The first response about the resource asked for, else the first one.
const DavResponse* response_about(const DavMultistatus& answer, const UrlParts& answered) {
    // Comparing decoded paths without the closing slash finds the response about the URL asked
    // for, even when the server lists other resources first.
    for (const DavResponse& response : answer.responses) {
        std::string path;
        if (href_to_path(response.href, answered, path) && same_resource(path, answered.path)) return &response;
    }
    return answer.responses.empty() ? nullptr : &answer.responses.front();
}

// A cancel or refused credentials end discovery at once; other failures let it go on to the next
// step.
bool stops_discovery(const ServerResult& result) { return result.cancelled || result.status == 401; }

// Finds the address books starting from one URL (see discover_address_books).
class Discovery {
public:
    Discovery(const DavAccount& account, std::vector<AddressBookInfo>& books) : http_(options_for(account)), books_(books) {}

    // The steps run in this order: the start URL itself; the well-known CardDAV URL when the start
    // gave neither principal nor home; the principal, for its home set; and the home's children at
    // depth 1. Each step runs only when the earlier steps left its input empty or found it.
    ServerResult run(const std::string& url) {
        UrlParts start;
        std::string error;
        if (!parse_url(url, start, error)) return {0, error};
        origin_ = start.origin();
        ServerResult result = look_at_start(url);
        // No answer at all from the start URL (status 0) ends discovery at once, which lets
        // discover_address_books retry over plain http.
        if (result.status == 0 || stops_discovery(result)) return result;
        if (principal_.empty() && home_.empty()) {
            result = ask(origin_ + "/.well-known/carddav", "0", {"d:current-user-principal"});
            if (stops_discovery(result)) return result;
            if (const DavProps* props = found()) principal_ = path_of(props->current_user_principal);
        }
        if (home_.empty() && !principal_.empty()) {
            result = ask(origin_ + principal_, "0", {"c:addressbook-home-set"});
            if (stops_discovery(result)) return result;
            if (const DavProps* props = found()) home_ = path_of(props->addressbook_home_set);
        }
        if (!home_.empty()) {
            result = ask(origin_ + home_, "1", {"d:resourcetype", "d:displayname"});
            if (stops_discovery(result)) return result;
            if (result.ok()) offer_books();
        }
        // Books already found win over any later failure. For example, when the start URL was
        // itself an address book, the result is 207 even if listing the home failed.
        if (!books_.empty()) return {207, ""};
        if (!result.ok() && result.status != 207) return result;
        // Reached when the last request succeeded, or answered 207 with an unreadable list, yet no
        // address book was offered; the not-found sentence then replaces any parse error.
        return {result.status == 0 ? 404 : result.status,
                "No address book was found on " + start.host + " for this user."};
    }

private:
    ServerResult look_at_start(const std::string& url) {
        const ServerResult result = ask(url, "0",
                                        {"d:current-user-principal", "d:resourcetype", "d:displayname",
                                         "c:addressbook-home-set"});
        if (const DavProps* props = found()) {
            principal_ = path_of(props->current_user_principal);
            home_ = path_of(props->addressbook_home_set);  // the URL may be a principal itself
            // The start URL may itself be an address book; it is offered under the path that
            // answered, which is the path after any redirects.
            if (props->addressbook) offer(answered_.path, props->displayname);
        }
        return result;
    }

    ServerResult ask(const std::string& url, const std::string& depth, const std::vector<std::string>& props) {
        // Resetting before each request makes found() give null after a failure, so props from an
        // earlier step are not read again.
        answer_ = DavMultistatus{};
        answer_ok_ = false;
        const ServerResult result = dav_request(http_, "PROPFIND", url, depth, propfind_body(props), answer_, answered_);
        answer_ok_ = result.ok();
        const DavResponse* about = answer_ok_ ? response_about(answer_, answered_) : nullptr;
        found_ = about ? about->found() : DavProps{};
        return result;
    }

    const DavProps* found() const { return answer_ok_ ? &found_ : nullptr; }

    // An href that is empty, on another server or not a usable path gives "". The steps in run
    // treat that "" as not found.
    std::string path_of(const std::string& href) const {
        std::string path;
        return !href.empty() && href_to_path(href, answered_, path) ? path : std::string();
    }

    void offer_books() {
        // At depth 1 the home itself is listed as well; it is offered only if it is an address
        // book, and offer() skips duplicates.
        for (const DavResponse& response : answer_.responses) {
            const DavProps props = response.found();
            std::string path;
            if (props.addressbook && href_to_path(response.href, answered_, path)) offer(path, props.displayname);
        }
    }

    void offer(const std::string& path, const std::string& name) {
        // Books are compared by origin plus path with a closing slash, so one book seen both at
        // the start URL and in the home listing is offered once.
        const std::string url = origin_ + with_closing_slash(path);
        for (const AddressBookInfo& book : books_)
            if (book.url == url) return;
        books_.push_back({url, name.empty() ? last_segment(path) : name});
    }

    HttpClient http_;
    std::vector<AddressBookInfo>& books_;
    std::string origin_;
    std::string principal_;
    std::string home_;
    DavMultistatus answer_;
    UrlParts answered_;
    DavProps found_;
    bool answer_ok_ = false;
};

}  // namespace

bool server_url_from_typed(const std::string& typed, std::string& url, std::string& error) {
    const size_t first = typed.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        error = "Type the address of the server.";
        return false;
    }
    std::string text = typed.substr(first, typed.find_last_not_of(" \t\r\n") - first + 1);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    UrlParts parts;
    if (!parse_url(text, parts, error)) return false;
    url = parts.origin() + parts.path;
    return true;
}

bool href_to_path(const std::string& href, const UrlParts& base, std::string& path) {
    if (href.empty()) return false;
    std::string candidate;
    const size_t scheme_end = href.find("://");
    if (scheme_end != std::string::npos && href.find('/') > scheme_end) {
        UrlParts parts;
        std::string error;
        // An absolute href is followed only when it is on the same server as the base; the caller
        // then treats the href as not resolvable.
        if (!parse_url(href, parts, error) || !parts.same_server(base)) return false;
        const size_t path_start = href.find_first_of("/?", scheme_end + 3);
        candidate = path_start == std::string::npos ? "/" : href.substr(path_start);
    } else if (href.rfind("//", 0) == 0) {
        return href_to_path(base.scheme + ":" + href, base, path);
    } else if (href.front() == '/') {
        candidate = href;
    } else {
        // A relative href replaces the base's last segment: a base of "/dav/book/x" with href
        // "c.vcf" gives "/dav/book/c.vcf". Searching only up to the '?' keeps a '/' inside the
        // query from counting.
        candidate = base.path.substr(0, base.path.rfind('/', base.path.find('?')) + 1) + href;
    }
    // The fragment is cut off before the check, since is_usable_path refuses '#'.
    candidate = candidate.substr(0, candidate.find('#'));
    if (!is_usable_path(candidate)) return false;
    path = candidate;
    return true;
}

std::string encode_path_segment(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

ServerResult discover_address_books(const DavAccount& account, std::vector<AddressBookInfo>& books) {
    books.clear();
    std::string url, error;
    if (!server_url_from_typed(account.url, url, error)) return {0, error};
    ServerResult result = Discovery(account, books).run(url);
    // Typed without a scheme and nothing answered over https: a server on
    // this machine, or one the user agreed to reach in plain http, may speak
    // plain http only.
    const bool typed_scheme = account.url.find("://") != std::string::npos;
    // Only an address typed without a scheme that got no answer at all (status 0, not cancelled)
    // is retried.
    if (typed_scheme || result.status != 0 || result.cancelled) return result;
    const std::string plain = "http" + url.substr(5);
    UrlParts parts;
    // Plain http is tried only for a loopback host, or when the user has confirmed plain http.
    if (!parse_url(plain, parts, error) || (!is_loopback_host(parts.host) && !account.plain_http_confirmed)) return result;
    std::vector<AddressBookInfo> plain_books;
    const ServerResult plain_result = Discovery(account, plain_books).run(plain);
    // When plain http gets no answer either, the https result is returned, so the user sees the
    // first failure.
    if (plain_result.status == 0 && !plain_result.cancelled) return result;
    books = std::move(plain_books);
    return plain_result;
}

// A URL that does not parse leaves its sentence in setup_error_, which multistatus, put and remove
// return before sending anything. The collection path gets a closing slash so that href_for builds
// card paths under it.
CardDavClient::CardDavClient(const DavAccount& account) : http_(options_for(account)) {
    if (parse_url(account.url, collection_, setup_error_)) collection_.path = with_closing_slash(collection_.path);
}

// With collection "/dav/book/", the file name "a b.vcf" gives "/dav/book/a%20b.vcf".
std::string CardDavClient::href_for(const std::string& file_name) const {
    return collection_.path + encode_path_segment(file_name);
}

ServerResult CardDavClient::request(const std::string& method, const std::string& path, const std::string& depth,
                                    const std::string& body, HttpResponse& response) {
    HttpRequest request{method, collection_.origin() + path, {}, body};
    // The XML content type is sent only with a body; a GET has none.
    if (!body.empty()) request.headers.emplace_back("Content-Type", xml_type);
    if (!depth.empty()) request.headers.emplace_back("Depth", depth);
    return http_.send(request, response);
}

ServerResult CardDavClient::multistatus(const std::string& method, const std::string& path, const std::string& depth,
                                        const std::string& body, DavMultistatus& out) {
    if (!setup_error_.empty()) return {0, setup_error_};
    // Hrefs are read against the collection even after a redirect, which
    // stays on the same server.
    UrlParts answered;
    return dav_request(http_, method, collection_.origin() + path, depth, body, out, answered);
}

// A negative sync_report_ means the collection has not been asked yet. After one successful
// PROPFIND it holds 1 or 0 for the client's lifetime, while a failed PROPFIND leaves it negative,
// so the next call asks again.
ServerResult CardDavClient::offers_sync_report(bool& offered) {
    if (sync_report_ < 0) {
        DavMultistatus answer;
        const ServerResult result =
            multistatus("PROPFIND", collection_.path, "0", propfind_body({"d:supported-report-set"}), answer);
        if (!result.ok()) return result;
        bool listed = false;
        // The report counts as offered when any response of the answer lists sync-collection.
        for (const DavResponse& response : answer.responses) listed = listed || response.found().sync_collection;
        sync_report_ = listed ? 1 : 0;
    }
    offered = sync_report_ == 1;
    return {207, ""};
}

ServerResult CardDavClient::changes_since(const std::string& token, CardChanges& out) {
    out = CardChanges{};
    bool offered = false;
    ServerResult result = offers_sync_report(offered);
    if (!result.ok()) return result;
    if (offered) {
        result = sync_report(token, out);
        // A refused token (403 or 409 valid-sync-token, or whatever a server
        // answers instead) or a broken report: every ETag is compared.
        if (result.ok() || result.cancelled || result.status == 0 || result.status == 401) return result;
        // Partial changes from the failed report are dropped before every card is listed.
        out = CardChanges{};
    }
    // Also reached when the report is not offered. list_every_card sets complete, so a card that
    // is not listed is taken as gone.
    return list_every_card(out);
}

namespace {

// What the rounds of a sync report said of each card, in the order first
// named; a later round overrides an earlier one. Looked up by path, so a
// book of many thousand cards is read in one pass.
class ReportedChanges {
public:
    // A card changed (with its ETag), or removed (etag null).
    void note(const std::string& path, const std::string* etag) {
        // try_emplace records an index only the first time a path is seen, so a card named in
        // several rounds keeps its first place while its state follows the last round. For
        // example, a card changed in round 1 and removed in round 2 is handed over as one removal.
        const auto [at, fresh] = where_.try_emplace(path, cards_.size());
        if (fresh) cards_.push_back({path, "", false});
        Card& card = cards_[at->second];
        card.removed = etag == nullptr;
        card.etag = etag ? *etag : "";
    }
    void hand_to(CardChanges& out) {
        // Strings are moved out of the entries, so one object hands its changes over only once.
        for (Card& card : cards_) {
            if (card.removed) out.removed.push_back(std::move(card.href));
            else out.changed.push_back({std::move(card.href), std::move(card.etag), "", ""});
        }
    }

private:
    struct Card {
        std::string href, etag;
        bool removed;
    };
    std::vector<Card> cards_;
    std::unordered_map<std::string, size_t> where_;
};

std::string foreign_href(const std::string& host) {
    return "The server " + host + " listed a card that is not on it; the sync does not follow it.";
}

}  // namespace

ServerResult CardDavClient::sync_report(const std::string& token, CardChanges& out) {
    std::string asked = token;
    ReportedChanges reported;
    // A server may cut a long answer short (a 507 for the collection) and
    // expects to be asked again with the token it gave.
    for (int round = 0; round < 1000; ++round) {
        DavMultistatus answer;
        const ServerResult result = multistatus("REPORT", collection_.path, "0", sync_collection_body(asked), answer);
        if (!result.ok()) return result;
        bool truncated = false;
        for (const DavResponse& response : answer.responses) {
            std::string path;
            // Any href off the collection's server fails the whole report, including the changes
            // gathered so far.
            if (!href_to_path(response.href, collection_, path)) return {result.status, foreign_href(collection_.host)};
            // The collection's own response names no card; a 507 on it means the server cut the
            // answer short.
            if (same_resource(path, collection_.path)) {
                truncated = truncated || response.status == 507;
                continue;
            }
            // A 404 or 410 means the card was deleted since the token.
            if (response.status == 404 || response.status == 410) {
                reported.note(path, nullptr);
                continue;
            }
            const DavProps props = response.found();
            // Sub-collections and responses with a non-2xx status are skipped; a status of 0 is
            // let through as a card.
            if (props.collection || (response.status != 0 && (response.status < 200 || response.status >= 300))) continue;
            reported.note(path, &props.etag);
        }
        out.token = answer.sync_token;
        // Asking stops when the answer was whole, or when the server gave no token, or the same
        // token, which would only ask the same question again.
        if (!truncated || answer.sync_token.empty() || answer.sync_token == asked) break;
        asked = answer.sync_token;
    }
    reported.hand_to(out);
    // Only a report asked from an empty token lists every card, so only then does a missing card
    // mean it is gone.
    out.complete = token.empty();
    return {207, ""};
}

ServerResult CardDavClient::list_every_card(CardChanges& out) {
    DavMultistatus answer;
    const ServerResult result = multistatus("PROPFIND", collection_.path, "1",
                                            propfind_body({"d:getetag", "d:resourcetype", "d:sync-token"}), answer);
    if (!result.ok()) return result;
    for (const DavResponse& response : answer.responses) {
        std::string path;
        if (!href_to_path(response.href, collection_, path)) return {result.status, foreign_href(collection_.host)};
        const DavProps props = response.found();
        if (same_resource(path, collection_.path)) {
            // With a refused token the book still offers the report: its
            // current token lets the next sync ask for changes again.
            if (sync_report_ == 1) out.token = props.sync_token;
            continue;
        }
        // Sub-collections and responses with a non-2xx status are skipped here too; the rest are
        // listed with their ETags and no bodies.
        if (props.collection || (response.status != 0 && (response.status < 200 || response.status >= 300))) continue;
        out.changed.push_back({path, props.etag, "", ""});
    }
    out.complete = true;
    return {207, ""};
}

ServerResult CardDavClient::fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) {
    out.clear();
    // Every href is checked before any request, so one bad href means nothing is sent.
    for (const std::string& href : hrefs)
        if (!is_usable_path(href)) return {0, "The card address " + href + " is not a path on the server."};
    // Hrefs go out in slices of fetch_batch. For example, with 7 hrefs and a batch size of 3, the
    // slices hold 3, 3 and 1.
    for (size_t start = 0; start < hrefs.size(); start += fetch_batch) {
        const std::vector<std::string> batch(hrefs.begin() + static_cast<std::ptrdiff_t>(start),
                                             hrefs.begin() + static_cast<std::ptrdiff_t>(std::min(hrefs.size(), start + fetch_batch)));
        const ServerResult result = fetch_batch_of(batch, out);
        // A failing batch ends the fetch, and out keeps the cards of the earlier batches.
        if (!result.ok()) return result;
    }
    return {207, ""};
}

ServerResult CardDavClient::fetch_batch_of(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) {
    DavMultistatus answer;
    const ServerResult result = multistatus("REPORT", collection_.path, "0", multiget_body(hrefs), answer);
    // A server that does not take the report gives the cards one by one;
    // so does a batch too large to take, so that one huge card does not
    // keep every other card of its batch away.
    const int status = result.status;
    if (!result.ok() && (status == 400 || status == 403 || status == 405 || status == 415 || status == 422 || status == 501))
        return fetch_one_by_one(hrefs, out);
    // Only a batch of more than one card is split; a single card has nothing to split into.
    if (result.too_large && hrefs.size() > 1) return fetch_one_by_one(hrefs, out);
    if (!result.ok()) return result;
    for (const DavResponse& response : answer.responses) {
        std::string path;
        if (!href_to_path(response.href, collection_, path)) return {result.status, foreign_href(collection_.host)};
        const DavProps props = response.found();
        // A card that is gone, or answered without address data, is left out rather than returned
        // with an empty body.
        if (response.status == 404 || response.status == 410 || !props.has_address_data) continue;
        out.push_back({path, props.etag, props.address_data, ""});
    }
    return result;
}

ServerResult CardDavClient::fetch_one_by_one(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) {
    for (const std::string& href : hrefs) {
        HttpResponse response;
        const ServerResult result = request("GET", href, "", "", response);
        // A card removed meanwhile is skipped without failing the rest.
        if (result.status == 404 || result.status == 410) continue;
        // A card over the size limit comes back with refused set and no body, and the remaining
        // cards are still fetched.
        if (result.too_large) {
            out.push_back({href, "", "", "The card " + href + " on the server is larger than " +
                                             size_text(http_.options().max_body_bytes) +
                                             ", which the sync does not take; it was left out"});
            continue;
        }
        if (!result.ok()) return result;
        // The ETag is taken from the GET's header, and stays empty when the server sends none.
        out.push_back({href, response.header("ETag"), std::move(response.body), ""});
    }
    return {200, ""};
}

WriteResult CardDavClient::put(const std::string& href, const std::string& condition, const std::string& value,
                               const std::string& body) {
    if (!setup_error_.empty()) return {{0, setup_error_}, ""};
    if (!is_usable_path(href)) return {{0, "The card address " + href + " is not a path on the server."}, ""};
    // The header named by condition makes the PUT conditional: If-None-Match "*" from create, or
    // If-Match with the last known ETag from replace.
    HttpRequest request{"PUT", collection_.origin() + href,
                        {{condition, value}, {"Content-Type", "text/vcard; charset=utf-8"}}, body};
    HttpResponse response;
    WriteResult written{http_.send(request, response), ""};
    if (written.result.ok()) {
        written.etag = response.header("ETag");
        return written;
    }
    // The WebDAV error body is read first, so a no-uid-conflict precondition is reported whatever
    // the status. Other failures that are not 412 keep the HTTP client's own message.
    const std::string condition_name = dav_error_condition(response.body);
    if (condition_name == "no-uid-conflict")
        written.result.message = "The server " + collection_.host + " already holds another card with this card's UID (" +
                                 std::to_string(written.result.status) + ").";
    else if (written.result.status == 412 && condition == "If-None-Match")
        written.result.message = "The server " + collection_.host + " already holds a card at " + href + " (412).";
    else if (written.result.status == 412)
        written.result.message = "The card changed on " + collection_.host + " since the last sync, so it was not replaced (412).";
    return written;
}

WriteResult CardDavClient::create(const std::string& href, const std::string& body) {
    return put(href, "If-None-Match", "*", body);
}

WriteResult CardDavClient::replace(const std::string& href, const std::string& etag, const std::string& body) {
    return put(href, "If-Match", etag, body);
}

ServerResult CardDavClient::remove(const std::string& href, const std::string& etag) {
    if (!setup_error_.empty()) return {0, setup_error_};
    if (!is_usable_path(href)) return {0, "The card address " + href + " is not a path on the server."};
    // If-Match makes the delete fail with 412 when the card changed since the ETag was read.
    HttpRequest request{"DELETE", collection_.origin() + href, {{"If-Match", etag}}, ""};
    HttpResponse response;
    ServerResult result = http_.send(request, response);
    if (result.status == 412)
        result.message = "The card changed on " + collection_.host + " since the last sync, so it was not deleted (412).";
    return result;
}

}  // namespace qf
