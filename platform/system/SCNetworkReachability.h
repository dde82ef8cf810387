#pragma once
// SCNetworkReachability: whether a host name or an address could be reached
// with the machine's network set-up as it is now (no traffic is sent), and
// callbacks when that changes.
//
// Flags: Reachable when a route leads there; IsDirect when no gateway is on
// the way; IsLocalAddress for an address of this machine. This machine has
// no wide-area mobile link, so IsWWAN is never set. A host name is not looked
// up (that would send a query): "localhost" and literal addresses stand for
// their address, any other name for the default route, which is how far
// reachability can tell without asking a name server.
//
// Threading: GetFlags may be called from any thread. A target with a callback
// and a run loop calls back on that loop's thread, in the modes it was
// scheduled in, whenever its flags change; a host-name target also calls back
// once soon after scheduling with its first flags. Targets are shared
// objects; dropping the last reference unschedules them.
//
// Back ends: the machine's own (interfaces, routing table, and the kernel's
// link, address and route events) unless a test installs
// SCNetworkReachabilityFake, which then answers for every target.

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class NSRunLoop;
class SCNetworkReachability;

using SCNetworkReachabilityFlags = uint32_t;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsDirect = 1u << 17;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsWWAN = 1u << 18;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionAutomatic =
    kSCNetworkReachabilityFlagsConnectionOnTraffic;

using SCNetworkReachabilityRef = std::shared_ptr<SCNetworkReachability>;
using SCNetworkReachabilityCallBack =
    std::function<void(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags flags)>;

// nullptr for a null or empty name.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const char* nodename);
// An IPv4 or IPv6 socket address; nullptr for any other family.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const sockaddr* address);

// False (and *flags 0) when the flags cannot be read.
bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags);
// Replaces the callback; an empty one stops callbacks.
bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callback);
// False when the target is already scheduled in another run loop, or the
// changes cannot be watched.
bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
// Stops callbacks in that mode; the last mode removed stops watching.
bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
