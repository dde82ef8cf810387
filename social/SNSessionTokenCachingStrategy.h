#pragma once
// Where a session keeps its access token between runs.
//
// SNSessionTokenCachingStrategy (the default) keeps the token text in the
// keychain and the token's other, non-secret fields as a dictionary in user
// defaults under its key name ("SNAccessTokenInformationKey" unless given).
// A cache written by an earlier version, with the token itself in user
// defaults, is moved into the keychain the first time it is read.
// SNSessionTokenCachingStrategyNoOpInstance stores nothing;
// SNSessionManualTokenCachingStrategy keeps the token and its expiry in memory
// where the caller sets them, and announces every change of its keys
// "accessToken" and "expirationDate" to key-value observers (also those a
// session makes by caching or clearing its token).
//
// Strategies are used from the main thread; the stores behind them are safe
// from any thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class SNAccessTokenData;

inline constexpr const char* SNTokenCachingDefaultKeyName = "SNAccessTokenInformationKey";

class SNSessionTokenCachingStrategy : public NSObject {
public:
    explicit SNSessionTokenCachingStrategy(std::string userDefaultTokenInformationKeyName = SNTokenCachingDefaultKeyName);

    // The one shared strategy with the default key name.
    static std::shared_ptr<SNSessionTokenCachingStrategy> defaultInstance();
    // The one shared strategy that stores nothing.
    static std::shared_ptr<SNSessionTokenCachingStrategy> nullCacheInstance();
    // A text token of non-zero length and a date expiry.
    static bool isValidTokenInformation(const Value& tokenInformation);

    virtual void cacheTokenInformation(const Value& tokenInformation);
    // The stored dictionary, or null.
    virtual Value fetchTokenInformation();
    virtual void clearToken();

    void cacheSNAccessTokenData(const SNAccessTokenData& accessToken);
    std::shared_ptr<SNAccessTokenData> fetchSNAccessTokenData();

    const std::string& keyName() const { return keyName_; }
    std::string description() const override;

private:
    std::string keyName_;
};

class SNSessionTokenCachingStrategyNoOpInstance final : public SNSessionTokenCachingStrategy {
public:
    void cacheTokenInformation(const Value&) override {}
    Value fetchTokenInformation() override { return Value::dictionary(); }
    void clearToken() override {}
};

class SNSessionManualTokenCachingStrategy final : public SNSessionTokenCachingStrategy {
public:
    const std::optional<std::string>& accessToken() const { return accessToken_; }
    void setAccessToken(std::optional<std::string> token);
    const std::optional<NSDate>& expirationDate() const { return expirationDate_; }
    void setExpirationDate(std::optional<NSDate> date);

    void cacheTokenInformation(const Value& tokenInformation) override;
    Value fetchTokenInformation() override;
    void clearToken() override;

    Value valueForKey(const std::string& key) const override;

private:
    std::optional<std::string> accessToken_;
    std::optional<NSDate> expirationDate_;
};
