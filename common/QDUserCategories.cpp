/*
 * Provides the process-wide user categories store. The first call creates it and hands the
 * authentication-changed and post-favorited notification names to observeAndFetch. Its list
 * request goes through the shared API client.
 */
#include "common/QDUserCategories.h"

#include "common/QDAuthenticationManager.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"

std::shared_ptr<QDUserCategories> QDUserCategories::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<QDUserCategories>* instance = nullptr;
    // dispatch_once makes racing first callers share one instance. The pointer is never deleted,
    // so no static destructor runs at exit.
    dispatch_once(&once, [] { instance = new std::shared_ptr<QDUserCategories>(create()); });
    return *instance;
}

std::shared_ptr<QDUserCategories> QDUserCategories::create() {
    auto store = std::make_shared<QDUserCategories>();
    store->observeAndFetch({QDAuthenticationChangedNotification, QDPostFavoritedNotification});
    return store;
}

void QDUserCategories::requestList(Strings success, Failure failure) {
    // Forwards both callbacks unchanged to the shared client's user-categories request.
    QDQuindaraAPIClient::sharedClient()->userCategoriesSuccess(std::move(success), std::move(failure));
}
