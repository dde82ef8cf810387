#pragma once
// ACAccountStore: the system's store of the user's social network accounts.
// This platform keeps none: it knows no account type (every identifier
// answers nullptr), holds no accounts, grants no access and renews nothing,
// so the callers take their other sign-in roads.
//
// requestAccessToAccountsWithType and renewCredentialsForAccount answer on a
// global queue, never on the caller's thread, as the store did. Safe from
// any thread; the store keeps no state.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"
#include "platform/system/ACAccount.h"

class NSError;

// Option keys and audience values of a social network account request.
inline constexpr const char* ACFacebookAppIdKey = "ACFacebookAppIdKey";
inline constexpr const char* ACFacebookPermissionsKey = "ACFacebookPermissionsKey";
inline constexpr const char* ACFacebookAudienceKey = "ACFacebookAudienceKey";
inline constexpr const char* ACFacebookAudienceOnlyMe = "ACFacebookAudienceOnlyMe";
inline constexpr const char* ACFacebookAudienceFriends = "ACFacebookAudienceFriends";
inline constexpr const char* ACFacebookAudienceEveryone = "ACFacebookAudienceEveryone";

inline constexpr const char* ACErrorDomain = "ACErrorDomain";
enum ACErrorCode : long {
    ACErrorUnknown = 1,
    ACErrorAccountTypeInvalid = 4,
    ACErrorAccountNotFound = 6,
};

enum ACAccountCredentialRenewResult : long {
    ACAccountCredentialRenewResultRenewed = 0,
    ACAccountCredentialRenewResultRejected = 1,
    ACAccountCredentialRenewResultFailed = 2,
};

class ACAccountStore final : public NSObject {
public:
    using AccessCompletion = std::function<void(bool granted, std::shared_ptr<NSError> error)>;
    using RenewCompletion = std::function<void(ACAccountCredentialRenewResult result, std::shared_ptr<NSError> error)>;

    // nullptr: no such kind of account here.
    std::shared_ptr<ACAccountType> accountTypeWithAccountTypeIdentifier(const std::string& identifier) const;
    std::vector<std::shared_ptr<ACAccount>> accounts() const { return {}; }
    std::vector<std::shared_ptr<ACAccount>> accountsWithAccountType(const std::shared_ptr<ACAccountType>& type) const;

    // Answers not granted, with ACErrorAccountTypeInvalid.
    void requestAccessToAccountsWithType(const std::shared_ptr<ACAccountType>& type, const Value& options,
                                         AccessCompletion completion) const;
    // Answers ACAccountCredentialRenewResultFailed, with ACErrorAccountNotFound.
    void renewCredentialsForAccount(const std::shared_ptr<ACAccount>& account, RenewCompletion completion) const;
};
