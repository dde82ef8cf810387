/*
 * Tests KSKeychainUtils, which reads, stores and deletes a password for a user name and service
 * name, against keychain back ends swapped in through SecKeychainSetBackend. ScriptedBackend wraps
 * an in-memory keychain. It can force any operation to return a chosen status, make an item's data
 * read as missing, and count writes, so each test can prove which writes a call made. Installed
 * scopes a back end to one test or one table row. Error reporting is checked through an error slot
 * that starts out holding a sentinel: success must clear it, and failure must replace it with a
 * code from KSKeychainUtilsErrorDomain. One test uses the real Secret Service when a session bus
 * is available.
 */
#include "networking/storage/KSKeychainUtils.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "platform/security/SecItem.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/security/SecSecretServiceKeychainBackend.h"

namespace {

// An in-memory keychain that counts writes and can be told to fail.
class ScriptedBackend final : public SecKeychainBackend {
public:
    // Counts every attempt, even one forced to fail. A non-zero addStatus is returned without
    // touching the stored items.
    OSStatus add(const SecGenericPassword& item) override {
        ++adds;
        return addStatus ? addStatus : items.add(item);
    }
    OSStatus find(const SecGenericPasswordQuery& query, std::size_t limit, bool withData,
                  std::vector<SecGenericPassword>& found) override {
        // Queries for attributes only and queries that include data fail independently. This lets
        // a test make an item findable while its data read fails.
        if (!withData && attributesStatus) return attributesStatus;
        if (withData && dataStatus) return dataStatus;
        // Data reads report errSecItemNotFound until the count reaches zero, then reach the real
        // items. With dataLossesLeft = 1, the first data read misses and the second finds the
        // item.
        if (withData && dataLossesLeft > 0) {
            --dataLossesLeft;
            return errSecItemNotFound;
        }
        return items.find(query, limit, withData, found);
    }
    OSStatus update(const SecGenericPasswordQuery& query, const SecGenericPasswordChanges& changes) override {
        ++updates;
        return updateStatus ? updateStatus : items.update(query, changes);
    }
    OSStatus remove(const SecGenericPasswordQuery& query) override {
        ++removes;
        return removeStatus ? removeStatus : items.remove(query);
    }

    // The real storage behind the scripted failures; tests also seed it directly, bypassing the
    // counters.
    SecMemoryKeychainBackend items;
    OSStatus attributesStatus = errSecSuccess;
    OSStatus dataStatus = errSecSuccess;
    // The item's data reads as missing this many times (an item that lost its data).
    int dataLossesLeft = 0;
    OSStatus addStatus = errSecSuccess;
    OSStatus updateStatus = errSecSuccess;
    OSStatus removeStatus = errSecSuccess;
    // Only writes are counted; finds are not, so these counters show whether a call changed
    // anything.
    int adds = 0;
    int updates = 0;
    int removes = 0;
};

// Installs a back end for the lifetime of the object.
struct Installed {
    // Removing the back end on destruction keeps the next test or table row from seeing this one's
    // items.
    explicit Installed(std::shared_ptr<SecKeychainBackend> backend) { SecKeychainSetBackend(std::move(backend)); }
    ~Installed() { SecKeychainSetBackend(nullptr); }
};

// A non-null error placed in the slot before a call, so a test can tell a cleared slot from one
// that was left untouched.
std::shared_ptr<NSError> sentinel() {
    return NSError::errorWithDomain("earlier", 1);
}

// Adds an item through SecItemAdd rather than KSKeychainUtils, so a test controls the exact data
// bytes. The service and label are both set to the service name, the same values the store test
// below expects.
void addRawItem(const std::string& account, NSData data) {
    ASSERT_EQ(SecItemAdd(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                            {kSecAttrService, "vantler"},
                                            {kSecAttrAccount, account},
                                            {kSecAttrLabel, "vantler"},
                                            {kSecValueData, std::move(data)}})),
              errSecSuccess);
}

}  // namespace

