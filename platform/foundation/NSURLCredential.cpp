/*
 * Builds the two kinds of credential by filling a Passkey-constructed object: a user credential
 * leaves serverTrust_ null, a trust credential leaves user and password unset. description() tells
 * them apart by serverTrust_ and prints the user name, never the password.
 */
#include "platform/foundation/NSURLCredential.h"

#include <fmt/format.h>

std::shared_ptr<NSURLCredential> NSURLCredential::credentialWithUser(std::string user, std::string password,
                                                                     NSURLCredentialPersistence persistence) {
    auto credential = std::make_shared<NSURLCredential>(Passkey{});
    credential->user_ = std::move(user);
    credential->password_ = std::move(password);
    credential->persistence_ = persistence;
    return credential;
}

std::shared_ptr<NSURLCredential> NSURLCredential::credentialForTrust(std::shared_ptr<SecTrust> trust) {
    // Without this check a null trust would make a credential that reads as a user credential with
    // no user.
    if (!trust) return nullptr;
    auto credential = std::make_shared<NSURLCredential>(Passkey{});
    credential->serverTrust_ = std::move(trust);
    credential->persistence_ = NSURLCredentialPersistenceForSession;
    return credential;
}

std::string NSURLCredential::description() const {
    if (serverTrust_) return fmt::format("<{}: {}>: server trust", className(), static_cast<const void*>(this));
    return fmt::format("<{}: {}>: {}", className(), static_cast<const void*>(this), user_.value_or(""));
}
