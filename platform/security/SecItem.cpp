/*
 * Implements the keychain item calls, for generic passwords only. Each call first checks its query
 * dictionary with parseQuery into a ParsedQuery; which keys are allowed depends on the Use. It
 * then calls the backend from SecKeychainCopyBackend. For add and find, resultOf shapes the items
 * the backend gave according to the return flags and the match limit. An out-parameter result is
 * reset to an empty Value first and set only on success.
 */
#include "platform/security/SecItem.h"

#include "platform/security/SecKeychainBackend.h"

namespace {

// What a query dictionary says, once checked.
struct ParsedQuery {
    // Service, account and label; a field stays unset when the query does not name it.
    SecGenericPasswordQuery match;
    std::optional<NSData> data;
    bool returnData = false;
    bool returnAttributes = false;
    // limitOne picks a single value as the result, while `limit` is what the backend is asked for.
    bool limitOne = true;
    std::size_t limit = 1;  // 0: all
};

// Add accepts kSecValueData but not kSecMatchLimit; Find and Change accept kSecMatchLimit but not
// kSecValueData.
enum class Use { Add, Find, Change };

// Non-text values fail and leave `out` untouched.
bool readText(const Value& value, std::optional<std::string>& out) {
    const std::string* text = value.ifText();
    if (!text) return false;
    out = *text;
    return true;
}

// Any number is accepted and read through boolValue.
bool readBoolean(const Value& value, bool& out) {
    if (!value.isNumber()) return false;
    out = value.boolValue();
    return true;
}

// kSecMatchLimitOne keeps the defaults, and kSecMatchLimitAll sets limit 0. An integer n of at
// least 1 sets limit n but still returns an array: 1 gives an array of at most one item.
bool readLimit(const Value& value, ParsedQuery& out) {
    if (const std::string* text = value.ifText()) {
        if (*text == kSecMatchLimitOne) return true;
        if (*text != kSecMatchLimitAll) return false;
        out.limitOne = false;
        out.limit = 0;
        return true;
    }
    if (!value.isInteger() || value.integerValue() < 1) return false;
    out.limitOne = false;
    out.limit = static_cast<std::size_t>(value.integerValue());
    return true;
}

// Checks the class and reads the keys `use` allows; errSecSuccess or why not.
OSStatus parseQuery(const Value& dictionary, Use use, ParsedQuery& out) {
    // The class is checked before any other key, so a wrong class is errSecUnimplemented even when
    // other keys are bad, while a missing class is errSecParam.
    const ValueDictionary* entries = dictionary.ifDictionary();
    if (!entries) return errSecParam;
    const Value* classValue = entries->find(kSecClass);
    const std::string* itemClass = classValue ? classValue->ifText() : nullptr;
    if (!itemClass) return errSecParam;
    if (*itemClass != kSecClassGenericPassword) return errSecUnimplemented;
    // Any key not listed leaves `ok` false and fails the whole query with errSecParam.
    for (const auto& [key, value] : *entries) {
        bool ok = false;
        if (key == kSecClass) {
            ok = true;
        } else if (key == kSecAttrService) {
            ok = readText(value, out.match.service);
        } else if (key == kSecAttrAccount) {
            ok = readText(value, out.match.account);
        } else if (key == kSecAttrLabel) {
            ok = readText(value, out.match.label);
        } else if (key == kSecValueData) {
            ok = use == Use::Add && value.ifData();
            if (ok) out.data = *value.ifData();
        } else if (key == kSecReturnData) {
            ok = readBoolean(value, out.returnData);
        } else if (key == kSecReturnAttributes) {
            ok = readBoolean(value, out.returnAttributes);
        } else if (key == kSecMatchLimit) {
            ok = use != Use::Add && readLimit(value, out);
        }
        if (!ok) return errSecParam;
    }
    return errSecSuccess;
}

// Only service, account, label and data may change; any other key, kSecClass included, gives
// errSecParam.
OSStatus parseChanges(const Value& dictionary, SecGenericPasswordChanges& out) {
    const ValueDictionary* entries = dictionary.ifDictionary();
    if (!entries) return errSecParam;
    for (const auto& [key, value] : *entries) {
        bool ok = false;
        if (key == kSecAttrService) {
            ok = readText(value, out.service);
        } else if (key == kSecAttrAccount) {
            ok = readText(value, out.account);
        } else if (key == kSecAttrLabel) {
            ok = readText(value, out.label);
        } else if (key == kSecValueData) {
            ok = value.ifData() != nullptr;
            if (ok) out.data = *value.ifData();
        }
        if (!ok) return errSecParam;
    }
    return errSecSuccess;
}

// Without returnAttributes the result is the bare data; with it, a dictionary that also holds the
// data only when returnData is set.
Value describe(const SecGenericPassword& item, const ParsedQuery& query) {
    if (!query.returnAttributes) return Value(item.data);
    Value attributes = Value::dictionary({
        {kSecClass, kSecClassGenericPassword},
        {kSecAttrService, item.service},
        {kSecAttrAccount, item.account},
        {kSecAttrLabel, item.label},
    });
    if (query.returnData) attributes.set(kSecValueData, Value(item.data));
    return attributes;
}

// With neither flag the result is an empty Value. With limitOne it is one item or an empty Value;
// otherwise an array, possibly empty.
Value resultOf(const std::vector<SecGenericPassword>& items, const ParsedQuery& query) {
    if (!query.returnData && !query.returnAttributes) return Value();
    if (query.limitOne) return items.empty() ? Value() : describe(items.front(), query);
    Value all = Value::array();
    for (const auto& item : items) all.append(describe(item, query));
    return all;
}

}  // namespace

OSStatus SecItemAdd(const Value& attributes, Value* result) {
    if (result) *result = Value();
    ParsedQuery parsed;
    if (OSStatus status = parseQuery(attributes, Use::Add, parsed); status != errSecSuccess) return status;
    // Attributes the caller left out are stored as empty strings and empty data.
    SecGenericPassword item{parsed.match.service.value_or(""), parsed.match.account.value_or(""),
                            parsed.match.label.value_or(""), parsed.data.value_or(NSData())};
    auto backend = SecKeychainCopyBackend();
    OSStatus status = backend->add(item);
    // The result describes the item as it was added, not as read back from the store.
    if (status == errSecSuccess && result) *result = resultOf({item}, parsed);
    return status;
}

OSStatus SecItemCopyMatching(const Value& query, Value* result) {
    if (result) *result = Value();
    ParsedQuery parsed;
    if (OSStatus status = parseQuery(query, Use::Find, parsed); status != errSecSuccess) return status;
    std::vector<SecGenericPassword> found;
    OSStatus status = SecKeychainCopyBackend()->find(parsed.match, parsed.limit, parsed.returnData, found);
    if (status == errSecSuccess && result) *result = resultOf(found, parsed);
    return status;
}

OSStatus SecItemUpdate(const Value& query, const Value& attributesToUpdate) {
    ParsedQuery parsed;
    // The query is checked before the changes, so a bad query reports its error even if the
    // changes are bad too.
    if (OSStatus status = parseQuery(query, Use::Change, parsed); status != errSecSuccess) return status;
    SecGenericPasswordChanges changes;
    if (OSStatus status = parseChanges(attributesToUpdate, changes); status != errSecSuccess) return status;
    return SecKeychainCopyBackend()->update(parsed.match, changes);
}

OSStatus SecItemDelete(const Value& query) {
    ParsedQuery parsed;
    if (OSStatus status = parseQuery(query, Use::Change, parsed); status != errSecSuccess) return status;
    return SecKeychainCopyBackend()->remove(parsed.match);
}
