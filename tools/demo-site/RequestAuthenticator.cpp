/*
 * Runs the authentication checks in a fixed order and stops at the first one that fails. The token
 * is opened before any database lookup, and the path is checked before the password. As a result,
 * the costly PBKDF2 check runs only for a token sealed for this exact request.
 */
#include "tools/demo-site/RequestAuthenticator.h"

#include "tools/demo-site/FormEncoding.h"
#include "tools/demo-site/PasswordHasher.h"

namespace demosite {
namespace {

// Two base64 texts for at most 2048 bytes each, with room to spare.
constexpr std::size_t kMaxHeaderBytes = 8192;

}  // namespace

const char* authStateName(AuthState state) {
    switch (state) {
    case AuthState::Missing: return "missing";
    case AuthState::Unopenable: return "unopenable";
    case AuthState::Malformed: return "malformed";
    case AuthState::PathMismatch: return "path-mismatch";
    case AuthState::UnknownUser: return "unknown-user";
    case AuthState::WrongPassword: return "wrong-password";
    case AuthState::Valid: return "valid";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

AuthResult RequestAuthenticator::authenticate(const std::string* header,
                                              std::string_view relativeTarget) const {
    AuthResult result;
    // The state stays Missing, its default value.
    if (!header) {
        result.reason = "this call needs a login: the X-QUINDARA-AUTHENTICATION header is missing";
        return result;
    }
    // Each stage sets the state it would end in before running its check, so an early return
    // reports how far the header got.
    result.state = AuthState::Unopenable;
    // Refuses oversized headers before any decryption work is done.
    if (header->size() > kMaxHeaderBytes) {
        result.reason = "the X-QUINDARA-AUTHENTICATION header is too long";
        return result;
    }
    std::string why;
    const auto opened = openSealedToken(privateKey_, *header, &why);
    if (!opened) {
        result.reason = "the X-QUINDARA-AUTHENTICATION header could not be opened: " + why;
        return result;
    }
    result.state = AuthState::Malformed;
    auto credentials = splitSealedCredentials(*opened);
    // The UTF-8 check covers the whole opened text, so the user name, the password and the path
    // must all be valid UTF-8.
    if (!credentials || !isValidUtf8(*opened)) {
        result.reason = "the X-QUINDARA-AUTHENTICATION header does not hold a user name, a password "
                        "and a path";
        return result;
    }
    result.pathMatches = sealedPathMatches(credentials->path, relativeTarget);
    // The credentials are kept even when the path does not match, so the result still shows what
    // the header held.
    result.credentials = std::move(credentials);
    if (!result.pathMatches) {
        result.state = AuthState::PathMismatch;
        result.reason = "the X-QUINDARA-AUTHENTICATION header was sealed for another request";
        return result;
    }
    // One message for both failures, so a refusal does not tell which names exist.
    auto account = database_.account(result.credentials->username);
    if (!account) {
        result.state = AuthState::UnknownUser;
        result.reason = "unknown user name or wrong password";
        return result;
    }
    if (!verifyPassword(result.credentials->password, account->passwordHash)) {
        result.state = AuthState::WrongPassword;
        result.reason = "unknown user name or wrong password";
        return result;
    }
    result.state = AuthState::Valid;
    result.account = std::move(account);
    return result;
}

}  // namespace demosite
