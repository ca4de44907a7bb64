// The two-way sync: see sync_engine.h for the rules.
#include "sync/sync_engine.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/unicode_text.h"
#include "shell/texts.h"
#include "sync/vcard_card.h"

namespace qf {

namespace {

constexpr int status_precondition_failed = 412;
constexpr int status_forbidden = 403;
constexpr int status_not_found = 404;
constexpr int status_gone = 410;
constexpr int status_insufficient_storage = 507;

std::string sentence(std::string text) {
    if (!text.empty() && text.back() != '.') text.push_back('.');
    return text;
}

// Why a write was refused, for the summary's problems.
std::string refusal(const ServerResult& result) {
    if (result.status == status_precondition_failed)
        return "it changed on the server meanwhile; the next sync takes the server's version first";
    if (!result.message.empty()) return result.message;
    if (result.status == status_forbidden) return "the server refused it (403 Forbidden)";
    if (result.status == status_insufficient_storage) return "the server has no room for it (507 Insufficient Storage)";
    if (result.status == 0) return "no answer came from the server";
    return "the server answered " + std::to_string(result.status);
}

std::string quoted_name(const AddressFields& fields) { return "\"" + display_name(fields) + "\""; }

// A key that is equal exactly when all 17 fields are.
std::string fields_key(const AddressFields& fields) {
    std::string key;
    for (const std::string& field : fields) key.append(field).append(1, '\0');
    return key;
}

// What a batch of received cards does to the store, written after the book
// has saved the same batch.
struct StoreChange {
    bool remove = false;
    bool added = false;  // the pair's record is new to the book
    int32_t id = 0;
    PairedCard card;
};

class SyncRun {
public:
    SyncRun(CardServer& server, SyncStore& store, ContactBook& book, const SyncOptions& options)
        : server_(server), store_(store), book_(book), options_(options) {}

    SyncSummary run() {
        CardChanges changes;
        if (!load() || !list(changes)) return summary_;
        std::vector<std::string> removed;
        const std::vector<std::string> wanted = cards_to_fetch(changes, removed);
        total_ = static_cast<int64_t>(wanted.size() + removed.size());
        if (!receive(wanted) || !receive_removals(removed)) return summary_;
        if (!send_deletions() || !send_changes() || !send_new()) return summary_;
        if (summary_.finished() && !wrote_ && !store_.save_token(changes.token)) problem(store_.error());
        return summary_;
    }

private:
    // ---- state ---------------------------------------------------------------

    bool load() {
        std::vector<PairedCard> cards;
        int32_t mark = 0;
        if (!store_.load_cards(cards) || !store_.load_high_water(mark)) return problem(store_.error());
        std::vector<LocalContact> contacts;
        std::string error;
        if (!book_.contacts(contacts, error)) return problem(error);
        for (PairedCard& card : cards) {
            mark = std::max(mark, card.id);
            hrefs_[card.href] = card.id;
            pairs_[card.id] = std::move(card);
        }
        for (LocalContact& contact : contacts) {
            mark = std::max(mark, contact.id);
            local_[contact.id] = std::move(contact.fields);
        }
        if (!pair_pending_adds()) return false;
        for (const auto& [id, fields] : local_)
            if (!pairs_.contains(id)) unpaired_.emplace(fields_key(fields), id);
        last_id_ = mark;
        return store_.raise_high_water(mark) || problem(store_.error());
    }

