/*
 * Keeps the client's process-wide settings in one shared State record behind a recursive mutex,
 * and runs the install ping. Each accessor locks that mutex for its own read or write. The
 * application ID, display name, URL-scheme suffix, bundle name and domain fall back to the main
 * bundle's information dictionary and keep the first text found there. The install ping goes from
 * autoPublishInstall, which schedules one automatic ping until its token is cleared, to
 * publishInstall. publishInstall checks the per-application records in user defaults, fetches the
 * app settings, posts an install activity and records the outcome back in user defaults.
 */
#include "social/SNSettings.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSDate.h"
#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/URLResponseLimit.h"
#include "social/SNErrors.h"
#include "social/SNFetchedAppSettings.h"
#include "social/SNGraphObject.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSession.h"
#include "social/SNUtility.h"

namespace {

// User-defaults key of the limit flag; unlike the State fields it outlives the process and
// resetForTesting.
constexpr const char* kLimitEventUsageKey = "com.socialsdk.sdk:SNAppEventsLimitEventUsage";
// Key prefixes with the application ID appended, so ID "123" gives
// "com.socialsdk.sdk:lastAttributionPing123": one record per application.
constexpr const char* kLastAttributionPingFormat = "com.socialsdk.sdk:lastAttributionPing";
constexpr const char* kLastInstallResponseFormat = "com.socialsdk.sdk:lastInstallResponse";

struct State {
    // Recursive, so a locked section may call another accessor that locks again on the same thread
    // without deadlocking.
    std::recursive_mutex mutex;
    // nullopt until first read or set; an engaged empty set means logging was turned off and is
    // not replaced by the default.
    std::optional<std::set<std::string>> loggingBehavior;
    std::optional<std::string> appVersion;
    std::optional<std::string> clientToken;
    std::optional<std::string> displayName;
    std::optional<std::string> appID;
    std::optional<std::string> resourceBundleName;
    std::optional<std::string> urlSchemeSuffix;
    std::optional<std::string> domainPart;
    // Set in code; else the information file's "FacebookDomain", else the
    // environment's, else the network's own domain.
    std::optional<std::string> domain;
    // Image delivery hosts are named by the deployment (setContentDeliveryDomains);
    // until then nothing counts as a delivery host and nothing is cached for it.
    std::vector<std::string> contentDeliveryDomains;
    // These initial values must match the ones resetForTesting restores.
    uint64_t maximumResponseLength = kURLDefaultMaximumResponseLength;
    unsigned restrictedTreatment = 0;
    float jpegQuality = 0.9f;
    bool shouldAutoPublishInstall = true;
    uint32_t betaFeatures = 0;
    bool autoPublishScheduled = false;  // the once-only token of the automatic ping
};

State& state() {
    // Allocated once and never deleted, so accessors still work while other static objects are
    // torn down at exit; the function-local static is initialised once even with concurrent first
    // calls.
    static State* shared = new State();
    return *shared;
}

// The stored value, else the information dictionary's text under `key` (kept once found).
std::optional<std::string> lazyInfoValue(std::optional<std::string>& stored, const char* key) {
    // Callers hold the mutex. A value found once is kept, so the bundle is read only until it
    // yields text; an absent or non-text entry leaves stored empty and is looked up again on the
    // next call.
    if (stored) return stored;
    Value value = NSBundle::mainBundle()->objectForInfoDictionaryKey(key);
    if (const auto* text = value.ifText()) stored = *text;
    return stored;
}

std::shared_ptr<NSError> publishInstallError(const std::string& description) {
    // Every install-ping failure reaches the handler with this one error code and the message as
    // its localized description.
    return SNMakeError(SNErrorPublishInstallResponse, Value::dictionary({{NSLocalizedDescriptionKey, description}}));
}

void resetAutoPublishToken() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Clearing the token after a failed post lets the next autoPublishInstall schedule a new ping.
    state().autoPublishScheduled = false;
}

}  // namespace

