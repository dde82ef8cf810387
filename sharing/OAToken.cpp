/*
 * Holds an OAuth token under one mutex and moves it in and out of storage.
 * initWithHTTPResponseBody parses a form-encoded reply into a token whose missing fields stay
 * unset. The store and load pair keeps the key in the standard user defaults and the secret as a
 * keychain generic password, both under names built by defaultsKey. The session handle is neither
 * stored nor restored.
 */
#include "sharing/OAToken.h"

#include <fmt/format.h>

#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecItem.h"
#include "sharing/NSString+OAURLEncoding.h"

namespace {

std::string defaultsKey(std::string_view prefix, std::string_view provider, std::string_view field) {
    // The prefix comes before the provider: prefix "APP", provider "svc" and field "KEY" give
    // "OAUTH_APP_svc_KEY".
    return fmt::format("OAUTH_{}_{}_{}", prefix, provider, field);
}

// The secret goes to the keychain, never to the plain preferences file: a
// generic password whose service is the defaults name the secret would have
// had, account the provider's name.
Value secretQuery(const std::string& service, std::string_view provider) {
    return Value::dictionary({{kSecClass, kSecClassGenericPassword},
                              {kSecAttrService, service},
                              {kSecAttrAccount, std::string(provider)}});
}

std::optional<std::string> readSecret(const std::string& service, std::string_view provider) {
    Value query = secretQuery(service, provider);
    query.set(kSecReturnData, true);
    query.set(kSecMatchLimit, kSecMatchLimitOne);
    Value result;
    // A missing item, a failed lookup or a result that is not data all read as no secret.
    if (SecItemCopyMatching(query, &result) != errSecSuccess || !result.ifData()) return std::nullopt;
    return result.ifData()->toString();
}

void writeSecret(const std::string& service, std::string_view provider, const std::optional<std::string>& secret) {
    // Deletes first so the add never meets an existing item; an unset secret just leaves the item
    // deleted.
    SecItemDelete(secretQuery(service, provider));
    if (!secret) return;
    Value item = secretQuery(service, provider);
    item.set(kSecAttrLabel, service);
    item.set(kSecValueData, NSData::fromString(*secret));
    SecItemAdd(item);
}

}  // namespace

std::shared_ptr<OAToken> OAToken::initWithHTTPResponseBody(std::string_view body) {
    // The private constructor leaves all three fields unset, so names the body lacks stay nullopt
    // rather than empty.
    auto token = std::shared_ptr<OAToken>(new OAToken(std::nullopt));
    std::size_t start = 0;
    // Using "<=" also visits the piece after a final "&". An empty body runs once with an empty
    // piece and yields a token with nothing set.
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view piece = body.substr(start, end - start);
        // Advances past the "&"; on the last piece this puts start one past the end, which ends
        // the loop.
        start = end + 1;
        // Only the first "=" splits, so a value may itself contain "=". For
        // "oauth_token=ab&x&oauth_token_secret=cd" the key is "ab", "x" is skipped, the secret is
        // "cd" and the session handle stays unset.
        const std::size_t equals = piece.find('=');
        // A known name without "=" carries no value: leave the field unset.
        if (equals == std::string_view::npos) continue;
        const std::string_view name = piece.substr(0, equals);
        std::string value = URLDecodedString(piece.substr(equals + 1));
        // A name that repeats keeps its last value.
        if (name == "oauth_token") token->key_ = std::move(value);
        else if (name == "oauth_token_secret") token->secret_ = std::move(value);
        else if (name == "oauth_session_handle") token->sessionHandle_ = std::move(value);
    }
    return token;
}

std::shared_ptr<OAToken> OAToken::initWithUserDefaultsUsingServiceProviderName(std::string_view provider,
                                                                              std::string_view prefix) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto key = defaults->stringForKey(defaultsKey(prefix, provider, "KEY"));
    auto secret = readSecret(defaultsKey(prefix, provider, "SECRET"), provider);
    // Both parts must be found; the token comes back with an unset session handle.
    if (!key || !secret) return nullptr;
    return std::make_shared<OAToken>(std::move(*key), std::move(*secret));
}

void OAToken::storeInUserDefaultsWithServiceProviderName(std::string_view provider, std::string_view prefix) const {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The key and secret are each read under their own lock.
    const auto key = this->key();
    const auto secret = this->secret();
    defaults->setObject(key ? Value(*key) : Value(), defaultsKey(prefix, provider, "KEY"));
    writeSecret(defaultsKey(prefix, provider, "SECRET"), provider, secret);
    // Flushes the defaults after the keychain write.
    defaults->synchronize();
}

std::optional<std::string> OAToken::key() const {
    std::lock_guard lock(mutex_);
    return key_;
}

void OAToken::setKey(std::optional<std::string> key) {
    std::lock_guard lock(mutex_);
    key_ = std::move(key);
}

std::optional<std::string> OAToken::secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
}

void OAToken::setSecret(std::optional<std::string> secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
}

std::optional<std::string> OAToken::sessionHandle() const {
    std::lock_guard lock(mutex_);
    return sessionHandle_;
}

void OAToken::setSessionHandle(std::optional<std::string> sessionHandle) {
    std::lock_guard lock(mutex_);
    sessionHandle_ = std::move(sessionHandle);
}

// An unset key shows as empty text.
std::string OAToken::description() const { return "<OAToken key=" + key().value_or("") + ">"; }
