/*
 * Implements a friend picker screen: a table fed by a data source, a selection manager and an
 * eager paging loader. initialize wires them together with the picker as the delegate of each.
 * loadData picks a session and sets sorting and grouping on the data source. It then builds the
 * "{user}/friends" request and starts the loader under a fixed cache identity. A load served from
 * the cache is followed two seconds later by a fresh fetch. The data source asks the picker for
 * titles, suffixes, pictures and filtering, which follow the display and sort orderings and the
 * delegate.
 */
#include "social/SNFriendPickerViewController.h"

#include <fmt/format.h>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSTimer.h"
#include "platform/ui/UIActivityIndicatorView.h"
#include "platform/ui/UITableView.h"
#include "social/SNErrors.h"
#include "social/SNFriendPickerCacheDescriptor.h"
#include "social/SNFriendPickerViewDefaultPNG.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableCell.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNGraphObjectTableSelection.h"
#include "social/SNLogger.h"
#include "social/SNRequest.h"
#include "social/SNSession.h"
#include "social/SNSettings.h"
#include "social/SNUtility.h"

namespace {

// Seconds between showing a cached list and asking the server for the current one.
constexpr double kRefreshAfterCachedLoadDelay = 2.0;

// Values that are not text, including numbers and missing keys, give nullopt.
std::optional<std::string> textOf(SNGraphObject& object, const std::string& key) {
    Value value = object.objectForKey(key);
    if (const auto* text = value.ifText()) return *text;
    return std::nullopt;
}

}  // namespace

SNFriendPickerViewController::SNFriendPickerViewController(Passkey) {}

std::shared_ptr<SNFriendPickerViewController> SNFriendPickerViewController::create() {
    auto picker = std::make_shared<SNFriendPickerViewController>(Passkey{});
    // The wiring happens after make_shared, once a shared pointer owns the picker, so that
    // sharedFromThis in initialize can refer to it.
    picker->initialize();
    return picker;
}

void SNFriendPickerViewController::initialize() {
    auto self = sharedFromThis<SNFriendPickerViewController>();
    dataSource_ = std::make_shared<SNGraphObjectTableDataSource>();
    dataSource_->setDefaultPicture(SNFriendPickerViewDefaultPNG::image());
    dataSource_->setControllerDelegate(self);
    dataSource_->setItemTitleSuffixEnabled(true);
    dataSource_->setItemPicturesEnabled(true);
    // The selection manager reads items from the same data source that the loader fills.
    selectionManager_ = SNGraphObjectTableSelection::create(dataSource_);
    selectionManager_->setDelegate(self);
    loader_ = SNGraphObjectPagingLoader::create(dataSource_, SNGraphObjectPagingModeEager);
    loader_->setDelegate(self);
}

SNFriendPickerViewController::~SNFriendPickerViewController() {
    if (loader_) {
        loader_->cancel();
        loader_->setDelegate(nullptr);
    }
    if (dataSource_) dataSource_->setControllerDelegate(nullptr);
    // Ends the observation of the session's state that setSession registered.
    sessionStateObservation_.invalidate();
}

void SNFriendPickerViewController::setDelegate(const std::shared_ptr<SNFriendPickerDelegate>& delegate) {
    delegate_ = delegate;
    // The same delegate is also handed to the base view controller.
    setViewControllerDelegate(delegate);
}

void SNFriendPickerViewController::setAllowsMultipleSelection(bool allows) {
    allowsMultipleSelection_ = allows;
    // The value is stored as well, because viewDidLoad pushes it to the selection manager again.
    if (selectionManager_) selectionManager_->setAllowsMultipleSelection(allows);
}

bool SNFriendPickerViewController::itemPicturesEnabled() const { return dataSource_->itemPicturesEnabled(); }

void SNFriendPickerViewController::setItemPicturesEnabled(bool enabled) { dataSource_->setItemPicturesEnabled(enabled); }

