#pragma once
// Watches whether one host can be reached and tells its delegate when the
// answer changes: 0 unknown, 1 not reachable, 2 reachable, 3 reachable
// through the cellular network. The dispatcher uses it to resume sending
// after the network was lost.
//
// The reachability functions come from a replaceable table (create with a
// host name, set the callback, schedule on the main run loop, unschedule,
// release). The default table resolves the host and asks for a route to it
// off the main thread, then reports on the main run loop, again every 2 s
// while scheduled. Start, stop and callbacks run on the main thread; the
// delegate is not owned.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NSObject.h"

class MTReachabilityChecker;

enum MTReachabilityFlags : uint32_t {
    kMTReachabilityFlagReachable = 1u << 1,
    kMTReachabilityFlagConnectionRequired = 1u << 2,
    kMTReachabilityFlagConnectionOnTraffic = 1u << 3,
    kMTReachabilityFlagInterventionRequired = 1u << 4,
    kMTReachabilityFlagConnectionOnDemand = 1u << 5,
    kMTReachabilityFlagIsWWAN = 1u << 18,
};

class MTReachabilityDelegate {
public:
    virtual ~MTReachabilityDelegate() = default;
    virtual void reachabilityStatusChanged(MTReachabilityChecker& checker, int status) = 0;
};

struct MTReachabilityApi {
    using Reference = std::shared_ptr<void>;
    std::function<Reference(const std::string& host)> createWithName;
    std::function<bool(const Reference&, std::function<void(uint32_t flags)> callback)> setCallback;
    std::function<bool(const Reference&)> scheduleWithMainRunLoop;
    std::function<void(const Reference&)> unscheduleFromMainRunLoop;
    std::function<void(const Reference&)> release;

    static const MTReachabilityApi& defaultApi();
};

class MTReachabilityChecker final : public NSObject {
public:
    // nullptr, with "Invalid host specified.", for an empty host.
    static std::shared_ptr<MTReachabilityChecker> create(std::weak_ptr<MTReachabilityDelegate> delegate,
                                                         const std::string& host);
    ~MTReachabilityChecker() override;

    const std::string& host() const { return host_; }
    int reachabilityStatus() const { return status_; }
    bool isActive() const { return reference_ != nullptr; }
    void setDelegate(std::weak_ptr<MTReachabilityDelegate> delegate) { delegate_ = std::move(delegate); }
    // Refused (false, with an ERROR line) while started.
    bool setReachabilityApi(MTReachabilityApi api);

    bool start();
    void stop();

    static int statusForFlags(uint32_t flags);
    // Recomputes the status; the delegate hears only a change.
    void reachabilityFlagsChanged(uint32_t flags);

    MTReachabilityChecker(std::weak_ptr<MTReachabilityDelegate> delegate, std::string host);

private:
    MTReachabilityApi api_;
    MTReachabilityApi::Reference reference_;
    int status_ = 0;
    std::string host_;
    std::weak_ptr<MTReachabilityDelegate> delegate_;
};
