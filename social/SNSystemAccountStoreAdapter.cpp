/*
 * Bridges the client to the system account store. requestAccessToFacebookAccountStore checks its
 * arguments and builds an options dictionary from the app ID, permissions and optional audience.
 * When forceBlockingRenew is set, it first waits for a credential renewal; requestStep then asks
 * the store for access and reads the first account's token on the main queue.
 * renewSystemAuthorization renews the first account's credentials, or fails at once with a system
 * API error. The AsTask methods wrap both callback methods in an SNTask. forceBlockingRenew comes
 * from user defaults and is written back there when it changes.
 */
#include "social/SNSystemAccountStoreAdapter.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/system/ACAccountStore.h"
#include "social/SNErrorUtility.h"
#include "social/SNErrors.h"
#include "social/SNLogger.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

constexpr const char* kFacebookAccountType = "com.apple.facebook";

// The session's own login-failure error is used when there is a session; otherwise a generic
// login-failed error carries the reason in its user info.
std::shared_ptr<NSError> systemLoginError(const std::shared_ptr<SNSession>& session, const char* reason) {
    if (session) return session->errorLoginFailedWithReason(reason, std::nullopt, nullptr);
    return SNMakeError(SNErrorLoginFailedOrCancelled, Value::dictionary({{SNErrorLoginFailedReason, reason}}));
}

// Only the three known audience values map to store texts; any other value gives nullopt, so no
// audience key is sent.
std::optional<std::string> audienceValue(int audience) {
    switch (audience) {
        case SNSessionDefaultAudienceOnlyMe: return std::string(ACFacebookAudienceOnlyMe);
        case SNSessionDefaultAudienceFriends: return std::string(ACFacebookAudienceFriends);
        case SNSessionDefaultAudienceEveryone: return std::string(ACFacebookAudienceEveryone);
        default: return std::nullopt;
    }
}

}  // namespace

// accountTypeFB_ reads accountStore_ while it is being built; this works because accountStore_ is
// declared first and is therefore built first.
SNSystemAccountStoreAdapter::SNSystemAccountStoreAdapter()
    : accountStore_(std::make_shared<ACAccountStore>()),
      accountTypeFB_(accountStore_->accountTypeWithAccountTypeIdentifier(kFacebookAccountType)),
      forceBlockingRenew_(NSUserDefaults::standardUserDefaults()->boolForKey(SNForceBlockingRenewKey)) {}

// The registered store is returned only when it really is an adapter. Because sharedStore creates
// an adapter when nothing is registered, the fallback is reached only when some other
// SNSystemAccountStore subclass is registered. That fallback adapter is made once and never freed.
std::shared_ptr<SNSystemAccountStoreAdapter> SNSystemAccountStoreAdapter::sharedInstance() {
    if (auto registered = std::dynamic_pointer_cast<SNSystemAccountStoreAdapter>(SNSystemAccountStore::sharedStore()))
        return registered;
    static auto* own = new std::shared_ptr<SNSystemAccountStoreAdapter>(std::make_shared<SNSystemAccountStoreAdapter>());
    return *own;
}

void SNSystemAccountStoreAdapter::setSharedInstance(std::shared_ptr<SNSystemAccountStoreAdapter> adapter) {
    SNSystemAccountStore::setSharedStore(std::move(adapter));
}

void SNSystemAccountStoreAdapter::setForceBlockingRenew(bool force) {
    // When the value is unchanged, user defaults are left alone; otherwise the value is written
    // and synchronized, so the next constructor reads it.
    if (forceBlockingRenew_ == force) return;
    forceBlockingRenew_ = force;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(force, SNForceBlockingRenewKey);
    defaults->synchronize();
}

bool SNSystemAccountStoreAdapter::canRequestAccessWithoutUI() {
    // Needs all of these: a known account type, granted access, at least one account, a
    // credential, and a non-empty token. Only the first account is examined.
    if (!accountTypeFB_ || !accountTypeFB_->accessGranted()) return false;
    auto accounts = accountStore_->accountsWithAccountType(accountTypeFB_);
    if (accounts.empty() || !accounts.front()->credential()) return false;
    return !accounts.front()->credential()->oauthToken().empty();
}

