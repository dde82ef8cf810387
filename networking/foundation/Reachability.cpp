/*
 * Wraps one SCNetworkReachability target. The factories build it from a host name or an IPv4
 * address, and the status queries read the target's flags on demand and map them to a
 * NetworkStatus. startNotifier hooks the target into the calling thread's run loop, so that each
 * change posts kReachabilityChangedNotification. localWiFiRef_, which only
 * reachabilityForLocalWiFi sets, picks the direct-link rule; every other target uses the general
 * rule. notifierRunLoop_ is set only after scheduling succeeds, and it is the run loop that
 * stopNotifier unschedules from, so stopping a notifier that never started does nothing.
 */
#include "networking/foundation/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

// "Reachability Flag Status: WR tcCiDld <label>" with "-" for every clear flag.
void logFlags(SCNetworkReachabilityFlags flags, const char* label) {
    // Each flag prints as its letter when set, so Reachable plus IsDirect prints "-R -------d".
    auto letter = [flags](SCNetworkReachabilityFlags flag, char set) { return (flags & flag) ? set : '-'; };
    std::fprintf(stderr, "Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n",
                 letter(kSCNetworkReachabilityFlagsIsWWAN, 'W'), letter(kSCNetworkReachabilityFlagsReachable, 'R'),
                 letter(kSCNetworkReachabilityFlagsTransientConnection, 't'),
                 letter(kSCNetworkReachabilityFlagsConnectionRequired, 'c'),
                 letter(kSCNetworkReachabilityFlagsConnectionOnTraffic, 'C'),
                 letter(kSCNetworkReachabilityFlagsInterventionRequired, 'i'),
                 letter(kSCNetworkReachabilityFlagsConnectionOnDemand, 'D'),
                 letter(kSCNetworkReachabilityFlagsIsLocalAddress, 'l'),
                 letter(kSCNetworkReachabilityFlagsIsDirect, 'd'), label);
}

}  // namespace

Reachability::Reachability(SCNetworkReachabilityRef reachabilityRef, bool localWiFi)
    : reachabilityRef_(std::move(reachabilityRef)), localWiFiRef_(localWiFi) {}

Reachability::~Reachability() {
    // Unscheduling comes before the callback is cleared, so no change can be delivered while the
    // callback is being torn down.
    stopNotifier();
    if (reachabilityRef_) SCNetworkReachabilitySetCallback(reachabilityRef_, nullptr);
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    auto target = SCNetworkReachabilityCreateWithName(hostName.c_str());
    // A failed target creation gives nullptr instead of an object whose queries would all report
    // NotReachable.
    return target ? std::make_shared<Reachability>(std::move(target), false) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const sockaddr_in* hostAddress) {
    auto target = SCNetworkReachabilityCreateWithAddress(reinterpret_cast<const sockaddr*>(hostAddress));
    return target ? std::make_shared<Reachability>(std::move(target), false) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    // Only the family is set; the address and the port stay zeroed.
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    return reachabilityWithAddress(&zero);
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000);  // 169.254.0.0
    auto reachability = reachabilityWithAddress(&linkLocal);
    // reachabilityWithAddress always builds with localWiFi false, so the direct-link rule is
    // switched on only after construction.
    if (reachability) reachability->localWiFiRef_ = true;
    return reachability;
}

bool Reachability::startNotifier() {
    if (!reachabilityRef_) return false;
    // The callback captures a weak reference. The target is owned by this object, so a strong
    // capture would keep the object alive forever.
    std::weak_ptr<Reachability> weakSelf = sharedFromThis<Reachability>();
    const bool installed = SCNetworkReachabilitySetCallback(
        reachabilityRef_, [weakSelf](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags) {
            // A change that arrives after the object is gone posts nothing.
            if (auto self = weakSelf.lock())
                NSNotificationCenter::defaultCenter()->postNotificationName(kReachabilityChangedNotification, self);
        });
    if (!installed) return false;
    auto runLoop = NSRunLoop::currentRunLoop();
    if (!SCNetworkReachabilityScheduleWithRunLoop(reachabilityRef_, runLoop, NSDefaultRunLoopMode)) return false;
    // This is recorded only on full success, so stopNotifier never unschedules from a run loop the
    // target was never scheduled on.
    notifierRunLoop_ = runLoop;
    return true;
}

void Reachability::stopNotifier() {
    if (!reachabilityRef_ || !notifierRunLoop_) return;
    SCNetworkReachabilityUnscheduleFromRunLoop(reachabilityRef_, notifierRunLoop_, NSDefaultRunLoopMode);
    notifierRunLoop_.reset();
}

NetworkStatus Reachability::localWiFiStatusForFlags(SCNetworkReachabilityFlags flags) const {
    logFlags(flags, "localWiFiStatusForFlags");
    // Both Reachable and IsDirect must be set; Reachable alone, as through a router, reads as
    // NotReachable.
    const bool direct = (flags & kSCNetworkReachabilityFlagsReachable) && (flags & kSCNetworkReachabilityFlagsIsDirect);
    return direct ? ReachableViaWiFi : NotReachable;
}

NetworkStatus Reachability::networkStatusForFlags(SCNetworkReachabilityFlags flags) const {
    logFlags(flags, "networkStatusForFlags");
    // The order of the checks matters. For example, Reachable|IsWWAN|ConnectionRequired gives
    // ReachableViaWWAN, because the cellular test comes first.
    // Reachable|ConnectionRequired|ConnectionOnTraffic gives ReachableViaWiFi. Adding
    // InterventionRequired to that makes it NotReachable.
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return NotReachable;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) return ReachableViaWWAN;
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired)) return ReachableViaWiFi;
    const bool automatic = flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic |
                                    kSCNetworkReachabilityFlagsConnectionOnDemand);
    if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired)) return ReachableViaWiFi;
    return NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    SCNetworkReachabilityFlags flags = 0;
    // Flags start at 0, and a failed read returns NotReachable before any mapping or logging
    // happens.
    if (!reachabilityRef_ || !SCNetworkReachabilityGetFlags(reachabilityRef_, &flags)) return NotReachable;
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool Reachability::connectionRequired() const {
    SCNetworkReachabilityFlags flags = 0;
    if (!reachabilityRef_ || !SCNetworkReachabilityGetFlags(reachabilityRef_, &flags)) return false;
    // Any set bit converts to true; a failed read gives false.
    return flags & kSCNetworkReachabilityFlagsConnectionRequired;
}
