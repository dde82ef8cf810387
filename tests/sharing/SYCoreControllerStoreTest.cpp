/*
 * Checks the shared SYCoreController's Core Data store: creating it from the bundled seed on first
 * use, the Service and favourite model and its delete rules, favourite ordering and blacklisting,
 * and recovery when the SQLite file is damaged or its folder cannot be written. Tests reach the
 * store through the core and the view-controller helpers. They call resetSharedInstanceForTesting
 * so the next call reopens the file, which is how saved state is verified. LogLines captures NSLog
 * output so recovery paths can be held to a single line, and damageTable corrupts a table's pages
 * directly through SQLite and file writes.
 */
#include "sharing/SYCoreController.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSPersistentStore.h"
#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/NSLog.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYFavouriteListViewController.h"
#include "tests/sharing/SharingStoreFixture.h"

namespace {

const std::vector<std::string> kSeed{"mailto:Email", "facebook:Facebook", "stumbleupon:StumbleUpon",
                                     "tumblr:Tumblr", "twitter:Twitter"};

// Collects "Name" from each dictionary that getAllServices returns, and gives an empty list when
// there is no result.
std::vector<std::string> namesOf(const std::optional<Value>& services) {
    std::vector<std::string> names;
    if (!services) return names;
    for (const auto& service : *services->ifArray()) names.push_back(service["Name"].stringValue());
    return names;
}

std::vector<std::string> codesOfServices(const std::optional<std::vector<NSManagedObjectPtr>>& services) {
    std::vector<std::string> codes;
    if (services) {
        for (const auto& service : *services) codes.push_back(service->valueForKey("Code").stringValue());
    }
    return codes;
}

class LogLines {
public:
    LogLines() {
        // The sink is swapped for the object's lifetime and restored on destruction, so log
        // capture ends with the enclosing scope.
        previous_ = NSLogSetSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogLines() { NSLogSetSink(previous_); }
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    NSLogSink previous_;
};

// Overwrites the first page of `table` in the SQLite file at `path` with
// garbage, leaving the file's header and schema sound (so the file still
// opens), and marks the file changed so that an open connection reads it again.
void damageTable(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    // The file is opened read-only, only to learn its page size and the table's root page; the
    // connection is closed before the raw write.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    int64_t pageSize = 0, rootPage = 0;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
    if (sqlite3_step(statement) == SQLITE_ROW) pageSize = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement) == SQLITE_ROW) rootPage = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    ASSERT_GT(pageSize, 0);
    // Page 1 holds the header and schema, so a root page above 1 is required for the damage to
    // spare what makes the file openable.
    ASSERT_GT(rootPage, 1);

    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // Pages are numbered from 1, so page n starts at (n - 1) * pageSize; for example, with
    // 4096-byte pages, root page 3 starts at offset 8192.
    file.seekp((rootPage - 1) * pageSize);
    const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    // The header's change counter (bytes 24-27, big-endian) tells a connection
    // that its cached pages are stale.
    unsigned char counter[4] = {};
    file.seekg(24);
    file.read(reinterpret_cast<char*>(counter), 4);
    // The four bytes are read as one big-endian number; for example, 00 00 01 02 becomes 258.
    uint32_t value = (uint32_t(counter[0]) << 24) | (uint32_t(counter[1]) << 16) | (uint32_t(counter[2]) << 8) | counter[3];
    // Unsigned arithmetic wraps at 2^32, so the counter changes even from its maximum value.
    ++value;
    const unsigned char bumped[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                     static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    file.seekp(24);
    file.write(reinterpret_cast<const char*>(bumped), 4);
    ASSERT_TRUE(file.good());
}

}  // namespace

using SYCoreControllerStore = SharingStoreFixture;

TEST_F(SYCoreControllerStore, FirstUseCopiesTheSeedAndListsByName) {
    // The fixture starts with no store file, so the call below must create one.
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(SYCoreController::storePath()));
    auto services = SYCoreController::getAllServices();
    ASSERT_TRUE(services);
    EXPECT_EQ(namesOf(services), (std::vector<std::string>{"Email", "Facebook", "StumbleUpon", "Tumblr", "Twitter"}));
    // The dictionaries expose "ServiceCode" and "ImageData", and the first, in name order, is
    // mailto with icon bytes.
    EXPECT_EQ((*services)[0]["ServiceCode"], Value("mailto"));
    EXPECT_TRUE((*services)[0]["ImageData"].isData());
    EXPECT_EQ(SYCoreController::storePath(), SYCoreController::applicationCacheDirectory() + "/SHARELY.db");
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(SYCoreController::storePath()));
    EXPECT_EQ(storedServices(), kSeed);
}

