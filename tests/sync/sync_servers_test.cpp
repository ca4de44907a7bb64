// The contacts' sync end to end against real servers, Radicale and
// Xandikos, each started once for the suite; every test works in an address
// book of its own. Here is this program in a data folder of its own: the
// address file loaded as the program loads it, contacts added, edited and
// deleted through the stores the add and edit dialogs and the delete key
// use, and each sync run by sync_address_book with the account kept in
// carddav.db. There is a phone: another client on the same address book
// that writes whole vCard 3.0 cards of its own (CRLF, its own UID) and
// changes them by rewriting their text; or a second data folder syncing the
// same book.
#include "sync/contact_sync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "addresses/address_book.h"
#include "addresses/address_changes.h"
#include "addresses/address_text.h"
#include "phone_cards.h"
#include "sync/dav_servers.h"
#include "sync/vcard_card.h"
#include "test_support.h"
#include "toolkit/dialog.h"

namespace qf {
namespace {

using test::DavServer;
using test::DavServerKind;
using test::server_card;
using test::person;

using Contacts = std::vector<AddressFields>;  // sorted, for comparing sides

Contacts sorted(Contacts contacts) {
    std::sort(contacts.begin(), contacts.end());
    return contacts;
}

// ---- reading cards without the program's card code ---------------------------------

// The card's content lines unfolded (a line end followed by a space or a tab
// joins the next physical line), without BEGIN:VCARD and END:VCARD.
std::vector<std::string> content_lines(const std::string& body) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if ((line[0] == ' ' || line[0] == '\t') && !lines.empty()) {
            lines.back() += line.substr(1);
            continue;
        }
        lines.push_back(line);
    }
    std::erase_if(lines, [](const std::string& line) {
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper == "BEGIN:VCARD" || upper == "END:VCARD";
    });
    return lines;
}

