#pragma once
// NSNotificationCenter: delivers posted notifications to the observers
// registered for their name and object.
//
// Matching: an observer registered with a name hears only that name (an
// empty name: every name); one registered with an object hears only
// notifications posted with that very object (null: any object, including
// none). The centre holds observed objects weakly: a filter object that has
// gone away matches nothing.
//
// Delivery is synchronous: postNotification returns after every matching
// observer has run, in the order they registered. Observers without a queue
// run on the posting thread. A block observer with an operation queue runs
// as an operation on that queue and the poster waits for it, except when the
// poster is already running on that queue (on the main thread, for the main
// queue), where it runs at once.
//
// Removal: a block observer lives until its token is invalidated or
// destroyed; a selector-style observer (an object and one of its member
// functions) is held weakly and is dropped when the object goes away or by
// removeObserver. After removal returns no delivery to that observer starts,
// and none still runs on another thread; an observer may remove itself, or
// others, from inside its callback. All members are safe from any thread.
// Exceptions escaping an observer are caught and reported.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/NSNotification.h"
#include "platform/foundation/NSObject.h"

class NSOperationQueue;
struct NotificationRegistration;

// Owns one block observer; invalidating or destroying it removes the observer.
class NSNotificationToken {
public:
    NSNotificationToken() = default;
    explicit NSNotificationToken(std::shared_ptr<NotificationRegistration> registration);
    NSNotificationToken(NSNotificationToken&&) noexcept = default;
    NSNotificationToken& operator=(NSNotificationToken&& other) noexcept;
    NSNotificationToken(const NSNotificationToken&) = delete;
    NSNotificationToken& operator=(const NSNotificationToken&) = delete;
    ~NSNotificationToken();

    void invalidate();
    bool isValid() const;

private:
    std::shared_ptr<NotificationRegistration> registration_;
};

class NSNotificationCenter : public NSObject {
public:
    using Block = std::function<void(const NSNotification&)>;

    NSNotificationCenter();
    ~NSNotificationCenter() override;

    static std::shared_ptr<NSNotificationCenter> defaultCenter();

    // Key-value observation of the centre itself stays reachable.
    using NSObject::addObserver;

    // A block observer; `queue` may be null (run on the posting thread).
    [[nodiscard]] NSNotificationToken addObserverForName(const std::string& name,
                                                         const std::shared_ptr<NSObject>& object,
                                                         const std::shared_ptr<NSOperationQueue>& queue, Block block);

    // A selector-style observer: `selector` is called on `observer` while it lives.
    template <typename T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*selector)(const NSNotification&),
                     const std::string& name, const std::shared_ptr<NSObject>& object) {
        std::weak_ptr<T> weak = observer;
        addObserverHandler(observer, name, object, [weak, selector](const NSNotification& notification) {
            if (auto strong = weak.lock()) ((*strong).*selector)(notification);
        });
    }

    // Removes every registration of `observer`, or those matching `name` and
    // `object` (an empty name or a null object matches any).
    void removeObserver(const NSObject* observer);
    void removeObserver(const NSObject* observer, const std::string& name, const NSObject* object);

    void postNotification(const NSNotification& notification);
    void postNotificationName(const std::string& name, const std::shared_ptr<NSObject>& object = nullptr,
                              Value userInfo = Value());

private:
    void addObserverHandler(const std::shared_ptr<NSObject>& observer, const std::string& name,
                            const std::shared_ptr<NSObject>& object, Block handler);
    std::shared_ptr<NotificationRegistration> add(const std::string& name, const std::shared_ptr<NSObject>& object,
                                                  const std::shared_ptr<NSOperationQueue>& queue, Block block);

    std::mutex mutex_;
    std::vector<std::shared_ptr<NotificationRegistration>> registrations_;
};
