#pragma once
// Reachability: answers, synchronously, whether one network target (a host
// name, an IPv4 address, the internet at large or the link-local network)
// can be reached now, and how: 0 not at all, 1 over Wi-Fi, 2 over the
// cellular network. It can also post "kNetworkReachabilityChangedNotification"
// (object: the Reachability) whenever its target's reachability changes;
// observers then ask currentReachabilityStatus().
//
// Status queries may be made from any thread and write one line of flags to
// the log (standard error). Notifications come on the thread whose run loop
// startNotifier() was called on; call stopNotifier() there too. The object
// owns its target; destroying it stops notifying. Unreadable flags read as
// not reachable and no connection required.

#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"
#include "platform/system/SCNetworkReachability.h"

struct sockaddr_in;

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

enum NetworkStatus : long {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

class Reachability : public NSObject {
public:
    Reachability(SCNetworkReachabilityRef reachabilityRef, bool localWiFi);
    ~Reachability() override;

    // nullptr when the platform cannot make a target.
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityWithAddress(const sockaddr_in* hostAddress);
    // The all-zero IPv4 address.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // The link-local network 169.254.0.0, read with the local Wi-Fi rule.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    // Installs the change callback and schedules the target on the current
    // thread's run loop (default mode); false when either step fails.
    bool startNotifier();
    void stopNotifier();

    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    NetworkStatus networkStatusForFlags(SCNetworkReachabilityFlags flags) const;
    NetworkStatus localWiFiStatusForFlags(SCNetworkReachabilityFlags flags) const;

private:
    SCNetworkReachabilityRef reachabilityRef_;
    bool localWiFiRef_ = false;
    std::shared_ptr<NSRunLoop> notifierRunLoop_;
};
