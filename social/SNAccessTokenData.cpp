/*
 * Builds, serializes and compares access-token records that do not change after creation. Every
 * factory ends in createTokenFromString, which rejects a missing or whitespace-only token and
 * fills in absent dates with defaults. The URL factory feeds it the login reply's query
 * parameters, and the dictionary factory feeds it a token-cache dictionary. dictionary() writes
 * the keys that createTokenFromDictionary reads. Equality and hashing both treat the permission
 * list as an unordered set, so the two stay consistent.
 */
#include "social/SNAccessTokenData.h"

#include <set>

#include "platform/foundation/NSURL.h"
#include "social/SNUtility.h"

namespace {

// Also true for the empty string, because find_first_not_of finds nothing there; a token made only
// of spaces or newlines counts as blank too.
bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

// A missing list and an empty list both become the empty set, and order and duplicates disappear:
// [a, b, a] and [b, a] compare equal.
std::set<std::string> asSet(const SNPermissions& permissions) {
    if (!permissions) return {};
    return {permissions->begin(), permissions->end()};
}

// A missing date hashes to 0; otherwise the seconds since the reference date are hashed and cut to
// 32 bits.
uint32_t dateHash(const std::optional<NSDate>& date) {
    if (!date) return 0;
    return static_cast<uint32_t>(std::hash<double>{}(date->timeIntervalSinceReferenceDate()));
}

}  // namespace

Value SNPermissionsValue(const SNPermissions& permissions) {
    Value array = Value::array();
    if (permissions)
        for (const auto& permission : *permissions) array.append(permission);
    return array;
}

// Items that are not text are dropped without notice, so [a, 3, b] reads as {a, b}; an empty array
// gives an empty list, not nullopt.
SNPermissions SNPermissionsFromValue(const Value& value) {
    const auto* array = value.ifArray();
    if (!array) return std::nullopt;
    std::vector<std::string> permissions;
    for (const auto& item : *array)
        if (item.isText()) permissions.push_back(*item.ifText());
    return permissions;
}

SNAccessTokenData::SNAccessTokenData(std::string accessToken, SNPermissions permissions,
                                     std::optional<NSDate> expirationDate, SNSessionLoginType loginType,
                                     std::optional<NSDate> refreshDate, std::optional<NSDate> permissionsRefreshDate)
    : accessToken_(std::move(accessToken)),
      permissions_(std::move(permissions)),
      expirationDate_(expirationDate),
      loginType_(loginType),
      refreshDate_(refreshDate),
      permissionsRefreshDate_(permissionsRefreshDate) {}

std::shared_ptr<SNAccessTokenData> SNAccessTokenData::createTokenFromString(
    const std::optional<std::string>& accessToken, SNPermissions permissions, std::optional<NSDate> expirationDate,
    SNSessionLoginType loginType, std::optional<NSDate> refreshDate, std::optional<NSDate> permissionsRefreshDate) {
    if (!accessToken || isBlank(*accessToken)) return nullptr;
    return std::make_shared<SNAccessTokenData>(*accessToken, std::move(permissions),
                                               expirationDate.value_or(NSDate::distantFuture()), loginType,
                                               refreshDate.value_or(NSDate::now()),
                                               permissionsRefreshDate.value_or(NSDate::distantPast()));
}

// The URL must start with the app's base URL; a shorter or different URL fails the prefix compare
// and gives nullptr. The token gets no permissions and a login type fixed to the native
// application. Its refresh date is now, and its expiry comes from expires_in through SNUtility.
std::shared_ptr<SNAccessTokenData> SNAccessTokenData::createTokenFromFacebookURL(
    const NSURL& url, const std::optional<std::string>& appID, const std::optional<std::string>& urlSchemeSuffix) {
    std::string base = SNUtility::stringAppBaseUrlFromAppId(appID, urlSchemeSuffix);
    if (url.absoluteString().compare(0, base.size(), base) != 0) return nullptr;
    Value parameters = SNUtility::queryParamsDictionaryFromFBURL(url);
    std::optional<std::string> token, expiresIn;
    if (parameters["access_token"].isText()) token = *parameters["access_token"].ifText();
    if (parameters["expires_in"].isText()) expiresIn = *parameters["expires_in"].ifText();
    return createTokenFromString(token, std::nullopt,
                                 SNUtility::expirationDateFromExpirationTimeIntervalString(expiresIn),
                                 SNSessionLoginTypeFacebookApplication, std::nullopt);
}