// "TEL" of "item1.tel;TYPE=HOME:555".
std::string property_name(const std::string& line) {
    std::string name = line.substr(0, line.find_first_of(";:"));
    if (const size_t dot = name.find('.'); dot != std::string::npos) name.erase(0, dot + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string property_value(const std::string& line) {
    const size_t colon = line.find(':');
    return colon == std::string::npos ? "" : line.substr(colon + 1);
}

// The values of every line of that property, as written.
std::vector<std::string> values_of(const std::string& body, const std::string& name) {
    std::vector<std::string> values;
    for (const std::string& line : content_lines(body))
        if (property_name(line) == name) values.push_back(property_value(line));
    return values;
}

// Every content line but those of the properties named, unfolded, sorted:
// what must not change when only those are edited.
std::multiset<std::string> lines_besides(const std::string& body, const std::set<std::string>& names) {
    std::multiset<std::string> out;
    for (const std::string& line : content_lines(body))
        if (!names.contains(property_name(line))) out.insert(line);
    return out;
}

// The card with every line of property `name` dropped and `line` (when not
// empty) added before its end, as a phone writes a card it changed.
std::string with_property(const std::string& body, const std::string& name, const std::string& line) {
    std::string out = "BEGIN:VCARD\r\n";
    for (const std::string& kept : content_lines(body))
        if (property_name(kept) != name) out += kept + "\r\n";
    if (!line.empty()) out += line + "\r\n";
    return out + "END:VCARD\r\n";
}

// Text as a phone escapes it in a value.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

// A content line folded as vCard 3.0 folds it: CRLF and a space after each
// 75 octets (the line's text here is ASCII).
std::string folded(const std::string& line) {
    std::string out = line.substr(0, 75);
    for (size_t at = 75; at < line.size(); at += 74) out += "\r\n " + line.substr(at, 74);
    return out;
}

// ---- the sides -------------------------------------------------------------------------

// The cards of an address book on the server, by href, with their bodies.
std::map<std::string, RemoteCard> cards_of(CardDavClient& dav) {
    std::map<std::string, RemoteCard> out;
    CardChanges listing;
    const ServerResult listed = dav.changes_since("", listing);
    if (!listed.ok()) {
        ADD_FAILURE() << "the server did not list the cards: " << listed.message;
        return out;
    }
    std::vector<std::string> hrefs;
    for (const RemoteCard& card : listing.changed) hrefs.push_back(card.href);
    std::vector<RemoteCard> cards;
    const ServerResult fetched = dav.fetch(hrefs, cards);
    if (!fetched.ok()) ADD_FAILURE() << "the server did not send the cards: " << fetched.message;
    for (RemoteCard& card : cards) out[card.href] = std::move(card);
    EXPECT_EQ(out.size(), hrefs.size());
    return out;
}

// Another client on the address book, writing cards of its own.
class Phone {
public:
    explicit Phone(const DavAccount& account) : dav_(account) {}

    std::string add(const std::string& uid, const std::string& body) {
        const std::string href = dav_.href_for(uid + ".vcf");
        const WriteResult written = dav_.create(href, body);
        EXPECT_TRUE(written.result.ok()) << written.result.status << " " << written.result.message;
        return href;
    }
    // Replaces the card with `body`, from its ETag as the server has it now.
    void rewrite(const std::string& href, const std::string& body) {
        const WriteResult written = dav_.replace(href, card(href).etag, body);
        EXPECT_TRUE(written.result.ok()) << written.result.status << " " << written.result.message;
    }
    void remove(const std::string& href) {
        const ServerResult removed = dav_.remove(href, card(href).etag);
        EXPECT_TRUE(removed.ok()) << removed.status << " " << removed.message;
    }
    // The card at `href` (empty when there is none).
    RemoteCard card(const std::string& href) {
        std::vector<RemoteCard> cards;
        const ServerResult fetched = dav_.fetch({href}, cards);
        EXPECT_TRUE(fetched.ok()) << fetched.message;
        return cards.size() == 1 ? cards[0] : RemoteCard{};
    }
    std::map<std::string, RemoteCard> cards() { return cards_of(dav_); }
    // What the program reads from every card, sorted.
    Contacts contacts() {
        Contacts all;
        for (const auto& [href, card] : cards()) all.push_back(vcard_fields(card.body));
        return sorted(all);
    }
    // The href of the one card whose N names this family, else "".
    std::string href_of(const std::string& last) {
        std::string found;
        for (const auto& [href, card] : cards()) {
            if (vcard_fields(card.body)[address_last] != last) continue;
            EXPECT_TRUE(found.empty()) << "two cards of " << last;
            found = href;
        }
        return found;
    }

private:
    CardDavClient dav_;
};

// This program in a data folder of its own, set up to sync with `book_url`.
class Device {
public:
    Device(const DavServer& server, const std::string& book_url) : password_(server.password()) {
        const AccountRequest request{server.origin() + "/", server.user(), server.password(), false, {}};
        std::string error;
        if (!save_sync_account(database(), request, {book_url, "Contacts"}, error)) ADD_FAILURE() << error;
        load();
    }

    std::string database() const { return folder_.path(sync_database_name); }
    AddressBook& book() { return *book_; }

    // The address file read as the program reads it when the address screen opens.
    void load() {
        book_ = std::make_unique<AddressBook>();
        book_->file = folder_.path("address10.dat");
        std::string error;
        EXPECT_TRUE(load_addresses(*book_, error)) << error;
        EXPECT_EQ(error, "");
        apply_id_floor(database(), *book_);
    }

    // As the add dialog stores a new address (its slots tidied first).
    int32_t add(const AddressFields& fields) {
        ByteBuffer values = slots(fields);
        int32_t id = 0;
        std::string error;
        EXPECT_TRUE(store_new_address(*book_, values, id, error)) << error;
        return id;
    }
    // As the edit dialog stores the address of that id with these fields.
    void edit(int32_t id, const AddressFields& fields) {
        const int32_t position = position_of_id(*book_, id);
        ASSERT_GE(position, 0) << "no address " << id;
        ByteBuffer values = slots(fields);
        int32_t stored = 0;
        std::string error;
        EXPECT_TRUE(store_edited_address(*book_, position, values, stored, error)) << error;
        EXPECT_EQ(stored, id);
    }
    void remove(int32_t id) {
        std::string error;
        EXPECT_TRUE(delete_address(*book_, id, error)) << error;
    }

    SyncSummary sync() {
        bool unauthorised = false;
        const SyncSummary summary = sync_address_book(database(), *book_, {password_, {}, {}}, unauthorised);
        EXPECT_FALSE(unauthorised);
        // The list the screen shows is the file: nothing the sync did stays
        // in memory only.
        EXPECT_EQ(listed(), on_disk());
        return summary;
    }

    // The live addresses as the screen lists them, by id.
    std::map<int32_t, AddressFields> listed() const {
        std::map<int32_t, AddressFields> out;
        AddressEntry entry;
        for (int32_t at = 0; at < book_->count(); ++at)
            if (read_address(*book_, at, entry)) out[entry.id] = entry.fields;
        return out;
    }
    // The same read afresh from the address file.
    std::map<int32_t, AddressFields> on_disk() const {
        AddressBook fresh;
        fresh.file = book_->file;
        std::string error;
        EXPECT_TRUE(load_addresses(fresh, error)) << error;
        std::map<int32_t, AddressFields> out;
        AddressEntry entry;
        for (int32_t at = 0; at < fresh.count(); ++at)
            if (read_address(fresh, at, entry)) out[entry.id] = entry.fields;
        return out;
    }
    Contacts contacts() const {
        Contacts all;
        for (const auto& [id, fields] : on_disk()) all.push_back(fields);
        return sorted(all);
    }
    // The id of the one address of that Last (0 when there is none).
    int32_t id_of(const std::string& last) const {
        int32_t found = 0;
        for (const auto& [id, fields] : listed()) {
            if (fields[address_last] != last) continue;
            EXPECT_EQ(found, 0) << "two addresses of " << last;
            found = id;
        }
        return found;
    }
    AddressFields fields_of(const std::string& last) const {
        const auto all = listed();
        const auto found = all.find(id_of(last));
        return found == all.end() ? AddressFields{} : found->second;
    }
    size_t pairs() const {
        SyncStore store;
        std::vector<PairedCard> cards;
        EXPECT_TRUE(store.open(database()) && store.load_cards(cards)) << store.error();
        return cards.size();
    }

private:
    static ByteBuffer slots(const AddressFields& fields) {
        ByteBuffer values;
        buffer_create(dialog_values_size, values);
        buffer_fill(values, 0, dialog_values_size, 0);
        put_address_slots(values, fields);
        normalise_address(values);
        return values;
    }

    test::TempFolder folder_;
    std::string password_;
    std::unique_ptr<AddressBook> book_;
};

class SyncServerTest : public ::testing::TestWithParam<DavServerKind> {
protected:
    static void TearDownTestSuite() { test::stop_shared_dav_servers(); }

    void SetUp() override {
        book_url_ = server().make_test_address_book("Sync");
        here_ = std::make_unique<Device>(server(), book_url_);
        phone_ = std::make_unique<Phone>(server().account(book_url_));
    }

    DavServer& server() const { return test::shared_dav_server(GetParam()); }
    Device& here() { return *here_; }
    Phone& phone() { return *phone_; }

    // Syncs `device` and expects the whole sync to go through.
    SyncSummary sync_ok(Device& device) {
        const SyncSummary summary = device.sync();
        EXPECT_TRUE(summary.finished()) << (summary.problems.empty() ? summary.text() : summary.problems[0]) << "\n"
                                        << server().log();
        return summary;
    }
    SyncSummary sync_ok() { return sync_ok(here()); }

    // The book here and the cards on the server hold the same contacts, and
    // every card is paired.
    void expect_same_on_both_sides() {
        EXPECT_EQ(here().contacts(), phone().contacts());
        EXPECT_EQ(here().pairs(), phone().cards().size());
    }

    std::string book_url_;
    std::unique_ptr<Device> here_;
    std::unique_ptr<Phone> phone_;
};

// ---- both ways ------------------------------------------------------------------------

TEST_P(SyncServerTest, FirstSyncCarriesContactsBothWays) {
    AddressFields anna;
    anna[address_first] = "Anna";
    anna[address_last] = "Nováková";
    anna[address_company] = "Žluťoučký s.r.o.";
    anna[address_line1] = "Vinohradská 12";
    anna[address_city] = "Praha";
    anna[address_zip] = "120 00";
    anna[address_country] = "Czech Republic";
    anna[address_home_phone] = "+420 221 234 567";
    anna[address_work_phone] = "+420 222 333 444";
    anna[address_cell_phone] = "+420 601 234 567";
    anna[address_email] = "anna@example.cz";
    anna[address_web_site] = "https://example.cz/anna";
    anna[address_misc1] = "Kolegyně z práce";
    here().add(anna);
    here().add(person("Bob", "Ng"));

    const std::string phone_card = server_card(
        "8d1c2f7e-phone-ann", "Ann", "Lee",
        {"TEL;TYPE=CELL:+47 912 34 567", "TEL;TYPE=HOME:+47 22 12 34 56", "EMAIL;TYPE=INTERNET:Ann.Lee@Example.org",
         "ADR;TYPE=HOME:;;Storgata 1;Oslo;;0155;Norway", "ORG:Fjord AS", "URL:https://fjord.example/ann",
         "NOTE:Met at the fair"});
    const std::string phone_href = phone().add("8d1c2f7e-phone-ann", phone_card);
    const std::string phone_etag = phone().card(phone_href).etag;

    EXPECT_EQ(sync_ok().text(), "1 received, 2 sent, 0 deleted");

    // The card came in with every field exact (the e-mail's case as sent).
    AddressFields ann;
    ann[address_first] = "Ann";
    ann[address_last] = "Lee";
    ann[address_company] = "Fjord AS";
    ann[address_line1] = "Storgata 1";
    ann[address_city] = "Oslo";
    ann[address_zip] = "0155";
    ann[address_country] = "Norway";
    ann[address_home_phone] = "+47 22 12 34 56";
    ann[address_cell_phone] = "+47 912 34 567";
    ann[address_email] = "Ann.Lee@Example.org";
    ann[address_web_site] = "https://fjord.example/ann";
    EXPECT_EQ(here().fields_of("Lee"), ann);
    EXPECT_EQ(here().contacts(), sorted({anna, person("Bob", "Ng"), ann}));

    // Ours went up as cards of their own, with the values as they are here.
    const std::string anna_href = phone().href_of("Nováková");
    ASSERT_FALSE(anna_href.empty());
    const std::string body = phone().card(anna_href).body;
    EXPECT_EQ(values_of(body, "VERSION"), std::vector<std::string>{"3.0"});
    EXPECT_EQ(values_of(body, "N"), std::vector<std::string>{"Nováková;Anna;;;"});
    EXPECT_EQ(values_of(body, "FN"), std::vector<std::string>{"Anna Nováková"});
    EXPECT_EQ(values_of(body, "ORG"), std::vector<std::string>{"Žluťoučký s.r.o."});
    EXPECT_EQ(values_of(body, "EMAIL"), std::vector<std::string>{"anna@example.cz"});
    EXPECT_EQ(values_of(body, "URL"), std::vector<std::string>{"https://example.cz/anna"});
    std::vector<std::string> numbers = values_of(body, "TEL");
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"+420 221 234 567", "+420 222 333 444", "+420 601 234 567"}));
    EXPECT_EQ(values_of(body, "X-QUILLFIELD-MISC1"), std::vector<std::string>{"Kolegyně z práce"});
    const std::vector<std::string> uid = values_of(body, "UID");
    ASSERT_EQ(uid.size(), 1u);
    EXPECT_TRUE(anna_href.ends_with("/" + uid[0] + ".vcf")) << anna_href;
    EXPECT_EQ(phone().contacts(), here().contacts());

    // Nothing is left to do, and the phone's card was never written over.
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
    EXPECT_EQ(phone().card(phone_href).etag, phone_etag);
    expect_same_on_both_sides();
}