std::set<std::string> SNSettings::loggingBehavior() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // The first read with nothing set installs developer errors alone.
    if (!state().loggingBehavior) state().loggingBehavior = std::set<std::string>{SNLoggingBehaviorDeveloperErrors};
    return *state().loggingBehavior;
}

void SNSettings::setLoggingBehavior(std::set<std::string> behaviors) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().loggingBehavior = std::move(behaviors);
}

// Setting nullopt clears a value; getters return a copy taken under the lock.
#define SN_PLAIN_SETTING(getter, setter, field)                          \
    std::optional<std::string> SNSettings::getter() {                    \
        std::lock_guard<std::recursive_mutex> lock(state().mutex);       \
        return state().field;                                            \
    }                                                                    \
    void SNSettings::setter(std::optional<std::string> value) {          \
        std::lock_guard<std::recursive_mutex> lock(state().mutex);       \
        state().field = std::move(value);                                \
    }
// Like SN_PLAIN_SETTING, but the getter falls back to the information dictionary, so setting
// nullopt makes the next read consult the bundle again.
#define SN_INFO_SETTING(getter, setter, field, key)                      \
    std::optional<std::string> SNSettings::getter() {                    \
        std::lock_guard<std::recursive_mutex> lock(state().mutex);       \
        return lazyInfoValue(state().field, key);                        \
    }                                                                    \
    void SNSettings::setter(std::optional<std::string> value) {          \
        std::lock_guard<std::recursive_mutex> lock(state().mutex);       \
        state().field = std::move(value);                                \
    }

SN_PLAIN_SETTING(appVersion, setAppVersion, appVersion)
SN_PLAIN_SETTING(clientToken, setClientToken, clientToken)
SN_PLAIN_SETTING(facebookDomainPart, setFacebookDomainPart, domainPart)
SN_INFO_SETTING(defaultDisplayName, setDefaultDisplayName, displayName, "FacebookDisplayName")
SN_INFO_SETTING(defaultAppID, setDefaultAppID, appID, "FacebookAppID")
SN_INFO_SETTING(resourceBundleName, setResourceBundleName, resourceBundleName, "FacebookBundleName")
SN_INFO_SETTING(defaultUrlSchemeSuffix, setDefaultUrlSchemeSuffix, urlSchemeSuffix, "FacebookUrlSchemeSuffix")

std::string SNSettings::facebookDomain() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // lazyInfoValue caches a bundle value into the same field the setter writes, so a set domain
    // always wins and a bundle domain is read once; an empty domain counts as unset and falls
    // through.
    if (auto configured = lazyInfoValue(state().domain, "FacebookDomain"); configured && !configured->empty())
        return *configured;
    // The environment is read on every call and never cached.
    if (const char* fromEnvironment = std::getenv("FacebookDomain"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    return "facebook.com";
}

void SNSettings::setFacebookDomain(std::string domain) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().domain = std::move(domain);
}

std::vector<std::string> SNSettings::contentDeliveryDomains() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().contentDeliveryDomains;
}

void SNSettings::setContentDeliveryDomains(std::vector<std::string> domains) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().contentDeliveryDomains = std::move(domains);
}

uint64_t SNSettings::maximumResponseLength() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().maximumResponseLength;
}

void SNSettings::setMaximumResponseLength(uint64_t length) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().maximumResponseLength = length;
}

std::string SNSettings::defaultURLSchemeWithAppID(const std::optional<std::string>& appID,
                                                  const std::optional<std::string>& urlSchemeSuffix) {
    // Only nullopt falls back to the defaults, and an explicit empty string is kept. For example,
    // appID "123" with no suffix and default suffix "free" gives "fb123free"; with no default ID
    // either, the result is "fb" plus the suffix.
    std::string app = appID ? *appID : defaultAppID().value_or("");
    std::string suffix = urlSchemeSuffix ? *urlSchemeSuffix : defaultUrlSchemeSuffix().value_or("");
    return "fb" + app + suffix;
}

unsigned SNSettings::restrictedTreatment() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().restrictedTreatment;
}

