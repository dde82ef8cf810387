/*
 * Runs one catalogue refresh as a chain of callbacks. startCacheUpdate checks the core and the
 * network, opens a private context and asks the web service for the catalogue.
 * atConnectionDidFinish marks every stored service dirty and indexes it by code. downloadImages
 * then fetches one icon at a time, and each icon callback saves the current entry and moves on.
 * finishDownloads sweeps what stayed dirty and saves once. nextService_, receivedData_,
 * iconsLength_ and coreDataObjects_ carry the progress between callbacks, and releaseContext
 * clears them at every end, including a cancel.
 */
#include "sharing/SYCacheUpdater.h"

#include <netinet/in.h>

#include <algorithm>
#include <set>

#include "platform/coredata/NSFetchRequest.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLConnection.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/system/SCNetworkReachability.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYDestinationWebService.h"

namespace {

// Built once, on first use. A stored service with one of these codes never has its dirty bit
// cleared, so deleteDirtyServices removes it.
const std::set<std::string, std::less<>>& excludedCodes() {
    static const std::set<std::string, std::less<>> codes{
        "email", "favorites", "print", "dashboard", "windows", "igoogle", "facebook_like", "addressbar",
        "pinterest", "misterwong_de", "google_plusone", "7live7", "a1webmarks", "abruzzopedia", "addio",
        "aerosocial", "allmyfaves", "allvoices", "ask", "backflip", "ballhype", "bleetbox", "boardlite",
        "bookmarkedbyus", "buzla", "clickazoo", "clply", "designmoo", "diggtiger", "diglog", "doower", "woscc",
        "dwellicious", "elertgadget", "facebook_share", "fashionburner", "fnews", "followtags", "fooxweb",
        "forceindya", "forgetfoo", "friendster", "gacetilla", "gamesnetworks", "googlebuzz", "googlereader",
        "gravee", "grumper", "hazarkor", "hemidemi", "hipstr", "hitmarks", "hotweblt", "idearef", "jisko",
        "zooloo", "kirtsy", "koornk", "kudos", "laaikit", "ladenzeile", "linkagogo", "linkstore", "livefavoris",
        "lunch", "lynki", "mawindo", "meccho", "misterwong_ru", "mixx", "mob", "mynasa", "nettby", "osmosus",
        "picciz", "pimpthisblog", "polladium", "popedition", "propeller", "receeveit", "segnalo", "shirintar",
        "simpy", "slashdot", "smaknews", "sportpost", "spruzer", "spurl", "strands", "stylehive",
        "surfpeoplenet", "tagmarksde", "tagvn", "technet", "technorati", "tellmypolitician", "tiklagitsin",
        "tipd", "tusul", "wikio", "wovre", "buzz", "buzz_fr", "buzz_uk", "yandex", "yazzem", "zanatic",
        "zootool",
    };
    return codes;
}

// An entry the update can use: code, name and icon are texts and the icon
// is an http(s) URL. Anything else is skipped so the list keeps moving.
bool isUsableEntry(const Value& entry) {
    // A missing or non-text field fails here, before ifText is dereferenced below.
    if (!entry["code"].isText() || !entry["name"].isText() || !entry["icon"].isText()) return false;
    auto URL = NSURL::URLWithString(*entry["icon"].ifText());
    if (!URL || !URL->scheme() || !URL->host()) return false;
    return *URL->scheme() == "http" || *URL->scheme() == "https";
}

}  // namespace

// Passkey is private, so only create can build an updater. Every updater is therefore owned by a
// shared_ptr, which the sharedFromThis calls below rely on.
std::shared_ptr<SYCacheUpdater> SYCacheUpdater::create(const std::shared_ptr<SYCoreController>& core,
                                                       std::string catalogueBaseURL) {
    return std::make_shared<SYCacheUpdater>(Passkey{}, core, std::move(catalogueBaseURL));
}

SYCacheUpdater::SYCacheUpdater(Passkey, const std::shared_ptr<SYCoreController>& core, std::string catalogueBaseURL)
    : core_(core), catalogueBaseURL_(std::move(catalogueBaseURL)) {}

bool SYCacheUpdater::shouldSaveService(const std::string& code) { return !excludedCodes().contains(code); }

bool SYCacheUpdater::doesSupportImageSharing(const std::string& code) {
    return code == "facebook" || code == "twitter";
}

// If the target cannot be made or its flags cannot be read, this answers offline. A mobile-data
// route counts at once. A route that needs a connection counts only if it comes up by itself and
// needs no user step. E.g. Reachable|ConnectionRequired|ConnectionOnDemand gives true; adding
// InterventionRequired gives false.
bool SYCacheUpdater::isConnectedToNetwork() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto target = SCNetworkReachabilityCreateWithAddress(reinterpret_cast<const sockaddr*>(&zero));
    SCNetworkReachabilityFlags flags = 0;
    if (!target || !SCNetworkReachabilityGetFlags(target, &flags)) return false;
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return false;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) return true;
    if (!(flags & kSCNetworkReachabilityFlagsConnectionRequired)) return true;
    const bool automatic =
        flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic | kSCNetworkReachabilityFlagsConnectionOnDemand);
    return automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired);
}

