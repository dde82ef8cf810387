#pragma once
// NSNotificationQueue: notifications posted later by the run loop of one
// thread, optionally merged with similar ones still waiting.
//
// A queue belongs to the thread that made it (defaultQueue() gives each
// thread its own, posting to the default centre) and posts only on that
// thread, through its run loop, while it runs in one of the entry's modes:
//  - NSPostASAP: at the next pause of the loop (before its timers, before it
//    sleeps, or when the run ends), after the work it is doing now;
//  - NSPostWhenIdle: only when the loop is about to sleep, having nothing
//    else to do;
//  - NSPostNow: at once, on the calling thread, after coalescing.
// Coalescing: enqueuing with NSNotificationCoalescingOnName and/or OnSender
// first removes the waiting notifications with the same name and/or the
// same object, so one posting stands for them all (the newest). Waiting
// notifications are posted in the order they were enqueued.
// Enqueuing is safe from any thread; posting happens on the owning thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSObject.h"

class NSNotificationCenter;
class NSRunLoop;
class RunLoopObserver;

enum NSPostingStyle { NSPostWhenIdle = 1, NSPostASAP = 2, NSPostNow = 3 };

enum NSNotificationCoalescing : unsigned {
    NSNotificationNoCoalescing = 0,
    NSNotificationCoalescingOnName = 1,
    NSNotificationCoalescingOnSender = 2,
};

class NSNotificationQueue : public NSObject {
public:
    // A queue on the calling thread's run loop, posting to `center`.
    static std::shared_ptr<NSNotificationQueue> create(std::shared_ptr<NSNotificationCenter> center);
    // The calling thread's queue for the default centre.
    static std::shared_ptr<NSNotificationQueue> defaultQueue();

    // Coalesces on name and sender, for the default mode.
    void enqueueNotification(const NSNotification& notification, NSPostingStyle style);
    // An empty `modes` means the default mode.
    void enqueueNotification(const NSNotification& notification, NSPostingStyle style, unsigned coalesceMask,
                             std::vector<std::string> modes);
    void dequeueNotificationsMatching(const NSNotification& notification, unsigned coalesceMask);

    NSNotificationQueue(std::shared_ptr<NSNotificationCenter> center, std::shared_ptr<NSRunLoop> runLoop);
    ~NSNotificationQueue() override;

private:
    struct Entry {
        NSNotification notification;
        NSPostingStyle style;
        std::vector<std::string> modes;
    };

    void dequeueMatchingLocked(const NSNotification& notification, unsigned coalesceMask);
    void watchModeLocked(const std::string& mode);
    void postDue(const std::string& observedMode, bool idle);

    std::shared_ptr<NSNotificationCenter> center_;
    std::shared_ptr<NSRunLoop> runLoop_;
    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, std::shared_ptr<RunLoopObserver>>> observers_;
};
