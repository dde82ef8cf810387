/*
 * The tags store: one shared instance built on first use and never freed, following login,
 * favourite and tag-change notifications, with its list fetched through the API client's user-tags
 * call.
 */
#include "common/QDUserTags.h"

#include "common/QDAuthenticationManager.h"
#include "common/QDFavoritesManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/Dispatch.h"

std::shared_ptr<QDUserTags> QDUserTags::sharedInstance() {
    // Never destroyed: worker threads and reply blocks may still reach it while the process exits.
    static dispatch_once_t once;
    static std::shared_ptr<QDUserTags>* instance = nullptr;
    // dispatch_once makes exactly one caller build the store even when threads race; every later
    // call copies the same shared_ptr.
    dispatch_once(&once, [] { instance = new std::shared_ptr<QDUserTags>(create()); });
    return *instance;
}

std::shared_ptr<QDUserTags> QDUserTags::create() {
    auto store = std::make_shared<QDUserTags>();
    // Called only after make_shared, because observeAndFetch needs shared ownership; it adds the
    // observers before making the first fetch.
    store->observeAndFetch(
        {QDAuthenticationChangedNotification, QDPostFavoritedNotification, QDPostTagsChangedNotification});
    return store;
}

void QDUserTags::requestList(Strings success, Failure failure) {
    QDQuindaraAPIClient::sharedClient()->userTagsSuccess(std::move(success), std::move(failure));
}