void SNSettings::setrestrictedTreatment(unsigned value) {
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        state().restrictedTreatment = value;
    }
    // The lock is released before the session is touched, so closing runs without holding it; the
    // session is closed only when the new value is 1 and an active session is open.
    if (value == 1 && SNSession::activeSessionIfOpen()) {
        if (auto session = SNSession::activeSessionIfExists()) session->close();
    }
}

float SNSettings::defaultJPEGCompressionQuality() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().jpegQuality;
}

void SNSettings::setdefaultJPEGCompressionQuality(float quality) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().jpegQuality = quality;
}

bool SNSettings::shouldAutoPublishInstall() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().shouldAutoPublishInstall;
}

void SNSettings::setShouldAutoPublishInstall(bool autoPublish) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().shouldAutoPublishInstall = autoPublish;
}

void SNSettings::enableBetaFeatures(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // Bits already on stay on; enable and disable touch only the bits in mask.
    state().betaFeatures |= mask;
}

void SNSettings::disableBetaFeature(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    state().betaFeatures &= ~mask;
}

bool SNSettings::isBetaFeatureEnabled(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    // All bits of the mask must be on: with features 0b101, mask 0b100 is enabled but 0b110 is
    // not, and mask 0 is always reported enabled.
    return (state().betaFeatures & mask) == mask;
}

bool SNSettings::limitEventAndDataUsage() {
    return NSUserDefaults::standardUserDefaults()->boolForKey(kLimitEventUsageKey);
}

void SNSettings::setLimitEventAndDataUsage(bool limit) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(limit), kLimitEventUsageKey);
    defaults->synchronize();
}

void SNSettings::autoPublishInstall(const std::optional<std::string>& appID) {
    // When the flag is off nothing is scheduled; a manual publishInstall turns it off.
    if (!shouldAutoPublishInstall()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(state().mutex);
        // Test-and-set under one lock, so concurrent callers schedule one ping; the token stays
        // set until resetAutoPublishToken or resetForTesting clears it.
        if (state().autoPublishScheduled) return;
        state().autoPublishScheduled = true;
    }
    // appID is copied into the closure, since the caller's reference may not outlive the 0.1 s
    // delay.
    NSRunLoop::currentRunLoop()->performAfterDelay(nullptr, 0.1, [appID] { publishInstall(appID, nullptr, true); });
}

