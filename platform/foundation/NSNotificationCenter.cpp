/*
 * Delivers posted notifications to observers. Each registration holds an optional name filter, a
 * weakly held filter object, an optional queue and an ObserverSlot with the block. Block observers
 * get a token that deactivates the slot when it is invalidated or destroyed; handler observers are
 * tied weakly to an observer object and are removed by removeObserver or once that object is gone.
 * postNotification prunes inactive and orphaned registrations and collects the matching ones under
 * the mutex, then delivers outside it, either inline or through the registration's queue.
 */
#include "platform/foundation/NSNotificationCenter.h"

#include <algorithm>

#include "platform/foundation/CallbackExceptions.h"
#include "platform/foundation/NSBlockOperation.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/foundation/ObserverSlot.h"

struct NotificationRegistration {
    NotificationRegistration(NSNotificationCenter::Block block) : slot(std::move(block)) {}

    bool matches(const NSNotification& notification) const {
        // An empty name matches every name, and a null filter object matches every object.
        if (!name.empty() && name != notification.name()) return false;
        if (!objectRaw) return true;
        // The filter object must still be alive: a new object at the same
        // address is someone else.
        return notification.object().get() == objectRaw && !object.expired();
    }

    void deliver(const NSNotification& notification) {
        // A throwing observer is reported rather than propagated, so the remaining observers still
        // receive the notification.
        try {
            slot.invoke(notification);
        } catch (...) {
            ReportCallbackException(("an observer of \"" + notification.name() + "\"").c_str());
        }
    }

    std::string name;
    std::weak_ptr<NSObject> object;
    // The address is used for matching and removal; the weak_ptr only tells whether that object is
    // still alive.
    const NSObject* objectRaw = nullptr;  // null: any object
    std::shared_ptr<NSOperationQueue> queue;
    // Selector-style observers only: who registered, held weakly.
    const NSObject* observerRaw = nullptr;
    std::weak_ptr<NSObject> observer;
    ObserverSlot<NSNotification> slot;
};

// ---- NSNotificationToken ----

NSNotificationToken::NSNotificationToken(std::shared_ptr<NotificationRegistration> registration)
    : registration_(std::move(registration)) {}

NSNotificationToken& NSNotificationToken::operator=(NSNotificationToken&& other) noexcept {
    if (this != &other) {
        // The registration held before is deactivated, so its block stops receiving.
        invalidate();
        registration_ = std::move(other.registration_);
    }
    return *this;
}

NSNotificationToken::~NSNotificationToken() { invalidate(); }

void NSNotificationToken::invalidate() {
    if (!registration_) return;
    // Only the slot is deactivated here; the center drops the inactive registration at its next
    // post.
    registration_->slot.invalidate();
    registration_.reset();
}

bool NSNotificationToken::isValid() const { return registration_ && registration_->slot.isActive(); }

// ---- NSNotificationCenter ----

NSNotificationCenter::NSNotificationCenter() = default;

NSNotificationCenter::~NSNotificationCenter() {
    // Tokens that outlive the center then report isValid() as false.
    for (auto& registration : registrations_) registration->slot.invalidate();
}

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    // The heap-held pointer is never destroyed, so the center remains usable during static
    // destruction.
    static auto* center = new std::shared_ptr<NSNotificationCenter>(std::make_shared<NSNotificationCenter>());
    return *center;
}

std::shared_ptr<NotificationRegistration> NSNotificationCenter::add(const std::string& name,
                                                                    const std::shared_ptr<NSObject>& object,
                                                                    const std::shared_ptr<NSOperationQueue>& queue,
                                                                    Block block) {
    auto registration = std::make_shared<NotificationRegistration>(std::move(block));
    registration->name = name;
    registration->object = object;
    registration->objectRaw = object.get();
    registration->queue = queue;
    return registration;
}

NSNotificationToken NSNotificationCenter::addObserverForName(const std::string& name,
                                                             const std::shared_ptr<NSObject>& object,
                                                             const std::shared_ptr<NSOperationQueue>& queue,
                                                             Block block) {
    auto registration = add(name, object, queue, std::move(block));
    {
        std::lock_guard lock(mutex_);
        registrations_.push_back(registration);
    }
    return NSNotificationToken(registration);
}

void NSNotificationCenter::addObserverHandler(const std::shared_ptr<NSObject>& observer, const std::string& name,
                                              const std::shared_ptr<NSObject>& object, Block handler) {
    // Without an observer, nothing would ever remove the registration.
    if (!observer) return;
    auto registration = add(name, object, nullptr, std::move(handler));
    registration->observerRaw = observer.get();
    registration->observer = observer;
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NSNotificationCenter::removeObserver(const NSObject* observer) { removeObserver(observer, "", nullptr); }

void NSNotificationCenter::removeObserver(const NSObject* observer, const std::string& name, const NSObject* object) {
    if (!observer) return;
    std::vector<std::shared_ptr<NotificationRegistration>> removed;
    {
        std::lock_guard lock(mutex_);
        // Only handler registrations set observerRaw, so registrations owned by tokens never match
        // here.
        std::erase_if(registrations_, [&](const auto& registration) {
            bool match = registration->observerRaw == observer && (name.empty() || registration->name == name) &&
                         (!object || registration->objectRaw == object);
            if (match) removed.push_back(registration);
            return match;
        });
    }
    // Outside the lock: invalidating waits for deliveries running elsewhere.
    for (auto& registration : removed) registration->slot.invalidate();
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<NotificationRegistration>> matching;
    std::vector<std::shared_ptr<NotificationRegistration>> gone;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(registrations_, [&](const auto& registration) {
            // A handler whose observer has died is dropped and, after the lock is released,
            // invalidated.
            bool observerGone = registration->observerRaw && registration->observer.expired();
            if (observerGone) gone.push_back(registration);
            return observerGone || !registration->slot.isActive();
        });
        for (const auto& registration : registrations_)
            if (registration->matches(notification)) matching.push_back(registration);
    }
    for (auto& registration : gone) registration->slot.invalidate();
    for (const auto& registration : matching) {
        const auto& queue = registration->queue;
        // A post made from the target queue itself delivers inline, since queuing there and
        // waiting would wait on the queue that is doing the waiting.
        if (!queue || NSOperationQueue::currentQueue() == queue) {
            registration->deliver(notification);
            continue;
        }
        auto operation = NSBlockOperation::blockOperationWithBlock(
            [registration, notification] { registration->deliver(notification); });
        queue->addOperations({operation}, true);
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, const std::shared_ptr<NSObject>& object,
                                                Value userInfo) {
    postNotification(NSNotification(name, object, std::move(userInfo)));
}