void SNFriendPickerViewController::setSession(const std::shared_ptr<SNSession>& session) {
    // Setting the same session does nothing, so the observation and trackActiveSession_ stay as
    // they are.
    if (session == session_) return;
    sessionStateObservation_.invalidate();
    session_ = session;
    if (session_) {
        // The weak capture keeps the session's observer from holding the picker alive.
        std::weak_ptr<SNFriendPickerViewController> weakSelf = sharedFromThis<SNFriendPickerViewController>();
        sessionStateObservation_ =
            session_->addObserver("state", NSKeyValueObservingOptionNew, [weakSelf](const KVOChange& change) {
                if (auto self = weakSelf.lock()) self->sessionStateChanged(dynamic_cast<const SNSession*>(change.object));
            });
    }
    loader_->setSession(session_);
    // Only a null session makes the picker follow the active session. An explicit session is kept
    // as it is by loadData.
    trackActiveSession_ = session_ == nullptr;
}

void SNFriendPickerViewController::sessionStateChanged(const SNSession* session) {
    // Only the picker's own session becoming not open clears the list. Changes to other sessions,
    // and reopening, are ignored.
    if (session && session == session_.get() && !session->isOpen()) clearData();
}

void SNFriendPickerViewController::viewDidLoad() {
    SNViewController::viewDidLoad();
    // The timestamp is keyed by this picker's address and is read back by the first-render log
    // entry in pagingLoaderDidLoadData.
    SNLogger::registerCurrentTime(SNLoggingBehaviorPerformanceCharacteristics, reinterpret_cast<uintptr_t>(this));
    // A table or spinner that is already set is kept, and only missing views are created and added
    // to the canvas.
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
    // The table's delegate is the selection manager, and the data source and loader are bound to
    // that same table.
    selectionManager_->setAllowsMultipleSelection(allowsMultipleSelection_);
    tableView_->setDelegate(selectionManager_);
    dataSource_->bindTableView(tableView_);
    loader_->setTableView(tableView_);
}

void SNFriendPickerViewController::loadData() {
    auto open = SNSession::activeSessionIfOpen();
    // A picker with no session, or one following the active session after that session changed,
    // switches to the currently open active session, which may be null.
    if (!session_ || (trackActiveSession_ && session_ != open)) {
        setSession(open);
        // This is set after setSession, which turns tracking off for a non-null session.
        trackActiveSession_ = true;
    }
    // Cached data is shown without a round trip here, and the refresh comes later from the timer
    // in pagingLoaderDidFinishLoading.
    loadDataSkippingRoundTripIfCached(true);
}

void SNFriendPickerViewController::loadDataSkippingRoundTripIfCached(bool skipRoundTripIfCached) {
    // Without a session nothing is loaded, and the current list stays.
    if (!session_) return;
    loader_->startLoadingWithRequest(requestForLoadData(), std::string(kCacheIdentity), skipRoundTripIfCached);
}

std::shared_ptr<SNRequest> SNFriendPickerViewController::requestForLoadData() {
    // Sorting and grouping are set again on every load, so a changed sortOrdering applies to the
    // next fetch. For example, by last name, Bob Kim comes before Ann Lee.
    if (sortOrdering_ == SNFriendSortByLastName) {
        dataSource_->setSortingByFields({"last_name", "first_name", "middle_name"}, true);
        dataSource_->setGroupByField(std::string("last_name"));
    } else {
        dataSource_->setSortingByFields({"first_name", "middle_name", "last_name"}, true);
        dataSource_->setGroupByField(std::string("first_name"));
    }
    dataSource_->setUseCollation(true);
    // An empty userID_ means the current user.
    return requestWithUserID(userID_.empty() ? "me" : userID_, fieldsForRequest_, *dataSource_, session_);
}

// This is static and shared with SNFriendPickerCacheDescriptor, so a prefetch and the picker build
// the same request and use the same cache entry.
std::shared_ptr<SNRequest> SNFriendPickerViewController::requestWithUserID(const std::string& userID,
                                                                           const std::set<std::string>& fields,
                                                                           SNGraphObjectTableDataSource& dataSource,
                                                                           const std::shared_ptr<SNSession>& session) {
    // For user "me" the path is "me/friends".
    auto request = SNRequest::requestForGraphPath(fmt::format("{}/friends", userID));
    request->setSession(session);
    // Retina displays ask for a 100 by 100 picture instead of the default size.
    const std::string picture = SNUtility::isRetinaDisplay() ? "picture.width(100).height(100)" : "picture";
    // The caller's fields and these fixed ones go through the data source, which builds the
    // "fields" value. The data source's sorting and grouping are set before this call.
    request->parameters().set(
        "fields", dataSource.fieldsForRequestIncluding(fields, {"id", "name", "first_name", "middle_name", "last_name",
                                                                picture}));
    return request;
}