TEST(KSKeychainUtils, ReportsTheCodeTableThroughTheErrorSlot) {
    using Act = std::function<bool(std::shared_ptr<NSError>*)>;
    // The three shared actions all use the same user and service. store passes true for its update
    // flag, so an existing item may be overwritten.
    const Act read = [](auto* e) { return KSKeychainUtils::getPasswordForUsername("ann", "vantler", e).has_value(); };
    const Act store = [](auto* e) { return KSKeychainUtils::storeUsername("ann", "new", "vantler", true, e); };
    const Act remove = [](auto* e) { return KSKeychainUtils::deleteItemForUsername("ann", "vantler", e); };
    // Seeds an item holding "old" straight into the memory keychain, so seeding does not raise the
    // add counter.
    const auto stored = [](ScriptedBackend& b) {
        b.items.add({"vantler", "ann", "vantler", NSData::fromString("old")});
    };
    struct Case {
        const char* name;
        std::function<void(ScriptedBackend&)> arrange;
        Act act;
        bool succeeds;
        long code;  // 0: the slot is cleared
    };
    // A read of a missing pair succeeds at nothing but clears the slot (code 0), whereas a delete
    // of a missing pair reports errSecItemNotFound. A data read that returns errSecItemNotFound
    // maps to KSKeychainUtilsNoPasswordDataError, while other data failures pass through
    // unchanged. In "store whose repair cannot delete", the single data loss makes the store treat
    // the item as having lost its data; the forced remove failure is then what gets reported.
    const std::array cases{
        Case{"read of a pair never stored", {}, read, false, 0},
        Case{"read without user name", {},
             [](auto* e) { return KSKeychainUtils::getPasswordForUsername(std::nullopt, "vantler", e).has_value(); },
             false, KSKeychainUtilsMissingArgumentError},
        Case{"read without service name", {},
             [](auto* e) { return KSKeychainUtils::getPasswordForUsername("ann", std::nullopt, e).has_value(); },
             false, KSKeychainUtilsMissingArgumentError},
        Case{"store without password", {},
             [](auto* e) { return KSKeychainUtils::storeUsername("ann", std::nullopt, "vantler", true, e); }, false,
             KSKeychainUtilsMissingArgumentError},
        Case{"store without user name", {},
             [](auto* e) { return KSKeychainUtils::storeUsername(std::nullopt, "pw", "vantler", true, e); }, false,
             KSKeychainUtilsMissingArgumentError},
        Case{"delete without service name", {},
             [](auto* e) { return KSKeychainUtils::deleteItemForUsername("ann", std::nullopt, e); }, false,
             KSKeychainUtilsMissingArgumentError},
        Case{"delete of a pair never stored", {}, remove, false, errSecItemNotFound},
        Case{"read from a locked keychain", [](auto& b) { b.attributesStatus = errSecInteractionNotAllowed; }, read,
             false, errSecInteractionNotAllowed},
        Case{"read of an item whose data is gone",
             [&](auto& b) { stored(b); b.dataStatus = errSecItemNotFound; }, read, false,
             KSKeychainUtilsNoPasswordDataError},
        Case{"read whose data query fails otherwise", [&](auto& b) { stored(b); b.dataStatus = errSecNotAvailable; },
             read, false, errSecNotAvailable},
        Case{"store into a locked keychain", [](auto& b) { b.attributesStatus = errSecInteractionNotAllowed; }, store,
             false, errSecInteractionNotAllowed},
        Case{"store whose add fails", [](auto& b) { b.addStatus = errSecIO; }, store, false, errSecIO},
        Case{"store whose update fails", [&](auto& b) { stored(b); b.updateStatus = errSecIO; }, store, false,
             errSecIO},
        Case{"store whose repair cannot delete",
             [&](auto& b) { stored(b); b.dataLossesLeft = 1; b.removeStatus = errSecNotAvailable; }, store, false,
             errSecNotAvailable},
        Case{"delete in a failing keychain", [](auto& b) { b.removeStatus = errSecNotAvailable; }, remove, false,
             errSecNotAvailable},
        Case{"successful store", {}, store, true, 0},
        Case{"successful delete", stored, remove, true, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh back end, so arrangements and counters never leak between rows.
        auto backend = std::make_shared<ScriptedBackend>();
        Installed installed(backend);
        if (row.arrange) row.arrange(*backend);
        auto error = sentinel();
        EXPECT_EQ(row.act(&error), row.succeeds);
        // When an error is reported it must carry only a domain and a code, with an empty
        // userInfo.
        if (row.code == 0) {
            EXPECT_EQ(error, nullptr);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain(), KSKeychainUtilsErrorDomain);
            EXPECT_EQ(error->code(), row.code);
            EXPECT_EQ(error->userInfo().count(), 0u);
        }
        // Calls without an error slot behave the same.
        EXPECT_NO_THROW(row.act(nullptr));
    }
}

