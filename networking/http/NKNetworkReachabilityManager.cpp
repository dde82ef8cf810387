/*
 * Maps system reachability flags to a status, and follows one reachability target on the main run
 * loop. startMonitoring registers a callback that turns each flag change into a status, stores it
 * through deliver and posts the change notification on the main queue; for an address target it
 * also reads the flags once on a background queue. stopMonitoring only unschedules the target, and
 * the destructor also clears the callback. The shared manager is made once, for the zero IPv4
 * address, and is kept for the life of the process.
 */
#include "networking/http/NKNetworkReachabilityManager.h"

#include <netinet/in.h>

#include <cstring>

#include "networking/http/NKHostEnvironment.h"
#include "networking/http/NetkitErrors.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/Value.h"

// Example: Reachable with ConnectionRequired and ConnectionOnTraffic, without
// InterventionRequired, counts as reachable, and adding IsWWAN makes it WWAN. The same flags with
// InterventionRequired give NotReachable.
NKNetworkReachabilityStatus NKNetworkReachabilityStatusForFlags(SCNetworkReachabilityFlags flags) {
    // Automatic means the system sets the connection up by itself, on traffic or on demand.
    const bool automatic = (flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic |
                                     kSCNetworkReachabilityFlagsConnectionOnDemand)) != 0;
    const bool withoutUser = automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired);
    const bool reachable = (flags & kSCNetworkReachabilityFlagsReachable) &&
                           (!(flags & kSCNetworkReachabilityFlagsConnectionRequired) || withoutUser);
    if (!reachable) return NKNetworkReachabilityStatusNotReachable;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) return NKNetworkReachabilityStatusReachableViaWWAN;
    return NKNetworkReachabilityStatusReachableViaWiFi;
}

// The manager takes the reachability target and keeps it for its whole life.
NKNetworkReachabilityManager::NKNetworkReachabilityManager(SCNetworkReachabilityRef reachability,
                                                           Association association)
    : reachability_(std::move(reachability)), association_(association) {}

// Unschedules the target from the run loop first, then clears the callback so the target no longer
// holds the closure.
NKNetworkReachabilityManager::~NKNetworkReachabilityManager() {
    stopMonitoring();
    if (reachability_) SCNetworkReachabilitySetCallback(reachability_, nullptr);
}

std::shared_ptr<NKNetworkReachabilityManager> NKNetworkReachabilityManager::sharedManager() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    // A heap pointer that is never deleted, so the shared manager is not destroyed at exit.
    static std::shared_ptr<NKNetworkReachabilityManager>* manager = nullptr;
    dispatch_once(&once, [] {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        manager = new std::shared_ptr<NKNetworkReachabilityManager>(
            managerForAddress(reinterpret_cast<const sockaddr*>(&address)));
    });
    return *manager;
}

std::shared_ptr<NKNetworkReachabilityManager> NKNetworkReachabilityManager::managerForDomain(const std::string& domain) {
    return std::make_shared<NKNetworkReachabilityManager>(SCNetworkReachabilityCreateWithName(domain.c_str()), ForName);
}

std::shared_ptr<NKNetworkReachabilityManager> NKNetworkReachabilityManager::managerForAddress(const sockaddr* address) {
    return std::make_shared<NKNetworkReachabilityManager>(SCNetworkReachabilityCreateWithAddress(address), ForAddress);
}

bool NKNetworkReachabilityManager::isReachable() const { return isReachableViaWWAN() || isReachableViaWiFi(); }

// The change notifications around the store let observers of networkReachabilityStatus and of its
// dependent keys see the new value. The block runs after the store, so it reads the new status
// through the getters.
void NKNetworkReachabilityManager::deliver(NKNetworkReachabilityStatus status) {
    willChangeValueForKey("networkReachabilityStatus");
    status_ = status;
    didChangeValueForKey("networkReachabilityStatus");
    if (statusBlock_) statusBlock_(status);
}

void NKNetworkReachabilityManager::startMonitoring() {
    // Unscheduling first keeps a second start from scheduling the target twice.
    stopMonitoring();
    if (!reachability_) return;
    // A weak pointer, so neither the callback nor the queued blocks keep the manager alive.
    // sharedFromThis needs a shared_ptr owner, which the factories provide through make_shared.
    std::weak_ptr<NKNetworkReachabilityManager> weakSelf = sharedFromThis<NKNetworkReachabilityManager>();
    SCNetworkReachabilitySetCallback(reachability_, [weakSelf](const SCNetworkReachabilityRef&,
                                                               SCNetworkReachabilityFlags flags) {
        const auto status = NKNetworkReachabilityStatusForFlags(flags);
        if (auto self = weakSelf.lock()) self->deliver(status);
        // Posted with no object and the status as a long, and posted even when the manager is
        // gone.
        dispatch_async(dispatch_get_main_queue(), [status] {
            NSNotificationCenter::defaultCenter()->postNotificationName(
                NKNetworkingReachabilityDidChangeNotification, nullptr,
                Value::dictionary({{NKNetworkingReachabilityNotificationStatusItem, Value(static_cast<long>(status))}}));
        });
    });
    SCNetworkReachabilityScheduleWithRunLoop(reachability_, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);

    // A name's first status comes through the callback once it is resolved;
    // an address is read once now. Unreadable flags deliver nothing.
    if (association_ != ForName) {
        auto target = reachability_;
        // The target is captured by value, so the background read does not touch the manager.
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [weakSelf, target] {
            SCNetworkReachabilityFlags flags = 0;
            // When the flags cannot be read, nothing is delivered and the status stays as it was.
            if (!SCNetworkReachabilityGetFlags(target, &flags)) return;
            const auto status = NKNetworkReachabilityStatusForFlags(flags);
            // Hops back to the main queue, so deliver runs on the main thread, as it does for the
            // callback.
            dispatch_async(dispatch_get_main_queue(), [weakSelf, status] {
                if (auto self = weakSelf.lock()) self->deliver(status);
            });
        });
    }
}

void NKNetworkReachabilityManager::stopMonitoring() {
    if (reachability_)
        SCNetworkReachabilityUnscheduleFromRunLoop(reachability_, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

std::string NKNetworkReachabilityManager::localizedNetworkReachabilityStatusString() const {
    const char* key = "Unknown";
    // Unknown, and any value not listed, keep the "Unknown" key.
    switch (status_) {
    case NKNetworkReachabilityStatusNotReachable:
        key = "Not Reachable";
        break;
    case NKNetworkReachabilityStatusReachableViaWWAN:
        key = "Reachable via WWAN";
        break;
    case NKNetworkReachabilityStatusReachableViaWiFi:
        key = "Reachable via WiFi";
        break;
    default:
        break;
    }
    return NKHostEnvironment::localizedString(key, "", NetkitStringsTable);
}

Value NKNetworkReachabilityManager::valueForKey(const std::string& key) const {
    // Returned as a long, so Unknown reads as -1.
    if (key == "networkReachabilityStatus") return static_cast<long>(status_);
    if (key == "reachable") return isReachable();
    if (key == "reachableViaWWAN") return isReachableViaWWAN();
    if (key == "reachableViaWiFi") return isReachableViaWiFi();
    return NSObject::valueForKey(key);
}

std::vector<std::string> NKNetworkReachabilityManager::keyPathsForValuesAffectingValueForKey(
    const std::string& key) const {
    // Observers of these three keys are told whenever networkReachabilityStatus changes, which
    // deliver signals.
    if (key == "reachable" || key == "reachableViaWWAN" || key == "reachableViaWiFi")
        return {"networkReachabilityStatus"};
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}
