/*
 * Stores a session's token information. The default strategy splits it: the keychain keeps the
 * token text in a generic-password item keyed by the user-defaults key name, and user defaults
 * keep the rest of the dictionary. Fetching joins the two again and migrates any token still found
 * in user defaults. The typed access-token calls wrap the dictionary calls and reject fetched data
 * lacking a non-empty token or an expiration date. The manual strategy keeps token and expiration
 * in memory and announces each change through key-value notifications.
 */
#include "social/SNSessionTokenCachingStrategy.h"

#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecBase.h"
#include "platform/security/SecItem.h"
#include "social/SNAccessTokenData.h"

namespace {

// The keychain item holding the token: one per user-defaults key name.
constexpr const char* kKeychainService = "com.socialsdk.sdk:AccessToken";

// The account attribute tells items apart, so strategies with different key names keep separate
// tokens.
Value keychainQuery(const std::string& account) {
    return Value::dictionary(
        {{kSecClass, kSecClassGenericPassword}, {kSecAttrService, kKeychainService}, {kSecAttrAccount, account}});
}

// Any failing status, or a result that is not data, gives nullopt, which the fetch treats as no
// token.
std::optional<std::string> readToken(const std::string& account) {
    Value query = keychainQuery(account);
    query.set(kSecReturnData, true);
    Value result;
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return std::nullopt;
    if (const auto* data = result.ifData()) return data->toString();
    return std::nullopt;
}

void writeToken(const std::string& account, const std::string& token) {
    Value query = keychainQuery(account);
    NSData data = NSData::fromString(token);
    // An existing item is updated in place; only when the update does not succeed is a new,
    // labelled item added.
    if (SecItemUpdate(query, Value::dictionary({{kSecValueData, data}})) == errSecSuccess) return;
    Value attributes = query;
    attributes.set(kSecAttrLabel, kKeychainService);
    attributes.set(kSecValueData, data);
    SecItemAdd(attributes);
}

void deleteToken(const std::string& account) { SecItemDelete(keychainQuery(account)); }

}  // namespace

SNSessionTokenCachingStrategy::SNSessionTokenCachingStrategy(std::string userDefaultTokenInformationKeyName)
    : keyName_(std::move(userDefaultTokenInformationKeyName)) {}

std::shared_ptr<SNSessionTokenCachingStrategy> SNSessionTokenCachingStrategy::defaultInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared =
        new std::shared_ptr<SNSessionTokenCachingStrategy>(std::make_shared<SNSessionTokenCachingStrategy>());
    return *shared;
}

std::shared_ptr<SNSessionTokenCachingStrategy> SNSessionTokenCachingStrategy::nullCacheInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static const auto* shared =
        new std::shared_ptr<SNSessionTokenCachingStrategy>(
            std::make_shared<SNSessionTokenCachingStrategyNoOpInstance>());
    return *shared;
}

bool SNSessionTokenCachingStrategy::isValidTokenInformation(const Value& tokenInformation) {
    Value token = tokenInformation[SNTokenInformationTokenKey];
    // An empty token, a token that is not text, or a missing date all fail, e.g. a numeric token
    // with a valid date is rejected.
    return token.isText() && !token.ifText()->empty() && tokenInformation[SNTokenInformationExpirationDateKey].isDate();
}

void SNSessionTokenCachingStrategy::cacheTokenInformation(const Value& tokenInformation) {
    Value stored = tokenInformation;
    // The token goes to the keychain; user defaults keep only what is no secret.
    if (stored[SNTokenInformationTokenKey].isText()) writeToken(keyName_, *stored[SNTokenInformationTokenKey].ifText());
    // The token entry is removed even when it is not text, so user defaults never hold it.
    stored.remove(SNTokenInformationTokenKey);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(stored, keyName_);
    defaults->synchronize();
}

