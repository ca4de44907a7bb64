// What the address book's sync needs from a CardDAV address book on a
// server: its cards by href with their ETags, what changed since a sync
// token, and conditional writes. The real server (carddav_client.h) and the
// tests' stand-in both answer through this interface, so the sync's rules
// (sync_engine.h) are tested without a network and then against real
// servers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qf {

// How a request ended. `status` is the HTTP status (0 when no answer came:
// refused connection, name not found, time-out, certificate refused,
// cancelled). `message` says what went wrong in a sentence a user can read;
// it never holds the password.
struct ServerResult {
    int status = 0;
    std::string message;
    bool cancelled = false;
    // The answer was larger than the client takes (it was not read whole).
    bool too_large = false;
    bool ok() const { return status >= 200 && status < 300 && message.empty(); }
};

// A card on the server. `href` is the path of the card's resource as the
// server names it (absolute path, percent-encoded as the server sent it);
// `etag` is the entity tag with its quotes, as sent. `body` is the vCard
// text (UTF-8) when it was fetched, else empty. `refused` says, in a
// sentence, why a card that is there could not be fetched (it is larger
// than the sync takes); its body is then empty.
struct RemoteCard {
    std::string href;
    std::string etag;
    std::string body;
    std::string refused;
};

// The cards that changed since a sync token, or, without one (or when the
// server refuses the token or offers no sync-collection report), every card
// of the address book with its ETag (`complete` set: a card not listed is
// gone from the server).
struct CardChanges {
    std::vector<RemoteCard> changed;   // new or changed since the token (bodies not fetched)
    std::vector<std::string> removed;  // hrefs of cards deleted since the token
    std::string token;                 // the token to ask with next time ("" when none)
    bool complete = false;             // `changed` lists every card of the book
};

// The outcome of a write. On success `etag` is the card's new ETag when the
// server sent one (some servers do not; the caller then fetches the card).
struct WriteResult {
    ServerResult result;
    std::string etag;
};

class CardServer {
public:
    virtual ~CardServer() = default;

    // What changed since `token` ("" for everything).
    virtual ServerResult changes_since(const std::string& token, CardChanges& out) = 0;
    // The cards at these hrefs, with bodies and ETags; a card that is gone
    // is left out, one too large to take comes with `refused` set.
    virtual ServerResult fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) = 0;
    // Creates a new card at `href` (If-None-Match: *): fails with 412 when
    // something is there already.
    virtual WriteResult create(const std::string& href, const std::string& body) = 0;
    // Replaces the card at `href` only while its ETag is still `etag`
    // (If-Match): 412 when it changed on the server meanwhile.
    virtual WriteResult replace(const std::string& href, const std::string& etag, const std::string& body) = 0;
    // Deletes the card only while its ETag is still `etag`.
    virtual ServerResult remove(const std::string& href, const std::string& etag) = 0;
    // The href a new card with this file name (a UID and ".vcf") gets in the
    // address book.
    virtual std::string href_for(const std::string& file_name) const = 0;
};

}  // namespace qf
