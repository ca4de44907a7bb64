// The two-way sync of the address book with an address book on a CardDAV
// server: new, changed and deleted contacts travel both ways.
//
// One sync:
//  1. asks the server what changed since the last whole sync's token (all
//     cards with their ETags when there is no token: a full listing is
//     compared by ETag with the store, and a stored card it does not list
//     is gone);
//  2. fetches the cards whose ETag differs from the stored one, in batches,
//     and takes them into the book: a new card becomes a new record, a
//     changed card replaces its record's fields, a deleted card deletes its
//     record;
//  3. sends what changed here: records never paired are created (a new
//     UUID as UID, If-None-Match), paired records whose fields differ from
//     the stored ones are merged into the server's last card and replaced
//     (If-Match), paired records deleted here are deleted there (If-Match);
//  4. keeps the new token, only when all of that succeeded and nothing was
//     written on the server. Our writes come after the token was taken; a
//     server that lists what differs between the book then and now leaves
//     out a card we created that is gone again, or one put back as it was,
//     so the first write leaves no token and the next sync lists the whole
//     book, comparing every ETag with the store.
// After every write on either side the store is brought up to date at once,
// in a transaction, so a cancel, a failure or a kill between steps leaves a
// state the next sync continues from: nothing is duplicated or lost.
//
// The rules:
//  - A field counts as changed here only when it differs from what the last
//    sync stored, so a value cut to a field's length is never sent back cut.
//  - Changed on both sides since the last sync: both are kept. The record
//    takes the server's version; ours becomes a new contact, uploaded like
//    any new one, whose Last ends in " (conflict)" (conflict_copy). When
//    both sides made the same change there is nothing to keep twice.
//  - Deleted on one side and changed on the other: the contact is kept.
//    Deleted here and changed there, the record comes back from the
//    server's card; deleted there and changed here, ours is uploaded again
//    as a new card. Both count as conflicts kept.
//  - A refused write (412, 403, 507, or any failure) leaves both sides as
//    they were for that contact and is listed in the summary's problems. A
//    412 means the card changed on the server meanwhile: the next sync
//    fetches it first (the token is not kept), so nothing is overwritten
//    blindly. A card already gone when we delete it (404) is simply gone.
//  - A card that is new to this book while an unpaired record holds exactly
//    its fields is paired with that record instead of being added twice:
//    this is what picks up after a sync that was cut off between a write and
//    its record in the store, and what a first sync of two books that hold
//    the same contacts does.
//  - New records take ids above the store's high-water mark, so an id never
//    comes back for another contact.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/address_book.h"
#include "sync/card_server.h"
#include "sync/sync_store.h"

namespace qf {

struct LocalContact {
    int32_t id = 0;
    AddressFields fields;
};

// The book's side of the sync, so the rules do not depend on the address
// file. Each call returns false with a sentence in `error` when it fails.
class ContactBook {
public:
    virtual ~ContactBook() = default;
    // Every live contact. False when the book cannot be read: the sync then
    // stops (an unread book must not look like one whose contacts were all
    // deleted).
    virtual bool contacts(std::vector<LocalContact>& out, std::string& error) = 0;
    // Adds a contact under `id` (chosen by the sync, above every id used).
    virtual bool add(int32_t id, const AddressFields& fields, std::string& error) = 0;
    virtual bool replace(int32_t id, const AddressFields& fields, std::string& error) = 0;
    virtual bool remove(int32_t id, std::string& error) = 0;
    // Makes the changes so far lasting (the address file written). Called
    // after each batch of changes and before the store records them.
    virtual bool save(std::string& error) = 0;
};

// What a sync did.
struct SyncSummary {
    int32_t received = 0;   // records added or changed from the server's cards
    int32_t sent = 0;       // cards created or replaced on the server
    int32_t deleted = 0;    // deletions made on either side
    int32_t conflicts = 0;  // contacts kept after changes on both sides
    std::vector<std::string> problems;  // one sentence each
    bool cancelled = false;

    // True when the whole sync went through (no problem, not cancelled).
    bool finished() const { return !cancelled && problems.empty(); }
    // "12 received, 3 sent, 1 deleted, 1 conflict kept": the first three
    // always, the conflicts when there are any ("2 conflicts kept"), then
    // ", 1 problem" / ", 2 problems" and ", cancelled" when so.
    std::string text() const;
};

struct SyncOptions {
    // Asked between steps; true stops the sync there.
    std::function<bool()> cancelled;
    // Told how far the sync is: steps done of the steps known so far.
    std::function<void(int64_t done, int64_t total)> progress;
    // How many cards one fetch asks for.
    size_t fetch_batch = 200;
};

// The end Last gets on a conflict copy.
constexpr std::string_view conflict_mark = " (conflict)";
// Our side of a contact changed on both sides, as the new contact it
// becomes: Last (or, when it is empty, "(conflict)" alone) ends in the mark,
// Last's text cut so the whole fits the field.
AddressFields conflict_copy(const AddressFields& fields);

// Runs one sync. The store must be open; the account and the server are the
// caller's business.
SyncSummary sync_contacts(CardServer& server, SyncStore& store, ContactBook& book, const SyncOptions& options = {});

}  // namespace qf
