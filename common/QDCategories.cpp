/*
 * Holds the site's category names behind a mutex and fills them from one server request started
 * when the store is made. The reply goes through setCategories, which announces around the locked
 * write. The shared store is built once through dispatch_once.
 */
#include "common/QDCategories.h"

#include "common/QDAnalytics.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"

std::shared_ptr<QDCategories> QDCategories::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<QDCategories>* instance = nullptr;
    dispatch_once(&once, [] { instance = new std::shared_ptr<QDCategories>(create()); });
    return *instance;
}

std::shared_ptr<QDCategories> QDCategories::create() {
    // The store is owned by a shared_ptr before fetching, since fetchCategories takes its weak
    // pointer from sharedFromThis.
    auto store = std::make_shared<QDCategories>();
    store->fetchCategories();
    return store;
}

std::vector<std::string> QDCategories::categories() const {
    std::lock_guard guard(mutex_);
    return categories_;
}

void QDCategories::setCategories(std::vector<std::string> categories) {
    // The lock is released before didChangeValueForKey, so an observer may call categories()
    // without blocking on the same mutex.
    willChangeValueForKey("categories");
    {
        std::lock_guard guard(mutex_);
        categories_ = std::move(categories);
    }
    didChangeValueForKey("categories");
}

void QDCategories::fetchCategories() {
    // Holding only a weak pointer lets a reply that arrives after the store is gone be dropped.
    std::weak_ptr<QDCategories> weakSelf = sharedFromThis<QDCategories>();
    QDQuindaraAPIClient::sharedClient()->categoriesSuccess(
        [weakSelf](const std::vector<std::string>& categories) {
            if (auto self = weakSelf.lock())
                self->setCategories(categories);
        },
        [](const std::shared_ptr<NSError>& error) { QDAnalyticsSendException(error); });
}

Value QDCategories::valueForKey(const std::string& key) const {
    if (key == "categories") {
        Value::Array names;
        // categories() copies the list under the lock before it is wrapped.
        for (const std::string& name : categories()) names.emplace_back(name);
        return Value(std::move(names));
    }
    return NSObject::valueForKey(key);
}