void SNSystemAccountStoreAdapter::requestAccessToFacebookAccountStore(const SNPermissions& permissions,
                                                                      int defaultAudience, bool isReauthorize,
                                                                      const std::optional<std::string>& appID,
                                                                      const std::shared_ptr<SNSession>& session,
                                                                      AccessHandler handler) {
    if (!appID) NSException::raise(NSInvalidArgumentException, "appID cannot be nil");
    std::vector<std::string> asked = permissions.value_or(std::vector<std::string>());
    // A list made only of read permissions gets the basic info permission added through SNUtility.
    if (SNUtility::areAllPermissionsReadPermissions(asked)) asked = SNUtility::addBasicInfoPermission(asked);
    auto audience = audienceValue(defaultAudience);
    // Only a reauthorization with an unmapped audience is checked. The rfind(..., 0) == 0 call is
    // a prefix test, so ["publish_stream"] raises and ["email"] passes.
    if (!audience && isReauthorize) {
        bool publish = std::any_of(asked.begin(), asked.end(),
                                   [](const std::string& permission) { return permission.rfind("publish", 0) == 0; });
        if (publish)
            NSException::raise(SNInvalidOperationException,
                               "SNSession: One or more publish permission was requested without specifying an "
                               "audience; use SNSessionDefaultAudienceJustMe, SNSessionDefaultAudienceFriends, or "
                               "SNSessionDefaultAudienceEveryone");
    }
    Value list = Value::array();
    for (const auto& permission : asked) list.append(permission);
    Value options = Value::dictionary({{ACFacebookAppIdKey, *appID}, {ACFacebookPermissionsKey, list}});
    if (audience) options.set(ACFacebookAudienceKey, *audience);

    // A blocking renewal happens only when the flag is set, the type exists and the store lists an
    // account; the access request then waits for the renewal's answer.
    if (forceBlockingRenew_ && accountTypeFB_ && !accountStore_->accountsWithAccountType(accountTypeFB_).empty()) {
        // Keeps the adapter alive until the renewal answers. This requires the adapter to be owned
        // by a shared_ptr.
        auto self = shared_from_this();
        renewSystemAuthorization([self, options, session, handler](long result, const std::shared_ptr<NSError>& error) {
            // A renewal clears the persisted flag and continues with the request. Any other result
            // ends the request with a password-change error and no token.
            if (result == ACAccountCredentialRenewResultRenewed) {
                self->setForceBlockingRenew(false);
                self->requestStep(options, session, handler);
            } else if (handler) {
                handler(std::nullopt, SNErrorUtility::fberrorForSystemPasswordChange(error));
            }
        });
        return;
    }
    requestStep(options, session, handler);
}

void SNSystemAccountStoreAdapter::requestStep(const Value& options, const std::shared_ptr<SNSession>& session,
                                              const AccessHandler& handler) {
    // Without an account type the handler is called at once, on the caller's thread, not on the
    // main queue.
    if (!accountTypeFB_) {
        if (handler) handler(std::nullopt, systemLoginError(session, SNErrorLoginFailedReasonSystemError));
        return;
    }
    // Copies are captured, so the store's callback never touches this adapter.
    auto store = accountStore_;
    auto type = accountTypeFB_;
    accountStore_->requestAccessToAccountsWithType(
        type, options, [store, type, session, handler](bool granted, std::shared_ptr<NSError> error) {
            // A refusal with error code 7 is logged once as a developer error when the description
            // is not text or mentions the app ID mismatch.
            if (!granted && error && error->code() == 7) {
                std::string description = error->localizedDescription();
                if (!error->userInfo()[NSLocalizedDescriptionKey].isText() ||
                    description.find("remote_app_id does not match stored id") != std::string::npos)
                    SNLogger::singleShotLogEntry(
                        SNLoggingBehaviorDeveloperErrors,
                        "System authorization failed:'" + description +
                            "'. This may be caused by a mismatch between the bundle identifier and the bundle "
                            "identifier configured for the application on the social network's developer site.");
            }
            // The token is read and the handler called on the main queue, whatever thread the
            // store answers on.
            dispatch_async(dispatch_get_main_queue(), [store, type, session, handler, granted, error] {
                std::optional<std::string> token;
                // A token is taken only when access was granted, and only from a first account
                // whose token is non-empty.
                if (granted) {
                    auto accounts = store->accountsWithAccountType(type);
                    if (!accounts.empty() && accounts.front()->credential() &&
                        !accounts.front()->credential()->oauthToken().empty())
                        token = accounts.front()->credential()->oauthToken();
                }
                auto reported = error;
                // When there is neither an error nor a token, a login error is made, so the
                // handler always gets at least one of the two.
                if (!reported && !token)
                    reported = systemLoginError(session, SNErrorLoginFailedReasonSystemDisallowedWithoutErrorValue);
                if (handler) handler(token, reported);
            });
        });
}