void SYCacheUpdater::startCacheUpdate() {
    auto self = sharedFromThis<SYCacheUpdater>();  // the delegate may let go of us when it ends at once
    isUpdating_ = true;
    auto core = core_.lock();
    // Each early failure reaches the delegate synchronously, before startCacheUpdate returns.
    if (!core || !isConnectedToNetwork() || !core->persistentStoreCoordinator()) {
        didFinishUpdateWithSuccess(false);
        return;
    }
    // A new context on the core's coordinator keeps this refresh's changes apart from the core's
    // own context until the final save.
    cachingManagedObjectContext_ = std::make_shared<NSManagedObjectContext>();
    cachingManagedObjectContext_->setPersistentStoreCoordinator(core->persistentStoreCoordinator());
    std::weak_ptr<SYCoreController> weakCore = core;
    // The weak capture keeps the registration from holding the core alive; releaseContext
    // invalidates it.
    didSaveRegistration_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSManagedObjectContextDidSaveNotification, cachingManagedObjectContext_, nullptr,
        [weakCore](const NSNotification& notification) {
            if (auto strong = weakCore.lock()) strong->managedObjectContextDidSave(notification);
        });
    callDestinationWebservice();
}

void SYCacheUpdater::callDestinationWebservice() {
    if (!destinationWebService_) destinationWebService_ = std::make_shared<SYDestinationWebService>(catalogueBaseURL_);
    destinationWebService_->setDelegate(sharedFromThis<SYCacheUpdater>());
    destinationWebService_->fetchAllDestinations();
}

void SYCacheUpdater::cancelCacheUpdate() {
    isUpdating_ = false;
    if (destinationWebService_ && destinationWebService_->isConnected()) destinationWebService_->cancelConnection();
    // An icon still loading would carry the refresh on to its save.
    if (iconConnection_) iconConnection_->cancel();
    iconConnection_.reset();
    receivedData_.reset();
    // With the context gone, atConnectionDidFinish, saveToContext and finishDownloads all return
    // early if a callback still arrives.
    releaseContext();
}

void SYCacheUpdater::atConnectionDidFail(SYWebServiceAPI&) { didFinishUpdateWithSuccess(false); }

void SYCacheUpdater::atConnectionDidFinish(SYWebServiceAPI&) {
    if (!cachingManagedObjectContext_) return;  // cancelled meanwhile
    serviceList_ = destinationWebService_->takeDestinationArray();
    nextService_ = 0;
    iconsLength_ = 0;
    // An empty catalogue fails the refresh, rather than leaving every service dirty for the sweep.
    if (serviceList_.empty()) {
        didFinishUpdateWithSuccess(false);
        return;
    }
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", cachingManagedObjectContext_));
    auto services = cachingManagedObjectContext_->executeFetchRequest(request);
    if (!services) {
        didFinishUpdateWithSuccess(false);
        return;
    }
    // Every stored service starts dirty, and saveToContext clears the bit for each code the
    // download lists. If the store holds a code twice, emplace keeps the first; the others stay
    // dirty and are swept.
    coreDataObjects_.clear();
    for (const auto& service : *services) {
        service->setValue(true, "DirtyBit");
        coreDataObjects_.emplace(service->valueForKey("Code").stringValue(), service);
    }
    downloadImages();
}

// Unusable entries are passed over unsaved, so their stored services stay dirty. A connection that
// cannot be made saves the entry without an icon. A started connection returns control until one
// of its callbacks calls back in.
void SYCacheUpdater::downloadImages() {
    while (nextService_ < serviceList_.size()) {
        const Value& entry = serviceList_[nextService_];
        if (!isUsableEntry(entry)) {
            ++nextService_;
            continue;
        }
        auto URL = NSURL::URLWithString(*entry["icon"].ifText());
        iconConnection_ = NSURLConnection::connectionWithRequest(NSURLRequest::requestWithURL(URL),
                                                                 sharedFromThis<SYCacheUpdater>());
        if (iconConnection_) return;
        saveToContext();  // stored without an icon
    }
    finishDownloads();
}

// E.g. once iconsLength_ reaches kMaximumIconsLength the remainder is 0, so the next icon may hold
// nothing. With more than 1048576 bytes left, the limit is kMaximumIconLength. The inner min keeps
// the unsigned subtraction from wrapping.
uint64_t SYCacheUpdater::iconLimit() const {
    return std::min(kMaximumIconLength, kMaximumIconsLength - std::min(iconsLength_, kMaximumIconsLength));
}

void SYCacheUpdater::didReceiveResponse(NSURLConnection& connection, const std::shared_ptr<NSURLResponse>& response) {
    // receivedData_ is reset after every save, so each icon starts a new buffer.
    if (!receivedData_) receivedData_ = NSData();
    if (URLResponseAnnouncesMoreThan(response.get(), iconLimit())) dropTooLongIcon(connection);
}