    // Records a sync added for new cards and was stopped before it stored
    // their pairs: each is paired with its card now, with no ETag and no
    // last card, so this sync fetches the card and, when it changed on the
    // server meanwhile, takes the change into the same record.
    bool pair_pending_adds() {
        std::vector<std::pair<int32_t, std::string>> adds;
        if (!store_.load_pending_adds(adds)) return problem(store_.error());
        if (adds.empty()) return true;
        SyncStore::Transaction transaction(store_);
        bool ok = transaction.begun();
        for (const auto& [id, href] : adds) {
            if (!ok) break;
            const auto local = local_.find(id);
            if (local == local_.end() || pairs_.contains(id) || hrefs_.contains(href)) continue;  // the book was not saved
            PairedCard pair;
            pair.id = id;
            pair.href = href;
            pair.fields = local->second;
            ok = store_.put_card(pair);
            hrefs_[href] = id;
            pairs_[id] = std::move(pair);
        }
        if (!ok || !store_.save_pending_adds({}) || !transaction.commit()) return problem(store_.error());
        return true;
    }

    int32_t next_id() { return ++last_id_; }

    bool problem(const std::string& text) {
        summary_.problems.push_back(sentence(text));
        return false;
    }

    bool stopped() {
        if (options_.cancelled && options_.cancelled()) summary_.cancelled = true;
        return summary_.cancelled;
    }

    // A request the user cancelled while it ran ends the sync as a cancel,
    // not as a problem.
    bool cancelled_in(const ServerResult& result) {
        if (result.cancelled) summary_.cancelled = true;
        return result.cancelled;
    }

    void step_done(int64_t steps = 1) {
        if (steps <= 0) return;
        done_ += steps;
        if (options_.progress) options_.progress(done_, std::max(done_, total_));
    }

    // ---- what the server has ----------------------------------------------------

    bool list(CardChanges& changes) {
        std::string token;
        if (!store_.load_token(token)) return problem(store_.error());
        if (stopped()) return false;
        const ServerResult result = server_.changes_since(token, changes);
        if (cancelled_in(result)) return false;
        if (!result.ok()) return problem("Could not ask the server what changed: " + refusal(result));
        return true;
    }

    // The hrefs whose cards differ from the stored ones, and (in `removed`)
    // the stored ones the server no longer has.
    std::vector<std::string> cards_to_fetch(const CardChanges& changes, std::vector<std::string>& removed) const {
        std::vector<std::string> wanted;
        std::unordered_map<std::string, bool> listed;
        for (const RemoteCard& card : changes.changed) {
            if (listed.contains(card.href)) continue;
            listed[card.href] = true;
            const auto known = hrefs_.find(card.href);
            if (known != hrefs_.end() && !card.etag.empty() && pairs_.at(known->second).etag == card.etag) continue;
            wanted.push_back(card.href);
        }
        removed = changes.removed;
        if (changes.complete)
            for (const auto& [href, id] : hrefs_)
                if (!listed.contains(href)) removed.push_back(href);
        return wanted;
    }

    // ---- taking the server's changes ---------------------------------------------

    bool receive(const std::vector<std::string>& hrefs) {
        const size_t batch = std::max<size_t>(1, options_.fetch_batch);
        for (size_t at = 0; at < hrefs.size(); at += batch) {
            if (stopped()) return false;
            const std::vector<std::string> part(hrefs.begin() + at, hrefs.begin() + std::min(hrefs.size(), at + batch));
            std::vector<RemoteCard> cards;
            const ServerResult result = server_.fetch(part, cards);
            if (cancelled_in(result)) return false;
            if (!result.ok()) return problem("Could not fetch cards from the server: " + refusal(result));
            std::vector<StoreChange> changes;
            bool book_ok = true;
            for (const RemoteCard& card : cards)
                if (book_ok && std::find(part.begin(), part.end(), card.href) != part.end())
                    book_ok = take_card(card, changes);
            if (!record(changes) || !book_ok) return false;
            step_done(static_cast<int64_t>(part.size()));
        }
        return true;
    }

