#pragma once
// The keychain's item calls over query dictionaries, as the platform had them,
// for generic-password items (class "genp").
//
// A query or attribute dictionary is a Value dictionary with the platform's
// key names below: texts for the class, service, account and label; data for
// the item's value; booleans for the return keys; kSecMatchLimitOne,
// kSecMatchLimitAll or a positive integer for the match limit. A dictionary
// that is not like that answers errSecParam (an unknown key, a wrong type, no
// class); another item class answers errSecUnimplemented.
//
// Results of SecItemCopyMatching (and of SecItemAdd when return keys are
// given): with kSecReturnData only, the item's data; with
// kSecReturnAttributes, a dictionary of the class, service, account and label
// (plus kSecValueData when the data is also asked for); one such value for
// the default match limit of one, an array of them for any other limit. On
// failure the result is null. The calls may be made from any thread; they go
// to the back end of SecKeychainBackend.h and never log item data.

#include "platform/foundation/Value.h"
#include "platform/security/SecBase.h"

inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecClassGenericPassword = "genp";
inline constexpr const char* kSecAttrService = "svce";
inline constexpr const char* kSecAttrAccount = "acct";
inline constexpr const char* kSecAttrLabel = "labl";
inline constexpr const char* kSecValueData = "v_Data";
inline constexpr const char* kSecReturnData = "r_Data";
inline constexpr const char* kSecReturnAttributes = "r_Attributes";
inline constexpr const char* kSecMatchLimit = "m_Limit";
inline constexpr const char* kSecMatchLimitOne = "m_LimitOne";
inline constexpr const char* kSecMatchLimitAll = "m_LimitAll";

// Adds one item from the class, service, account, label and data given
// (absent texts are empty, absent data is empty); errSecDuplicateItem when an
// item with that service and account exists. `result` may be null.
OSStatus SecItemAdd(const Value& attributes, Value* result = nullptr);
// Finds the items matching every attribute given.
OSStatus SecItemCopyMatching(const Value& query, Value* result);
// Sets the service, account, label or data given in `attributesToUpdate` on
// every item the query matches. Return keys and a match limit in the query
// are ignored.
OSStatus SecItemUpdate(const Value& query, const Value& attributesToUpdate);
// Deletes every item the query matches (errSecItemNotFound when none). Return
// keys and a match limit in the query are ignored.
OSStatus SecItemDelete(const Value& query);