TEST_P(SyncServerTest, EditsAndDeletionsTravelBothWays) {
    const int32_t ours_edited_there = here().add(person("Ann", "Lee", "ann@example.org"));
    const int32_t ours_deleted_here = here().add(person("Bob", "Ng", "bob@example.org"));
    here().add(person("Eve", "Kept"));
    const std::string phones_edited_here = phone().add("phone-cy", server_card("phone-cy", "Cy", "Ode", {"TEL;TYPE=CELL:+1 555 0100"}));
    const std::string phones_deleted_there = phone().add("phone-di", server_card("phone-di", "Di", "Ray"));
    sync_ok();
    const std::string ours_edited_href = phone().href_of("Lee");
    const std::string ours_deleted_href = phone().href_of("Ng");
    ASSERT_FALSE(ours_edited_href.empty());
    ASSERT_FALSE(ours_deleted_href.empty());

    // Here: a phone's card edited, one of ours deleted. There: one of ours
    // edited, one of its own deleted.
    AddressFields cy = here().fields_of("Ode");
    cy[address_city] = "Zürich";
    cy[address_cell_phone] = "+41 79 123 45 67";
    here().edit(here().id_of("Ode"), cy);
    here().remove(ours_deleted_here);
    phone().rewrite(ours_edited_href,
                    with_property(phone().card(ours_edited_href).body, "EMAIL", "EMAIL;TYPE=INTERNET:ann@lee.example"));
    phone().remove(phones_deleted_there);

    EXPECT_EQ(sync_ok().text(), "1 received, 1 sent, 2 deleted");
    EXPECT_EQ(here().id_of("Ray"), 0);
    EXPECT_EQ(here().id_of("Ng"), 0);
    EXPECT_EQ(here().listed().at(ours_edited_there), person("Ann", "Lee", "ann@lee.example"));
    EXPECT_EQ(phone().card(ours_deleted_href).href, "");
    const std::string cy_body = phone().card(phones_edited_here).body;
    EXPECT_EQ(vcard_fields(cy_body), cy);
    EXPECT_EQ(values_of(cy_body, "TEL"), std::vector<std::string>{"+41 79 123 45 67"});
    EXPECT_EQ(values_of(cy_body, "UID"), std::vector<std::string>{"phone-cy"});
    EXPECT_EQ(phone().cards().size(), 3u);
    expect_same_on_both_sides();

    // The same once more the other way round: the phone deletes a card it
    // did not write, here the phone's own card goes.
    phone().remove(ours_edited_href);
    here().remove(here().id_of("Ode"));
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 2 deleted");
    EXPECT_EQ(here().contacts(), Contacts{person("Eve", "Kept")});
    expect_same_on_both_sides();
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
}

