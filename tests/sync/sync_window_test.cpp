// The contacts' sync through the window, against a real Radicale: the
// Account button's dialog finds the user's address book, the sync offered
// right after sends the book, and the line under the panel says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/command_line.h"
#include "platform/scripted_platform.h"
#include "sync/carddav_client.h"
#include "app/test_env.h"
#include "sync/dav_servers.h"

namespace qf {
namespace {

TEST(SyncWindowTest, TheAccountIsSetUpAndTheBookSentFromTheAddressScreen) {
    std::unique_ptr<test::DavServer> server = test::start_radicale();
    const std::string book = server->make_address_book("contacts", "Contacts");
    test::TempEnv env;
    // No secret store here: the password is kept for the run only.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + env.root() + "/no-bus");
    {
        std::ofstream(env.data() + "quillfield.conf") << "update_host =\n";
        std::ofstream cards(env.root() + "/c.vcf", std::ios::binary);
        cards << "BEGIN:VCARD\nVERSION:3.0\nN:Dvořák;Antonín;;;\nTEL;TYPE=HOME:+420 221 234 567\nEND:VCARD\n";
    }
    std::ostringstream out, err;
    ASSERT_EQ(run_command_line({"--import", env.root() + "/c.vcf"}, env.program(), out, err), 0) << err.str();

    ScriptedPlatform p;
    p.focus(true);
    p.wait(300);
    p.type("c");  // Account
    p.wait(300);
    p.type(server->origin() + "/");
    p.key(Key::tab);
    p.type(server->user());
    p.key(Key::tab);
    p.type(server->password());
    p.key(Key::enter);
    p.wait(3000);          // the address book is looked for on a worker thread
    p.key(Key::enter);     // "Sync the address book with "Contacts" now?" Yes
    p.wait(3000);
    ASSERT_EQ(run_quillfield(p, {"address"}, env.program()), 0);

    EXPECT_TRUE(std::filesystem::exists(env.data() + "carddav.db"));
    CardDavClient client(server->account(book));
    CardChanges changes;
    ASSERT_TRUE(client.changes_since("", changes).ok());
    ASSERT_EQ(changes.changed.size(), 1u) << server->log();
    std::vector<RemoteCard> cards;
    ASSERT_TRUE(client.fetch({changes.changed[0].href}, cards).ok());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_NE(cards[0].body.find("Dvořák"), std::string::npos) << cards[0].body;
    EXPECT_NE(cards[0].body.find("+420 221 234 567"), std::string::npos) << cards[0].body;
    // Nothing of the password reached the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(env.data())) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.find(server->password()), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace qf
