#pragma once
// SYAllServicesViewController: every service of the catalogue that is not
// blacklisted (for an image item, only those that share images), by name in
// sections keyed by first letter with an index strip, filtered by the search
// bar above it as the user types. Picking a service shares the menu's item
// to it as the favourites menu does; in editing mode (opened from the
// favourites menu's add button) it adds the service to the favourites and
// goes back. An empty catalogue asks the core for a refresh, and the list
// fills when the refresh ends while it is on screen, or when it next shows.
//
// Its class functions are the store queries the kit shares: a service by
// its code, and the services a list for an item type shows.
//
// Main thread only; made with std::make_shared. It owns its table, search
// bar and rows; the item lives in the menu's SYNavigationController.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/ui/UISearchBar.h"
#include "platform/ui/UITableView.h"
#include "sharing/SYBaseViewController.h"

class SYNavigationController;

class SYAllServicesViewController : public SYBaseViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate,
                                    public UISearchBarDelegate {
public:
    static constexpr CGFloat kSearchBarHeight = 44.0;

    explicit SYAllServicesViewController(int itemType);

    // ---- Store queries ----
    // The first service whose "Code" equals the code (compared as data,
    // whatever it holds), or nullptr.
    static NSManagedObjectPtr serviceObjectForCode(const std::string& code, const NSManagedObjectContextPtr& context);
    // nullopt when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> servicesForItemType(int itemType);

    // Shares the navigation controller's item to a picked service: straight
    // away inside a tablet popover (closing the menu), else by pushing the
    // service's share screen, or the network alert when offline (its texts
    // through the kit's lookup when `lookUpAlertTexts`).
    static void shareService(const NSManagedObjectPtr& service, SYNavigationController& navigation,
                             bool insidePopover, bool lookUpAlertTexts);

    // ---- The screen ----
    bool editingMode() const { return editingMode_; }
    void setEditingMode(bool editing) { editingMode_ = editing; }
    int itemType() const { return itemType_; }
    void setItemType(int type) { itemType_ = type; }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    const std::shared_ptr<UISearchBar>& searchBar() const { return searchBar_; }
    const std::vector<std::string>& tableKeys() const { return tableKeys_; }
    // The services of one section, in name order.
    const std::vector<NSManagedObjectPtr>& servicesInSection(const std::string& key) const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void loadTableDataFromSQL();
    void updateDatabase();
    void reloadTableWithArray(const std::vector<NSManagedObjectPtr>& services);
    void updateCacheNotificationReceived();

    long numberOfSectionsInTableView(UITableView& tableView) override;
    long numberOfRowsInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                                           const NSIndexPathPtr& indexPath) override;
    std::string titleForHeaderInSection(UITableView& tableView, long section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(UITableView& tableView) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;

    bool searchBarShouldBeginEditing(UISearchBar& bar) override;
    bool searchBarShouldEndEditing(UISearchBar& bar) override;
    void searchBarCancelButtonClicked(UISearchBar& bar) override;
    void searchBarSearchButtonClicked(UISearchBar& bar) override;
    void searchBarTextDidChange(UISearchBar& bar, const std::string& text) override;

private:
    NSManagedObjectPtr serviceAt(const NSIndexPathPtr& indexPath) const;

    std::shared_ptr<UITableView> tableView_;
    std::vector<NSManagedObjectPtr> allServices_;
    std::map<std::string, std::vector<NSManagedObjectPtr>> tableData_;
    std::vector<std::string> tableKeys_;
    std::shared_ptr<UISearchBar> searchBar_;
    NSNotificationToken cacheUpdateObserver_;
    bool editingMode_ = false;
    int itemType_ = 0;
};