// ---- conflicts ------------------------------------------------------------------------------

TEST_P(SyncServerTest, ChangesOnBothSidesKeepBoth) {
    const std::string both = phone().add("phone-eva", server_card("phone-eva", "Eva", "Svobodová",
                                                                  {"EMAIL;TYPE=INTERNET:eva@example.cz",
                                                                   "TEL;TYPE=HOME:+420 241 000 111"}));
    const std::string deleted_here = phone().add("phone-fil", server_card("phone-fil", "Filip", "Novák"));
    here().add(person("Gita", "Rao", "gita@example.in"));
    sync_ok();
    const std::string deleted_there = phone().href_of("Rao");

    // Eva changed on both sides; Filip deleted here and changed there; Gita
    // deleted there and changed here.
    phone().rewrite(both, with_property(phone().card(both).body, "EMAIL", "EMAIL;TYPE=INTERNET:eva@phone.example"));
    AddressFields ours = here().fields_of("Svobodová");
    ours[address_email] = "eva@laptop.example";
    ours[address_city] = "Brno";
    here().edit(here().id_of("Svobodová"), ours);
    here().remove(here().id_of("Novák"));
    phone().rewrite(deleted_here, with_property(phone().card(deleted_here).body, "TEL", "TEL;TYPE=CELL:+420 777 000 222"));
    phone().remove(deleted_there);
    AddressFields gita = here().fields_of("Rao");
    gita[address_city] = "Pune";
    here().edit(here().id_of("Rao"), gita);
    const std::string phone_version = phone().card(both).etag;

    const SyncSummary summary = sync_ok();
    EXPECT_EQ(summary.conflicts, 3);
    EXPECT_EQ(summary.text(), "2 received, 2 sent, 0 deleted, 3 conflicts kept");

    // The record holds the server's Eva, the copy ours, and it went up.
    AddressFields servers = person("Eva", "Svobodová", "eva@phone.example");
    servers[address_home_phone] = "+420 241 000 111";
    EXPECT_EQ(here().fields_of("Svobodová"), servers);
    AddressFields copy = ours;
    copy[address_last] = "Svobodová (conflict)";
    EXPECT_EQ(here().fields_of("Svobodová (conflict)"), copy);
    const std::string copy_href = phone().href_of("Svobodová (conflict)");
    ASSERT_FALSE(copy_href.empty());
    EXPECT_EQ(vcard_fields(phone().card(copy_href).body), copy);
    EXPECT_EQ(values_of(phone().card(copy_href).body, "N"), std::vector<std::string>{"Svobodová (conflict);Eva;;;"});
    EXPECT_EQ(phone().card(both).etag, phone_version);  // the phone's card was not written over

    // Filip came back as the phone has him, Gita went up again as she is here.
    AddressFields filip = person("Filip", "Novák");
    filip[address_cell_phone] = "+420 777 000 222";
    EXPECT_EQ(here().fields_of("Novák"), filip);
    EXPECT_FALSE(phone().href_of("Rao").empty());
    EXPECT_NE(phone().href_of("Rao"), deleted_there);
    EXPECT_EQ(vcard_fields(phone().card(phone().href_of("Rao")).body), gita);

    expect_same_on_both_sides();
    EXPECT_EQ(here().contacts().size(), 4u);
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
}

