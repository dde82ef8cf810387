#pragma once
// SNSystemAccountStoreAdapter: the client's only contact with the system's
// account store: it asks the store for access to the device's social-network
// account with an application ID, permissions and audience, answers the
// account's token, renews stored credentials, and tells whether access can be
// had without showing anything to the user.
//
// This platform's store knows no such account type: every access request
// fails with the login error SystemLoginError (at once, on the caller's
// thread) and every renewal with error code 9, so the system-account login
// strategy declines and the other roads are taken.
//
// Handlers are called on the main queue (except the immediate failure above).
// One shared instance serves the process; it is also the request
// connection's SNSystemAccountStore.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NSError.h"
#include "social/SNAccessTokenData.h"
#include "social/SNSystemAccountStore.h"

class ACAccountStore;
class ACAccountType;
class SNSession;

inline constexpr const char* SNForceBlockingRenewKey = "com.socialsdk.sdk:ForceBlockingRenewKey";

class SNSystemAccountStoreAdapter final : public SNSystemAccountStore,
                                          public std::enable_shared_from_this<SNSystemAccountStoreAdapter> {
public:
    using AccessHandler =
        std::function<void(const std::optional<std::string>& oauthToken, const std::shared_ptr<NSError>& error)>;
    using RenewHandler = std::function<void(long result, const std::shared_ptr<NSError>& error)>;

    // Reads forceBlockingRenew from user defaults and asks the store for the account type.
    SNSystemAccountStoreAdapter();

    // The shared adapter: the registered SNSystemAccountStore when it is one, else one made once.
    static std::shared_ptr<SNSystemAccountStoreAdapter> sharedInstance();
    static void setSharedInstance(std::shared_ptr<SNSystemAccountStoreAdapter> adapter);

    const std::shared_ptr<ACAccountStore>& accountStore() const { return accountStore_; }
    // nullptr: the store has no account of the social network's kind.
    const std::shared_ptr<ACAccountType>& accountTypeFB() const { return accountTypeFB_; }

    bool forceBlockingRenew() const { return forceBlockingRenew_; }
    // Persisted in user defaults (only when it changes).
    void setForceBlockingRenew(bool force) override;
    bool canRequestAccessWithoutUI() override;

    // Raises NSInvalidArgumentException for a missing application ID, and
    // SNInvalidOperationException for a publish reauthorization without audience.
    void requestAccessToFacebookAccountStore(const SNPermissions& permissions, int defaultAudience, bool isReauthorize,
                                             const std::optional<std::string>& appID,
                                             const std::shared_ptr<SNSession>& session, AccessHandler handler);
    SNTaskPtr requestAccessToFacebookAccountStoreAsTask(const std::shared_ptr<SNSession>& session) override;
    void renewSystemAuthorization(RenewHandler handler);
    SNTaskPtr renewSystemAuthorizationAsTask() override;

private:
    void requestStep(const Value& options, const std::shared_ptr<SNSession>& session, const AccessHandler& handler);

    std::shared_ptr<ACAccountStore> accountStore_;
    std::shared_ptr<ACAccountType> accountTypeFB_;
    bool forceBlockingRenew_ = false;
};