Value SNSessionTokenCachingStrategy::fetchTokenInformation() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    Value stored = defaults->objectForKey(keyName_);
    // A non-dictionary, including nothing stored, comes back unchanged and then fails the validity
    // check.
    if (!stored.isDictionary()) return stored;
    Value plainToken = stored[SNTokenInformationTokenKey];
    if (!plainToken.isNull()) {
        // A cache of an earlier version: move its token into the keychain once.
        if (plainToken.isText()) writeToken(keyName_, *plainToken.ifText());
        Value withoutToken = stored;
        withoutToken.remove(SNTokenInformationTokenKey);
        defaults->setObject(withoutToken, keyName_);
        defaults->synchronize();
        // The original dictionary, token included, is returned, so this fetch skips the keychain
        // read.
        return stored;
    }
    // If the keychain read fails, the dictionary comes back without a token and counts as invalid.
    if (auto token = readToken(keyName_)) stored.set(SNTokenInformationTokenKey, *token);
    return stored;
}

void SNSessionTokenCachingStrategy::clearToken() {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->removeObjectForKey(keyName_);
    defaults->synchronize();
    // Both stores are cleared, user defaults first.
    deleteToken(keyName_);
}

void SNSessionTokenCachingStrategy::cacheSNAccessTokenData(const SNAccessTokenData& accessToken) {
    cacheTokenInformation(accessToken.dictionary());
}

std::shared_ptr<SNAccessTokenData> SNSessionTokenCachingStrategy::fetchSNAccessTokenData() {
    Value information = fetchTokenInformation();
    if (!isValidTokenInformation(information)) return nullptr;
    // Invalid information gives nullptr before any token object is built.
    return SNAccessTokenData::createTokenFromDictionary(information);
}

std::string SNSessionTokenCachingStrategy::description() const {
    // For example, a key name "K" gives "<" followed by the class name, ": K" and ">".
    return "<" + className() + ": " + keyName_ + ">";
}

void SNSessionManualTokenCachingStrategy::setAccessToken(std::optional<std::string> token) {
    // Observers are notified before and after the change so they can see the old and new value.
    willChangeValueForKey("accessToken");
    accessToken_ = std::move(token);
    didChangeValueForKey("accessToken");
}

void SNSessionManualTokenCachingStrategy::setExpirationDate(std::optional<NSDate> date) {
    willChangeValueForKey("expirationDate");
    expirationDate_ = date;
    didChangeValueForKey("expirationDate");
}

void SNSessionManualTokenCachingStrategy::cacheTokenInformation(const Value& tokenInformation) {
    Value token = tokenInformation[SNTokenInformationTokenKey];
    // A token entry that is missing or not text clears the in-memory token.
    setAccessToken(token.isText() ? std::optional<std::string>(*token.ifText()) : std::nullopt);
    const NSDate* date = tokenInformation[SNTokenInformationExpirationDateKey].ifDate();
    setExpirationDate(date ? std::optional<NSDate>(*date) : std::nullopt);
}

Value SNSessionManualTokenCachingStrategy::fetchTokenInformation() {
    Value result = Value::dictionary();
    // Without a token the dictionary stays empty even when an expiration date is set, which the
    // validity check then rejects.
    if (!accessToken_) return result;
    result.set(SNTokenInformationTokenKey, *accessToken_);
    if (expirationDate_) result.set(SNTokenInformationExpirationDateKey, *expirationDate_);
    return result;
}

void SNSessionManualTokenCachingStrategy::clearToken() {
    setAccessToken(std::nullopt);
    setExpirationDate(std::nullopt);
}

Value SNSessionManualTokenCachingStrategy::valueForKey(const std::string& key) const {
    // The two stored properties are answered here; every other key goes to the base class.
    if (key == "accessToken") return accessToken_ ? Value(*accessToken_) : Value();
    if (key == "expirationDate") return expirationDate_ ? Value(*expirationDate_) : Value();
    return SNSessionTokenCachingStrategy::valueForKey(key);
}
