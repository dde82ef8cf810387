#pragma once
// NSURLCredential: an answer to an authentication challenge: a user name and
// password, or the acceptance of a server's trust (credentialForTrust).
//
// Immutable; shared freely across threads. The password is kept only in
// memory and never appears in description().

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSObject.h"

class SecTrust;

enum NSURLCredentialPersistence : unsigned long {
    NSURLCredentialPersistenceNone = 0,
    NSURLCredentialPersistenceForSession = 1,
    NSURLCredentialPersistencePermanent = 2,
};

class NSURLCredential final : public NSObject {
    struct Passkey {};

public:
    static std::shared_ptr<NSURLCredential> credentialWithUser(std::string user, std::string password,
                                                               NSURLCredentialPersistence persistence);
    // Accepts `trust` for the challenge it came with; nullptr for a null trust.
    static std::shared_ptr<NSURLCredential> credentialForTrust(std::shared_ptr<SecTrust> trust);

    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    bool hasPassword() const { return password_.has_value(); }
    NSURLCredentialPersistence persistence() const { return persistence_; }
    // The trust this credential accepts; nullptr for a user credential.
    const std::shared_ptr<SecTrust>& serverTrust() const { return serverTrust_; }

    std::string description() const override;

    explicit NSURLCredential(Passkey) {}

private:
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    NSURLCredentialPersistence persistence_ = NSURLCredentialPersistenceNone;
    std::shared_ptr<SecTrust> serverTrust_;
};