TEST(KSKeychainUtils, MissingArgumentTouchesNothing) {
    auto backend = std::make_shared<ScriptedBackend>();
    Installed installed(backend);
    // Neither call has all of its arguments, so neither may reach the back end. The sum of all
    // three write counters must therefore stay at zero.
    KSKeychainUtils::storeUsername("ann", std::nullopt, "vantler", true);
    KSKeychainUtils::deleteItemForUsername(std::nullopt, "vantler");
    EXPECT_EQ(backend->adds + backend->updates + backend->removes, 0);
}

TEST(KSKeychainUtils, StoresAnItemLabelledWithItsService) {
    Installed installed(std::make_shared<SecMemoryKeychainBackend>());
    // The password contains a non-ASCII character, to show that the text survives the round trip
    // byte for byte.
    ASSERT_TRUE(KSKeychainUtils::storeUsername("ann", "pässword", "vantler", false));
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), "pässword");
    // Items are matched by both user and service: changing either one finds nothing.
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "other"), std::nullopt);
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("bob", "vantler"), std::nullopt);

    Value attributes;
    // This raw query filters by account only and asks for both attributes and data, so it exposes
    // exactly what the store wrote.
    ASSERT_EQ(SecItemCopyMatching(Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                                     {kSecAttrAccount, "ann"},
                                                     {kSecReturnAttributes, true},
                                                     {kSecReturnData, true}}),
                                  &attributes),
              errSecSuccess);
    EXPECT_EQ(attributes[kSecAttrService], Value("vantler"));
    EXPECT_EQ(attributes[kSecAttrLabel], Value("vantler"));
    EXPECT_EQ(attributes[kSecValueData], Value(NSData::fromString("pässword")));

    ASSERT_TRUE(KSKeychainUtils::deleteItemForUsername("ann", "vantler"));
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), std::nullopt);
}

TEST(KSKeychainUtils, StoringWritesOnlyWhatChanges) {
    struct Case {
        const char* name;
        const char* second;
        bool updateExisting;
        const char* expected;
        int updates;
    };
    // The first store in each row writes "pw". Storing an equal password writes nothing, even with
    // the update flag set. A different password is only written when the flag is set, and the call
    // still returns true when it leaves the old password in place.
    const std::array cases{
        Case{"same password twice", "pw", true, "pw", 0},
        Case{"another password without update", "new", false, "pw", 0},
        Case{"another password with update", "new", true, "new", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto backend = std::make_shared<ScriptedBackend>();
        Installed installed(backend);
        ASSERT_TRUE(KSKeychainUtils::storeUsername("ann", "pw", "vantler", false));
        EXPECT_TRUE(KSKeychainUtils::storeUsername("ann", row.second, "vantler", row.updateExisting));
        EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), row.expected);
        // Every row makes exactly one add, from the first store; the second store never adds again
        // or deletes.
        EXPECT_EQ(backend->adds, 1);
        EXPECT_EQ(backend->updates, row.updates);
        EXPECT_EQ(backend->removes, 0);
    }
}

