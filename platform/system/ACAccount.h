#pragma once
// The records of the system's account store (ACAccountStore.h): a kind of
// account, an account of that kind, and the credential it signs in with.
// Plain values made by the store; main thread or the store's callbacks.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class ACAccountType final : public NSObject {
public:
    ACAccountType(std::string identifier, bool accessGranted)
        : identifier_(std::move(identifier)), accessGranted_(accessGranted) {}
    const std::string& identifier() const { return identifier_; }
    bool accessGranted() const { return accessGranted_; }

private:
    std::string identifier_;
    bool accessGranted_ = false;
};

class ACAccountCredential final : public NSObject {
public:
    explicit ACAccountCredential(std::string oauthToken) : oauthToken_(std::move(oauthToken)) {}
    const std::string& oauthToken() const { return oauthToken_; }

private:
    std::string oauthToken_;
};

class ACAccount final : public NSObject {
public:
    ACAccount(std::shared_ptr<ACAccountType> accountType, std::string username,
              std::shared_ptr<ACAccountCredential> credential)
        : accountType_(std::move(accountType)), username_(std::move(username)), credential_(std::move(credential)) {}
    const std::shared_ptr<ACAccountType>& accountType() const { return accountType_; }
    const std::string& username() const { return username_; }
    const std::shared_ptr<ACAccountCredential>& credential() const { return credential_; }

private:
    std::shared_ptr<ACAccountType> accountType_;
    std::string username_;
    std::shared_ptr<ACAccountCredential> credential_;
};
