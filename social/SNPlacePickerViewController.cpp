/*
 * Runs a single-choice places list. initialize builds a table data source, a selection manager and
 * an on-demand paging loader together, and all three report back to the picker. loadData picks the
 * session, then either queries at once or, while the search throttle timer runs, only marks the
 * text as changed so that the next tick queries. The first load may be answered from the cache,
 * and a cached answer is followed by a fresh server query. The session's state is observed, so a
 * session that closes clears the list.
 */
#include "social/SNPlacePickerViewController.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSNumberFormatter.h"
#include "platform/foundation/NSString.h"
#include "platform/foundation/NSTimer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UITableView.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNGraphObjectTableSelection.h"
#include "social/SNLogger.h"
#include "social/SNPlacePickerCacheDescriptor.h"
#include "social/SNPlacePickerViewGenericPlacePNG.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// Returns the value only when it is text; a number, object or missing key gives nullopt.
std::optional<std::string> textOf(SNGraphObject& object, const std::string& key) {
    Value value = object.objectForKey(key);
    if (const auto* text = value.ifText()) return *text;
    return std::nullopt;
}

}  // namespace

SNPlacePickerViewController::SNPlacePickerViewController(Passkey) {}

// initialize runs after make_shared because it hands the picker's own shared pointer to its parts.
std::shared_ptr<SNPlacePickerViewController> SNPlacePickerViewController::create() {
    auto picker = std::make_shared<SNPlacePickerViewController>(Passkey{});
    picker->initialize();
    return picker;
}

void SNPlacePickerViewController::initialize() {
    auto self = sharedFromThis<SNPlacePickerViewController>();
    dataSource_ = std::make_shared<SNGraphObjectTableDataSource>();
    dataSource_->setDefaultPicture(SNPlacePickerViewGenericPlacePNG::image());
    // The data source asks the picker for each row's title, subtitle, picture URL and filter
    // decision.
    dataSource_->setControllerDelegate(self);
    dataSource_->setItemSubtitleEnabled(true);
    dataSource_->setItemPicturesEnabled(true);
    selectionManager_ = SNGraphObjectTableSelection::create(dataSource_);
    selectionManager_->setDelegate(self);
    // With multiple selection off, selection() returns at most one place.
    selectionManager_->setAllowsMultipleSelection(false);
    // On-demand paging: later pages load only when the table asks for them.
    loader_ = SNGraphObjectPagingLoader::create(dataSource_, SNGraphObjectPagingModeOnDemand);
    loader_->setDelegate(self);
}

SNPlacePickerViewController::~SNPlacePickerViewController() {
    // The loader is cancelled before its delegate is cleared, and the timer and session observer
    // are stopped, so none of them calls back after destruction.
    if (loader_) {
        loader_->cancel();
        loader_->setDelegate(nullptr);
    }
    if (dataSource_) dataSource_->setControllerDelegate(nullptr);
    if (searchTextChangedTimer_) searchTextChangedTimer_->invalidate();
    sessionStateObservation_.invalidate();
}

void SNPlacePickerViewController::setDelegate(const std::shared_ptr<SNPlacePickerDelegate>& delegate) {
    // Kept weakly, since it is locked before each use, and also handed to the base view
    // controller.
    delegate_ = delegate;
    setViewControllerDelegate(delegate);
}

bool SNPlacePickerViewController::itemPicturesEnabled() const { return dataSource_->itemPicturesEnabled(); }

void SNPlacePickerViewController::setItemPicturesEnabled(bool enabled) { dataSource_->setItemPicturesEnabled(enabled); }

