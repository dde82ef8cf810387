#pragma once
// SNPlacePickerCacheDescriptor: fetches the first page of a places search
// ahead of time into the disk cache, with the same request and cache
// identity as a place picker configured with this descriptor, so that the
// picker is served from the cache. A radius or limit below 1 becomes the
// picker's default (1000 m, 100 places). It keeps itself alive until the
// fetch finished.
//
// Main thread only. Made with create().

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "social/SNCacheDescriptor.h"
#include "social/SNGraphObjectTableDelegates.h"
#include "social/SNPlacePickerViewController.h"

class SNGraphObjectPagingLoader;

class SNPlacePickerCacheDescriptor : public SNCacheDescriptor, public SNGraphObjectPagingLoaderDelegate {
    struct Passkey {};

public:
    SNPlacePickerCacheDescriptor(Passkey, SNLocationCoordinate coordinate, int radiusInMeters,
                                 std::optional<std::string> searchText, int resultsLimit,
                                 std::set<std::string> fieldsForRequest);
    ~SNPlacePickerCacheDescriptor() override;
    static std::shared_ptr<SNPlacePickerCacheDescriptor> create(SNLocationCoordinate coordinate, int radiusInMeters,
                                                                std::optional<std::string> searchText,
                                                                int resultsLimit,
                                                                std::set<std::string> fieldsForRequest = {});

    void prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) override;
    void pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader& loader) override;
    void pagingLoaderDidLoadData(SNGraphObjectPagingLoader& loader, const Value& results) override;

    bool hasCompletedFetch() const { return hasCompletedFetch_; }
    int radiusInMeters() const { return radiusInMeters_; }
    int resultsLimit() const { return resultsLimit_; }
    const std::optional<std::string>& searchText() const { return searchText_; }
    const std::set<std::string>& fieldsForRequest() const { return fieldsForRequest_; }
    const std::shared_ptr<SNGraphObjectPagingLoader>& loader() const { return loader_; }
    SNLocationCoordinate locationCoordinate() const { return locationCoordinate_; }

private:
    void detachLoader();
    void finishFetch();

    bool hasCompletedFetch_ = false;
    int radiusInMeters_ = 1000;
    int resultsLimit_ = 100;
    std::optional<std::string> searchText_;
    std::set<std::string> fieldsForRequest_;
    std::shared_ptr<SNGraphObjectPagingLoader> loader_;
    SNLocationCoordinate locationCoordinate_;
    std::shared_ptr<SNPlacePickerCacheDescriptor> keptAlive_;
};
