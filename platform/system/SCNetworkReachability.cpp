/*
 * Implements reachability targets on top of whatever ReachabilityBackend::current returns at each
 * call. Flags are read on demand; scheduling asks the back end for one watch covering every mode
 * the target is in, and its notifications reach networkChanged, which reads the flags again and
 * calls back only when they differ from the last ones recorded. The target's mutex guards the
 * callback, loop, modes, watch and last flags, and callbacks run with it released.
 */
#include "platform/system/SCNetworkReachability.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/ProcessLifetime.h"
#include "platform/foundation/ReplaceableShared.h"
#include "platform/system/ReachabilityBackend.h"

class SCNetworkReachability final : public NSObject {
public:
    explicit SCNetworkReachability(ReachabilityTarget target) : target_(std::move(target)) {}

    bool flags(SCNetworkReachabilityFlags* flags) const {
        return ReachabilityBackend::current()->flagsFor(target_, flags);
    }

    void setCallback(SCNetworkReachabilityCallBack callback) {
        std::lock_guard lock(mutex_);
        callback_ = std::move(callback);
    }

    // One run loop per target: another live loop is refused and a repeated mode succeeds
    // unchanged. Each new mode replaces the watch with one over all modes, so scheduling in A then
    // B leaves a single watch over {A, B}.
    bool schedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
        if (!loop) return false;
        std::unique_ptr<ReachabilityWatch> replaced;
        std::vector<std::string> modes;
        bool first = false;
        {
            std::lock_guard lock(mutex_);
            auto current = loop_.lock();
            if (current && current != loop) return false;
            if (std::find(modes_.begin(), modes_.end(), mode) != modes_.end()) return true;
            // first marks the step from unscheduled to scheduled; only then are the last flags
            // reset and a name's opening callback queued.
            first = modes_.empty();
            loop_ = loop;
            modes_.push_back(mode);
            modes = modes_;
            replaced = std::move(watch_);
        }
        // Dropped after mutex_ is released, so any locking the back end does while stopping it
        // does not nest inside mutex_.
        replaced.reset();
        // The watch holds the target weakly, so it does not keep it alive; when the last Ref goes,
        // the destructor stops watching.
        std::weak_ptr<SCNetworkReachability> weak = sharedFromThis<SCNetworkReachability>();
        auto watch = ReachabilityBackend::current()->watch(loop, modes, [weak] {
            if (auto self = weak.lock()) self->networkChanged();
        });
        // The mode just added is taken back and scheduling fails.
        if (!watch) {
            std::lock_guard lock(mutex_);
            std::erase(modes_, mode);
            return false;
        }
        SCNetworkReachabilityFlags now = 0;
        bool readable = flags(&now);
        {
            std::lock_guard lock(mutex_);
            watch_ = std::move(watch);
            // Unreadable flags are stored as no value, which differs from any readable set, so a
            // later readable reading counts as a change.
            if (first) lastFlags_ = readable ? std::optional(now) : std::nullopt;
        }
        // A name's first flags come as a callback, as they did once the name was resolved.
        if (first && target_.isName) {
            loop->performBlock(
                [weak] {
                    if (auto self = weak.lock()) self->announceFirst();
                },
                {mode});
        }
        return true;
    }

    bool unschedule(const std::shared_ptr<NSRunLoop>& loop, const std::string& mode) {
        std::unique_ptr<ReachabilityWatch> stopped;
        std::vector<std::string> modes;
        std::shared_ptr<NSRunLoop> current;
        {
            std::lock_guard lock(mutex_);
            current = loop_.lock();
            // Only the scheduled loop and one of its modes can be removed; anything else returns
            // false untouched.
            if (!current || current != loop) return false;
            if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) return false;
            std::erase(modes_, mode);
            stopped = std::move(watch_);
            modes = modes_;
            // Clearing the loop lets the target be scheduled later in another run loop.
            if (modes_.empty()) loop_.reset();
        }
        stopped.reset();
        // Remaining modes get a fresh watch: {A, B} minus A is watched as {B}.
        if (modes.empty()) return true;
        std::weak_ptr<SCNetworkReachability> weak = sharedFromThis<SCNetworkReachability>();
        auto watch = ReachabilityBackend::current()->watch(current, modes, [weak] {
            if (auto self = weak.lock()) self->networkChanged();
        });
        std::lock_guard lock(mutex_);
        watch_ = std::move(watch);
        return true;
    }

    // The watch is destroyed at the end of the destructor, after the lock has been released.
    ~SCNetworkReachability() override {
        std::unique_ptr<ReachabilityWatch> stopped;
        {
            std::lock_guard lock(mutex_);
            stopped = std::move(watch_);
        }
    }