void SNSettings::publishInstall(const std::optional<std::string>& givenAppID, PublishInstallHandler handler,
                                bool isAutoPublish) {
    try {
        // An explicit but empty ID is not replaced by the default and fails the check below.
        std::optional<std::string> appID = givenAppID ? givenAppID : defaultAppID();
        if (!appID || appID->empty()) {
            if (handler)
                handler(Value(), publishInstallError("A valid App ID was not supplied or detected.  Please call with a "
                                                     "valid App ID or configure the app correctly to include FB App ID."));
            return;
        }
        // A manual publish turns off automatic pings from then on in this process.
        if (!isAutoPublish) setShouldAutoPublishInstall(false);

        auto defaults = NSUserDefaults::standardUserDefaults();
        const std::string pingKey = kLastAttributionPingFormat + *appID;
        const std::string responseKey = kLastInstallResponseFormat + *appID;
        Value lastPing = defaults->objectForKey(pingKey);
        Value lastResponse = defaults->objectForKey(responseKey);
        std::optional<std::string> attributionID = SNUtility::attributionID();
        std::optional<std::string> advertiserID = SNUtility::advertiserID();

        // A recorded ping means this ID was already reported: the stored response, possibly null,
        // is handed back without any network call.
        if (!lastPing.isNull()) {
            if (handler) handler(lastResponse, nullptr);
            return;
        }
        // A ping needs at least one of the two IDs; with neither, the handler gets an error and
        // nothing is sent.
        if (!attributionID && !advertiserID) {
            if (handler)
                handler(Value(), publishInstallError("A valid attribution ID or advertiser ID was not found.  "
                                                     "Publishing install when neither of them is present is a no-op."));
            return;
        }
        // The keys, IDs and handler are captured by value, since the later steps run after this
        // function has returned.
        SNUtility::fetchAppSettings(*appID, [=](const std::shared_ptr<SNFetchedAppSettings>& settings,
                                                const std::shared_ptr<NSError>& error) {
            if (error) return;
            // Each asynchronous stage has its own try, because an exception thrown in a callback
            // can't reach the outer one.
            try {
                auto userDefaults = NSUserDefaults::standardUserDefaults();
                if (settings && settings->supportsAttribution()) {
                    auto activity = SNGraphObject::graphObject();
                    activity->setObject("MOBILE_APP_INSTALL", "event");
                    if (attributionID) activity->setObject(*attributionID, "attribution");
                    if (advertiserID) activity->setObject(*advertiserID, "advertiser_id");
                    Value parameters = Value::dictionary();
                    SNUtility::updateParametersWithEventUsageLimitsAndBundleInfo(parameters);
                    // The usage-limit and bundle parameters are copied into the activity as its
                    // own fields.
                    for (const auto& [key, value] : *parameters.ifDictionary()) activity->setObject(value, key);
                    activity->setObject(isAutoPublish ? "1" : "0", "auto_publish");
                    auto request = SNRequest::initForPost(nullptr, *appID + "/activities", activity);
                    request->startWithCompletionHandler([=](const std::shared_ptr<SNRequestConnection>&,
                                                            const Value& result, const std::shared_ptr<NSError>& error) {
                        try {
                            auto defaults = NSUserDefaults::standardUserDefaults();
                            if (!error) {
                                // Only success records the ping date, so later calls stop at the
                                // lastPing check; a graph-object result is stored as its JSON
                                // value, and a null one is not stored.
                                defaults->setObject(Value(NSDate::now()), pingKey);
                                Value stored = result;
                                if (auto object = result.objectAs<SNGraphObject>()) stored = object->jsonValue();
                                if (!stored.isNull()) defaults->setObject(stored, responseKey);
                                defaults->synchronize();
                            } else {
                                // A failed post records nothing, so the ping may be retried; the
                                // handler still gets the error.
                                resetAutoPublishToken();
                            }
                            if (handler) handler(result, error);
                        } catch (const std::exception& exception) {
                            NSLog(std::string("Failure after install publish: ") + exception.what());
                        }
                    });
                } else {
                    // Without attribution support the ping date is still recorded and any old
                    // response removed, so later calls return a null result at once instead of
                    // asking again.
                    userDefaults->setObject(Value(NSDate::now()), pingKey);
                    userDefaults->removeObjectForKey(responseKey);
                    userDefaults->synchronize();
                    if (handler)
                        handler(Value(), publishInstallError(
                                             "Your application has not enabled install insights; they are turned on in "
                                             "the application's settings on the developer site."));
                }
            } catch (const std::exception& exception) {
                std::string message = std::string("Failure during install publish: ") + exception.what();
                NSLog(message);
                if (handler) handler(Value(), publishInstallError(message));
            }
        });
    } catch (const std::exception& exception) {
        // Covers only the synchronous part: the ID lookup, the user-defaults reads and starting
        // the settings fetch.
        std::string message = std::string("Failure before/during install ping: ") + exception.what();
        NSLog(message);
        if (handler) handler(Value(), publishInstallError(message));
    }
}

// Restores every State field to its initial value but leaves user defaults alone, so recorded
// pings and the limit flag survive.
void SNSettings::resetForTesting() {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    auto& s = state();
    s.loggingBehavior.reset();
    s.appVersion.reset();
    s.clientToken.reset();
    s.displayName.reset();
    s.appID.reset();
    s.resourceBundleName.reset();
    s.urlSchemeSuffix.reset();
    s.domainPart.reset();
    s.domain.reset();
    s.contentDeliveryDomains.clear();
    s.maximumResponseLength = kURLDefaultMaximumResponseLength;
    s.restrictedTreatment = 0;
    s.jpegQuality = 0.9f;
    s.shouldAutoPublishInstall = true;
    s.betaFeatures = 0;
    s.autoPublishScheduled = false;
}