// ---- what the record does not hold --------------------------------------------------------------

TEST_P(SyncServerTest, AnEditHereKeepsEveryPropertyTheRecordDoesNotMap) {
    std::string picture;
    for (int i = 0; i < 300; ++i) picture += static_cast<char>((i * 37 + 11) & 0xff);
    const std::string photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + test::base64(picture);
    const std::string original =
        server_card("phone-zsofia", "Zsófia", "Horváth",
                    {"TEL;TYPE=CELL:+36 30 123 4567", "TEL;TYPE=WORK:+36 1 234 5678", "TEL;TYPE=HOME:+36 1 987 6543",
                     "TEL;TYPE=FAX:+36 1 234 5679", "EMAIL;TYPE=INTERNET:zsofia@old.example", folded(photo),
                     "BDAY:1985-04-12", "X-PHONE-RINGTONE:Harp", "CATEGORIES:Family,Budapest\\, Óbuda",
                     "NOTE:Kedvenc étterem: Gundel"});
    const std::string href = phone().add("phone-zsofia", original);
    sync_ok();
    AddressFields zsofia = here().fields_of("Horváth");
    EXPECT_EQ(zsofia[address_cell_phone], "+36 30 123 4567");
    EXPECT_EQ(zsofia[address_work_phone], "+36 1 234 5678");
    EXPECT_EQ(zsofia[address_home_phone], "+36 1 987 6543");
    EXPECT_EQ(zsofia[address_email], "zsofia@old.example");
    const std::string before = phone().card(href).body;

    zsofia[address_email] = "zsofia@new.example";
    here().edit(here().id_of("Horváth"), zsofia);
    EXPECT_EQ(sync_ok().text(), "0 received, 1 sent, 0 deleted");

    const std::string after = phone().card(href).body;
    // The e-mail's line keeps its parameters and takes the new value;
    // every other line is as the phone wrote it, byte for byte once
    // unfolded: the photo's base64, the fax, the birthday, the X- property,
    // the groups, the note, the other numbers.
    std::vector<std::string> email_lines;
    for (const std::string& line : content_lines(after))
        if (property_name(line) == "EMAIL") email_lines.push_back(line);
    EXPECT_EQ(email_lines, std::vector<std::string>{"EMAIL;TYPE=INTERNET:zsofia@new.example"});
    EXPECT_EQ(lines_besides(after, {"EMAIL"}), lines_besides(original, {"EMAIL"})) << after;
    EXPECT_EQ(lines_besides(after, {"EMAIL"}), lines_besides(before, {"EMAIL"})) << after;
    EXPECT_EQ(values_of(after, "PHOTO"), std::vector<std::string>{test::base64(picture)});
    EXPECT_EQ(values_of(after, "TEL").size(), 4u);
    EXPECT_EQ(vcard_fields(after), zsofia);
    expect_same_on_both_sides();
}