TEST_F(SYCoreControllerStore, ModelCascadesFromServiceToFavouriteOnly) {
    const auto& context = core()->managedObjectContext();
    ASSERT_TRUE(SYFavouriteListViewController::addService("facebook", context));
    ASSERT_TRUE(SYFavouriteListViewController::addService("twitter", context));
    // Deleting a favourite entry leaves its service.
    context->deleteObject(service("twitter")->objectForKey("FavouriteItem"));
    core()->managedObjectContextSave();
    EXPECT_TRUE(service("twitter"));
    // Deleting a service deletes its favourite entry.
    context->deleteObject(service("facebook"));
    core()->managedObjectContextSave();
    EXPECT_TRUE(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()).empty());

    // A newly inserted Service carries the model's default code and name.
    auto bare = NSEntityDescription::insertNewObjectForEntityForName("Service", context);
    EXPECT_EQ(bare->valueForKey("Code"), Value("SerivceCode"));
    EXPECT_EQ(bare->valueForKey("Name"), Value("ServiceName"));
}

TEST_F(SYCoreControllerStore, FavouritesListNewestFirst) {
    const auto& context = core()->managedObjectContext();
    EXPECT_TRUE(SYFavouriteListViewController::addService("facebook", context));
    EXPECT_TRUE(SYFavouriteListViewController::addService("twitter", context));
    EXPECT_TRUE(SYFavouriteListViewController::addService("mailto", context));
    // A repeated add and an unknown code both return false without changing the menu.
    EXPECT_FALSE(SYFavouriteListViewController::addService("twitter", context));
    EXPECT_FALSE(SYFavouriteListViewController::addService("no-such-service", context));
    // The menu lists newest first: added facebook, twitter, mailto, listed mailto, twitter,
    // facebook.
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"mailto", "twitter", "facebook"}));
    // Item type 1 leaves mailto out of the same favourites.
    EXPECT_EQ(codesOf(SYFavouriteListViewController::favouritesForItemType(1)),
              (std::vector<std::string>{"twitter", "facebook"}));
    EXPECT_TRUE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(service("mailto"), context));
    EXPECT_FALSE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(service("tumblr"), context));
    EXPECT_FALSE(SYFavouriteListViewController::doesFavouriteMenuContainsObject(nullptr, context));

    // Setting the menu replaces it, and the listing is the given order reversed, in line with
    // newest first.
    core()->setFavouriteMenuServices({"tumblr", "facebook", "stumbleupon"});
    core()->managedObjectContextSave();
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"stumbleupon", "facebook", "tumblr"}));

    // Saved: a second core on the same file sees the same menu.
    SYCoreController::resetSharedInstanceForTesting();
    // After the reset a new core reads the file, so this checks the save reached disk.
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              (std::vector<std::string>{"stumbleupon", "facebook", "tumblr"}));
    SYFavouriteListViewController::deleteAllFavouriteMenuItems();
    EXPECT_TRUE(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()).empty());
}

TEST_F(SYCoreControllerStore, BlacklistingHidesServicesAndDropsTheirFavourites) {
    const auto& context = core()->managedObjectContext();
    SYFavouriteListViewController::addService("tumblr", context);
    SYFavouriteListViewController::addService("facebook", context);
    // The unknown code "not-there" is ignored, and blacklisting tumblr removes its favourite.
    core()->setBlackListedServices({"tumblr", "not-there"});
    EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
              std::vector<std::string>{"facebook"});
    // Both item types leave out the blacklisted tumblr; type 1 also leaves out mailto and
    // stumbleupon.
    EXPECT_EQ(codesOfServices(SYAllServicesViewController::servicesForItemType(0)),
              (std::vector<std::string>{"mailto", "facebook", "stumbleupon", "twitter"}));
    EXPECT_EQ(codesOfServices(SYAllServicesViewController::servicesForItemType(1)),
              (std::vector<std::string>{"facebook", "twitter"}));
    SYCoreController::resetSharedInstanceForTesting();
    // After a reset the flag is still set, so blacklisting is saved.
    EXPECT_NE(service("tumblr")->valueForKey("IsBlackListed").integerValue(), 0);
}

