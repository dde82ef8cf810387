#pragma once
// Decides who sent a request from its "X-QUINDARA-AUTHENTICATION" header: opens
// the sealed token with the site's private key, splits it into user name,
// password and path, checks that the path is the request's own (so a header
// cannot be replayed on another call) and that the password fits the account.
// Safe on any request thread; every outcome is a state with a reason, never an
// exception or a crash.

#include <openssl/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "tools/demo-site/SealedToken.h"
#include "tools/demo-site/SiteDatabase.h"

namespace demosite {

inline constexpr const char* kAuthenticationHeader = "X-QUINDARA-AUTHENTICATION";

enum class AuthState {
    Missing,        // no header
    Unopenable,     // not a token, or not sealed for this site's key
    Malformed,      // opened, but not "user\npassword\n/path" in UTF-8
    PathMismatch,   // sealed for another request
    UnknownUser,
    WrongPassword,
    Valid,
};

// "missing", "unopenable", "malformed", "path-mismatch", "unknown-user", "wrong-password", "valid".
const char* authStateName(AuthState state);

struct AuthResult {
    AuthState state = AuthState::Missing;
    std::string reason;                           // for the refusal; never names the password
    std::optional<SealedCredentials> credentials; // once opened
    bool pathMatches = false;
    std::optional<Account> account;               // when Valid
};

class RequestAuthenticator final {
public:
    RequestAuthenticator(EVP_PKEY* privateKey, SiteDatabase& database)
        : privateKey_(privateKey), database_(database) {}

    // `header` is the header's value or nullptr; `relativeTarget` the request
    // target under the API prefix, query included.
    AuthResult authenticate(const std::string* header, std::string_view relativeTarget) const;

private:
    EVP_PKEY* privateKey_ = nullptr;
    SiteDatabase& database_;
};

}  // namespace demosite