void SNPlacePickerViewController::setSession(const std::shared_ptr<SNSession>& session) {
    // Setting the same session again changes nothing, and trackActiveSession_ keeps its value.
    if (session == session_) return;
    sessionStateObservation_.invalidate();
    session_ = session;
    if (session_) {
        std::weak_ptr<SNPlacePickerViewController> weakSelf = sharedFromThis<SNPlacePickerViewController>();
        // The observer captures a weak pointer so it never keeps the picker alive; it is
        // invalidated whenever the session changes and in the destructor.
        sessionStateObservation_ =
            session_->addObserver("state", NSKeyValueObservingOptionNew, [weakSelf](const KVOChange& change) {
                if (auto self = weakSelf.lock()) self->sessionStateChanged(dynamic_cast<const SNSession*>(change.object));
            });
    }
    loader_->setSession(session_);
    // A null session means that loadData follows whichever session is active; an explicit session
    // pins the picker to it.
    trackActiveSession_ = session_ == nullptr;
}

void SNPlacePickerViewController::sessionStateChanged(const SNSession* session) {
    // Only the current session closing clears the data; a notice from an earlier session is
    // ignored.
    if (session && session == session_.get() && !session->isOpen()) clearData();
}

void SNPlacePickerViewController::viewDidLoad() {
    SNViewController::viewDidLoad();
    // The start time is keyed by this picker's address; pagingLoaderDidLoadData logs against the
    // same key.
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, reinterpret_cast<uintptr_t>(this));
    // A table or spinner set before the view loads is kept; only missing views are created.
    if (!tableView_) {
        tableView_ = std::make_shared<UITableView>(canvasView()->bounds());
        tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        canvasView()->addSubview(tableView_);
    }
    if (!spinner_) {
        spinner_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
        spinner_->setHidesWhenStopped(true);
        spinner_->setUserInteractionEnabled(false);
        canvasView()->addSubview(spinner_);
    }
    // Delegates and bindings are set on every load, after both views exist.
    tableView_->setDelegate(selectionManager_);
    dataSource_->bindTableView(tableView_);
    loader_->setTableView(tableView_);
}

void SNPlacePickerViewController::loadData() {
    auto open = SNSession::activeSessionIfOpen();
    // For example, if the picker tracks the active session and that session changed from A to B,
    // it switches to B; if none is open it switches to null and keeps tracking.
    if (!session_ || (trackActiveSession_ && session_ != open)) {
        setSession(open);
        trackActiveSession_ = true;
    }
    // With no timer running, the query is made now, using the cache when possible, and the
    // throttle timer starts; while it runs, further calls only set the flag.
    if (!searchTextChangedTimer_) {
        searchTextChangedTimer_ = createSearchTextChangedTimer();
        loadDataPostThrottleSkippingRoundTripIfCached(true);
    } else {
        hasSearchTextChangedSinceLastQuery_ = true;
    }
}

std::shared_ptr<NSTimer> SNPlacePickerViewController::createSearchTextChangedTimer() {
    std::weak_ptr<SNPlacePickerViewController> weakSelf = sharedFromThis<SNPlacePickerViewController>();
    return NSTimer::scheduledTimerWithTimeInterval(kSearchThrottleInterval, true,
                                                   [weakSelf](const std::shared_ptr<NSTimer>& timer) {
                                                       if (auto self = weakSelf.lock())
                                                           self->searchTextChangedTimerFired();
                                                       else
                                                           timer->invalidate();
                                                   });
}

void SNPlacePickerViewController::searchTextChangedTimerFired() {
    // Text that changed during the last interval triggers a query. An interval with no change
    // stops the timer, so the next loadData queries at once.
    if (hasSearchTextChangedSinceLastQuery_) {
        loadDataPostThrottleSkippingRoundTripIfCached(true);
    } else if (searchTextChangedTimer_) {
        searchTextChangedTimer_->invalidate();
        searchTextChangedTimer_ = nullptr;
    }
}

void SNPlacePickerViewController::loadDataPostThrottleSkippingRoundTripIfCached(bool skipRoundTripIfCached) {
    // Without a session nothing loads, and the changed flag stays set.
    if (!session_) return;
    auto request = requestForPlacesSearchAtCoordinate(locationCoordinate_, radiusInMeters_, resultsLimit_, searchText_,
                                                      fieldsForRequest_, *dataSource_, session_);
    // The flag is cleared before loading, so a change made during this load triggers the next
    // tick.
    hasSearchTextChangedSinceLastQuery_ = false;
    loader_->startLoadingWithRequest(request, std::string(kCacheIdentity), skipRoundTripIfCached);
}