void SNFriendPickerViewController::updateView() {
    // The table may not exist before the view has loaded, and then only the data source is
    // updated.
    dataSource_->update();
    if (tableView_) tableView_->reloadData();
}

void SNFriendPickerViewController::clearSelection() { selectionManager_->clearSelectionInTableView(tableView_.get()); }

void SNFriendPickerViewController::clearData() {
    // Empties the objects and the selection and redraws the table before resetting the loader.
    dataSource_->clearGraphObjects();
    selectionManager_->clearSelectionInTableView(tableView_.get());
    if (tableView_) tableView_->reloadData();
    loader_->reset();
}

void SNFriendPickerViewController::centerAndStartSpinner() {
    if (!spinner_) return;
    // Centering needs the table. Without one, the spinner starts wherever it already is.
    if (tableView_) SNUtility::centerView(*spinner_, *tableView_);
    spinner_->startAnimating();
}

void SNFriendPickerViewController::configureUsingCachedDescriptor(
    const std::shared_ptr<SNCacheDescriptor>& descriptor) {
    // Only an SNFriendPickerCacheDescriptor is accepted, and any other descriptor raises
    // SNInvalidOperationException.
    auto friends = std::dynamic_pointer_cast<SNFriendPickerCacheDescriptor>(descriptor);
    if (!friends)
        NSException::raise(SNInvalidOperationException,
                           "SNFriendPickerViewController: An attempt was made to configure an instance with a cache "
                           "descriptor object that was not created by the SNFriendPickerViewController class");
    // A descriptor without a user ID sets up the picker for "me", matching the descriptor's own
    // request.
    userID_ = friends->userID().value_or("me");
    fieldsForRequest_ = friends->fieldsForRequest();
}

std::vector<std::shared_ptr<SNGraphObject>> SNFriendPickerViewController::selection() const {
    std::vector<std::shared_ptr<SNGraphObject>> listed;
    // Selected items that the data source no longer lists, for example after clearing, are left
    // out.
    for (const auto& item : selectionManager_->selection())
        if (dataSource_->indexPathForItem(item)) listed.push_back(item);
    return listed;
}

void SNFriendPickerViewController::setSelection(const std::vector<std::shared_ptr<SNGraphObject>>& selection) {
    selectionManager_->selectItems(selection, tableView_.get());
}

void SNFriendPickerViewController::logAppEvents(bool cancelled) {
    // num_friends_picked counts only the listed selection that selection() returns.
    logImplicitEvent("fb_friend_picker_usage",
                     Value::dictionary({{"fb_dialog_outcome", cancelled ? "Cancelled" : "Completed"},
                                        {"num_friends_picked", static_cast<long>(selection().size())}}),
                     session_);
}

std::string SNFriendPickerViewController::firstNameOf(SNGraphObject& friendObject) {
    // For example, first name "Mary" with middle name "Ann" gives "Mary Ann", and without a middle
    // name just "Mary". With no first name but a middle one, the result is " Ann".
    const std::string first = textOf(friendObject, "first_name").value_or("");
    auto middle = textOf(friendObject, "middle_name");
    return middle ? fmt::format("{} {}", first, *middle) : first;
}

std::string SNFriendPickerViewController::graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&,
                                                                                SNGraphObject& item) {
    // By last name, the title is the last name and the first and middle names become the suffix.
    // Otherwise it is the reverse.
    if (displayOrdering_ == SNFriendDisplayByLastName) return textOf(item, "last_name").value_or("");
    return firstNameOf(item);
}

