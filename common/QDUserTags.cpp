#include "common/QDUserTags.h"

#include "common/QDAnalytics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSOperationQueue.h"

std::shared_ptr<QDUserTags> QDUserTags::sharedInstance() {
    static dispatch_once_t once;
    static std::shared_ptr<QDUserTags> instance;
    dispatch_once(&once, [] { instance = create(); });
    return instance;
}

std::shared_ptr<QDUserTags> QDUserTags::create() {
    auto store = std::make_shared<QDUserTags>();
    std::weak_ptr<QDUserTags> weakStore = store;
    for (const char* name :
         {QDAuthenticationChangedNotification, QDPostFavoritedNotification, QDPostTagsChangedNotification}) {
        store->observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, NSOperationQueue::mainQueue(), [weakStore](const NSNotification&) {
                if (auto self = weakStore.lock())
                    self->emptyAndFetch();
            }));
    }
    store->fetchUserTags();
    return store;
}

std::vector<std::string> QDUserTags::userTags() const {
    std::lock_guard guard(mutex_);
    return userTags_;
}

void QDUserTags::setUserTags(std::vector<std::string> userTags) {
    willChangeValueForKey("userTags");
    {
        std::lock_guard guard(mutex_);
        userTags_ = std::move(userTags);
    }
    didChangeValueForKey("userTags");
}

void QDUserTags::emptyAndFetch() {
    {
        std::lock_guard guard(mutex_);
        userTags_.clear();
        ++generation_;
    }
    fetchUserTags();
}

void QDUserTags::fetchUserTags() {
    if (!QDAuthenticationManager::sharedInstance()->hasCredentials())
        return;
    std::weak_ptr<QDUserTags> weakSelf = sharedFromThis<QDUserTags>();
    uint64_t asked = 0;
    {
        std::lock_guard guard(mutex_);
        asked = generation_;
    }
    QDQuindaraAPIClient::sharedClient()->userTagsSuccess(
        [weakSelf, asked](const std::vector<std::string>& userTags) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            {
                std::lock_guard guard(self->mutex_);
                if (self->generation_ != asked)
                    return;
            }
            self->setUserTags(userTags);
        },
        [](const std::shared_ptr<NSError>& error) { QDAnalyticsSendException(error); });
}

Value QDUserTags::valueForKey(const std::string& key) const {
    if (key == "userTags") {
        Value::Array names;
        for (const std::string& name : userTags()) names.emplace_back(name);
        return Value(std::move(names));
    }
    return NSObject::valueForKey(key);
}