    // Saves the book, then writes the batch's pairs in one transaction: a
    // kill between the two leaves records the store does not know, which the
    // next sync pairs again by their fields instead of adding them twice.
    //
    // Records added for new cards are named in the store before the book is
    // saved (pending adds): the next sync pairs them by id even when their
    // card changed on the server meanwhile, where pairing by fields would
    // add the changed card a second time.
    bool record(const std::vector<StoreChange>& changes) {
        if (changes.empty()) return true;
        std::vector<std::pair<int32_t, std::string>> adds;
        for (const StoreChange& change : changes)
            if (change.added) adds.emplace_back(change.card.id, change.card.href);
        if (!adds.empty() && !store_.save_pending_adds(adds)) return problem(store_.error());
        std::string error;
        if (!book_.save(error)) return problem(error);
        SyncStore::Transaction transaction(store_);
        bool ok = transaction.begun() && store_.raise_high_water(last_id_) && (adds.empty() || store_.save_pending_adds({}));
        for (const StoreChange& change : changes) {
            if (!ok) break;
            ok = change.remove ? store_.remove_card(change.id) : store_.put_card(change.card);
        }
        if (!ok || !transaction.commit()) return problem(store_.error());
        return true;
    }

    bool take_card(const RemoteCard& remote, std::vector<StoreChange>& changes) {
        if (!remote.refused.empty()) {
            // Its record stays as it is; the token is not kept, so each
            // sync asks for it again and says so until it changes.
            problem(remote.refused);
            return true;
        }
        const VcardCard card = parse_vcard(remote.body);
        if (!card.found) {
            // Taking it would empty the record: leave it for a server that answers better.
            problem("The server sent something that is not a vCard for " + remote.href + "; it was left out");
            return true;
        }
        PairedCard pair;
        pair.href = remote.href;
        pair.etag = remote.etag;
        pair.uid = vcard_uid(card);
        pair.card = remote.body;
        pair.fields = map_vcard(card).fields;
        const auto known = hrefs_.find(remote.href);
        if (known == hrefs_.end()) return take_new_card(std::move(pair), changes);
        return take_changed_card(pairs_.at(known->second), std::move(pair), changes);
    }

    bool take_new_card(PairedCard pair, std::vector<StoreChange>& changes) {
        const auto same = unpaired_.find(fields_key(pair.fields));
        const bool added = same == unpaired_.end();
        if (added) {
            pair.id = next_id();
            if (!add_record(pair.id, pair.fields)) return false;
            ++summary_.received;
        } else {
            pair.id = same->second;
            unpaired_.erase(same);
        }
        keep_pair(std::move(pair), changes, added);
        return true;
    }

    bool take_changed_card(const PairedCard& old, PairedCard pair, std::vector<StoreChange>& changes) {
        pair.id = old.id;
        if (pair.uid.empty()) pair.uid = old.uid;
        const auto local = local_.find(old.id);
        const bool added = local == local_.end();
        if (added) {
            // Deleted here, changed there: the contact comes back, under a new id.
            drop_pair(old.id, changes);
            pair.id = next_id();
            if (!add_record(pair.id, pair.fields)) return false;
            ++summary_.received;
            ++summary_.conflicts;
        } else if (local->second == old.fields) {
            if (local->second != pair.fields) {
                if (!replace_record(pair.id, pair.fields)) return false;
                ++summary_.received;
            }
        } else if (local->second != pair.fields) {
            // Changed on both sides: the record takes the server's version,
            // ours stays as a new contact that goes up like any new one.
            const AddressFields ours = conflict_copy(local->second);
            const int32_t copy_id = next_id();
            if (!replace_record(pair.id, pair.fields) || !add_record(copy_id, ours)) return false;
            unpaired_.emplace(fields_key(ours), copy_id);
            ++summary_.received;
            ++summary_.conflicts;
        }
        keep_pair(std::move(pair), changes, added);
        return true;
    }

