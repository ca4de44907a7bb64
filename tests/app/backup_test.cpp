// Backups and restores from the command line: every data file comes back
// byte for byte, through links and with the vault's mode; an archive that is
// cut, altered or holds anything it should not is refused with nothing on
// disk changed; replaced files are kept in a dated folder.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/backup.h"
#include "app/command_line.h"
#include "app/instance_lock.h"
#include "app/test_env.h"
#include "platform/archive.h"
#include "shell/files.h"

#include <sqlite3.h>

namespace qf {
namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes, int mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

// Bytes no text file would hold: NULs, high bytes, line ends of both kinds.
std::string binary(const std::string& seed, size_t size) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i)
        bytes += static_cast<char>((seed[i % seed.size()] * 7 + i * 13) & 0xff);
    return bytes;
}

// Everything under a folder: each entry's kind, mode and bytes or link
// target, by its path inside the folder.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string state = std::to_string(info.st_mode) + ":";
        if (entry.is_symlink()) state += "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) state += read_file(entry.path());
        entries[name] = state;
    }
    return entries;
}

// The names of the data folder's entries that start with `prefix`, sorted.
std::vector<std::string> names_starting(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A tar archive made by libarchive's own writer, so the refusals below are
// tested on archives the program did not make.
struct Member {
    enum Kind { file, symlink, hardlink, folder, device };
    std::string name, bytes;  // bytes: a link's target for the links
    Kind kind = file;
};

std::string tar_of(const std::vector<Member>& members) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_ustar(a);
    archive_write_open2(
        a, &out, nullptr,
        [](archive*, void* sink, const void* bytes, size_t count) -> la_ssize_t {
            static_cast<std::string*>(sink)->append(static_cast<const char*>(bytes), count);
            return static_cast<la_ssize_t>(count);
        },
        nullptr, nullptr);
    for (const Member& m : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, m.name.c_str());
        archive_entry_set_perm(entry, 0600);
        archive_entry_set_filetype(entry, m.kind == Member::symlink  ? AE_IFLNK
                                          : m.kind == Member::folder ? AE_IFDIR
                                          : m.kind == Member::device ? AE_IFCHR
                                                                     : AE_IFREG);
        if (m.kind == Member::symlink) archive_entry_set_symlink(entry, m.bytes.c_str());
        if (m.kind == Member::hardlink) archive_entry_set_hardlink(entry, m.bytes.c_str());
        archive_entry_set_size(entry, m.kind == Member::file ? static_cast<la_int64_t>(m.bytes.size()) : 0);
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << m.name;
        if (m.kind == Member::file) archive_write_data(a, m.bytes.data(), m.bytes.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

std::string manifest_line(const Member& m) {
    return m.name + " " + std::to_string(m.bytes.size()) + " " + sha256_hex(m.bytes.data(), m.bytes.size()) + "\n";
}

std::string manifest_of(const std::vector<Member>& files) {
    std::string text = "Quillfield backup 1\n";
    for (const Member& m : files) text += manifest_line(m);
    return text;
}

class BackupTest : public test::CommandLineTest {
protected:
    std::string data(const std::string& name) const { return env.data() + name; }

    // A data folder as a user's looks: the vehicle log is a link into
    // another folder, the vault private, a print profile and the settings.
    void seed(const std::string& version) {
        fs::create_directories(path("elsewhere"));
        write_file(data("address10.dat"), binary("address" + version, 5000));
        write_file(data("password10.dat"), binary("vault" + version, 1234), 0600);
        write_file(path("elsewhere/vehicles.dat"), binary("vehicle" + version, 70000));
        if (!fs::is_symlink(data("vehicle11.dat")))
            fs::create_symlink("../elsewhere/vehicles.dat", data("vehicle11.dat"));
        write_file(data("setup10.dat"), binary("setup" + version, 300), 0640);
        write_file(data("quillfield.conf"), "help_host = help." + version + ".example\n");
        write_file(data("AP950412.dat"), binary("envelope" + version, 800));
    }

    // The data files as the members of a sound backup, MANIFEST last.
    std::vector<Member> members_of_data() const {
        std::vector<Member> members;
        for (const char* name :
             {"address10.dat", "password10.dat", "vehicle11.dat", "setup10.dat", "quillfield.conf", "AP950412.dat"})
            members.push_back({name, read_file(data(name))});
        members.push_back({"MANIFEST", manifest_of(members)});
        return members;
    }
};

TEST_F(BackupTest, RestoresEveryFileByteForByteIntoAnEmptyDataFolder) {
    seed("one");
    const std::vector<Member> files = members_of_data();
    ASSERT_EQ(run({"--backup", path("saved.tar")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Backed up 6 files to " + path("saved.tar") + ".\n");
    EXPECT_EQ(test::mode_of(path("saved.tar")), 0600);  // it holds the addresses in plain text
    EXPECT_EQ(names_starting(env.root(), ".saved.tar"), std::vector<std::string>{});

    // The archive holds the files under their own names (the link's bytes,
    // not the link) and a MANIFEST of the same sizes and digests.
    {
        FileHandle archive(::open(path("saved.tar").c_str(), O_RDONLY));
        TarReader reader(archive.fd());
        std::map<std::string, std::string> members;
        TarMember member;
        std::string error;
        while (reader.next(member, error) == TarReader::Next::member) {
            EXPECT_TRUE(member.plain_file) << member.name;
            std::string bytes(static_cast<size_t>(member.size), '\0');
            EXPECT_EQ(reader.read(bytes.data(), bytes.size(), error), member.size);
            members[member.name] = bytes;
        }
        ASSERT_EQ(members.size(), files.size());
        for (const Member& m : files) EXPECT_EQ(members[m.name], m.bytes) << m.name;
    }

    fs::create_directories(path("fresh"));
    env.set("QUILLFIELD_DATA_DIR", path("fresh"));
    ASSERT_EQ(run({"--restore", path("saved.tar")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Restored 6 files from " + path("saved.tar") + ".\n");
    EXPECT_EQ(err.str(), "");
    for (const Member& m : files)
        if (m.name != "MANIFEST") {
            EXPECT_EQ(read_file(path("fresh/" + m.name)), m.bytes) << m.name;
        }
    EXPECT_EQ(test::mode_of(path("fresh/password10.dat")), 0600);
    EXPECT_EQ(names_starting(path("fresh"), "."), std::vector<std::string>{});
    EXPECT_EQ(names_starting(path("fresh"), "before-restore"), std::vector<std::string>{});
}

TEST_F(BackupTest, RestoreOverDataKeepsWhatItReplacesInADatedFolder) {
    seed("old");
    ASSERT_EQ(run({"--backup", path("old.tar")}), 0) << err.str();
    const std::vector<Member> backed_up = members_of_data();
    seed("new");
    fs::remove(data("AP950412.dat"));                              // missing now: nothing to keep of it
    write_file(data("AP262100.dat"), "a profile the backup does not hold");  // left as it is
    ::chmod(data("password10.dat").c_str(), 0644);                // the vault ends private again
    const std::vector<Member> replaced = members_of_data();

    ASSERT_EQ(run({"--restore", path("old.tar")}), 0) << err.str();
    const std::vector<std::string> kept = names_starting(env.data(), "before-restore-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(out.str(), "Restored 6 files from " + path("old.tar") + ". The files it replaced are kept in " +
                             env.data() + kept[0] + ".\n");
    for (const Member& m : backed_up)
        if (m.name != "MANIFEST") {
            EXPECT_EQ(read_file(data(m.name)), m.bytes) << m.name;
        }
    for (const Member& m : replaced) {
        if (m.name == "MANIFEST") continue;
        const std::string copy = data(kept[0] + "/" + m.name);
        if (m.name == "AP950412.dat") {
            EXPECT_FALSE(fs::exists(copy));
        } else {
            EXPECT_EQ(read_file(copy), m.bytes) << m.name;
        }
    }
    EXPECT_TRUE(fs::is_symlink(data("vehicle11.dat")));  // written through the link
    EXPECT_EQ(read_file(path("elsewhere/vehicles.dat")), backed_up[2].bytes);
    EXPECT_EQ(test::mode_of(data("password10.dat")), 0600);
    EXPECT_EQ(test::mode_of(data("setup10.dat")), 0640);
    EXPECT_EQ(read_file(data("AP262100.dat")), "a profile the backup does not hold");

    // A second restore the same day never writes over the first one's copies.
    const auto first_copies = snapshot(data(kept[0]));
    ASSERT_EQ(run({"--restore", path("old.tar")}), 0) << err.str();
    EXPECT_EQ(names_starting(env.data(), "before-restore-"), (std::vector<std::string>{kept[0], kept[0] + "-2"}));
    EXPECT_EQ(snapshot(data(kept[0])), first_copies);
    EXPECT_EQ(read_file(data(kept[0] + "-2/address10.dat")), backed_up[0].bytes);
}

// The sync's database goes into the backup as SQLite sees it: what a
// transaction still open has not committed is not in the copy, and a
// journal left beside the database a restore replaces is not rolled back
// into the restored one.
TEST_F(BackupTest, TheSyncDatabaseIsCopiedThroughSqliteAndRestoredWithoutAStaleJournal) {
    const auto rows = [](const std::string& file) {
        sqlite3* db = nullptr;
        std::string got;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "SELECT name FROM pairs ORDER BY name",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) += std::string(values[0]) + ";";
                    return 0;
                },
                &got, nullptr);
        }
        sqlite3_close(db);
        return got;
    };
    write_file(data("address10.dat"), binary("address", 500));
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(data("carddav.db").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode=DELETE; CREATE TABLE pairs(name TEXT);"
                           "INSERT INTO pairs VALUES('Dvořák'), ('Anderson');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // A sync in the middle of a step: its change is not committed yet.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN; INSERT INTO pairs VALUES('uncommitted');", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(run({"--backup", path("saved.tar")}), 0) << err.str();
    EXPECT_EQ(out.str(), "Backed up 2 files to " + path("saved.tar") + ".\n");
    ASSERT_EQ(sqlite3_exec(writer, "COMMIT; INSERT INTO pairs VALUES('later');", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    EXPECT_EQ(rows(data("carddav.db")), "Anderson;Dvořák;later;uncommitted;");

    // A journal lies beside the database (as a crash leaves one): the
    // restore takes it away with the file it belongs to.
    write_file(data("carddav.db-journal"), binary("journal", 2000));
    ASSERT_EQ(run({"--restore", path("saved.tar")}), 0) << err.str();
    EXPECT_FALSE(fs::exists(data("carddav.db-journal")));
    EXPECT_EQ(rows(data("carddav.db")), "Anderson;Dvořák;");
    EXPECT_EQ(test::mode_of(data("carddav.db")), 0600);
}

TEST_F(BackupTest, AnArchiveFromAnotherTarWriterIsTaken) {
    seed("data");
    const std::vector<Member> members = members_of_data();
    write_file(path("other.tar"), tar_of(members));
    fs::create_directories(path("fresh"));
    env.set("QUILLFIELD_DATA_DIR", path("fresh"));
    ASSERT_EQ(run({"--restore", path("other.tar")}), 0) << err.str();
    for (const Member& m : members)
        if (m.name != "MANIFEST") {
            EXPECT_EQ(read_file(path("fresh/" + m.name)), m.bytes) << m.name;
        }
}

// ---- archives that are refused --------------------------------------------------

struct HostileArchive {
    const char* label;
    std::string (*make)(std::vector<Member> sound);  // from the members of a sound backup
    const char* reason;                               // what the message says is wrong
};

void PrintTo(const HostileArchive& c, std::ostream* os) { *os << c.label; }

// The offset of the first byte of a member's data in a tar of `members`.
size_t data_offset(const std::string& tar, const std::string& bytes) {
    const size_t at = tar.find(bytes);
    EXPECT_NE(at, std::string::npos);
    return at;
}

const HostileArchive hostile_archives[] = {
    {"cut inside a file",
     [](std::vector<Member> m) {
         const std::string tar = tar_of(m);
         return tar.substr(0, data_offset(tar, m[2].bytes) + 1000);
     },
     "Truncated"},
    {"one byte altered",
     [](std::vector<Member> m) {
         std::string tar = tar_of(m);
         tar[data_offset(tar, m[0].bytes) + 100] ^= 0x01;
         return tar;
     },
     "is not what its MANIFEST says"},
    {"an unknown member",
     [](std::vector<Member> m) {
         m.insert(m.begin() + 1, Member{"notes.txt", "hello"});
         return tar_of(m);
     },
     "\"notes.txt\", which is no data file"},
    {"an unknown member its MANIFEST names too",
     [](std::vector<Member> m) {
         m.pop_back();
         m.push_back({"notes.txt", "hello"});
         m.push_back({"MANIFEST", manifest_of(m)});
         return tar_of(m);
     },
     "\"notes.txt\", which is no data file"},
    {"a member outside the folder",
     [](std::vector<Member> m) {
         m.insert(m.begin(), Member{"../x", "escaped"});
         return tar_of(m);
     },
     "\"../x\", a name with a path"},
    {"a member in a sub-folder",
     [](std::vector<Member> m) {
         m[0].name = "sub/address10.dat";
         return tar_of(m);
     },
     "a name with a path"},
    {"no MANIFEST",
     [](std::vector<Member> m) {
         m.pop_back();
         return tar_of(m);
     },
     "it has no MANIFEST"},
    {"a file its MANIFEST does not name",
     [](std::vector<Member> m) {
         m.back().bytes = manifest_of({m[0], m[1]});
         return tar_of(m);
     },
     "which its MANIFEST does not name"},
    {"a MANIFEST naming a file it does not hold",
     [](std::vector<Member> m) {
         m.erase(m.begin() + 3);
         return tar_of(m);
     },
     "which it does not hold"},
    {"a MANIFEST with a wrong size",
     [](std::vector<Member> m) {
         std::string& text = m.back().bytes;
         const std::string size = " " + std::to_string(m[0].bytes.size()) + " ";
         text.replace(text.find(size), size.size(), " " + std::to_string(m[0].bytes.size() + 1) + " ");
         return tar_of(m);
     },
     "is not what its MANIFEST says"},
    {"a MANIFEST without its title",
     [](std::vector<Member> m) {
         m.back().bytes.erase(0, m.back().bytes.find('\n') + 1);
         return tar_of(m);
     },
     "its MANIFEST does not start with"},
    {"a MANIFEST line without a digest",
     [](std::vector<Member> m) {
         m.back().bytes += "AP262100.dat 3\n";
         return tar_of(m);
     },
     "is not \"name size SHA-256\""},
    {"a MANIFEST naming a file twice",
     [](std::vector<Member> m) {
         m.back().bytes += manifest_line(m[0]);
         return tar_of(m);
     },
     "names \"address10.dat\" twice"},
    {"a member twice",
     [](std::vector<Member> m) {
         std::vector<Member> twice(m.size() + 1);
         std::copy(m.begin(), m.end(), twice.begin() + 1);
         twice[0] = m[0];
         return tar_of(twice);
     },
     "\"address10.dat\" twice"},
    {"a symbolic link",
     [](std::vector<Member> m) {
         m[0] = Member{"address10.dat", "/etc/passwd", Member::symlink};
         return tar_of(m);
     },
     "is not a plain file"},
    {"a hard link",
     [](std::vector<Member> m) {
         m[0] = Member{"address10.dat", "setup10.dat", Member::hardlink};
         return tar_of(m);
     },
     "is not a plain file"},
    {"a folder",
     [](std::vector<Member> m) {
         m[0] = Member{"address10.dat", "", Member::folder};
         return tar_of(m);
     },
     "\"address10.dat/\", a name with a path"},
    {"a device",
     [](std::vector<Member> m) {
         m[0] = Member{"address10.dat", "", Member::device};
         return tar_of(m);
     },
     "is not a plain file"},
    {"a MANIFEST too large to hold",
     [](std::vector<Member> m) {
         m.back().bytes += std::string(backup_manifest_limit, '#');
         return tar_of(m);
     },
     "\"MANIFEST\" is too large"},
    {"no archive at all",
     [](std::vector<Member> m) { return m.back().bytes; },
     "is not a sound Quillfield backup"},
};

class HostileArchiveTest : public BackupTest, public testing::WithParamInterface<HostileArchive> {};

TEST_P(HostileArchiveTest, IsRefusedWithNothingChanged) {
    seed("backed up");
    write_file(path("hostile.tar"), GetParam().make(members_of_data()));
    seed("current");
    const auto before = snapshot(env.root());
    EXPECT_EQ(run({"--restore", path("hostile.tar")}), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind(path("hostile.tar") + " is not a sound Quillfield backup: ", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(GetParam().reason), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Nothing was restored."), std::string::npos) << err.str();
    EXPECT_EQ(snapshot(env.root()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchiveTest, testing::ValuesIn(hostile_archives));

// ---- refusals before anything is read ---------------------------------------------

TEST_F(BackupTest, BackupAndRestoreRefuseWhileTheWindowIsOpen) {
    seed("backed up");
    ASSERT_EQ(run({"--backup", path("saved.tar")}), 0) << err.str();
    seed("current");
    ::close(::open(data(".address10.dat.1.2.3").c_str(), O_WRONLY | O_CREAT, 0600));  // the window's own save
    InstanceLock window;
    ASSERT_TRUE(window.acquire(env.lock_file()));
    const auto before = snapshot(env.root());
    for (const char* option : {"--restore", "--backup"}) {
        EXPECT_EQ(run({option, path("saved.tar")}), 1) << option;
        EXPECT_EQ(err.str(), "Quillfield is already running. Please close Quillfield and try again.\n");
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(snapshot(env.root()), before) << option;
    }
}

TEST_F(BackupTest, AFailedBackupLeavesNoArchive) {
    // An empty data folder: nothing to keep is most likely the wrong folder.
    EXPECT_EQ(run({"--backup", path("saved.tar")}), 1);
    EXPECT_EQ(err.str(), "There are no data files in " + env.data() + " to back up.\n");
    // A data file that cannot be read stops the backup: a backup without it
    // would look whole.
    seed("data");
    fs::remove(data("setup10.dat"));
    fs::create_directory(data("setup10.dat"));
    EXPECT_EQ(run({"--backup", path("saved.tar")}), 1);
    EXPECT_EQ(err.str().rfind("setup10.dat could not be read (it is not a plain file).", 0), 0u) << err.str();
    // The backup never takes the name of a data file.
    fs::remove(data("setup10.dat"));
    const std::string book = read_file(data("address10.dat"));
    EXPECT_EQ(run({"--backup", data("address10.dat")}), 1);
    EXPECT_EQ(run({"--backup", data("setup10.dat")}), 1);
    EXPECT_EQ(run({"--backup", path("elsewhere/vehicles.dat")}), 1);
    EXPECT_NE(err.str().find("is one of Quillfield's data files"), std::string::npos) << err.str();
    EXPECT_EQ(read_file(data("address10.dat")), book);
    EXPECT_FALSE(fs::exists(data("setup10.dat")));
    EXPECT_EQ(names_starting(env.root(), "saved.tar"), std::vector<std::string>{});
    EXPECT_EQ(names_starting(env.root(), ".saved.tar"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qf