// ---- names ---------------------------------------------------------------------------------------

struct NameCase {
    std::string first, last, city;
    // How the phone writes the same texts, when it writes them decomposed
    // (NFD); the record holds them composed.
    std::string phone_first, phone_last, phone_city;
};

const std::vector<NameCase>& name_cases() {
    static const std::vector<NameCase> cases = {
        {"Antonín", "Dvořák", "Nelahozeves", "Antoni\u0301n", "Dvor\u030Ca\u0301k", ""},
        {"Łukasz", "Wiśniewski", "Łódź", "", "Wis\u0301niewski", "\u0141o\u0301dz\u0301"},
        {"Şükrü", "Öztürk", "İstanbul", "S\u0327u\u0308kru\u0308", "O\u0308ztu\u0308rk", "I\u0307stanbul"},
        {"Thị Minh Khai", "Nguyễn", "Hà Nội", "Thi\u0323 Minh Khai", "Nguye\u0302\u0303n", "Ha\u0300 No\u0323\u0302i"},
        {"Ελένη", "Παπαδοπούλου", "Αθήνα", "Ελε\u0301νη", "", "Αθη\u0301να"},
        {"Пётр", "Чайковский", "Воткинск", "\u041f\u0435\u0308\u0442\u0440",
         "\u0427\u0430\u0438\u0306\u043a\u043e\u0432\u0441\u043a\u0438\u0438\u0306", ""},
        {"太郎", "山田", "東京", "", "", ""},
        {"محمد", "", "القاهرة", "", "", ""},
        {"Ronald", "McDonald", "McMinnville", "", "", ""},
        {"Pieter", "van der Berg", "Den Haag", "", "", ""},
        {"Siobhán", "O'Neil", "Baile Átha Cliath", "Siobha\u0301n", "", "Baile A\u0301tha Cliath"},
    };
    return cases;
}

TEST_P(SyncServerTest, NamesInManyScriptsStayExactOnBothSides) {
    // Ours go up with every byte of the names as they are here.
    for (const NameCase& name : name_cases()) {
        AddressFields fields = person(name.first, name.last);
        fields[address_city] = name.city;
        here().add(fields);
    }
    EXPECT_EQ(sync_ok().sent, static_cast<int32_t>(name_cases().size()));
    std::multiset<std::string> names, cities;
    for (const auto& [href, card] : phone().cards()) {
        for (const std::string& n : values_of(card.body, "N")) names.insert(n);
        for (const std::string& adr : values_of(card.body, "ADR")) cities.insert(adr);
    }
    for (const NameCase& name : name_cases()) {
        SCOPED_TRACE(name.first + " " + name.last);
        EXPECT_EQ(names.count(name.last + ";" + name.first + ";;;"), 1u);
        EXPECT_EQ(cities.count(";;;" + name.city + ";;;"), 1u);
    }

    // The phone's come in exact, composed where the phone wrote them
    // decomposed, and nothing is sent back for that.
    const auto either = [](const std::string& phone, const std::string& ours) { return phone.empty() ? ours : phone; };
    std::map<std::string, std::string> etags;
    for (size_t i = 0; i < name_cases().size(); ++i) {
        const NameCase& name = name_cases()[i];
        const std::string uid = "phone-name-" + std::to_string(i);
        const std::string href =
            phone().add(uid, server_card(uid, either(name.phone_first, name.first), either(name.phone_last, name.last),
                                         {"TEL;TYPE=CELL:+1 555 01" + std::to_string(10 + i),
                                          "ADR;TYPE=HOME:;;;" + either(name.phone_city, name.city) + ";;;"}));
        etags[href] = phone().card(href).etag;
    }
    EXPECT_EQ(sync_ok().text(), std::to_string(name_cases().size()) + " received, 0 sent, 0 deleted");
    Contacts expected;
    for (size_t i = 0; i < name_cases().size(); ++i) {
        const NameCase& name = name_cases()[i];
        AddressFields fields = person(name.first, name.last);
        fields[address_city] = name.city;
        expected.push_back(fields);
        fields[address_cell_phone] = "+1 555 01" + std::to_string(10 + i);
        expected.push_back(fields);
    }
    EXPECT_EQ(here().contacts(), sorted(expected));
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
    for (const auto& [href, etag] : etags) EXPECT_EQ(phone().card(href).etag, etag) << href;
    EXPECT_EQ(here().pairs(), 2 * name_cases().size());
}

