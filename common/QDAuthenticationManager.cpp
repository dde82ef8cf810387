/*
 * Keeps the login in the user defaults (name) and the keychain (password) and mirrors it into the
 * API client and the crash reporter. Construction registers the login-state source and restores
 * any stored login. loginUsername and logout write or erase the stored pair, empty the URL cache
 * and post the change notification. The helpers read storage afresh on every call, so the manager
 * itself holds no login state.
 */
#include "common/QDAuthenticationManager.h"

#include "common/QDLoginState.h"
#include "common/QDQuindaraAPIClient.h"
#include "crash/Crashwatch.h"
#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSUserDefaults.h"

namespace {

std::optional<std::string> storedUsername() {
    return NSUserDefaults::standardUserDefaults()->stringForKey(QDUsernameDefaultsKey);
}

// The password only when a usable name is stored: an empty name never logs anyone in.
std::optional<std::string> storedPassword(const std::optional<std::string>& username) {
    if (!username || username->empty())
        return std::nullopt;
    // The keychain entry is found by the user name under the service name, so without a stored
    // name there is no password to read.
    return KSKeychainUtils::getPasswordForUsername(username, std::string(QDKeychainServiceName));
}

bool credentialsStored() {
    return storedPassword(storedUsername()).has_value();
}

void forgetCachedReplies() {
    NSURLCache::sharedURLCache()->removeAllCachedResponses();
}

}  // namespace

std::shared_ptr<QDAuthenticationManager> QDAuthenticationManager::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<QDAuthenticationManager>* instance = nullptr;
    dispatch_once(&once, [] {
        instance = new std::shared_ptr<QDAuthenticationManager>(std::make_shared<QDAuthenticationManager>());
    });
    return *instance;
}

QDAuthenticationManager::QDAuthenticationManager() {
    // The state lives in the defaults and the keychain, so any manager answers
    // for the login; the model's titles and paths ask through this source.
    QDLoginState::setSource([] { return QDLoginState{credentialsStored(), storedUsername()}; });
    const auto username = storedUsername();
    const auto password = storedPassword(username);
    // With no stored password, or no or an empty name, nothing is restored and the API client and
    // crash reporter are left untouched.
    if (!password)
        return;
    QDQuindaraAPIClient::sharedClient()->setUsername(username, password);
    Crashwatch::sharedInstance()->setUserName(Value(*username));
}

bool QDAuthenticationManager::hasCredentials() const {
    return credentialsStored();
}

std::optional<std::string> QDAuthenticationManager::username() const {
    return storedUsername();
}

void QDAuthenticationManager::testUsername(const std::string& username, const std::string& password, Valid success,
                                           Failure failure) {
    QDQuindaraAPIClient::sharedClient()->testUsername(username, password, std::move(success), std::move(failure));
}

void QDAuthenticationManager::loginUsername(const std::optional<std::string>& username,
                                            const std::optional<std::string>& password) {
    // Either part missing takes the logout path, which also empties the cache and posts the
    // notification.
    if (!username || !password) {
        logout();
        return;
    }
    QDQuindaraAPIClient::sharedClient()->setUsername(username, password);
    Crashwatch::sharedInstance()->setUserName(Value(*username));
    // The name is stored in the defaults next to the keychain entry keyed by it; storedPassword
    // needs both to report a login.
    NSUserDefaults::standardUserDefaults()->setObject(Value(*username), QDUsernameDefaultsKey);
    KSKeychainUtils::storeUsername(username, password, std::string(QDKeychainServiceName), true);
    // The cache is emptied before the notification, so observers that reload on it fetch replies
    // for the new user rather than cached ones of the previous user.
    forgetCachedReplies();
    NSNotificationCenter::defaultCenter()->postNotificationName(QDAuthenticationChangedNotification,
                                                                sharedFromThis<NSObject>());
}

void QDAuthenticationManager::logout() {
    QDQuindaraAPIClient::sharedClient()->setUsername(std::nullopt, std::nullopt);
    Crashwatch::sharedInstance()->setUserName(Value());
    auto defaults = NSUserDefaults::standardUserDefaults();
    // The keychain entry can only be found through the stored name; with none, only the removal is
    // skipped, while client, crash reporter, cache and notification still change.
    if (auto username = storedUsername()) {
        defaults->removeObjectForKey(QDUsernameDefaultsKey);
        KSKeychainUtils::deleteItemForUsername(username, std::string(QDKeychainServiceName));
    }
    forgetCachedReplies();
    NSNotificationCenter::defaultCenter()->postNotificationName(QDAuthenticationChangedNotification,
                                                                sharedFromThis<NSObject>());
}
