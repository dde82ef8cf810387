#pragma once
// An OAuth token: key, secret and the service's session handle. The default
// token is all empty texts (no token); a token read from a reply body leaves
// the fields it does not find unset (nullopt). The secret is never written to
// a log. Accessors are locked, so a token may be read from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/NSObject.h"

class OAToken final : public NSObject {
public:
    OAToken() : key_(""), secret_(""), sessionHandle_("") {}
    OAToken(std::string key, std::string secret) : key_(std::move(key)), secret_(std::move(secret)) {}
    // "oauth_token", "oauth_token_secret" and "oauth_session_handle" of a
    // form-encoded reply body, percent-decoded; other names are ignored.
    static std::shared_ptr<OAToken> initWithHTTPResponseBody(std::string_view body);
    // The key under "OAUTH_<prefix>_<provider>_KEY" of the standard user
    // defaults and the secret in the keychain (service
    // "OAUTH_<prefix>_<provider>_SECRET", account the provider); nullptr when
    // either is missing.
    static std::shared_ptr<OAToken> initWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                                std::string_view prefix);
    void storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const;

    std::optional<std::string> key() const;
    void setKey(std::optional<std::string> key);
    std::optional<std::string> secret() const;
    void setSecret(std::optional<std::string> secret);
    std::optional<std::string> sessionHandle() const;
    void setSessionHandle(std::optional<std::string> sessionHandle);
    // Names the key only.
    std::string description() const override;

private:
    OAToken(std::nullopt_t) {}

    mutable std::mutex mutex_;
    std::optional<std::string> key_;
    std::optional<std::string> secret_;
    std::optional<std::string> sessionHandle_;
};