// A damaged store is only a cache: it is set aside for a look, with one line
// saying so, and the catalogue is rebuilt from the seed in the same run,
// however the damage shows (at open, or only once its pages are read).
TEST_F(SYCoreControllerStore, DamagedStoreIsSetAsideAndRebuiltFromTheSeed) {
    struct Row {
        const char* name;
        void (*damage)(const std::string& path);
    };
    const std::array<Row, 3> rows{{
        {"not a database",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc)
                 << "this is not a catalogue store, only bytes that look like nothing at all";
         }},
        {"empty file", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }},
        {"damaged pages that still open", [](const std::string& path) { damageTable(path, "Service"); }},
    }};
    const std::string path = SYCoreController::storePath();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A sound store from an earlier run, then damaged while the program was away.
        SYCoreController::resetSharedInstanceForTesting();
        // Removing the file makes the next call copy a sound store from the seed.
        std::filesystem::remove(path);
        ASSERT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
        // The core is dropped before the damage, so the damage meets a closed file, as after a
        // restart.
        SYCoreController::resetSharedInstanceForTesting();
        row.damage(path);
        std::filesystem::remove(path + ".damaged");

        // Capture starts after the setup, so only lines logged during recovery are counted.
        LogLines log;
        EXPECT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
        EXPECT_EQ(storedServices(), kSeed);
        EXPECT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
        const std::string line = log.lines.empty() ? std::string() : log.lines[0];
        EXPECT_NE(line.find("is damaged"), std::string::npos) << line;
        EXPECT_NE(line.find(path + ".damaged"), std::string::npos) << line;
        EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
        // The rebuilt store keeps what is saved in it.
        EXPECT_TRUE(SYFavouriteListViewController::addService("twitter", core()->managedObjectContext()));
        core()->managedObjectContextSave();
        SYCoreController::resetSharedInstanceForTesting();
        EXPECT_EQ(codesOf(SYFavouriteListViewController::getAllServiceInFavouriteMenu()),
                  std::vector<std::string>{"twitter"});
        // Clearing the favourite and resetting gives the next row a clean start.
        SYFavouriteListViewController::deleteAllFavouriteMenuItems();
        core()->managedObjectContextSave();
        SYCoreController::resetSharedInstanceForTesting();
    }
}

// Damage that appears while the store is open shows only when a query reads
// it: that query's failure sets the file aside and rebuilds it too.
TEST_F(SYCoreControllerStore, AQueryThatFindsDamageRebuildsTheStore) {
    ASSERT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
    const std::string path = SYCoreController::storePath();
    // The store stays open here; the bumped change counter makes the connection reread the damaged
    // page on the next query.
    damageTable(path, "Service");
    LogLines log;
    EXPECT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
    ASSERT_EQ(log.lines.size(), 1u) << ::testing::PrintToString(log.lines);
    EXPECT_NE(log.lines[0].find("is damaged"), std::string::npos) << log.lines[0];
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    EXPECT_EQ(storedServices(), kSeed);
}

TEST_F(SYCoreControllerStore, UnwritableCachesFolderFallsBackWithoutStopping) {
    // A file where the caches folder should be: nothing can be created in it.
    const std::string caches = SYCoreController::applicationCacheDirectory();
    // A plain file takes the place of the caches folder, so nothing can be created under that
    // path.
    std::filesystem::remove_all(caches);
    { std::ofstream blocker(caches); }
    LogLines log;
    EXPECT_EQ(namesOf(SYCoreController::getAllServices()).size(), kSeed.size());
    EXPECT_TRUE(log.mentions("Failed to create writable database file"));
    ASSERT_TRUE(core()->persistentStoreCoordinator()->store());
    // The fallback store is expected to live under /tmp/ for this run.
    EXPECT_NE(core()->persistentStoreCoordinator()->store()->path().find("/tmp/"), std::string::npos);
    // The catalogue still works for this run.
    EXPECT_TRUE(SYFavouriteListViewController::addService("twitter", core()->managedObjectContext()));
}