// ---- a second data folder ---------------------------------------------------------------------------

TEST_P(SyncServerTest, ASecondDataFolderOnTheSameBookConverges) {
    Device& laptop = here();
    Device desktop(server(), book_url_);
    laptop.add(person("Ann", "Lee", "ann@example.org"));
    laptop.add(person("Bob", "Ng"));
    sync_ok(laptop);
    desktop.add(person("Cy", "Ode"));
    EXPECT_EQ(sync_ok(desktop).text(), "2 received, 1 sent, 0 deleted");
    EXPECT_EQ(sync_ok(laptop).text(), "1 received, 0 sent, 0 deleted");
    EXPECT_EQ(laptop.contacts(), desktop.contacts());
    EXPECT_EQ(laptop.contacts().size(), 3u);

    // Lee edited on both, Ng deleted on the desktop, Ode edited on the
    // laptop: the later sync keeps both versions of Lee.
    AddressFields lee = laptop.fields_of("Lee");
    lee[address_city] = "Oslo";
    laptop.edit(laptop.id_of("Lee"), lee);
    lee[address_city] = "Bergen";
    desktop.edit(desktop.id_of("Lee"), lee);
    desktop.remove(desktop.id_of("Ng"));
    AddressFields ode = laptop.fields_of("Ode");
    ode[address_zip] = "0150";
    laptop.edit(laptop.id_of("Ode"), ode);
    sync_ok(laptop);
    EXPECT_EQ(sync_ok(desktop).conflicts, 1);
    sync_ok(laptop);

    EXPECT_EQ(laptop.contacts(), desktop.contacts());
    EXPECT_EQ(laptop.contacts(), phone().contacts());
    EXPECT_EQ(laptop.fields_of("Lee")[address_city], "Oslo");
    EXPECT_EQ(laptop.fields_of("Lee (conflict)")[address_city], "Bergen");
    EXPECT_EQ(laptop.id_of("Ng"), 0);
    EXPECT_EQ(desktop.fields_of("Ode"), ode);
    EXPECT_EQ(laptop.pairs(), desktop.pairs());
    EXPECT_EQ(sync_ok(desktop).text(), "0 received, 0 sent, 0 deleted");
}

// ---- random rounds ----------------------------------------------------------------------------------

// The entries by their fields (then their key): the order a seed picks from,
// the same in every run (hrefs hold random UUIDs, and the ids the sync
// gives follow the order of the hrefs).
template <typename Key>
std::vector<std::pair<AddressFields, Key>> in_order(const std::map<Key, AddressFields>& entries) {
    std::vector<std::pair<AddressFields, Key>> out;
    for (const auto& [key, fields] : entries) out.emplace_back(fields, key);
    std::sort(out.begin(), out.end());
    return out;
}

