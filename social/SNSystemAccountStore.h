#pragma once
// SNSystemAccountStore: the device's own account for the social network,
// which can grant and renew tokens without the user leaving the application.
// By default the system account store adapter (SNSystemAccountStoreAdapter),
// which on this platform has nothing to offer; tests register their own.
// Main thread.

#include <memory>

#include "social/SNTask.h"

class SNSession;

class SNSystemAccountStore {
public:
    virtual ~SNSystemAccountStore() = default;
    // Whether access can be renewed without showing anything to the user.
    virtual bool canRequestAccessWithoutUI() = 0;
    // A task whose result is the number 0 when the authorization was renewed.
    virtual SNTaskPtr renewSystemAuthorizationAsTask() = 0;
    // A task whose result is a new token text for the session.
    virtual SNTaskPtr requestAccessToFacebookAccountStoreAsTask(const std::shared_ptr<SNSession>& session) = 0;
    virtual void setForceBlockingRenew(bool force) = 0;

    static void setSharedStore(std::shared_ptr<SNSystemAccountStore> store);
    // The registered store, or a new SNSystemAccountStoreAdapter.
    static std::shared_ptr<SNSystemAccountStore> sharedStore();
};
