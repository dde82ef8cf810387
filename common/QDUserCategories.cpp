#include "common/QDUserCategories.h"

#include "common/QDAnalytics.h"
#include "common/QDAuthenticationManager.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSOperationQueue.h"

std::shared_ptr<QDUserCategories> QDUserCategories::sharedInstance() {
    static dispatch_once_t once;
    static std::shared_ptr<QDUserCategories> instance;
    dispatch_once(&once, [] { instance = create(); });
    return instance;
}

std::shared_ptr<QDUserCategories> QDUserCategories::create() {
    auto store = std::make_shared<QDUserCategories>();
    std::weak_ptr<QDUserCategories> weakStore = store;
    for (const char* name : {QDAuthenticationChangedNotification, QDPostFavoritedNotification}) {
        store->observers_.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, NSOperationQueue::mainQueue(), [weakStore](const NSNotification&) {
                if (auto self = weakStore.lock())
                    self->emptyAndFetch();
            }));
    }
    store->fetchUserCategories();
    return store;
}

std::vector<std::string> QDUserCategories::categories() const {
    std::lock_guard guard(mutex_);
    return categories_;
}

void QDUserCategories::setCategories(std::vector<std::string> categories) {
    willChangeValueForKey("categories");
    {
        std::lock_guard guard(mutex_);
        categories_ = std::move(categories);
    }
    didChangeValueForKey("categories");
}

void QDUserCategories::emptyAndFetch() {
    {
        std::lock_guard guard(mutex_);
        categories_.clear();
        ++generation_;
    }
    fetchUserCategories();
}

void QDUserCategories::fetchUserCategories() {
    if (!QDAuthenticationManager::sharedInstance()->hasCredentials())
        return;
    std::weak_ptr<QDUserCategories> weakSelf = sharedFromThis<QDUserCategories>();
    uint64_t asked = 0;
    {
        std::lock_guard guard(mutex_);
        asked = generation_;
    }
    QDQuindaraAPIClient::sharedClient()->userCategoriesSuccess(
        [weakSelf, asked](const std::vector<std::string>& categories) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            {
                std::lock_guard guard(self->mutex_);
                if (self->generation_ != asked)
                    return;
            }
            self->setCategories(categories);
        },
        [](const std::shared_ptr<NSError>& error) { QDAnalyticsSendException(error); });
}

Value QDUserCategories::valueForKey(const std::string& key) const {
    if (key == "categories") {
        Value::Array names;
        for (const std::string& name : categories()) names.emplace_back(name);
        return Value(std::move(names));
    }
    return NSObject::valueForKey(key);
}