    bool receive_removals(const std::vector<std::string>& hrefs) {
        std::vector<StoreChange> changes;
        bool book_ok = true;
        for (const std::string& href : hrefs) {
            const auto known = hrefs_.find(href);
            if (known == hrefs_.end()) continue;
            const PairedCard& pair = pairs_.at(known->second);
            const auto local = local_.find(pair.id);
            if (local == local_.end()) {
                drop_pair(pair.id, changes);  // deleted on both sides
            } else if (local->second == pair.fields) {
                std::string error;
                book_ok = book_.remove(pair.id, error) || problem(error);
                if (!book_ok) break;
                local_.erase(local);
                ++summary_.deleted;
                drop_pair(pair.id, changes);
            } else {
                // Deleted there, changed here: the record stays and, no
                // longer paired, goes up again as a new card.
                const int32_t id = pair.id;
                unpaired_.emplace(fields_key(local->second), id);
                drop_pair(id, changes);
                ++summary_.conflicts;
            }
        }
        const bool recorded = record(changes);
        step_done(static_cast<int64_t>(hrefs.size()));
        return recorded && book_ok;
    }

    bool add_record(int32_t id, const AddressFields& fields) {
        std::string error;
        if (!book_.add(id, fields, error)) return problem(error);
        local_[id] = fields;
        return true;
    }

    bool replace_record(int32_t id, const AddressFields& fields) {
        std::string error;
        if (!book_.replace(id, fields, error)) return problem(error);
        local_[id] = fields;
        return true;
    }

    // `added`: the pair's record was just added to the book for this card.
    void keep_pair(PairedCard pair, std::vector<StoreChange>& changes, bool added = false) {
        hrefs_[pair.href] = pair.id;
        StoreChange change;
        change.added = added;
        change.card = pair;
        pairs_[pair.id] = std::move(pair);
        changes.push_back(std::move(change));
    }

    void drop_pair(int32_t id, std::vector<StoreChange>& changes) {
        const auto pair = pairs_.find(id);
        if (pair == pairs_.end()) return;
        hrefs_.erase(pair->second.href);
        pairs_.erase(pair);
        StoreChange change;
        change.remove = true;
        change.id = id;
        changes.push_back(std::move(change));
    }

    // ---- sending ours ---------------------------------------------------------------

    // A step of our own written on the server goes into the store at once,
    // and the token goes with it: our writes came after the token was
    // taken, and a server that lists the difference between the book then
    // and now (Xandikos) leaves out a card we created that is gone again, or
    // one put back as it was then. Without a token the next sync lists the
    // whole book and compares every ETag with the store.
    bool record_write(const PairedCard* pair, int32_t removed_id) {
        SyncStore::Transaction transaction(store_);
        const bool stored = pair ? store_.put_card(*pair) : store_.remove_card(removed_id);
        if (!transaction.begun() || !stored || !store_.save_token("") || !transaction.commit())
            return problem(store_.error());
        wrote_ = true;
        return true;
    }

    bool store_pair(PairedCard pair) {
        if (!record_write(&pair, 0)) return false;
        hrefs_[pair.href] = pair.id;
        pairs_[pair.id] = std::move(pair);
        return true;
    }

    // The ETag of a card just written when the server's answer had none,
    // and the card as the server keeps it.
    void learn_etag(PairedCard& pair) {
        if (!pair.etag.empty()) return;
        std::vector<RemoteCard> cards;
        if (!server_.fetch({pair.href}, cards).ok()) return;  // the next sync learns it
        for (const RemoteCard& card : cards) {
            if (card.href != pair.href || !parse_vcard(card.body).found) continue;
            pair.etag = card.etag;
            pair.card = card.body;
        }
    }

    bool send_deletions() {
        std::vector<int32_t> gone;
        for (const auto& [id, pair] : pairs_)
            if (!local_.contains(id)) gone.push_back(id);
        total_ += static_cast<int64_t>(gone.size());
        for (int32_t id : gone) {
            if (stopped()) return false;
            const PairedCard& pair = pairs_.at(id);
            const ServerResult result = server_.remove(pair.href, pair.etag);
            if (cancelled_in(result)) return false;
            step_done();
            if (!result.ok() && result.status != status_not_found && result.status != status_gone) {
                problem("Could not delete " + quoted_name(pair.fields) + " on the server: " + refusal(result));
                continue;
            }
            if (!record_write(nullptr, id)) return false;
            hrefs_.erase(pair.href);
            pairs_.erase(id);
            ++summary_.deleted;
        }
        return true;
    }