private:
    // On the scheduled loop's thread.
    void networkChanged() {
        SCNetworkReachabilityFlags now = 0;
        std::optional<SCNetworkReachabilityFlags> read;
        if (flags(&now)) read = now;
        SCNetworkReachabilityCallBack callback;
        {
            std::lock_guard lock(mutex_);
            // Notifications still queued for an unscheduled target are ignored; going from
            // readable to unreadable is a change and is reported with flags 0.
            if (modes_.empty() || read == lastFlags_) return;
            lastFlags_ = read;
            callback = callback_;
        }
        // Called without the lock, so the callback may set the callback or unschedule this target.
        if (callback) callback(sharedFromThis<SCNetworkReachability>(), now);
    }

    void announceFirst() {
        SCNetworkReachabilityFlags now = 0;
        // Unlike networkChanged this calls back even when the flags match those recorded at
        // scheduling, so a name target hears its first flags once if still scheduled.
        bool readable = flags(&now);
        SCNetworkReachabilityCallBack callback;
        {
            std::lock_guard lock(mutex_);
            if (modes_.empty()) return;
            lastFlags_ = readable ? std::optional(now) : std::nullopt;
            callback = callback_;
        }
        if (callback) callback(sharedFromThis<SCNetworkReachability>(), now);
    }

    const ReachabilityTarget target_;
    mutable std::mutex mutex_;
    SCNetworkReachabilityCallBack callback_;
    std::weak_ptr<NSRunLoop> loop_;
    std::vector<std::string> modes_;
    std::unique_ptr<ReachabilityWatch> watch_;
    std::optional<SCNetworkReachabilityFlags> lastFlags_;
};

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const char* nodename) {
    // The name is kept as given and not looked up here.
    if (!nodename || !*nodename) return nullptr;
    ReachabilityTarget target;
    target.isName = true;
    target.name = nodename;
    return std::make_shared<SCNetworkReachability>(std::move(target));
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const sockaddr* address) {
    if (!address) return nullptr;
    ReachabilityTarget target;
    if (address->sa_family == AF_INET) {
        // Only the family's own struct is copied; the rest of the storage stays zeroed.
        std::memcpy(&target.address, address, sizeof(sockaddr_in));
    } else if (address->sa_family == AF_INET6) {
        std::memcpy(&target.address, address, sizeof(sockaddr_in6));
    } else {
        return nullptr;
    }
    return std::make_shared<SCNetworkReachability>(std::move(target));
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags) {
    SCNetworkReachabilityFlags read = 0;
    bool ok = target && target->flags(&read);
    // flags may be null when only the result is wanted; a null target reads as failure.
    if (flags) *flags = ok ? read : 0;
    return ok;
}

bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callback) {
    if (!target) return false;
    target->setCallback(std::move(callback));
    return true;
}

bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    return target && target->schedule(runLoop, mode);
}

bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    return target && target->unschedule(runLoop, mode);
}

// ---- Back end choice ----

namespace {

// Reachability is read from any thread, also while the process exits: never destroyed.
ReplaceableShared<ReachabilityBackend>& installedFake() {
    static ProcessLifetime<ReplaceableShared<ReachabilityBackend>> installed;
    return *installed;
}

}  // namespace

std::shared_ptr<ReachabilityBackend> ReachabilityBackend::current() {
    // While installed the fake answers for every target; otherwise LinuxReachabilityBackend() is
    // asked on each call.
    if (auto fake = installedFake().get()) return fake;
    return LinuxReachabilityBackend();
}

void ReachabilityBackend::installFake(std::shared_ptr<ReachabilityBackend> fake) {
    installedFake().replace(std::move(fake));
}