std::shared_ptr<SNRequest> SNPlacePickerViewController::requestForPlacesSearchAtCoordinate(
    SNLocationCoordinate coordinate, int radiusInMeters, int resultsLimit, const std::optional<std::string>& searchText,
    const std::set<std::string>& fields, SNGraphObjectTableDataSource& dataSource,
    const std::shared_ptr<SNSession>& session) {
    auto request = SNRequest::requestForPlacesSearchAtCoordinate(coordinate.latitude, coordinate.longitude,
                                                                 radiusInMeters, resultsLimit, searchText.value_or(""));
    request->setSession(session);
    // Retina displays ask for a 100 × 100 picture; others ask for the default picture.
    const std::string picture = SNUtility::isRetinaDisplay() ? "picture.width(100).height(100)" : "picture";
    // The caller's fields are merged with the ones the rows need for title, subtitle, picture and
    // filtering.
    request->parameters().set(
        "fields",
        dataSource.fieldsForRequestIncluding(fields, {"id", "name", "location", "category", picture, "were_here_count"}));
    // Places keep the server's order, all in one section.
    dataSource.setGroupByField(std::nullopt);
    dataSource.setSortDescriptors({});
    dataSource.setUseCollation(false);
    return request;
}

void SNPlacePickerViewController::updateView() {
    dataSource_->update();
    if (tableView_) tableView_->reloadData();
}

void SNPlacePickerViewController::clearSelection() { selectionManager_->clearSelectionInTableView(tableView_.get()); }

void SNPlacePickerViewController::clearData() {
    // Items, selection and table rows are cleared together, and the loader is reset so that paging
    // starts over.
    dataSource_->clearGraphObjects();
    selectionManager_->clearSelectionInTableView(tableView_.get());
    if (tableView_) tableView_->reloadData();
    loader_->reset();
}

void SNPlacePickerViewController::centerAndStartSpinner() {
    if (!spinner_) return;
    if (tableView_) SNUtility::centerView(*spinner_, *tableView_);
    spinner_->startAnimating();
}

void SNPlacePickerViewController::configureUsingCachedDescriptor(const std::shared_ptr<SNCacheDescriptor>& descriptor) {
    auto places = std::dynamic_pointer_cast<SNPlacePickerCacheDescriptor>(descriptor);
    // Only a descriptor made by SNPlacePickerCacheDescriptor is accepted; any other type raises.
    if (!places)
        NSException::raise(SNInvalidOperationException,
                           "SNPlacePickerViewController: An attempt was made to configure an instance with a cache "
                           "descriptor object that was not created by the SNPlacePickerViewController class");
    // Only the query settings are copied; the next load builds its request from them, so its
    // request matches the descriptor's prefetch.
    locationCoordinate_ = places->locationCoordinate();
    radiusInMeters_ = places->radiusInMeters();
    resultsLimit_ = places->resultsLimit();
    searchText_ = places->searchText();
    fieldsForRequest_ = places->fieldsForRequest();
}

std::shared_ptr<SNGraphObject> SNPlacePickerViewController::selection() const {
    const auto& selected = selectionManager_->selection();
    // Empty selection gives null; otherwise the first, and with single selection the only, place.
    return selected.empty() ? nullptr : selected.front();
}

void SNPlacePickerViewController::logAppEvents(bool cancelled) {
    logImplicitEvent("fb_place_picker_usage",
                     Value::dictionary({{"fb_dialog_outcome", cancelled ? "Cancelled" : "Completed"},
                                        {"num_places_picked", selection() ? 1 : 0}}),
                     session_);
}

std::string SNPlacePickerViewController::graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&,
                                                                               SNGraphObject& item) {
    return textOf(item, "name").value_or("");
}

