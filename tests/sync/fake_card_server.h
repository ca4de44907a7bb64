// A CardDAV address book in memory for the sync's tests: cards by href with
// ETags that change on every write, sync tokens over a log of changes (or,
// switched off, a full listing every time), conditional writes answered as
// a server answers them (412 when the ETag no longer matches or something
// is there already, 404 for a card that is gone), and answers a test forces
// (403, 507, 412...) for one kind of request. Edits "by another client" go
// straight into the cards, as another device's would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sync/card_server.h"
#include "sync/vcard_card.h"

namespace qf::test {

class FakeCardServer : public CardServer {
public:
    struct Card {
        std::string etag;
        std::string body;
        bool operator==(const Card&) const = default;
    };

    // False: no sync-collection report; every listing is complete and has no token.
    bool sync_tokens = true;
    // False: writes answer without an ETag, as some servers do.
    bool etags_on_write = true;
    // A card longer than this (0: no limit) is fetched as one too large to
    // take, as the real client refuses a huge answer.
    size_t max_card_bytes = 0;
    // True: the book is kept as states, as Xandikos keeps it (in git): the
    // ETag follows the card's text, and the changes since a token are the
    // cards that differ between the book then and now, so a card created
    // and removed since, or put back as it was, is not listed.
    bool compares_states = false;
    // Called before each request with its kind ("changes", "fetch", "create",
    // "replace", "remove") and href ("" for the first two): where a test
    // makes another client's edit land in the middle of a sync.
    std::function<void(const std::string& kind, const std::string& href)> before;

    // The next `times` requests of that kind (to that href, or any when "")
    // get `status` and change nothing.
    void refuse(const std::string& kind, int status, int times = 1, const std::string& href = "") {
        forced_.push_back({kind, href, status, times});
    }
    // The next request of that kind ends as one the user cancelled while it ran.
    void cancel_next(const std::string& kind) { forced_.push_back({kind, "", cancelled_status, 1}); }
    // Tokens given before now are no longer taken: the next listing with one
    // is complete, as a server answers a token it has forgotten.
    void forget_tokens() { oldest_token_ = change_; }

    // ---- another client's edits -------------------------------------------------
    std::string put(const std::string& href, const std::string& body) {
        Card& card = cards_[href];
        card.body = body;
        card.etag = compares_states ? "\"h" + std::to_string(std::hash<std::string>{}(body)) + "\"" : next_etag();
        log(href);
        return card.etag;
    }
    void erase(const std::string& href) {
        if (cards_.erase(href) > 0) log(href);
    }

    // ---- what a test looks at -------------------------------------------------------
    const std::map<std::string, Card>& cards() const { return cards_; }
    const Card* card(const std::string& href) const {
        const auto found = cards_.find(href);
        return found == cards_.end() ? nullptr : &found->second;
    }
    // The fields every card maps to, sorted.
    std::vector<AddressFields> fields() const {
        std::vector<AddressFields> all;
        for (const auto& [href, card] : cards_) all.push_back(vcard_fields(card.body));
        std::sort(all.begin(), all.end());
        return all;
    }
    int requests(const std::string& kind) const {
        const auto found = requests_.find(kind);
        return found == requests_.end() ? 0 : found->second;
    }
    // Every href fetched, in order, over the server's life.
    const std::vector<std::string>& fetched() const { return fetched_; }
    void reset_counts() {
        requests_.clear();
        fetched_.clear();
    }

