#pragma once
// NKNetworkReachabilityManager: watches one system reachability target (a
// host name or a socket address) and reports whether it can be reached, and
// how: not at all, over the wide-area mobile network, or over Wi-Fi. While
// monitoring it keeps the current status, calls its status block and posts
// "com.vessamont.networking.reachability.change" (user info
// {"NetkitReachabilityNotificationStatusItem": status}) on every change.
//
// Monitoring runs on the main run loop: the status, the block and the
// notification all happen on the main thread (only the first read of an
// address target's flags runs on a background queue). Start and stop it on
// the main thread. The manager owns its target.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/system/SCNetworkReachability.h"

struct sockaddr;

inline constexpr const char* NKNetworkingReachabilityDidChangeNotification =
    "com.vessamont.networking.reachability.change";
inline constexpr const char* NKNetworkingReachabilityNotificationStatusItem = "NetkitReachabilityNotificationStatusItem";

enum NKNetworkReachabilityStatus : long {
    NKNetworkReachabilityStatusUnknown = -1,
    NKNetworkReachabilityStatusNotReachable = 0,
    NKNetworkReachabilityStatusReachableViaWWAN = 1,
    NKNetworkReachabilityStatusReachableViaWiFi = 2,
};

// The status the flags describe.
NKNetworkReachabilityStatus NKNetworkReachabilityStatusForFlags(SCNetworkReachabilityFlags flags);

class NKNetworkReachabilityManager : public NSObject {
public:
    enum Association : unsigned long { ForAddress = 1, ForName = 3 };
    using StatusBlock = std::function<void(NKNetworkReachabilityStatus status)>;

    NKNetworkReachabilityManager(SCNetworkReachabilityRef reachability, Association association);
    ~NKNetworkReachabilityManager() override;

    // For the zero IPv4 address (the internet in general), made once.
    static std::shared_ptr<NKNetworkReachabilityManager> sharedManager();
    static std::shared_ptr<NKNetworkReachabilityManager> managerForDomain(const std::string& domain);
    static std::shared_ptr<NKNetworkReachabilityManager> managerForAddress(const sockaddr* address);

    NKNetworkReachabilityStatus networkReachabilityStatus() const { return status_; }
    bool isReachable() const;
    bool isReachableViaWWAN() const { return status_ == NKNetworkReachabilityStatusReachableViaWWAN; }
    bool isReachableViaWiFi() const { return status_ == NKNetworkReachabilityStatusReachableViaWiFi; }
    Association networkReachabilityAssociation() const { return association_; }

    void startMonitoring();
    void stopMonitoring();
    void setReachabilityStatusChangeBlock(StatusBlock block) { statusBlock_ = std::move(block); }
    // "Unknown", "Not Reachable", "Reachable via WWAN" or "Reachable via WiFi",
    // looked up in the strings table "Netkit".
    std::string localizedNetworkReachabilityStatusString() const;

    Value valueForKey(const std::string& key) const override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;

private:
    void deliver(NKNetworkReachabilityStatus status);

    SCNetworkReachabilityRef reachability_;
    Association association_;
    NKNetworkReachabilityStatus status_ = NKNetworkReachabilityStatusUnknown;
    StatusBlock statusBlock_;
};
