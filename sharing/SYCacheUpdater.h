#pragma once
// One refresh of the service catalogue: download the catalogue, then each
// service's icon one after the other, merge into the store with a
// dirty-mark-and-sweep, and tell the delegate. The entries are passed over
// once, in order.
//
// Icons are kept within bounds: each within kMaximumIconLength, and all the
// icons one refresh stores within kMaximumIconsLength together. An icon that
// announces or reaches more than the smaller of its bound and what remains
// of the sum is cancelled at once and its service stored without a new icon
// (an existing one keeps the icon it had), as when nothing of it arrives; a
// download that fails within its bound still stores whatever arrived.
//
// All work happens in a private context on the core's coordinator and
// reaches the store in one save at the end (one store transaction, merged
// into the core's context): a refresh that fails, is cancelled or is killed
// leaves the previous catalogue whole. Existing services keep their name,
// icon URL and blacklist flag; services missing from the download are
// deleted with their favourite entries; the excluded codes are never stored;
// "mailto" is stored as "Email" with the kit's own icon. Codes and names are
// data: they go into the store as values and nowhere else.
//
// Main thread only; callbacks arrive on its run loop. The updater keeps
// itself alive while a download runs; the delegate is not retained.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/NSData.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSObject.h"
#include "platform/foundation/NSURLConnectionDelegate.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/foundation/Value.h"
#include "sharing/SYCacheUpdateDelegate.h"
#include "sharing/SYWebserviceDelegate.h"

class NSURLConnection;
class SYCoreController;
class SYDestinationWebService;

class SYCacheUpdater final : public NSObject, public SYWebserviceDelegate, public NSURLConnectionDelegate {
    struct Passkey {};

public:
    // Real icons are a few kilobytes, drawn at the height of a table row; a
    // megabyte leaves room for any of them while a body past it is no icon.
    static constexpr uint64_t kMaximumIconLength = uint64_t{1} << 20;
    // What the icons of one refresh may add to memory and to the store,
    // however many services the catalogue lists.
    static constexpr uint64_t kMaximumIconsLength = kURLDefaultMaximumResponseLength;

    static std::shared_ptr<SYCacheUpdater> create(const std::shared_ptr<SYCoreController>& core,
                                                  std::string catalogueBaseURL);
    SYCacheUpdater(Passkey, const std::shared_ptr<SYCoreController>& core, std::string catalogueBaseURL);

    bool isUpdating() const { return isUpdating_; }
    void setCacheUpdateDelegate(const std::shared_ptr<SYCacheUpdateDelegate>& delegate) { delegate_ = delegate; }

    void startCacheUpdate();
    // Stops the refresh where it is; nothing of it is stored and the delegate
    // is not told.
    void cancelCacheUpdate();

    // False for the codes that are never stored.
    static bool shouldSaveService(const std::string& code);
    // True for "facebook" and "twitter".
    static bool doesSupportImageSharing(const std::string& code);

    void atConnectionDidFail(SYWebServiceAPI& service) override;
    void atConnectionDidFinish(SYWebServiceAPI& service) override;

    // The icon downloads.
    void didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) override;
    void didReceiveData(NSURLConnection& connection, const NSData& data) override;
    void didFailWithError(NSURLConnection& connection, const std::shared_ptr<NSError>& error) override;
    void connectionDidFinishLoading(NSURLConnection& connection) override;

private:
    void callDestinationWebservice();
    void downloadImages();
    void saveToContext();
    void deleteDirtyServices();
    void finishDownloads();
    void didFinishUpdateWithSuccess(bool success);
    void releaseContext();
    void dropTooLongIcon(NSURLConnection& connection);
    // The most the icon being downloaded may hold.
    uint64_t iconLimit() const;
    static bool isConnectedToNetwork();

    std::weak_ptr<SYCoreController> core_;
    std::string catalogueBaseURL_;
    std::weak_ptr<SYCacheUpdateDelegate> delegate_;
    bool isUpdating_ = false;
    // The downloaded entries, and the first of them still to process.
    Value::Array serviceList_;
    std::size_t nextService_ = 0;
    std::shared_ptr<SYDestinationWebService> destinationWebService_;
    std::shared_ptr<NSURLConnection> iconConnection_;
    std::optional<NSData> receivedData_;
    // The bytes of the icons stored by this refresh so far.
    uint64_t iconsLength_ = 0;
    NSManagedObjectContextPtr cachingManagedObjectContext_;
    NSNotificationToken didSaveRegistration_;
    // The services present when the download finished, and those added
    // since, by code.
    std::map<std::string, NSManagedObjectPtr> coreDataObjects_;
};
