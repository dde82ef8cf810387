/*
 * Stores, reads and deletes one generic-password item per user name and service name through the
 * SecItem calls. Anonymous helpers build the matching query and read an item in two steps,
 * attributes first and then data, into a StoredItem. Each public method checks its optional
 * arguments, clears the error slot, and turns a nonzero code into an error through fail.
 */
#include "networking/storage/KSKeychainUtils.h"

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSString.h"
#include "platform/security/SecItem.h"

namespace {

// The code is either one of this file's constants or a keychain status passed through unchanged.
void fail(std::shared_ptr<NSError>* error, long code) {
    if (error) *error = NSError::errorWithDomain(KSKeychainUtilsErrorDomain, code);
}

void clear(std::shared_ptr<NSError>* error) {
    if (error) error->reset();
}

// Class, account and service identify the item; reads and deletes match on these alone, without
// the label.
Value baseQuery(const std::string& username, const std::string& serviceName) {
    return Value::dictionary({
        {kSecClass, kSecClassGenericPassword},
        {kSecAttrAccount, username},
        {kSecAttrService, serviceName},
    });
}

// Takes the query by value, so one base query serves both lookups in readStoredItem with different
// return keys.
Value with(Value query, const char* key, Value value) {
    query.set(key, std::move(value));
    return query;
}

// What the keychain holds for a pair, before any decoding. `code` is 0, the
// keychain's status, or KSKeychainUtilsNoPasswordDataError.
struct StoredItem {
    long code = 0;
    bool exists = false;
    NSData data;
};

StoredItem readStoredItem(const std::string& username, const std::string& serviceName) {
    const Value query = baseQuery(username, serviceName);
    Value attributes;
    // Asking for attributes first separates an absent item, which returns the default StoredItem
    // {0, false} with no error, from a present one.
    OSStatus status = SecItemCopyMatching(with(query, kSecReturnAttributes, true), &attributes);
    if (status == errSecItemNotFound) return {};
    if (status != errSecSuccess) return {status, false, {}};

    Value data;
    // The attributes were found, so a missing data result means an item without a password, giving
    // {-1999, true}.
    status = SecItemCopyMatching(with(query, kSecReturnData, true), &data);
    if (status != errSecSuccess)
        return {status == errSecItemNotFound ? KSKeychainUtilsNoPasswordDataError : status, true, {}};
    // A result that is not a data blob is treated the same way as missing data.
    if (!data.ifData()) return {KSKeychainUtilsNoPasswordDataError, true, {}};
    return {0, true, *data.ifData()};
}

OSStatus deleteItem(const std::string& username, const std::string& serviceName) {
    return SecItemDelete(with(baseQuery(username, serviceName), kSecReturnAttributes, true));
}

}  // namespace

std::optional<std::string> KSKeychainUtils::getPasswordForUsername(const std::optional<std::string>& username,
                                                                   const std::optional<std::string>& serviceName,
                                                                   std::shared_ptr<NSError>* error) {
    if (!username || !serviceName) {
        fail(error, KSKeychainUtilsMissingArgumentError);
        return std::nullopt;
    }
    // Cleared before the read, so a pair that was never stored leaves an empty slot.
    clear(error);
    StoredItem stored = readStoredItem(*username, *serviceName);
    if (stored.code != 0) {
        fail(error, stored.code);
        return std::nullopt;
    }
    if (!stored.exists) return std::nullopt;
    return NSString::stringWithData(stored.data, NSUTF8StringEncoding);
}

bool KSKeychainUtils::storeUsername(const std::optional<std::string>& username,
                                    const std::optional<std::string>& password,
                                    const std::optional<std::string>& serviceName, bool updateExisting,
                                    std::shared_ptr<NSError>* error) {
    if (!username || !password || !serviceName) {
        fail(error, KSKeychainUtilsMissingArgumentError);
        return false;
    }
    // Existence is decided on the stored bytes, not on their decoding: data
    // that is not UTF-8 still names an item, which must be replaced rather
    // than added again (the add would only meet a duplicate).
    StoredItem stored = readStoredItem(*username, *serviceName);
    // An item without data is deleted and stored is reset, so exists is false and the add branch
    // runs. For example, -1999 becomes a successful delete (code 0), followed by SecItemAdd. A
    // failed delete's status becomes the error.
    if (stored.code == KSKeychainUtilsNoPasswordDataError) {
        stored = {};
        stored.code = deleteItem(*username, *serviceName);
    }
    // Any other read failure stops before anything is written.
    if (stored.code != 0) {
        fail(error, stored.code);
        return false;
    }
    clear(error);

    const NSData newData = NSData::fromString(*password);
    OSStatus status = errSecSuccess;
    if (stored.exists) {
        // Identical bytes, or an update that was not asked for, succeed without a keychain call.
        if (stored.data == newData || !updateExisting) return true;
        // The update also matches on the label, which items added here carry as the service name.
        Value match = with(baseQuery(*username, *serviceName), kSecAttrLabel, *serviceName);
        status = SecItemUpdate(match, Value::dictionary({{kSecValueData, newData}}));
    } else {
        Value item = with(with(baseQuery(*username, *serviceName), kSecAttrLabel, *serviceName), kSecValueData,
                          newData);
        status = SecItemAdd(item);
    }
    // The keychain's status becomes the error code unchanged.
    if (status != errSecSuccess) {
        fail(error, status);
        return false;
    }
    return true;
}

bool KSKeychainUtils::deleteItemForUsername(const std::optional<std::string>& username,
                                            const std::optional<std::string>& serviceName,
                                            std::shared_ptr<NSError>* error) {
    if (!username || !serviceName) {
        fail(error, KSKeychainUtilsMissingArgumentError);
        return false;
    }
    clear(error);
    // A missing item returns errSecItemNotFound, which is reported as a failure.
    OSStatus status = deleteItem(*username, *serviceName);
    if (status != errSecSuccess) {
        fail(error, status);
        return false;
    }
    return true;
}