SNTaskPtr SNSystemAccountStoreAdapter::requestAccessToFacebookAccountStoreAsTask(const std::shared_ptr<SNSession>& session) {
    auto source = SNTaskCompletionSource::taskCompletionSource();
    // A missing session fails at once; the returned task is already completed.
    if (!session) {
        source->setError(SNMakeError(SNErrorLoginFailedOrCancelled));
        return source->task();
    }
    // Asks with no permissions, audience 0, not a reauthorization, and the session's app ID. A
    // missing app ID raises from inside this call.
    requestAccessToFacebookAccountStore(std::nullopt, 0, false, session->appID(), session,
                                        [source](const std::optional<std::string>& token,
                                                 const std::shared_ptr<NSError>& error) {
                                            // A token becomes the result; otherwise the error,
                                            // which requestStep guarantees is non-null.
                                            if (token)
                                                source->trySetResult(*token);
                                            else
                                                source->trySetError(error);
                                        });
    return source->task();
}

void SNSystemAccountStoreAdapter::renewSystemAuthorization(RenewHandler handler) {
    std::vector<std::shared_ptr<ACAccount>> accounts;
    // Accounts are listed only when access is granted; otherwise the list stays empty and the
    // error branch below runs.
    if (accountTypeFB_ && accountTypeFB_->accessGranted()) accounts = accountStore_->accountsWithAccountType(accountTypeFB_);
    if (!accounts.empty()) {
        accountStore_->renewCredentialsForAccount(
            accounts.front(), [handler](ACAccountCredentialRenewResult result, std::shared_ptr<NSError> error) {
                if (error)
                    SNLogger::singleShotLogEntry(SNLoggingBehaviorAccessTokens,
                                                 "renewCredentialsForAccount result:" + std::to_string(result) +
                                                     ", error: " + error->description());
                // Logging happens only when there is an error. The handler is moved to the main
                // queue, and a missing handler is skipped.
                if (handler) dispatch_async(dispatch_get_main_queue(), [handler, result, error] { handler(result, error); });
            });
        return;
    }
    if (!handler) return;
    // The message depends only on whether the account type exists, so a granted type with no
    // accounts also gets the "not granted" text.
    std::string description = accountTypeFB_ ? "Access has not been granted to the Facebook account. Verify device settings."
                                             : "The Facebook account has not been configured on the device.";
    auto error = SNMakeError(SNErrorSystemAPI, Value::dictionary({{NSLocalizedDescriptionKey, description}}));
    // A failure known right away is still reported asynchronously on the main queue, with the
    // Rejected result.
    dispatch_async(dispatch_get_main_queue(),
                   [handler, error] { handler(ACAccountCredentialRenewResultRejected, error); });
}

SNTaskPtr SNSystemAccountStoreAdapter::renewSystemAuthorizationAsTask() {
    auto source = SNTaskCompletionSource::taskCompletionSource();
    // An error takes precedence, so a Rejected renewal that carries an error completes the task
    // with that error; otherwise the numeric renew result becomes the task's result.
    renewSystemAuthorization([source](long result, const std::shared_ptr<NSError>& error) {
        if (error)
            source->trySetError(error);
        else
            source->trySetResult(Value(result));
    });
    return source->task();
}