// Random adds, edits and deletions here and on the phone, a sync after each
// round: both sides then hold the same contacts (conflict copies included),
// and a contact nobody deleted is there exactly once on each. Each contact
// carries its own Last ("P7"), which no edit touches; a conflict copy's ends
// in " (conflict)". QF_SYNC_SEED runs another seed.
TEST_P(SyncServerTest, RandomRoundsConverge) {
    unsigned seed = GetParam() == DavServerKind::radicale ? 20240611u : 20240612u;
    if (const char* chosen = std::getenv("QF_SYNC_SEED")) seed = static_cast<unsigned>(std::strtoul(chosen, nullptr, 10));
    SCOPED_TRACE("seed " + std::to_string(seed) + " (QF_SYNC_SEED=" + std::to_string(seed) + " runs it again)");
    std::mt19937 random(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

    const std::vector<std::string> firsts = {"Ann", "Ørjan", "Zoë", "İlker", "Søren"};
    const std::vector<std::string> cities = {"Oslo", "Łódź", "İstanbul", ""};
    const std::vector<std::string> emails = {"a@example.org", "ørjan@example.no", ""};
    const std::vector<std::string> phones = {"555 0100", "+47 912 34 567", ""};
    const std::vector<std::string> companies = {"Zoë, Inc.", "Fjord; AS", ""};
    int next_tag = 0;
    std::set<std::string> created, targeted;

    const auto act_here = [&] {
        for (size_t n = pick(4); n > 0; --n) {
            const auto listed = in_order(here().listed());
            const size_t what = pick(3);
            if (what == 0 || listed.empty()) {
                const std::string tag = "P" + std::to_string(next_tag++);
                AddressFields fields = person(firsts[pick(firsts.size())], tag, emails[pick(emails.size())]);
                fields[address_city] = cities[pick(cities.size())];
                created.insert(tag);
                here().add(fields);
                continue;
            }
            const auto& [fields, id] = listed[pick(listed.size())];
            if (what == 2) {
                targeted.insert(fields[address_last]);
                here().remove(id);
                continue;
            }
            AddressFields changed = fields;
            switch (pick(5)) {
                case 0: changed[address_first] = firsts[pick(firsts.size())]; break;
                case 1: changed[address_city] = cities[pick(cities.size())]; break;
                case 2: changed[address_email] = emails[pick(emails.size())]; break;
                case 3: changed[address_home_phone] = phones[pick(phones.size())]; break;
                default: changed[address_company] = companies[pick(companies.size())]; break;
            }
            here().edit(id, changed);
        }
    };
    const auto act_on_phone = [&] {
        for (size_t n = pick(3); n > 0; --n) {
            const auto listing = phone().cards();
            std::map<std::string, AddressFields> on_server;
            for (const auto& [href, card] : listing) on_server[href] = vcard_fields(card.body);
            const auto cards = in_order(on_server);
            const size_t what = pick(3);
            if (what == 0 || cards.empty()) {
                const std::string tag = "P" + std::to_string(next_tag++);
                const std::string uid = "phone-" + tag;
                std::vector<std::string> more;
                const std::string email = emails[pick(emails.size())];
                if (!email.empty()) more.push_back("EMAIL;TYPE=INTERNET:" + email);
                const std::string number = phones[pick(phones.size())];
                if (!number.empty()) more.push_back("TEL;TYPE=HOME:" + number);
                created.insert(tag);
                phone().add(uid, server_card(uid, firsts[pick(firsts.size())], tag, more));
                continue;
            }
            const std::string href = cards[pick(cards.size())].second;
            const std::string& old = listing.at(href).body;
            const std::string last = on_server.at(href)[address_last];
            if (what == 2) {
                targeted.insert(last);
                phone().remove(href);
                continue;
            }
            std::string body;
            switch (pick(5)) {
                case 0: {
                    const std::string first = firsts[pick(firsts.size())];
                    body = with_property(with_property(old, "N", "N:" + last + ";" + first + ";;;"), "FN",
                                         "FN:" + first + " " + last);
                    break;
                }
                case 1: {
                    const std::string city = cities[pick(cities.size())];
                    body = with_property(old, "ADR", city.empty() ? "" : "ADR;TYPE=HOME:;;;" + city + ";;;");
                    break;
                }
                case 2: {
                    const std::string email = emails[pick(emails.size())];
                    body = with_property(old, "EMAIL", email.empty() ? "" : "EMAIL;TYPE=INTERNET:" + email);
                    break;
                }
                case 3: {
                    const std::string number = phones[pick(phones.size())];
                    body = with_property(old, "TEL", number.empty() ? "" : "TEL;TYPE=HOME:" + number);
                    break;
                }
                default: {
                    const std::string company = companies[pick(companies.size())];
                    body = with_property(old, "ORG", company.empty() ? "" : "ORG:" + escaped(company));
                    break;
                }
            }
            phone().rewrite(href, body);
        }
    };

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        act_here();
        act_on_phone();
        sync_ok();
        const Contacts ours = here().contacts();
        ASSERT_EQ(ours, phone().contacts());
        ASSERT_EQ(here().pairs(), ours.size());
        std::map<std::string, int> originals;
        for (const AddressFields& fields : ours)
            if (!fields[address_last].ends_with("(conflict)")) ++originals[fields[address_last]];
        for (const auto& [tag, count] : originals) {
            ASSERT_EQ(count, 1) << tag << " is there more than once";
        }
        for (const std::string& tag : created) {
            if (!targeted.contains(tag)) {
                ASSERT_TRUE(originals.contains(tag)) << tag << " was lost";
            }
        }
    }
    EXPECT_EQ(sync_ok().text(), "0 received, 0 sent, 0 deleted");
}

INSTANTIATE_TEST_SUITE_P(SyncServers, SyncServerTest,
                         ::testing::Values(DavServerKind::radicale, DavServerKind::xandikos),
                         [](const ::testing::TestParamInfo<DavServerKind>& info) {
                             return info.param == DavServerKind::radicale ? std::string("Radicale")
                                                                          : std::string("Xandikos");
                         });

}  // namespace
}  // namespace qf