std::shared_ptr<SNAccessTokenData> SNAccessTokenData::createTokenFromDictionary(const Value& dictionary) {
    Value token = dictionary[SNTokenInformationTokenKey];
    Value expiration = dictionary[SNTokenInformationExpirationDateKey];
    Value refresh = dictionary[SNTokenInformationRefreshDateKey];
    Value permissionsRefresh = dictionary[SNTokenInformationPermissionsRefreshDateKey];
    // A login type of none together with a true IsFacebookLoginKey flag is read as
    // SNSessionLoginTypeFacebookApplication; any other combination keeps the stored number.
    auto loginType = static_cast<SNSessionLoginType>(dictionary[SNTokenInformationLoginTypeLoginKey].intValue());
    if (loginType == SNSessionLoginTypeNone && dictionary[SNTokenInformationIsFacebookLoginKey].boolValue())
        loginType = SNSessionLoginTypeFacebookApplication;
    // Entries that are missing or are not dates become nullopt and take createTokenFromString's
    // defaults; for example, a missing expiration reads back as distantFuture.
    auto date = [](const Value& value) -> std::optional<NSDate> {
        if (const auto* d = value.ifDate()) return *d;
        return std::nullopt;
    };
    return createTokenFromString(token.isText() ? std::optional<std::string>(*token.ifText()) : std::nullopt,
                                 SNPermissionsFromValue(dictionary[SNTokenInformationPermissionsKey]), date(expiration),
                                 loginType, date(refresh), date(permissionsRefresh));
}

// The login type is always written and the optional fields only when present. Tokens from the
// factories always have all three dates, so all three keys appear for them.
Value SNAccessTokenData::dictionary() const {
    Value result = Value::dictionary();
    result.set(SNTokenInformationTokenKey, accessToken_);
    if (expirationDate_) result.set(SNTokenInformationExpirationDateKey, *expirationDate_);
    result.set(SNTokenInformationLoginTypeLoginKey, static_cast<int>(loginType_));
    if (refreshDate_) result.set(SNTokenInformationRefreshDateKey, *refreshDate_);
    if (permissions_) result.set(SNTokenInformationPermissionsKey, SNPermissionsValue(permissions_));
    if (permissionsRefreshDate_) result.set(SNTokenInformationPermissionsRefreshDateKey, *permissionsRefreshDate_);
    return result;
}

std::shared_ptr<SNAccessTokenData> SNAccessTokenData::copy() const {
    return std::make_shared<SNAccessTokenData>(accessToken_, permissions_, expirationDate_, loginType_, refreshDate_,
                                               permissionsRefreshDate_);
}

bool SNAccessTokenData::isEqual(const NSObject& other) const {
    const auto* token = dynamic_cast<const SNAccessTokenData*>(&other);
    return token && isEqualToAccessTokenData(*token);
}

bool SNAccessTokenData::isEqualToAccessTokenData(const SNAccessTokenData& other) const {
    if (this == &other) return true;
    // Permissions are compared as sets, matching hash() below, so reordered or duplicated
    // permissions still compare equal.
    return accessToken_ == other.accessToken_ && asSet(permissions_) == asSet(other.permissions_) &&
           expirationDate_ == other.expirationDate_ && loginType_ == other.loginType_ &&
           refreshDate_ == other.refreshDate_ && permissionsRefreshDate_ == other.permissionsRefreshDate_;
}

std::size_t SNAccessTokenData::hash() const {
    uint32_t permissionsHash = 0;
    // XOR of the permission hashes ignores order, and the set drops duplicates, so tokens equal
    // under isEqualToAccessTokenData hash alike.
    for (const auto& permission : asSet(permissions_))
        permissionsHash ^= static_cast<uint32_t>(std::hash<std::string>{}(permission));
    const uint32_t parts[] = {static_cast<uint32_t>(std::hash<std::string>{}(accessToken_)), permissionsHash,
                              dateHash(expirationDate_), dateHash(refreshDate_), static_cast<uint32_t>(loginType_),
                              dateHash(permissionsRefreshDate_)};
    uint32_t result = 1;
    // Folds the six parts as result*31+part in 32-bit arithmetic that wraps on overflow; with
    // every part 0 the result is 31^6 = 887503681.
    for (uint32_t part : parts) result = result * 31 + part;
    return result;
}
