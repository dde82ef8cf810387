/*
 * Keeps one server-held list per store behind a mutex, with a generation counter that separates
 * current replies from stale ones. observeAndFetch connects each notification to emptyAndFetch,
 * which clears the list and advances the generation before it fetches again. fetchList tags every
 * request with the generation it saw, so a reply that lands after a later clear is dropped.
 * setList wraps the swap in change announcements so observers of the key hear it, and valueForKey
 * hands out the same list as a Value array.
 */
#include "common/QDUserStringListStore.h"

#include "common/QDAnalytics.h"
#include "common/QDAuthenticationManager.h"
#include "platform/foundation/NSOperationQueue.h"

void QDUserStringListStore::observeAndFetch(std::initializer_list<const char*> notificationNames) {
    // The blocks hold only a weak pointer, so notifications never keep the store alive;
    // sharedFromThis requires the store to already be owned by a shared_ptr.
    std::weak_ptr<QDUserStringListStore> weakSelf = sharedFromThis<QDUserStringListStore>();
    for (const char* name : notificationNames) {
        observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, NSOperationQueue::mainQueue(), [weakSelf](const NSNotification&) {
                if (auto self = weakSelf.lock())
                    self->emptyAndFetch();
            }));
    }
    fetchList();
}

std::vector<std::string> QDUserStringListStore::list() const {
    std::lock_guard guard(mutex_);
    return list_;
}

void QDUserStringListStore::setList(std::vector<std::string> list) {
    // The will/did pair sits outside the lock; an observer that calls list() from its callback
    // would otherwise block on the non-recursive mutex_.
    willChangeValueForKey(key_);
    {
        std::lock_guard guard(mutex_);
        list_ = std::move(list);
    }
    didChangeValueForKey(key_);
}

void QDUserStringListStore::emptyAndFetch() {
    {
        std::lock_guard guard(mutex_);
        list_.clear();
        // Advanced under the same lock as the clear. Example: a fetch asked at generation 3, then
        // a logout makes it 4, so that fetch's reply is dropped.
        ++generation_;
    }
    fetchList();
}

void QDUserStringListStore::fetchList() {
    if (!QDAuthenticationManager::sharedInstance()->hasCredentials())
        return;
    std::weak_ptr<QDUserStringListStore> weakSelf = sharedFromThis<QDUserStringListStore>();
    uint64_t asked = 0;
    {
        std::lock_guard guard(mutex_);
        // The generation this request belongs to, copied into the reply block for the comparison
        // below.
        asked = generation_;
    }
    requestList(
        [weakSelf, asked](const std::vector<std::string>& list) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            {
                std::lock_guard guard(self->mutex_);
                if (self->generation_ != asked)
                    return;
            }
            // The check's lock is released before this call because setList takes mutex_ itself.
            self->setList(list);
        },
        [](const std::shared_ptr<NSError>& error) { QDAnalyticsSendException(error); });
}

Value QDUserStringListStore::valueForKey(const std::string& key) const {
    if (key == key_) {
        Value::Array names;
        for (const std::string& name : list()) names.emplace_back(name);
        return Value(std::move(names));
    }
    return NSObject::valueForKey(key);
}