std::optional<std::string> SNFriendPickerViewController::graphObjectTableDataSourceTitleSuffixOfItem(
    SNGraphObjectTableDataSource&, SNGraphObject& item) {
    if (displayOrdering_ == SNFriendDisplayByLastName) return firstNameOf(item);
    return textOf(item, "last_name");
}

std::optional<std::string> SNFriendPickerViewController::graphObjectTableDataSourcePictureUrlOfItem(
    SNGraphObjectTableDataSource&, SNGraphObject& item) {
    // A picture is accepted either as plain URL text or as a graph object holding data.url.
    // Anything else gives no URL.
    Value picture = item.objectForKey("picture");
    if (const auto* text = picture.ifText()) return *text;
    auto pictureObject = picture.objectAs<SNGraphObject>();
    auto data = pictureObject ? pictureObject->objectForKey("data").objectAs<SNGraphObject>() : nullptr;
    return data ? textOf(*data, "url") : std::nullopt;
}

bool SNFriendPickerViewController::graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&,
                                                                                SNGraphObject& item) {
    auto delegate = delegate_.lock();
    // With no delegate every friend is included.
    return !delegate || delegate->friendPickerViewControllerShouldIncludeUser(*this, item);
}

void SNFriendPickerViewController::graphObjectTableDataSourceCustomizeTableCell(SNGraphObjectTableDataSource&,
                                                                                SNGraphObjectTableCell& cell) {
    // The part of the name the list is sorted by is bold.
    const bool sortsByShownTitle = sortOrdering_ == displayOrdering_;
    // For example, sorted and shown by last name, the last-name title is bold. Shown by first name
    // but sorted by last name, the last-name suffix is bold instead.
    cell.setBoldTitle(sortsByShownTitle);
    cell.setBoldTitleSuffix(!sortsByShownTitle);
}

void SNFriendPickerViewController::graphObjectTableSelectionDidChange(SNGraphObjectTableSelection&) {
    if (auto delegate = delegate_.lock()) delegate->friendPickerViewControllerSelectionDidChange(*this);
}

void SNFriendPickerViewController::pagingLoaderWillLoadURL(SNGraphObjectPagingLoader&, const std::string&) {
    // The spinner starts for each page URL that is loaded.
    centerAndStartSpinner();
}

void SNFriendPickerViewController::pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value&) {
    // Paired with the timestamp registered in viewDidLoad, this logs how long the first render
    // took.
    SNLogger::singleShotLogEntryWithTimestamp(SNLoggingBehaviorPerformanceCharacteristics,
                                              reinterpret_cast<uintptr_t>(this), "Friend Picker: first render ");
    if (auto delegate = delegate_.lock()) delegate->friendPickerViewControllerDataDidChange(*this);
}

void SNFriendPickerViewController::pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader& loader) {
    if (spinner_) spinner_->stopAnimating();
    if (auto delegate = delegate_.lock()) delegate->friendPickerViewControllerDataDidChange(*this);
    if (loader.isResultFromCache()) {
        // Shown from the cache at once; fetch the current list a little later.
        std::weak_ptr<SNFriendPickerViewController> weakSelf = sharedFromThis<SNFriendPickerViewController>();
        // The weak capture lets a picker that is gone before the delay skip the refresh. Passing
        // false forces the round trip, so the server's list replaces the cached one.
        NSTimer::scheduledTimerWithTimeInterval(kRefreshAfterCachedLoadDelay, false,
                                                [weakSelf](const std::shared_ptr<NSTimer>&) {
                                                    if (auto self = weakSelf.lock())
                                                        self->loadDataSkippingRoundTripIfCached(false);
                                                });
    }
}

void SNFriendPickerViewController::pagingLoaderHandleError(SNGraphObjectPagingLoader&,
                                                           const std::shared_ptr<NSError>& error) {
    // Errors are handed only to the delegate.
    if (auto delegate = delegate_.lock()) delegate->friendPickerViewControllerHandleError(*this, error);
}

void SNFriendPickerViewController::pagingLoaderWasCancelled(SNGraphObjectPagingLoader&) {
    // A cancelled load stops the spinner but does not tell the delegate.
    if (spinner_) spinner_->stopAnimating();
}
