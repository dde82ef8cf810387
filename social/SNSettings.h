#pragma once
// SNSettings: the process-wide settings of the social-network client: the
// application ID, display name, URL-scheme suffix and resource bundle name
// (set in code, else read from the main bundle's information dictionary), the
// enabled logging behaviours, the network's domain and the hosts built from
// it, the JPEG quality of uploads, the usage limits, beta features and the
// install ping (publish install) that tells the network once per application
// ID that the application was installed.
//
// Class operations only. Values are meant to be set on the main thread before
// the client is used; reads and writes are guarded by one lock all the same.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/Value.h"

inline constexpr const char* SNLoggingBehaviorFBRequests = "fb_requests";
inline constexpr const char* SNLoggingBehaviorFBURLConnections = "fburl_connections";
inline constexpr const char* SNLoggingBehaviorAccessTokens = "include_access_tokens";
inline constexpr const char* SNLoggingBehaviorSessionStateTransitions = "state_transitions";
inline constexpr const char* SNLoggingBehaviorPerformanceCharacteristics = "perf_characteristics";
inline constexpr const char* SNLoggingBehaviorAppEvents = "app_events";
inline constexpr const char* SNLoggingBehaviorInformational = "informational";
inline constexpr const char* SNLoggingBehaviorDeveloperErrors = "developer_errors";

class SNSettings {
public:
    SNSettings() = delete;

    using PublishInstallHandler = std::function<void(const Value& result, const std::shared_ptr<NSError>& error)>;

    static std::string sdkVersion() { return "3.11.1"; }

    static std::set<std::string> loggingBehavior();
    static void setLoggingBehavior(std::set<std::string> behaviors);

    static std::optional<std::string> appVersion();
    static void setAppVersion(std::optional<std::string> version);
    static std::optional<std::string> clientToken();
    static void setClientToken(std::optional<std::string> token);

    // Read from the information dictionary while unset.
    static std::optional<std::string> defaultDisplayName();
    static void setDefaultDisplayName(std::optional<std::string> name);
    static std::optional<std::string> defaultAppID();
    static void setDefaultAppID(std::optional<std::string> appID);
    static std::optional<std::string> resourceBundleName();
    static void setResourceBundleName(std::optional<std::string> name);
    static std::optional<std::string> defaultUrlSchemeSuffix();
    static void setDefaultUrlSchemeSuffix(std::optional<std::string> suffix);

    // The label put in front of the network's domain in every host name.
    static std::optional<std::string> facebookDomainPart();
    static void setFacebookDomainPart(std::optional<std::string> part);
    // The network's domain: set in code, else the information file's or the
    // environment's "FacebookDomain", else "facebook.com". A loopback domain
    // ("localhost:<port>") is reached over plain HTTP (tests).
    static std::string facebookDomain();
    static void setFacebookDomain(std::string domain);
    // Hosts ending in one of these serve the network's pictures; none until
    // the deployment names them.
    static std::vector<std::string> contentDeliveryDomains();
    static void setContentDeliveryDomains(std::vector<std::string> domains);

    // The longest reply body a connection keeps in memory (32 MB unless
    // set); a longer one fails with NSURLErrorDataLengthExceedsMaximum.
    static uint64_t maximumResponseLength();
    static void setMaximumResponseLength(uint64_t length);

    // "fb<appID><suffix>"; the defaults stand in for what is not given.
    static std::string defaultURLSchemeWithAppID(const std::optional<std::string>& appID,
                                                 const std::optional<std::string>& urlSchemeSuffix);

    static unsigned restrictedTreatment();
    // 1 closes the active session when it is open.
    static void setrestrictedTreatment(unsigned value);
    static float defaultJPEGCompressionQuality();
    static void setdefaultJPEGCompressionQuality(float quality);
    static bool shouldAutoPublishInstall();
    static void setShouldAutoPublishInstall(bool autoPublish);

    static void enableBetaFeatures(uint32_t mask);
    static void enableBetaFeature(uint32_t mask) { enableBetaFeatures(mask); }
    static void disableBetaFeature(uint32_t mask);
    static bool isBetaFeatureEnabled(uint32_t mask);

    // Kept in user defaults under "com.socialsdk.sdk:SNAppEventsLimitEventUsage".
    static bool limitEventAndDataUsage();
    static void setLimitEventAndDataUsage(bool limit);

    // Install ping: once per process (again after a failed ping), 0.1 s later on the current run loop.
    static void autoPublishInstall(const std::optional<std::string>& appID);
    static void publishInstall(const std::optional<std::string>& appID, PublishInstallHandler handler = nullptr,
                               bool isAutoPublish = false);

    // Forgets everything set in code and read from the bundle (tests).
    static void resetForTesting();
};
