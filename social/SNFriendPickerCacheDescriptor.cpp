/*
 * Prefetches a friend list by building the same request a friend picker would. The request goes to
 * a viewless eager paging loader under the picker's cache identity. The descriptor is the loader's
 * delegate and holds a reference to itself while loading. That reference is released when the
 * loader reports that it has finished.
 */
#include "social/SNFriendPickerCacheDescriptor.h"

#include "social/SNFriendPickerViewController.h"
#include "social/SNGraphObjectPagingLoader.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNRequest.h"

SNFriendPickerCacheDescriptor::SNFriendPickerCacheDescriptor(Passkey, std::optional<std::string> userID,
                                                             std::set<std::string> fieldsForRequest)
    : fieldsForRequest_(std::move(fieldsForRequest)), userID_(std::move(userID)) {}

SNFriendPickerCacheDescriptor::~SNFriendPickerCacheDescriptor() { detachLoader(); }

std::shared_ptr<SNFriendPickerCacheDescriptor> SNFriendPickerCacheDescriptor::create(
    std::optional<std::string> userID, std::set<std::string> fieldsForRequest) {
    return std::make_shared<SNFriendPickerCacheDescriptor>(Passkey{}, std::move(userID), std::move(fieldsForRequest));
}

void SNFriendPickerCacheDescriptor::detachLoader() {
    if (!loader_) return;
    // The delegate is cleared before cancelling, so the old loader cannot call back into this
    // descriptor.
    loader_->setDelegate(nullptr);
    loader_->cancel();
    loader_ = nullptr;
}

void SNFriendPickerCacheDescriptor::prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) {
    // A null session starts nothing and leaves any running fetch alone.
    if (!session) return;
    auto dataSource = std::make_shared<SNGraphObjectTableDataSource>();
    dataSource->setGroupByField(std::string("name"));
    auto request = SNFriendPickerViewController::requestWithUserID(userID_.value_or("me"), fieldsForRequest_,
                                                                    *dataSource, session);
    // The limit is set on the request itself, so the cached entry holds only one friend.
    if (usePageLimitOfOne_) request->parameters().set("limit", "1");
    // A second prefetch cancels the first loader before replacing it. hasCompletedFetch is not
    // reset.
    detachLoader();
    loader_ = SNGraphObjectPagingLoader::create(dataSource, SNGraphObjectPagingModeEagerViewless);
    loader_->setSession(session);
    loader_->setDelegate(sharedFromThis<SNFriendPickerCacheDescriptor>());
    // This self-reference is released in pagingLoaderDidFinishLoading.
    keptAlive_ = sharedFromThis<SNFriendPickerCacheDescriptor>();
    // Passing false means the network round trip is made even when the cache already holds the
    // list.
    loader_->startLoadingWithRequest(request, std::string(SNFriendPickerViewController::kCacheIdentity), false);
}

void SNFriendPickerCacheDescriptor::pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader&) {
    if (loader_) loader_->setDelegate(nullptr);
    // The loader is dropped so a later prefetch starts from nothing, with no delegate left
    // pointing here.
    loader_ = nullptr;
    hasCompletedFetch_ = true;
    // The last hold may be this one: let it go only as the call ends.
    auto hold = std::move(keptAlive_);
}
