#pragma once
// SNFriendPickerCacheDescriptor: fetches a user's friend list ahead of time
// into the disk cache, with the same path, fields and cache identity as a
// friend picker for that user and those fields, so that a picker opened
// later shows the list from the cache at once. It follows every page
// without a table, and keeps itself alive until the fetch finished.
//
// Main thread only. Made with the create functions.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "social/SNCacheDescriptor.h"
#include "social/SNGraphObjectTableDelegates.h"

class SNGraphObjectPagingLoader;

class SNFriendPickerCacheDescriptor : public SNCacheDescriptor, public SNGraphObjectPagingLoaderDelegate {
    struct Passkey {};

public:
    SNFriendPickerCacheDescriptor(Passkey, std::optional<std::string> userID, std::set<std::string> fieldsForRequest);
    ~SNFriendPickerCacheDescriptor() override;
    // A nullopt user ID means "me".
    static std::shared_ptr<SNFriendPickerCacheDescriptor> create(std::optional<std::string> userID = std::nullopt,
                                                                 std::set<std::string> fieldsForRequest = {});

    void prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) override;
    void pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader& loader) override;

    bool hasCompletedFetch() const { return hasCompletedFetch_; }
    bool usePageLimitOfOne() const { return usePageLimitOfOne_; }
    // The fetch then asks for one friend only.
    void setUsePageLimitOfOne() { usePageLimitOfOne_ = true; }
    const std::set<std::string>& fieldsForRequest() const { return fieldsForRequest_; }
    const std::optional<std::string>& userID() const { return userID_; }
    const std::shared_ptr<SNGraphObjectPagingLoader>& loader() const { return loader_; }

private:
    void detachLoader();

    bool hasCompletedFetch_ = false;
    bool usePageLimitOfOne_ = false;
    std::set<std::string> fieldsForRequest_;
    std::optional<std::string> userID_;
    std::shared_ptr<SNGraphObjectPagingLoader> loader_;
    // Set while a fetch runs, so that a descriptor nobody else holds can finish it.
    std::shared_ptr<SNFriendPickerCacheDescriptor> keptAlive_;
};
