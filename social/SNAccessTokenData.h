#pragma once
// SNAccessTokenData: one access token with its permissions, its dates and the
// way it was obtained. Immutable once made (copies are cheap value copies held
// by shared_ptr), so it may be read from any thread.
//
// dictionary() is the token-cache form the caching strategies store;
// createTokenFromDictionary reads it back, also from older caches.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURL;

enum SNSessionLoginType : int32_t {
    SNSessionLoginTypeNone = 0,
    SNSessionLoginTypeSystemAccount = 1,
    SNSessionLoginTypeFacebookApplication = 2,
    SNSessionLoginTypeFacebookViaSafari = 3,
    SNSessionLoginTypeWebView = 4,
    SNSessionLoginTypeTestUser = 5,
};

inline constexpr const char* SNTokenInformationTokenKey = "com.socialsdk.sdk:TokenInformationTokenKey";
inline constexpr const char* SNTokenInformationExpirationDateKey = "com.socialsdk.sdk:TokenInformationExpirationDateKey";
inline constexpr const char* SNTokenInformationLoginTypeLoginKey = "com.socialsdk.sdk:TokenInformationLoginTypeLoginKey";
inline constexpr const char* SNTokenInformationRefreshDateKey = "com.socialsdk.sdk:TokenInformationRefreshDateKey";
inline constexpr const char* SNTokenInformationPermissionsKey = "com.socialsdk.sdk:TokenInformationPermissionsKey";
inline constexpr const char* SNTokenInformationPermissionsRefreshDateKey =
    "com.socialsdk.sdk:TokenInformationPermissionsRefreshDateKey";
inline constexpr const char* SNTokenInformationIsFacebookLoginKey = "com.socialsdk.sdk:TokenInformationIsFacebookLoginKey";

using SNPermissions = std::optional<std::vector<std::string>>;

class SNAccessTokenData final : public NSObject {
public:
    SNAccessTokenData(std::string accessToken, SNPermissions permissions, std::optional<NSDate> expirationDate,
                      SNSessionLoginType loginType, std::optional<NSDate> refreshDate,
                      std::optional<NSDate> permissionsRefreshDate);

    // nullptr for a missing or blank token. Missing dates default to: expiry in
    // the distant future, refreshed now, permissions refreshed in the distant past.
    static std::shared_ptr<SNAccessTokenData> createTokenFromString(
        const std::optional<std::string>& accessToken, SNPermissions permissions, std::optional<NSDate> expirationDate,
        SNSessionLoginType loginType, std::optional<NSDate> refreshDate,
        std::optional<NSDate> permissionsRefreshDate = std::nullopt);
    // From a login reply URL under the application's base URL ("access_token", "expires_in").
    static std::shared_ptr<SNAccessTokenData> createTokenFromFacebookURL(const NSURL& url,
                                                                        const std::optional<std::string>& appID,
                                                                        const std::optional<std::string>& urlSchemeSuffix);
    static std::shared_ptr<SNAccessTokenData> createTokenFromDictionary(const Value& dictionary);

    const std::string& accessToken() const { return accessToken_; }
    const SNPermissions& permissions() const { return permissions_; }
    const std::optional<NSDate>& expirationDate() const { return expirationDate_; }
    SNSessionLoginType loginType() const { return loginType_; }
    const std::optional<NSDate>& refreshDate() const { return refreshDate_; }
    const std::optional<NSDate>& permissionsRefreshDate() const { return permissionsRefreshDate_; }

    // The token-cache dictionary.
    Value dictionary() const;
    std::shared_ptr<SNAccessTokenData> copy() const;

    // The token text itself: callers must never log it unmasked.
    std::string description() const override { return accessToken_; }
    bool isEqual(const NSObject& other) const override;
    bool isEqualToAccessTokenData(const SNAccessTokenData& other) const;
    std::size_t hash() const override;

private:
    std::string accessToken_;
    SNPermissions permissions_;
    std::optional<NSDate> expirationDate_;
    SNSessionLoginType loginType_ = SNSessionLoginTypeNone;
    std::optional<NSDate> refreshDate_;
    std::optional<NSDate> permissionsRefreshDate_;
};

// The permissions as a value array (empty for none).
Value SNPermissionsValue(const SNPermissions& permissions);
// The texts of a value array; nullopt when it is not an array.
SNPermissions SNPermissionsFromValue(const Value& value);
