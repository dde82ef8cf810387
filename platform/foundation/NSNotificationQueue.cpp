/*
 * Holds notifications in entries_ until the owning thread's run loop pauses in one of their modes,
 * then hands them to the centre. Enqueuing first drops the waiting entries the new one coalesces
 * with. NSPostNow then posts at once; any other style is appended and makes sure a run-loop
 * observer exists for each of its modes. Those observers, one per mode in observers_, call
 * postDue, which takes the due entries out under mutex_ and posts them after releasing it.
 */
#include "platform/foundation/NSNotificationQueue.h"

#include <algorithm>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"

namespace {

// True when the waiting notification must give way to the incoming one, and every selected
// criterion must match. With OnName alone, a waiting "A" from X is dropped by an incoming "A" from
// Y; with both bits it stays.
bool coalesces(const NSNotification& queued, const NSNotification& incoming, unsigned mask) {
    if (mask == NSNotificationNoCoalescing) return false;
    if ((mask & NSNotificationCoalescingOnName) && queued.name() != incoming.name()) return false;
    if ((mask & NSNotificationCoalescingOnSender) && queued.object() != incoming.object()) return false;
    return true;
}

}  // namespace

NSNotificationQueue::NSNotificationQueue(std::shared_ptr<NSNotificationCenter> center,
                                         std::shared_ptr<NSRunLoop> runLoop)
    : center_(std::move(center)), runLoop_(std::move(runLoop)) {}

NSNotificationQueue::~NSNotificationQueue() {
    for (auto& [mode, observer] : observers_) observer->invalidate();
}

std::shared_ptr<NSNotificationQueue> NSNotificationQueue::create(std::shared_ptr<NSNotificationCenter> center) {
    return std::make_shared<NSNotificationQueue>(std::move(center), NSRunLoop::currentRunLoop());
}

std::shared_ptr<NSNotificationQueue> NSNotificationQueue::defaultQueue() {
    // The first call on each thread makes that thread's queue, bound to its current run loop;
    // later calls on that thread return the same queue.
    thread_local std::shared_ptr<NSNotificationQueue> queue = create(NSNotificationCenter::defaultCenter());
    return queue;
}

void NSNotificationQueue::enqueueNotification(const NSNotification& notification, NSPostingStyle style) {
    enqueueNotification(notification, style, NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender, {});
}

void NSNotificationQueue::enqueueNotification(const NSNotification& notification, NSPostingStyle style,
                                              unsigned coalesceMask, std::vector<std::string> modes) {
    if (modes.empty()) modes.emplace_back(NSDefaultRunLoopMode);
    {
        std::lock_guard lock(mutex_);
        dequeueMatchingLocked(notification, coalesceMask);
        if (style != NSPostNow) {
            for (const auto& mode : modes) watchModeLocked(mode);
            entries_.push_back({notification, style, std::move(modes)});
        }
    }
    // Posting after the lock is released lets observers enqueue or dequeue on this queue without
    // deadlocking on the non-recursive mutex_.
    if (style == NSPostNow) {
        center_->postNotification(notification);
        return;
    }
    runLoop_->wakeUp();
}

void NSNotificationQueue::dequeueNotificationsMatching(const NSNotification& notification, unsigned coalesceMask) {
    std::lock_guard lock(mutex_);
    dequeueMatchingLocked(notification, coalesceMask);
}

void NSNotificationQueue::dequeueMatchingLocked(const NSNotification& notification, unsigned coalesceMask) {
    std::erase_if(entries_, [&](const Entry& entry) { return coalesces(entry.notification, notification, coalesceMask); });
}

void NSNotificationQueue::watchModeLocked(const std::string& mode) {
    // One observer per mode: a later entry for the same mode reuses it.
    for (const auto& [watched, observer] : observers_)
        if (watched == mode) return;
    // The callback holds the queue weakly, so the observer this queue owns does not keep it alive.
    std::weak_ptr<NSNotificationQueue> weak = sharedFromThis<NSNotificationQueue>();
    auto observer = runLoop_->observeActivities(
        RunLoopBeforeTimers | RunLoopBeforeWaiting | RunLoopExit,
        [weak, mode](RunLoopActivity activity) {
            // Only the before-waiting activity counts as idle, so WhenIdle entries wait for it
            // while ASAP entries go at any of the three.
            if (auto queue = weak.lock()) queue->postDue(mode, activity == RunLoopBeforeWaiting);
        },
        {mode});
    observers_.emplace_back(mode, std::move(observer));
}

void NSNotificationQueue::postDue(const std::string& observedMode, bool idle) {
    std::vector<NSNotification> due;
    {
        std::lock_guard lock(mutex_);
        // Entries in other modes stay queued, and so do WhenIdle ones outside an idle pause; those
        // taken keep their enqueue order in due.
        std::erase_if(entries_, [&](const Entry& entry) {
            bool inMode = std::find(entry.modes.begin(), entry.modes.end(), observedMode) != entry.modes.end();
            bool ready = entry.style == NSPostASAP || (idle && entry.style == NSPostWhenIdle);
            if (inMode && ready) due.push_back(entry.notification);
            return inMode && ready;
        });
    }
    for (const auto& notification : due) center_->postNotification(notification);
}
