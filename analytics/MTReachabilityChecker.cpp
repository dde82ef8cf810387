/*
 * Supplies the default reachability table and the checker that drives any table. In the default
 * table a reference is a HostWatch: scheduling marks it live, adds a repeating 2 s timer to the
 * main run loop and evaluates at once. Each evaluation resolves and probes the host on a global
 * queue, then returns to the main queue and reports the flags only when they differ from the last
 * report. The checker creates a reference, installs a callback that reaches it through a weak
 * pointer, schedules it, and turns flags into a status that the delegate hears on change; stop,
 * also run on destruction, unschedules and releases.
 */
#include "analytics/MTReachabilityChecker.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "analytics/MTLog.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"
#include "platform/foundation/ProcessLifetime.h"

namespace {

constexpr double kRecheckInterval = 2.0;

struct HostWatch {
    std::string host;
    std::function<void(uint32_t)> callback;
    std::shared_ptr<NSTimer> timer;
    // Cleared by unschedule, so results already in flight are dropped.
    std::atomic<bool> scheduled{false};
    // No 32-bit flag value equals this, so the first result, even 0, is always reported.
    uint64_t lastFlags = UINT64_MAX;  // nothing reported yet
};

// Reachable when the name resolves and the system has a route to one of its
// addresses (a datagram socket connects without sending anything).
uint32_t flagsForHost(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    // A failed lookup or an empty address list counts as unreachable (0).
    if (getaddrinfo(host.c_str(), "9", &hints, &addresses) != 0 || !addresses) return 0;
    uint32_t flags = 0;
    // The loop stops at the first address that connects.
    for (addrinfo* address = addresses; address && !flags; address = address->ai_next) {
        int fd = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) flags = kMTReachabilityFlagReachable;
        ::close(fd);
    }
    freeaddrinfo(addresses);
    return flags;
}

void evaluate(const std::shared_ptr<HostWatch>& watch) {
    // Only a weak pointer crosses the queues, so a watch released during the lookup simply drops
    // its result.
    std::weak_ptr<HostWatch> weak = watch;
    std::string host = watch->host;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, host] {
        uint32_t flags = flagsForHost(host);
        dispatch_async(dispatch_get_main_queue(), [weak, flags] {
            auto watch = weak.lock();
            // Results for a gone, unscheduled or unchanged watch are discarded here on the main
            // queue.
            if (!watch || !watch->scheduled || watch->lastFlags == flags) return;
            watch->lastFlags = flags;
            if (watch->callback) watch->callback(flags);
        });
    });
}

}  // namespace

const MTReachabilityApi& MTReachabilityApi::defaultApi() {
    // Never destroyed: checkers are made on other threads, also while the process exits.
    static const ProcessLifetime<MTReachabilityApi> api(MTReachabilityApi{
        [](const std::string& host) -> Reference {
            auto watch = std::make_shared<HostWatch>();
            watch->host = host;
            return watch;
        },
        [](const Reference& reference, std::function<void(uint32_t)> callback) {
            // Only stores the callback; it always succeeds.
            static_cast<HostWatch*>(reference.get())->callback = std::move(callback);
            return true;
        },
        [](const Reference& reference) {
            auto watch = std::static_pointer_cast<HostWatch>(reference);
            watch->scheduled = true;
            std::weak_ptr<HostWatch> weak = watch;
            // The watch owns the timer and the timer holds the watch weakly, so neither keeps the
            // other alive.
            watch->timer = NSTimer::timerWithTimeInterval(kRecheckInterval, true, [weak](const auto&) {
                if (auto watch = weak.lock()) evaluate(watch);
            });
            NSRunLoop::mainRunLoop()->addTimer(watch->timer, NSRunLoopCommonModes);
            // Evaluates at once so the first status does not wait for the first 2 s tick.
            evaluate(watch);
            return true;
        },
        [](const Reference& reference) {
            // Invalidating stops further ticks, and clearing scheduled discards an evaluation
            // already running.
            auto* watch = static_cast<HostWatch*>(reference.get());
            watch->scheduled = false;
            if (watch->timer) watch->timer->invalidate();
            watch->timer.reset();
        },
        [](const Reference&) {},
    });
    // The default release does nothing; the HostWatch is freed when its last shared pointer goes.
    return *api;
}

std::shared_ptr<MTReachabilityChecker> MTReachabilityChecker::create(std::weak_ptr<MTReachabilityDelegate> delegate,
                                                                     const std::string& host) {
    if (host.empty()) {
        MT_LOG_ERROR("Invalid host specified.");
        return nullptr;
    }
    return std::make_shared<MTReachabilityChecker>(std::move(delegate), host);
}

MTReachabilityChecker::MTReachabilityChecker(std::weak_ptr<MTReachabilityDelegate> delegate, std::string host)
    : api_(MTReachabilityApi::defaultApi()), host_(std::move(host)), delegate_(std::move(delegate)) {}

MTReachabilityChecker::~MTReachabilityChecker() { stop(); }

bool MTReachabilityChecker::setReachabilityApi(MTReachabilityApi api) {
    if (reference_) {
        MT_LOG_ERROR("Cannot change reachability API while reachability running; call stop first.");
        return false;
    }
    api_ = std::move(api);
    return true;
}

bool MTReachabilityChecker::start() {
    // Calling start while started changes nothing and answers true.
    if (reference_) return true;
    auto reference = api_.createWithName(host_);
    if (!reference) return false;
    // The callback holds the checker weakly, so it cannot keep a stopped or dropped checker alive;
    // sharedFromThis needs the checker owned by a shared pointer, as create makes it.
    std::weak_ptr<MTReachabilityChecker> weak = sharedFromThis<MTReachabilityChecker>();
    bool ready = api_.setCallback(reference, [weak](uint32_t flags) {
        if (auto self = weak.lock()) self->reachabilityFlagsChanged(flags);
    });
    reference_ = reference;
    // A refused callback or schedule undoes the start: the reference is dropped and released and
    // the checker stays stopped.
    if (!ready || !api_.scheduleWithMainRunLoop(reference)) {
        reference_.reset();
        api_.release(reference);
        return false;
    }
    return true;
}

void MTReachabilityChecker::stop() {
    if (!reference_) return;
    // Back to 0 (unknown) without telling the delegate.
    status_ = 0;
    auto reference = std::move(reference_);
    reference_.reset();
    api_.unscheduleFromMainRunLoop(reference);
    api_.release(reference);
}

// Example: Reachable|IsWWAN gives 3; Reachable|ConnectionRequired alone gives 1; adding
// ConnectionOnTraffic gives 2; adding InterventionRequired as well gives 1 again.
int MTReachabilityChecker::statusForFlags(uint32_t flags) {
    if (!(flags & kMTReachabilityFlagReachable)) return 1;
    int status = (flags & kMTReachabilityFlagIsWWAN) ? 3 : 2;
    if (!(flags & kMTReachabilityFlagConnectionRequired)) return status;
    bool automatic = flags & (kMTReachabilityFlagConnectionOnTraffic | kMTReachabilityFlagConnectionOnDemand);
    if (!automatic || (flags & kMTReachabilityFlagInterventionRequired)) return 1;
    return status;
}

void MTReachabilityChecker::reachabilityFlagsChanged(uint32_t flags) {
    MT_LOG_DEBUG("Reachability flags update: {:#08X}", flags);
    int status = statusForFlags(flags);
    // An unchanged status is not reported.
    if (status == status_) return;
    status_ = status;
    if (auto delegate = delegate_.lock()) delegate->reachabilityStatusChanged(*this, status);
}
