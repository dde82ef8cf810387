/*
 * Prefetches a places search. The constructor applies defaults, prefetchAndCacheForSession builds
 * the picker's request and starts a loader on it, and the loader's delegate calls end the fetch.
 * From start to finish the descriptor holds a shared pointer to itself in keptAlive_, so a caller
 * may drop its own reference while the load runs.
 */
#include "social/SNPlacePickerCacheDescriptor.h"

#include "social/SNGraphObjectPagingLoader.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNRequest.h"

SNPlacePickerCacheDescriptor::SNPlacePickerCacheDescriptor(Passkey, SNLocationCoordinate coordinate,
                                                           int radiusInMeters, std::optional<std::string> searchText,
                                                           int resultsLimit, std::set<std::string> fieldsForRequest)
    : radiusInMeters_(radiusInMeters < 1 ? 1000 : radiusInMeters),
      resultsLimit_(resultsLimit < 1 ? 100 : resultsLimit),
      searchText_(std::move(searchText)),
      fieldsForRequest_(std::move(fieldsForRequest)),
      locationCoordinate_(coordinate) {}

// If the object is destroyed mid-fetch, the loader is detached and cancelled first.
SNPlacePickerCacheDescriptor::~SNPlacePickerCacheDescriptor() { detachLoader(); }

std::shared_ptr<SNPlacePickerCacheDescriptor> SNPlacePickerCacheDescriptor::create(
    SNLocationCoordinate coordinate, int radiusInMeters, std::optional<std::string> searchText, int resultsLimit,
    std::set<std::string> fieldsForRequest) {
    return std::make_shared<SNPlacePickerCacheDescriptor>(Passkey{}, coordinate, radiusInMeters, std::move(searchText),
                                                          resultsLimit, std::move(fieldsForRequest));
}

void SNPlacePickerCacheDescriptor::detachLoader() {
    if (!loader_) return;
    // The delegate is cleared before cancel so the loader no longer points back at this
    // descriptor.
    loader_->setDelegate(nullptr);
    loader_->cancel();
    loader_ = nullptr;
}

void SNPlacePickerCacheDescriptor::prefetchAndCacheForSession(const std::shared_ptr<SNSession>& session) {
    // Without a session nothing is fetched, and hasCompletedFetch stays false.
    if (!session) return;
    auto dataSource = std::make_shared<SNGraphObjectTableDataSource>();
    // The picker's own static builder is used, so the request matches the one a picker configured
    // from this descriptor sends.
    auto request = SNPlacePickerViewController::requestForPlacesSearchAtCoordinate(
        locationCoordinate_, radiusInMeters_, resultsLimit_, searchText_, fieldsForRequest_, *dataSource, session);
    // A second prefetch drops any loader still running before starting a new one.
    detachLoader();
    loader_ = SNGraphObjectPagingLoader::create(dataSource, SNGraphObjectPagingModeOnDemand);
    loader_->setSession(session);
    loader_->setDelegate(sharedFromThis<SNPlacePickerCacheDescriptor>());
    // Self-reference released in finishFetch; if no callback ever arrives, it is never released.
    keptAlive_ = sharedFromThis<SNPlacePickerCacheDescriptor>();
    // Passing false means the round trip is never skipped, so the server's answer refills the
    // cache even if an entry exists.
    loader_->startLoadingWithRequest(request, std::string(SNPlacePickerViewController::kCacheIdentity), false);
}

void SNPlacePickerCacheDescriptor::pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value&) {
    // Without a table no loading row ever asks for the next page: the first page is all there is.
    finishFetch();
}

void SNPlacePickerCacheDescriptor::pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader&) { finishFetch(); }

void SNPlacePickerCacheDescriptor::finishFetch() {
    // Delegate cleared so any later callback from this loader no longer arrives here.
    if (loader_) loader_->setDelegate(nullptr);
    loader_ = nullptr;
    hasCompletedFetch_ = true;
    // The last hold may be this one: let it go only as the call ends.
    auto hold = std::move(keptAlive_);
}