void SYCacheUpdater::didReceiveData(NSURLConnection& connection, const NSData& data) {
    if (!receivedData_) receivedData_ = NSData();
    // Kept within this call, so the transfer pauses rather than piling up
    // bytes, and ends as soon as the icon would pass its bound.
    if (URLResponseBodyExceedsLimit(receivedData_->length(), data.length(), iconLimit())) {
        dropTooLongIcon(connection);
        return;
    }
    receivedData_->appendData(data);
}

void SYCacheUpdater::dropTooLongIcon(NSURLConnection& connection) {
    auto self = sharedFromThis<SYCacheUpdater>();  // the connection lets go of us as it is cancelled
    connection.cancel();
    iconConnection_.reset();
    receivedData_.reset();  // nothing of it is kept
    // receivedData_ is already empty, so saveToContext sees no icon and a stored service keeps the
    // image it had.
    saveToContext();
    downloadImages();
}

// Bytes that arrived before the failure are still buffered, and saveToContext stores them as the
// icon.
void SYCacheUpdater::didFailWithError(NSURLConnection&, const std::shared_ptr<NSError>&) {
    iconConnection_.reset();
    saveToContext();
    downloadImages();
}

void SYCacheUpdater::connectionDidFinishLoading(NSURLConnection&) {
    iconConnection_.reset();
    saveToContext();
    downloadImages();
}

// Consumes the entry at nextService_ together with the buffered icon. The index moves on before
// the excluded-code check, so an excluded entry is passed over and its icon dropped.
void SYCacheUpdater::saveToContext() {
    if (nextService_ >= serviceList_.size() || !cachingManagedObjectContext_) return;
    const Value& entry = serviceList_[nextService_++];
    std::optional<NSData> icon = std::move(receivedData_);
    receivedData_.reset();
    const std::string code = entry["code"].stringValue();
    if (!shouldSaveService(code)) return;

    NSManagedObjectPtr service;
    // A code already handled in this download finds its object here, so a repeated entry changes
    // only the image.
    if (auto found = coreDataObjects_.find(code); found != coreDataObjects_.end()) {
        service = found->second;
    } else {
        service = NSEntityDescription::insertNewObjectForEntityForName("Service", cachingManagedObjectContext_);
        service->setValue(entry["name"].stringValue(), "Name");
        service->setValue(code, "Code");
        service->setValue(entry["icon"].stringValue(), "ImageURL");
        service->setValue(false, "IsBlackListed");
        service->setValue(doesSupportImageSharing(code), "SupportsImageSharing");
        coreDataObjects_.emplace(code, service);
    }
    service->setValue(false, "DirtyBit");
    if (code == "mailto") {
        // The kit's own icon, whatever was downloaded.
        service->setValue("Email", "Name");
        service->setValue(Value(), "ImageURL");
        const std::string iconPath = NSBundle::mainBundle()->resourcePath() + "/SYResources.bundle/images/email.png";
        auto bundled = NSData::dataWithContentsOfFile(iconPath);
        service->setValue(bundled ? Value(*bundled) : Value(), "Image");
    } else if (icon) {
        // Only downloaded icons count toward the sum; the bundled mailto icon does not.
        iconsLength_ += icon->length();
        service->setValue(Value(std::move(*icon)), "Image");
    }
}

// A service still dirty here either was not listed, came from an unusable entry, or carries an
// excluded code.
void SYCacheUpdater::deleteDirtyServices() {
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Service", cachingManagedObjectContext_));
    request.setPredicate(NSPredicate::predicateWithFormat("(DirtyBit == 1)"));
    if (auto dirty = cachingManagedObjectContext_->executeFetchRequest(request)) {
        for (const auto& service : *dirty) cachingManagedObjectContext_->deleteObject(service);
    }
}

void SYCacheUpdater::finishDownloads() {
    if (!cachingManagedObjectContext_) return;
    deleteDirtyServices();
    std::shared_ptr<NSError> error;
    bool saved;
    {
        std::lock_guard lock(SYCoreController::classLock());
        saved = cachingManagedObjectContext_->save(&error);
    }
    if (!saved) {
        // Nothing of this refresh reached the store; say so rather than
        // stamping a refresh that did not happen.
        NSLog("Cache Download error ");
        // The rollback drops the unsaved inserts and edits before releaseContext lets the context
        // go.
        cachingManagedObjectContext_->rollback();
    }
    didFinishUpdateWithSuccess(saved);
}

void SYCacheUpdater::releaseContext() {
    didSaveRegistration_.invalidate();
    cachingManagedObjectContext_.reset();
    coreDataObjects_.clear();
    serviceList_.clear();
    nextService_ = 0;
}

void SYCacheUpdater::didFinishUpdateWithSuccess(bool success) {
    // Everything is cleared before the delegate is told, so it finds an idle updater and may start
    // another refresh from its callback.
    isUpdating_ = false;
    releaseContext();
    auto self = sharedFromThis<SYCacheUpdater>();  // the delegate may drop its reference
    if (auto delegate = delegate_.lock()) delegate->cacheUpdaterDidFinish(*this, success);
}
