#pragma once
// SNPlacePickerViewController: a full-screen screen that searches the
// social network's places around a coordinate, optionally narrowed by
// search text, and lets the user pick one. Rows show the place's picture,
// name and "Category • 1,234 were here". Further pages load when the user
// scrolls to the loading row at the end.
//
// Typing that calls loadData() on every keystroke does not flood the
// server: the first call queries at once and starts a 2 s repeating timer on
// the main run loop; calls while it runs only mark a query as due, which the
// next tick sends; a tick with nothing due stops the timer, so the next call
// queries at once again. A list that came from the disk cache is fetched
// again from the network at once. The picker follows the open active session
// unless given its own; a session that closes empties the list. Dismissing
// a presented picker logs its usage.
//
// Main thread only. Made with create(); the picker owns its data source,
// selection, loader, table, spinner and timer; its delegate is held weakly.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/NSKeyValueObserving.h"
#include "social/SNGraphObjectPagingLoader.h"
#include "social/SNGraphObjectTableDelegates.h"
#include "social/SNViewController.h"

class NSTimer;
class SNCacheDescriptor;
class SNGraphObject;
class SNGraphObjectTableDataSource;
class SNGraphObjectTableSelection;
class SNPlacePickerViewController;
class SNRequest;
class SNSession;
class UIActivityIndicatorView;
class UITableView;

// Hears the picker; every operation optional.
class SNPlacePickerDelegate : public SNViewControllerDelegate {
public:
    virtual void placePickerViewControllerDataDidChange(SNPlacePickerViewController&) {}
    virtual void placePickerViewControllerSelectionDidChange(SNPlacePickerViewController&) {}
    // Every place by default.
    virtual bool placePickerViewControllerShouldIncludePlace(SNPlacePickerViewController&, SNGraphObject&) {
        return true;
    }
    virtual void placePickerViewControllerHandleError(SNPlacePickerViewController&, const std::shared_ptr<NSError>&) {}
};

// A point on the globe, in degrees.
struct SNLocationCoordinate {
    double latitude = 0;
    double longitude = 0;
};

class SNPlacePickerViewController : public SNViewController,
                                    public SNGraphObjectViewControllerDelegate,
                                    public SNGraphObjectSelectionChangedDelegate,
                                    public SNGraphObjectPagingLoaderDelegate {
    struct Passkey {};

public:
    static constexpr const char* kCacheIdentity = "SNPlacePicker";
    static constexpr double kSearchThrottleInterval = 2.0;

    explicit SNPlacePickerViewController(Passkey);
    ~SNPlacePickerViewController() override;
    static std::shared_ptr<SNPlacePickerViewController> create();

    // ---- Loading ----
    void loadData();
    void loadDataPostThrottleSkippingRoundTripIfCached(bool skipRoundTripIfCached);
    static std::shared_ptr<SNRequest> requestForPlacesSearchAtCoordinate(SNLocationCoordinate coordinate,
                                                                         int radiusInMeters, int resultsLimit,
                                                                         const std::optional<std::string>& searchText,
                                                                         const std::set<std::string>& fields,
                                                                         SNGraphObjectTableDataSource& dataSource,
                                                                         const std::shared_ptr<SNSession>& session);
    std::shared_ptr<NSTimer> createSearchTextChangedTimer();
    void searchTextChangedTimerFired();
    void updateView();
    void clearSelection();
    void clearData();
    void centerAndStartSpinner();
    // Raises SNInvalidOperationException for a descriptor not made for place pickers.
    void configureUsingCachedDescriptor(const std::shared_ptr<SNCacheDescriptor>& descriptor);

    // The picked place, or nullptr.
    std::shared_ptr<SNGraphObject> selection() const;

    // ---- Properties ----
    bool hasSearchTextChangedSinceLastQuery() const { return hasSearchTextChangedSinceLastQuery_; }
    bool trackActiveSession() const { return trackActiveSession_; }
    const std::shared_ptr<SNGraphObjectTableDataSource>& dataSource() const { return dataSource_; }
    std::shared_ptr<SNPlacePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNPlacePickerDelegate>& delegate);
    const std::set<std::string>& fieldsForRequest() const { return fieldsForRequest_; }
    void setFieldsForRequest(std::set<std::string> fields) { fieldsForRequest_ = std::move(fields); }
    const std::shared_ptr<SNGraphObjectPagingLoader>& loader() const { return loader_; }
    int radiusInMeters() const { return radiusInMeters_; }
    void setRadiusInMeters(int radius) { radiusInMeters_ = radius; }
    int resultsLimit() const { return resultsLimit_; }
    void setResultsLimit(int limit) { resultsLimit_ = limit; }
    const std::optional<std::string>& searchText() const { return searchText_; }
    void setSearchText(std::optional<std::string> text) { searchText_ = std::move(text); }
    const std::shared_ptr<NSTimer>& searchTextChangedTimer() const { return searchTextChangedTimer_; }
    const std::shared_ptr<SNGraphObjectTableSelection>& selectionManager() const { return selectionManager_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    void setSpinner(std::shared_ptr<UIActivityIndicatorView> spinner) { spinner_ = std::move(spinner); }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<UITableView> tableView) { tableView_ = std::move(tableView); }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(const std::shared_ptr<SNSession>& session);
    SNLocationCoordinate locationCoordinate() const { return locationCoordinate_; }
    void setLocationCoordinate(SNLocationCoordinate coordinate) { locationCoordinate_ = coordinate; }
    bool itemPicturesEnabled() const;
    void setItemPicturesEnabled(bool enabled);

    // ---- Screen ----
    void viewDidLoad() override;
    void logAppEvents(bool cancelled) override;

    // ---- Rows ----
    std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override;
    std::optional<std::string> graphObjectTableDataSourceSubtitleOfItem(SNGraphObjectTableDataSource&,
                                                                        SNGraphObject& item) override;
    std::optional<std::string> graphObjectTableDataSourcePictureUrlOfItem(SNGraphObjectTableDataSource&,
                                                                          SNGraphObject& item) override;
    bool graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override;
    void graphObjectTableSelectionDidChange(SNGraphObjectTableSelection&) override;

    // ---- Loader ----
    void pagingLoaderWillLoadURL(SNGraphObjectPagingLoader&, const std::string& url) override;
    void pagingLoaderDidLoadData(SNGraphObjectPagingLoader&, const Value& results) override;
    void pagingLoaderDidFinishLoading(SNGraphObjectPagingLoader&) override;
    void pagingLoaderHandleError(SNGraphObjectPagingLoader&, const std::shared_ptr<NSError>& error) override;
    void pagingLoaderWasCancelled(SNGraphObjectPagingLoader&) override;

private:
    void initialize();
    void sessionStateChanged(const SNSession* session);

    bool hasSearchTextChangedSinceLastQuery_ = false;
    bool trackActiveSession_ = true;
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_;
    std::weak_ptr<SNPlacePickerDelegate> delegate_;
    std::set<std::string> fieldsForRequest_;
    std::shared_ptr<SNGraphObjectPagingLoader> loader_;
    int radiusInMeters_ = 1000;
    int resultsLimit_ = 100;
    std::optional<std::string> searchText_;
    std::shared_ptr<NSTimer> searchTextChangedTimer_;
    std::shared_ptr<SNGraphObjectTableSelection> selectionManager_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UITableView> tableView_;
    std::shared_ptr<SNSession> session_;
    SNLocationCoordinate locationCoordinate_;
    KVOToken sessionStateObservation_;
};
