/*
 * Runs the SecItem calls against a real Secret Service through the libsecret-based backend. The
 * tests store, read, update and delete an item whose data holds non-text bytes, and keep two
 * accounts apart. SetUp first checks that a session bus and a service answer, then installs a
 * backend under a per-process schema. TearDown calls remove with an empty query on that backend
 * and detaches it.
 */
#include "platform/security/SecSecretServiceKeychainBackend.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/security/SecItem.h"

// These tests need a Secret Service on the session bus. scripts/with-keyring
// provides a private one (its own bus and an unlocked keyring in a temporary
// home); CTest runs them through it with QUINDARA_KEYRING_REQUIRED set, so
// there a missing service fails instead of skipping.
namespace {

class SecSecretServiceKeychainBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the variable set, a missing service is a failure; without it, the test is skipped
        // with the same reason.
        const bool required = std::getenv("QUINDARA_KEYRING_REQUIRED") != nullptr;
        std::string reason;
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            reason = "no D-Bus session bus (run through scripts/with-keyring)";
        } else {
            GError* error = nullptr;
            // Opens a session synchronously only to see that the service answers; the handle is
            // released straight away.
            SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
            if (service) {
                g_object_unref(service);
            } else {
                // If no GError came back, the reason reads unknown; g_clear_error frees any error
                // and nulls the pointer.
                reason = std::string("no Secret Service: ") + (error ? error->message : "unknown");
                g_clear_error(&error);
            }
        }
        if (!reason.empty()) {
            // FAIL returns from SetUp, so the skip below runs only when failure was not required.
            if (required) FAIL() << reason;
            GTEST_SKIP() << reason;
        }
        // A schema of this run's own keeps the test apart from real items.
        backend_ = std::make_shared<SecSecretServiceKeychainBackend>("com.quindara.keychain.Test" +
                                                                     std::to_string(getpid()));
        SecKeychainSetBackend(backend_);
    }

    void TearDown() override {
        // backend_ is set only after the service check passed, so a skipped or failed SetUp leaves
        // nothing to remove.
        if (backend_) backend_->remove({});
        SecKeychainSetBackend(nullptr);
    }

    std::shared_ptr<SecSecretServiceKeychainBackend> backend_;
};

Value identity(const std::string& account) {
    return Value::dictionary(
        {{kSecClass, kSecClassGenericPassword}, {kSecAttrService, "vantler"}, {kSecAttrAccount, account}});
}

// Single-key form of the helper: copies the query and sets or replaces one entry.
Value with(Value query, const char* key, Value value) {
    query.set(key, std::move(value));
    return query;
}

}  // namespace

TEST_F(SecSecretServiceKeychainBackendTest, StoresFindsUpdatesAndDeletesExactBytes) {
    const NSData secret(std::vector<uint8_t>{0xff, 0x00, 0xfe, 'p', 0xc3, 0x28, 0x00});
    // Both label and data are stored so the later update can match on the label.
    Value attributes = with(with(identity("ann"), kSecAttrLabel, "vantler"), kSecValueData, secret);
    ASSERT_EQ(SecItemAdd(attributes), errSecSuccess);
    EXPECT_EQ(SecItemAdd(attributes), errSecDuplicateItem);

    Value result;
    ASSERT_EQ(SecItemCopyMatching(with(identity("ann"), kSecReturnData, true), &result), errSecSuccess);
    EXPECT_EQ(result, Value(secret));
    ASSERT_EQ(SecItemCopyMatching(with(identity("ann"), kSecReturnAttributes, true), &result), errSecSuccess);
    EXPECT_EQ(result[kSecAttrLabel], Value("vantler"));

    const NSData replaced = NSData::fromString("second password");
    // The label in the query has to match the stored one for the update to find the item.
    ASSERT_EQ(SecItemUpdate(with(identity("ann"), kSecAttrLabel, "vantler"),
                            Value::dictionary({{kSecValueData, replaced}})),
              errSecSuccess);
    ASSERT_EQ(SecItemCopyMatching(with(identity("ann"), kSecReturnData, true), &result), errSecSuccess);
    EXPECT_EQ(result, Value(replaced));

    EXPECT_EQ(SecItemDelete(with(identity("ann"), kSecReturnAttributes, true)), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(with(identity("ann"), kSecReturnData, true), &result), errSecItemNotFound);
    EXPECT_EQ(SecItemDelete(identity("ann")), errSecItemNotFound);
}

TEST_F(SecSecretServiceKeychainBackendTest, KeepsAccountsApartAndRefusesDuplicatingUpdates) {
    ASSERT_EQ(SecItemAdd(with(identity("ann"), kSecValueData, NSData::fromString("a"))), errSecSuccess);
    ASSERT_EQ(SecItemAdd(with(identity("bob"), kSecValueData, NSData::fromString("b"))), errSecSuccess);
    // Renaming ann to bob clashes with bob's item and must leave both unchanged.
    EXPECT_EQ(SecItemUpdate(identity("ann"), Value::dictionary({{kSecAttrAccount, "bob"}})), errSecDuplicateItem);

    Value result;
    const Value all = Value::dictionary({{kSecClass, kSecClassGenericPassword},
                                         {kSecAttrService, "vantler"},
                                         {kSecReturnData, true},
                                         {kSecReturnAttributes, true},
                                         {kSecMatchLimit, kSecMatchLimitAll}});
    ASSERT_EQ(SecItemCopyMatching(all, &result), errSecSuccess);
    ASSERT_EQ(result.count(), 2u);
    // Items are checked by account rather than by position: ann's data must be a and bob's b,
    // which also shows the refused rename changed nothing.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string account = result[i][kSecAttrAccount].stringValue();
        EXPECT_EQ(result[i][kSecValueData], Value(NSData::fromString(account == "ann" ? "a" : "b")));
    }
}
