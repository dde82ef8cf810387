#pragma once
// SNAppBridge: the channel to the social network's own application. A dialog
// call goes out as a URL "fbapi<version>://dialog/<method>?..." that opens
// that application, carrying the call's arguments as JSON and the master key
// of SNCrypto; the answer comes back as a URL "fb<appID><suffix>://bridge/
// <method>?cipher=...&version=..." that opens this application. The bridge
// keeps the pending calls, matches answers to them by call ID and calls their
// completion handlers.
//
// Answers are trusted only when they are sealed with the master key (the MAC
// binds them to this bundle, application, method and version) and come from
// one of the network's applications. An answer in clear, a tampered one or
// one from another application is refused (error 13 or 12 to the fallback
// handler); one from another application also replaces the master key, since
// that application may have seen it.
//
// The master key is kept in the keychain, never in user defaults.
//
// One shared instance, made once; everything else runs on the main thread
// (dispatchDialogAppCall moves sending there). Handlers are called on the
// main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/Value.h"

class NSURL;
class SNAppBridgeTypeToJSONConverter;
class SNAppCall;
class SNSession;
class UIImage;

inline constexpr const char* SNAppBridgePasteboardsKey = "SNAppBridgePasteboards";
inline constexpr const char* SNAppBridgeMasterKeyName = "cipher_key";

class SNAppBridge final : public NSObject {
    struct Passkey {};

public:
    using CompletionHandler = std::function<void(const std::shared_ptr<SNAppCall>& call)>;

    // Raises SNInvalidOperationException when no application ID is known.
    explicit SNAppBridge(Passkey);
    static std::shared_ptr<SNAppBridge> sharedInstance();

    // Sends the call on the main queue, later; returns at once.
    void dispatchDialogAppCall(const std::shared_ptr<SNAppCall>& appCall, const std::string& version,
                               const std::shared_ptr<SNSession>& session, CompletionHandler handler);
    void performDialogAppCall(const std::shared_ptr<SNAppCall>& appCall, const std::optional<std::string>& version,
                              const std::shared_ptr<SNSession>& session, CompletionHandler handler);

    // True when the URL was the bridge's (consumed, refused or passed on).
    bool handleOpenURL(const std::shared_ptr<NSURL>& url, const std::optional<std::string>& sourceApplication,
                       const std::shared_ptr<SNSession>& session, CompletionHandler fallbackHandler);
    // The user came back without an answer: every pending call ends with error 11.
    void handleDidBecomeActive();

    // The known protocol versions, oldest first.
    static const std::vector<std::string>& bridgeVersions();
    // The newest version at or above `minVersion` whose URL the system can open.
    static std::optional<std::string> installedFBNativeAppVersionForMethod(const std::string& method,
                                                                          const std::string& minVersion);
    static std::shared_ptr<NSURL> urlForMethod(const std::string& method, const Value& queryParams,
                                               const std::string& version);
    // The installation's master key; made (and stored) when absent or forced.
    static std::string symmetricKeyAndForceRefresh(bool forceRefresh);
    static std::shared_ptr<NSError> errorFromDictionary(const Value& dictionary);
    static std::shared_ptr<UIImage> appIconFromBundleInfo(const Value& bundleInfo);

    // ---- Bookkeeping ----
    void trackAppCall(const std::shared_ptr<SNAppCall>& appCall, CompletionHandler handler);
    void stopTrackingCallWithID(const std::string& ID);
    void savePasteboardNames(const std::vector<std::string>& names, const std::string& appCallID);
    void deletePasteboardsForAppCallID(const std::string& appCallID);
    std::optional<std::string> jsonStringFromDictionary(const Value& dictionary);
    Value dictionaryFromJSONString(const std::optional<std::string>& text);
    void addAppMetadataToDictionary(Value& dictionary);
    std::optional<Value> decryptUrlQueryParams(const Value& queryParams, const std::string& method);
    bool processResponse(const Value& response, const std::string& method, const std::shared_ptr<SNSession>& session,
                         const CompletionHandler& fallbackHandler);
    static void invoke(const CompletionHandler& handler, const std::shared_ptr<SNAppCall>& failedAppCall,
                       const std::string& message);

    bool hasPendingAppCall(const std::string& ID) const { return pendingAppCalls_.count(ID) > 0; }
    std::size_t pendingAppCallCount() const { return pendingAppCalls_.size(); }
    const std::optional<std::string>& appID() const { return appID_; }
    const std::optional<std::string>& bundleID() const { return bundleID_; }
    const std::optional<std::string>& appName() const { return appName_; }

    // Forgets the shared instance (tests change the application ID between cases).
    static void resetForTesting();

private:
    std::map<std::string, std::shared_ptr<SNAppCall>> pendingAppCalls_;
    std::map<std::string, CompletionHandler> callbacks_;
    std::shared_ptr<SNAppBridgeTypeToJSONConverter> jsonConverter_;
    std::optional<std::string> appID_;
    std::optional<std::string> bundleID_;
    std::optional<std::string> appName_;
};