    // ---- CardServer -------------------------------------------------------------------
    ServerResult changes_since(const std::string& token, CardChanges& out) override {
        out = {};
        if (int status = answer("changes", "")) return result(status);
        uint64_t since = 0;
        if (!sync_tokens || !read_token(token, since)) {
            for (const auto& [href, card] : cards_) out.changed.push_back({href, card.etag, "", ""});
            out.complete = true;
        } else if (compares_states) {
            std::map<std::string, std::string> then;  // href -> body at the token
            for (const Change& change : log_) {
                if (change.number > since) break;
                if (change.present) then[change.href] = change.body;
                else then.erase(change.href);
            }
            for (const auto& [href, now] : cards_) {
                const auto was = then.find(href);
                if (was == then.end() || was->second != now.body) out.changed.push_back({href, now.etag, "", ""});
            }
            for (const auto& [href, body] : then)
                if (!cards_.contains(href)) out.removed.push_back(href);
        } else {
            std::set<std::string> touched;
            for (const Change& change : log_)
                if (change.number > since) touched.insert(change.href);
            for (const std::string& href : touched) {
                const Card* now = card(href);
                if (now) out.changed.push_back({href, now->etag, "", ""});
                else out.removed.push_back(href);
            }
        }
        out.token = sync_tokens ? "token-" + std::to_string(change_) : "";
        return {207, ""};
    }

    ServerResult fetch(const std::vector<std::string>& hrefs, std::vector<RemoteCard>& out) override {
        out.clear();
        if (int status = answer("fetch", "")) return result(status);
        for (const std::string& href : hrefs) {
            fetched_.push_back(href);
            const Card* found = card(href);
            if (!found) continue;
            if (max_card_bytes > 0 && found->body.size() > max_card_bytes)
                out.push_back({href, "", "", "The card " + href + " is too large"});
            else
                out.push_back({href, found->etag, found->body, ""});
        }
        return {207, ""};
    }

    WriteResult create(const std::string& href, const std::string& body) override {
        if (int status = answer("create", href)) return {result(status), ""};
        if (card(href)) return {{412, ""}, ""};
        return written(201, href, body);
    }

    WriteResult replace(const std::string& href, const std::string& etag, const std::string& body) override {
        if (int status = answer("replace", href)) return {result(status), ""};
        const Card* now = card(href);
        if (!now || now->etag != etag) return {{412, ""}, ""};
        return written(204, href, body);
    }

    ServerResult remove(const std::string& href, const std::string& etag) override {
        if (int status = answer("remove", href)) return result(status);
        const Card* now = card(href);
        if (!now) return {404, ""};
        if (now->etag != etag) return {412, ""};
        erase(href);
        return {204, ""};
    }

    std::string href_for(const std::string& file_name) const override { return "/dav/alice/contacts/" + file_name; }

private:
    static constexpr int cancelled_status = -1;
    static ServerResult result(int status) {
        if (status == cancelled_status) return {0, "The sync was cancelled.", true};
        return {status, ""};
    }

    struct Forced {
        std::string kind;
        std::string href;
        int status;
        int times;
    };

    // Counts the request, lets the test act, then gives a forced status (0: none).
    int answer(const std::string& kind, const std::string& href) {
        ++requests_[kind];
        if (before) before(kind, href);
        for (Forced& forced : forced_) {
            if (forced.times <= 0 || forced.kind != kind || (!forced.href.empty() && forced.href != href)) continue;
            --forced.times;
            return forced.status;
        }
        return 0;
    }

    WriteResult written(int status, const std::string& href, const std::string& body) {
        const std::string etag = put(href, body);
        return {{status, ""}, etags_on_write ? etag : ""};
    }

    std::string next_etag() { return "\"e" + std::to_string(++etag_count_) + "\""; }
    void log(const std::string& href) {
        const Card* now = card(href);
        log_.push_back({++change_, href, now != nullptr, now ? now->body : ""});
    }

    bool read_token(const std::string& token, uint64_t& since) const {
        const std::string prefix = "token-";
        if (token.rfind(prefix, 0) != 0) return false;
        try {
            since = std::stoull(token.substr(prefix.size()));
        } catch (...) {
            return false;
        }
        return since >= oldest_token_ && since <= change_;
    }

    struct Change {
        uint64_t number;
        std::string href;
        bool present;      // the card is there after the change
        std::string body;  // its text then
    };

    std::map<std::string, Card> cards_;
    std::vector<Change> log_;
    uint64_t change_ = 0;
    uint64_t oldest_token_ = 0;
    uint64_t etag_count_ = 0;
    std::vector<Forced> forced_;
    std::map<std::string, int> requests_;
    std::vector<std::string> fetched_;
};

}  // namespace qf::test