    bool send_changes() {
        std::vector<int32_t> changed;
        for (const auto& [id, pair] : pairs_) {
            const auto local = local_.find(id);
            if (local != local_.end() && local->second != pair.fields) changed.push_back(id);
        }
        total_ += static_cast<int64_t>(changed.size());
        for (int32_t id : changed) {
            if (stopped()) return false;
            PairedCard pair = pairs_.at(id);
            const AddressFields& now = local_.at(id);
            const std::string body = merge_vcard(pair.card, pair.fields, now);
            const WriteResult written = server_.replace(pair.href, pair.etag, body);
            if (cancelled_in(written.result)) return false;
            step_done();
            if (!written.result.ok()) {
                problem("Could not send " + quoted_name(now) + ": " + refusal(written.result));
                continue;
            }
            pair.etag = written.etag;
            pair.card = body;
            pair.fields = now;
            learn_etag(pair);
            if (!store_pair(std::move(pair))) return false;
            ++summary_.sent;
        }
        return true;
    }

    bool send_new() {
        std::vector<int32_t> fresh;
        for (const auto& [id, fields] : local_)
            if (!pairs_.contains(id)) fresh.push_back(id);
        total_ += static_cast<int64_t>(fresh.size());
        for (int32_t id : fresh) {
            if (stopped()) return false;
            PairedCard pair;
            pair.id = id;
            pair.uid = random_uuid();
            pair.href = server_.href_for(pair.uid + ".vcf");
            pair.fields = local_.at(id);
            pair.card = new_vcard(pair.fields, pair.uid);
            const WriteResult written = server_.create(pair.href, pair.card);
            if (cancelled_in(written.result)) return false;
            step_done();
            if (!written.result.ok()) {
                problem("Could not send " + quoted_name(pair.fields) + ": " + refusal(written.result));
                continue;
            }
            pair.etag = written.etag;
            learn_etag(pair);
            if (!store_pair(std::move(pair))) return false;
            ++summary_.sent;
        }
        return true;
    }

    CardServer& server_;
    SyncStore& store_;
    ContactBook& book_;
    const SyncOptions& options_;
    SyncSummary summary_;
    std::map<int32_t, PairedCard> pairs_;
    std::unordered_map<std::string, int32_t> hrefs_;
    std::map<int32_t, AddressFields> local_;
    // Records without a card, by their fields: a new card equal to one of
    // them pairs with it.
    std::unordered_multimap<std::string, int32_t> unpaired_;
    int32_t last_id_ = 0;
    bool wrote_ = false;  // something of ours was written on the server
    int64_t done_ = 0;
    int64_t total_ = 0;
};

}  // namespace

std::string SyncSummary::text() const {
    std::string out = std::to_string(received) + " received, " + std::to_string(sent) + " sent, " +
                      std::to_string(deleted) + " deleted";
    if (conflicts > 0) out += ", " + count_text(conflicts, "conflict kept", "conflicts kept");
    if (!problems.empty()) out += ", " + count_text(static_cast<long long>(problems.size()), "problem", "problems");
    if (cancelled) out += ", cancelled";
    return out;
}

AddressFields conflict_copy(const AddressFields& fields) {
    AddressFields copy = fields;
    std::string& last = copy[address_last];
    if (last.empty()) {
        last = std::string(conflict_mark.substr(1));
        return copy;
    }
    const size_t room = address_text_max - char_count(conflict_mark);
    last.resize(cut_at_chars(last, room));
    last.append(conflict_mark);
    return copy;
}

SyncSummary sync_contacts(CardServer& server, SyncStore& store, ContactBook& book, const SyncOptions& options) {
    return SyncRun(server, store, book, options).run();
}

}  // namespace qf