TEST(KSKeychainUtils, ItemThatLostItsDataIsDeletedAndAddedAgain) {
    auto backend = std::make_shared<ScriptedBackend>();
    Installed installed(backend);
    addRawItem("ann", NSData::fromString("old"));
    // The next data read misses. The store therefore finds the item but not its data, deletes the
    // item, and adds it again with the new password.
    backend->dataLossesLeft = 1;
    std::shared_ptr<NSError> error = sentinel();
    EXPECT_TRUE(KSKeychainUtils::storeUsername("ann", "new", "vantler", false, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(backend->removes, 1);
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), "new");
}

TEST(KSKeychainUtils, DataThatIsNotUTF8ReadsAsNothingYetCanBeReplacedOrDeleted) {
    Installed installed(std::make_shared<SecMemoryKeychainBackend>());
    // Bytes that the read cannot turn into password text.
    const NSData garbage(std::vector<uint8_t>{0xff, 0xfe, 0xc3, 0x28});
    addRawItem("ann", garbage);
    addRawItem("bob", garbage);

    std::shared_ptr<NSError> error = sentinel();
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler", &error), std::nullopt);
    // Unlike an item whose data is missing, data that cannot be decoded reads as nothing and
    // clears the slot, with no error code.
    EXPECT_EQ(error, nullptr);

    error = sentinel();
    // Such an item can still be overwritten; the update flag is set, so the store replaces its
    // data.
    EXPECT_TRUE(KSKeychainUtils::storeUsername("ann", "fresh", "vantler", true, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), "fresh");

    EXPECT_TRUE(KSKeychainUtils::deleteItemForUsername("bob", "vantler", &error));
    EXPECT_EQ(error, nullptr);
    // The first delete removed the item, so a second delete has nothing left to remove and returns
    // false.
    EXPECT_FALSE(KSKeychainUtils::deleteItemForUsername("bob", "vantler"));
}

// Needs a Secret Service on the session bus: CTest runs it once more inside
// scripts/with-keyring with QUINDARA_KEYRING_REQUIRED set, where a missing
// service fails instead of skipping.
TEST(KSKeychainUtils, RoundTripThroughTheSecretService) {
    std::string reason;
    // Without a session bus address the test cannot reach a Secret Service at all, so it records a
    // reason and goes no further.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        reason = "no D-Bus session bus (run through scripts/with-keyring)";
    } else {
        GError* failure = nullptr;
        // Opens a service connection only to probe that one answers. It is released at once, and
        // on failure the GError message is kept as the reason and then freed.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &failure);
        if (service) {
            g_object_unref(service);
        } else {
            reason = std::string("no Secret Service: ") + (failure ? failure->message : "unknown");
            g_clear_error(&failure);
        }
    }
    if (!reason.empty()) {
        // When the variable is set, a missing service fails the test instead of skipping it.
        if (std::getenv("QUINDARA_KEYRING_REQUIRED")) FAIL() << reason;
        GTEST_SKIP() << reason;
    }
    // A schema of this run's own keeps the test apart from real items.
    auto backend = std::make_shared<SecSecretServiceKeychainBackend>("com.quindara.keychain.NetworkingTest" +
                                                                     std::to_string(getpid()));
    Installed installed(backend);

    std::shared_ptr<NSError> error;
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler", &error), std::nullopt);
    EXPECT_EQ(error, nullptr);
    // The first store has its update flag off, since nothing exists yet; the second store needs
    // the flag set to replace "first".
    ASSERT_TRUE(KSKeychainUtils::storeUsername("ann", "first", "vantler", false, &error)) << error->description();
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), "first");
    ASSERT_TRUE(KSKeychainUtils::storeUsername("ann", "sécond", "vantler", true, &error)) << error->description();
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("ann", "vantler"), "sécond");
    EXPECT_TRUE(KSKeychainUtils::deleteItemForUsername("ann", "vantler", &error));
    // The item is already gone, so this delete must fail and leave errSecItemNotFound in the slot.
    EXPECT_FALSE(KSKeychainUtils::deleteItemForUsername("ann", "vantler", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), errSecItemNotFound);
    // Passes an empty query to the back end directly as the final cleanup step.
    backend->remove({});
}
