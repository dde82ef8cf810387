#pragma once
// SNFriendPickerViewController: a full-screen screen that lists a user's
// friends on the social network ("<user>/friends"), grouped in the sections
// of the user's alphabet with an index, sorted by first or last name, each
// row with the friend's picture and the name with its sorting part in bold,
// and lets the user pick one or several. Pages load one after another while
// the table is shown; a list that came from the disk cache is refreshed from
// the network 2 s after it finished. The picker follows the open active
// session unless given its own; a session that closes empties the list.
// Dismissing a presented picker logs its usage.
//
// Main thread only. Made with create(); the picker owns its data source,
// selection, loader, table and spinner; its delegate is held weakly.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "social/SNGraphObjectPagingLoader.h"
#include "social/SNGraphObjectTableDelegates.h"
#include "social/SNViewController.h"

class SNCacheDescriptor;
class SNFriendPickerViewController;
class SNGraphObject;
class SNGraphObjectTableDataSource;
class SNGraphObjectTableSelection;
class SNRequest;
class SNSession;
class UIActivityIndicatorView;
class UITableView;

// Hears the picker; every operation optional.
class SNFriendPickerDelegate : public SNViewControllerDelegate {
public:
    virtual void friendPickerViewControllerDataDidChange(SNFriendPickerViewController&) {}
    virtual void friendPickerViewControllerSelectionDidChange(SNFriendPickerViewController&) {}
    // Every friend by default.
    virtual bool friendPickerViewControllerShouldIncludeUser(SNFriendPickerViewController&, SNGraphObject&) {
        return true;
    }
    virtual void friendPickerViewControllerHandleError(SNFriendPickerViewController&, const std::shared_ptr<NSError>&) {}
};

enum SNFriendSortOrdering : int { SNFriendSortByFirstName = 0, SNFriendSortByLastName = 1 };
enum SNFriendDisplayOrdering : int { SNFriendDisplayByFirstName = 0, SNFriendDisplayByLastName = 1 };

class SNFriendPickerViewController : public SNViewController,
                                     public SNGraphObjectViewControllerDelegate,
                                     public SNGraphObjectSelectionChangedDelegate,
                                     public SNGraphObjectPagingLoaderDelegate {
    struct Passkey {};

public:
    static constexpr const char* kCacheIdentity = "SNFriendPicker";

    explicit SNFriendPickerViewController(Passkey);
    ~SNFriendPickerViewController() override;
    static std::shared_ptr<SNFriendPickerViewController> create();

    // ---- Loading ----
    void loadData();
    void loadDataSkippingRoundTripIfCached(bool skipRoundTripIfCached);
    std::shared_ptr<SNRequest> requestForLoadData();
    static std::shared_ptr<SNRequest> requestWithUserID(const std::string& userID, const std::set<std::string>& fields,
                                                        SNGraphObjectTableDataSource& dataSource,
                                                        const std::shared_ptr<SNSession>& session);
    void updateView();
    void clearSelection();
    void clearData();
    void centerAndStartSpinner();
    // Raises SNInvalidOperationException for a descriptor not made for friend pickers.
    void configureUsingCachedDescriptor(const std::shared_ptr<SNCacheDescriptor>& descriptor);

    // ---- Selection ----
    // The picked friends that the list holds now, in the order they were picked.
    std::vector<std::shared_ptr<SNGraphObject>> selection() const;
    // Adds to the selection (also friends not loaded yet); keeps what was picked.
    void setSelection(const std::vector<std::shared_ptr<SNGraphObject>>& selection);

    // ---- Properties ----
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows);
    bool trackActiveSession() const { return trackActiveSession_; }
    const std::shared_ptr<SNGraphObjectTableDataSource>& dataSource() const { return dataSource_; }
    std::shared_ptr<SNFriendPickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNFriendPickerDelegate>& delegate);
    const std::set<std::string>& fieldsForRequest() const { return fieldsForRequest_; }
    void setFieldsForRequest(std::set<std::string> fields) { fieldsForRequest_ = std::move(fields); }
    const std::shared_ptr<SNGraphObjectTableSelection>& selectionManager() const { return selectionManager_; }
    const std::shared_ptr<UIActivityIndicatorView>& spinner() const { return spinner_; }
    void setSpinner(std::shared_ptr<UIActivityIndicatorView> spinner) { spinner_ = std::move(spinner); }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    void setTableView(std::shared_ptr<UITableView> tableView) { tableView_ = std::move(tableView); }
    const std::string& userID() const { return userID_; }
    void setUserID(std::string userID) { userID_ = std::move(userID); }
    const std::shared_ptr<SNGraphObjectPagingLoader>& loader() const { return loader_; }
    int sortOrdering() const { return sortOrdering_; }
    void setSortOrdering(int ordering) { sortOrdering_ = ordering; }
    int displayOrdering() const { return displayOrdering_; }
    void setDisplayOrdering(int ordering) { displayOrdering_ = ordering; }
    const std::shared_ptr<SNSession>& session() const { return session_; }
    void setSession(const std::shared_ptr<SNSession>& session);
    bool itemPicturesEnabled() const;
    void setItemPicturesEnabled(bool enabled);

    // ---- Screen ----
    void viewDidLoad() override;
    void logAppEvents(bool cancelled) override;

    // ---- Rows ----
    std::string graphObjectTableDataSourceTitleOfItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override;
    std::optional<std::string> graphObjectTableDataSourceTitleSuffixOfItem(SNGraphObjectTableDataSource&,
                                                                           SNGraphObject& item) override;
    std::optional<std::string> graphObjectTableDataSourcePictureUrlOfItem(SNGraphObjectTableDataSource&,
                                                                          SNGraphObject& item) override;
    bool graphObjectTableDataSourceFilterIncludesItem(SNGraphObjectTableDataSource&, SNGraphObject& item) override;
    void graphObjectTableDataSourceCustomizeTableCell(SNGraphObjectTableDataSource&, SNGraphObjectTableCell& cell) override;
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
    // The first name, with the middle name after it when there is one.
    static std::string firstNameOf(SNGraphObject& friendObject);

    bool allowsMultipleSelection_ = true;
    bool trackActiveSession_ = true;
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_;
    std::weak_ptr<SNFriendPickerDelegate> delegate_;
    std::set<std::string> fieldsForRequest_;
    std::shared_ptr<SNGraphObjectTableSelection> selectionManager_;
    std::shared_ptr<UIActivityIndicatorView> spinner_;
    std::shared_ptr<UITableView> tableView_;
    std::string userID_ = "me";
    std::shared_ptr<SNGraphObjectPagingLoader> loader_;
    int sortOrdering_ = SNFriendSortByFirstName;
    int displayOrdering_ = SNFriendDisplayByFirstName;
    std::shared_ptr<SNSession> session_;
    KVOToken sessionStateObservation_;
};
