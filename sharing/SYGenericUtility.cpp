/*
 * Implements the kit's utility functions as thin wrappers over platform services: the alert, the
 * reachability and device checks, the keychain calls, the percent-encoder and the text lookup. The
 * three keychain functions all build their service name through keychainServiceName and pass the
 * key as the account, so get, set and remove for one key and service code reach the same entry.
 */
#include "sharing/SYGenericUtility.h"

#include <memory>

#include "networking/foundation/Reachability.h"
#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSStringEncoding.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIDevice.h"

void SYGenericUtility::showAlertWithTitle(const std::string& title, const std::string& description) {
    std::make_shared<UIAlertView>(title, description, nullptr, "Close")->show();
}

bool SYGenericUtility::isConnected() {
    auto reachability = Reachability::reachabilityForInternetConnection();
    // A null reachability object counts as not connected rather than failing.
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

bool SYGenericUtility::isiPad() {
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

// For example, the code "ABC" gives the service name "SY_OAUTH_ABC".
std::string SYGenericUtility::keychainServiceName(const std::string& serviceCode) { return "SY_OAUTH_" + serviceCode; }

std::optional<std::string> SYGenericUtility::getAuthValueForKey(const std::string& key,
                                                                const std::string& serviceCode) {
    return KSKeychainUtils::getPasswordForUsername(key, keychainServiceName(serviceCode));
}

void SYGenericUtility::setAuthValue(const std::string& value, const std::string& key, const std::string& serviceCode) {
    KSKeychainUtils::storeUsername(key, value, keychainServiceName(serviceCode), true);
}

void SYGenericUtility::removeAuthValueForKey(const std::string& key, const std::string& serviceCode) {
    KSKeychainUtils::deleteItemForUsername(key, keychainServiceName(serviceCode));
}

// The set of characters left unescaped is empty, so only the listed reserved characters are added
// to the default escaping. For example, "a/b" becomes "a%2Fb". When encoding yields nullopt, the
// result is "" and not the raw text.
std::string SYGenericUtility::newUrlEncode(std::string_view text) {
    // U+2019 and the space are outside the URL rules' set and escaped anyway.
    return NSString::stringByAddingPercentEscapes(text, NSUTF8StringEncoding, "", "/?#[]@!$&()*+,;=")
        .value_or(std::string());
}

std::string SYLocalizedString(const std::string& key, const std::string&) {
    // Without the kit's resources every text shows as its key. Never
    // destroyed: texts are asked for on any thread, also while the process exits.
    static const ProcessLifetime<std::shared_ptr<NSBundle>> table(
        NSBundle::bundleWithPath(NSBundle::mainBundle()->resourcePath() + "/SYResources.bundle"));
    // A null bundle pointer, such as when the resources bundle is absent, returns the key
    // unchanged. The key is also passed as the lookup's own fallback value.
    return *table ? (*table)->localizedStringForKey(key, key, "Localizable") : key;
}