std::optional<std::string> SNPlacePickerViewController::graphObjectTableDataSourceSubtitleOfItem(
    SNGraphObjectTableDataSource&, SNGraphObject& item) {
    // Example: category "cafe" with were_here_count 1234 gives "Cafe • 1,234 were here" in a US
    // English locale. With neither field the subtitle is an empty string, not nullopt.
    std::vector<std::string> parts;
    if (auto category = textOf(item, "category")) parts.push_back(NSString::capitalizedString(*category));
    Value wereHere = item.objectForKey("were_here_count");
    if (wereHere.isNumber()) {
        NSNumberFormatter formatter;
        formatter.setNumberStyle(NSNumberFormatterDecimalStyle);
        // If formatting fails, the number's plain text is used.
        const std::string count = formatter.stringFromNumber(wereHere).value_or(wereHere.stringValue());
        // The localized format holds a %@ placeholder that the count replaces.
        const std::string format = SNUtility::localizedStringForKey("SNPPVC:NumWereHere", "%@ were here");
        parts.push_back(NSString::stringByReplacingOccurrencesOfString(format, "%@", count));
    }
    return NSString::componentsJoinedByString(parts, " \u2022 ");
}

std::optional<std::string> SNPlacePickerViewController::graphObjectTableDataSourcePictureUrlOfItem(
    SNGraphObjectTableDataSource&, SNGraphObject& item) {
    // The picture is either a URL string or an object whose data.url holds the URL; any other
    // shape gives no URL.
    Value picture = item.objectForKey("picture");
    if (const auto* text = picture.ifText()) return *text;
    auto pictureObject = picture.objectAs<SNGraphObject>();
    auto data = pictureObject ? pictureObject->objectForKey("data").objectAs<SNGraphObject>() : nullptr;
    return data ? textOf(*data, "url") : std::nullopt;
}

bool SNPlacePickerViewController::graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&,
                                                                               SNGraphObject& item) {
    auto delegate = delegate_.lock();
    // Without a delegate, every place is shown.
    return !delegate || delegate->placePickerViewControllerShouldIncludePlace(*this, item);
}

void SNPlacePickerViewController::graphObjectTableSelectionDidChange(SNGraphObjectTableSelection&) {
    if (auto delegate = delegate_.lock()) delegate->placePickerViewControllerSelectionDidChange(*this);
}

void SNPlacePickerViewController::pagingLoaderWillLoadURL(SNGraphObjectPagingLoader&, const std::string&) {
    // Only the first page shows the spinner; later ones have their loading row.
    if (dataSource_->indexKeys().empty()) centerAndStartSpinner();
}

void SNPlacePickerViewController::pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value&) {
    // The spinner stops once the first page is in. The timed log entry is single-shot, so only the
    // first render is reported.
    if (spinner_) spinner_->stopAnimating();
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics,
                                              reinterpret_cast<uintptr_t>(this), "Places Picker: first render ");
    if (auto delegate = delegate_.lock()) delegate->placePickerViewControllerDataDidChange(*this);
}

void SNPlacePickerViewController::pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader& loader) {
    if (spinner_) spinner_->stopAnimating();
    if (auto delegate = delegate_.lock()) delegate->placePickerViewControllerDataDidChange(*this);
    // A result served from the cache is followed by a server query that does not skip the round
    // trip, replacing the cached list with fresh data.
    if (loader.isResultFromCache()) loadDataPostThrottleSkippingRoundTripIfCached(false);
}

void SNPlacePickerViewController::pagingLoaderHandleError(SNGraphObjectPagingLoader&,
                                                          const std::shared_ptr<NSError>& error) {
    if (auto delegate = delegate_.lock()) delegate->placePickerViewControllerHandleError(*this, error);
}

void SNPlacePickerViewController::pagingLoaderWasCancelled(SNGraphObjectPagingLoader&) {
    // A cancelled load only stops the spinner; the data already shown stays.
    if (spinner_) spinner_->stopAnimating();
}
