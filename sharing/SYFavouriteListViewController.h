#pragma once
// SYFavouriteListViewController: the first screen of the share menu, a
// table of the user's favourite services (highest "UserOrder" first) with,
// while not editing and when the core says so, a last row "More . . ." that
// opens the list of all services. Picking a service shares the menu's item
// to it: at once when the menu is in a tablet popover (closing the menu),
// otherwise by pushing the service's share screen. With editing allowed the
// user reorders and deletes favourites, and adds new ones from the
// all-services list.
//
// Its class functions are the store operations on the "Favourite" entity
// the rest of the kit uses (on the core's context unless one is given).
//
// Main thread only; made with std::make_shared. It owns its table and rows;
// the item lives in the menu's SYNavigationController.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/NSManagedObject.h"
#include "platform/coredata/NSManagedObjectContext.h"
#include "platform/ui/UITableView.h"
#include "sharing/SYBaseViewController.h"

class UIBarButtonItem;
class SYNavigationController;

class SYFavouriteListViewController : public SYBaseViewController,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate {
public:
    explicit SYFavouriteListViewController(int shareItemType);

    // ---- Store operations ----
    // Every favourite of the core's context by "UserOrder" descending;
    // nullopt when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> getAllServiceInFavouriteMenu();
    // The favourites a menu for an item of this type lists: all of them for
    // a URL (0), those whose service shares images for an image (1); nullopt
    // when the fetch fails.
    static std::optional<std::vector<NSManagedObjectPtr>> favouritesForItemType(int itemType);
    // Deletes every favourite and saves.
    static void deleteAllFavouriteMenuItems();
    static bool doesFavouriteMenuContainsObject(const NSManagedObjectPtr& service,
                                                const NSManagedObjectContextPtr& context);
    // Adds the service of that code as the first favourite and saves; false
    // when it is already a favourite or the catalogue has no such service
    // (a favourite without a service would leave the menu a row it cannot show).
    static bool addService(const std::string& code, const NSManagedObjectContextPtr& context);

    // ---- The screen ----
    int shareItemType() const { return shareItemType_; }
    bool isInsideSplitView() const { return isInsideSplitView_; }
    void setIsInsideSplitView(bool inside) { isInsideSplitView_ = inside; }
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    const std::vector<NSManagedObjectPtr>& tableData() const { return tableData_; }
    const std::shared_ptr<UIBarButtonItem>& leftButton() const { return leftButton_; }
    const std::shared_ptr<UIBarButtonItem>& rightButton() const { return rightButton_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void loadDataAndReloadTable();
    void loadTableDataFromSQL();
    void pushAllServicesViewControllerWithEditing(bool editing);
    // Edit, then the add button while editing.
    void rightButtonClicked();
    void doneButtonClicked();

    long numberOfRowsInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView,
                                                           const NSIndexPathPtr& indexPath) override;
    bool canEditRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;
    bool canMoveRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;
    void moveRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& from, const NSIndexPathPtr& to) override;
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                            const NSIndexPathPtr& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;

private:
    std::shared_ptr<SYNavigationController> menuNavigationController() const;
    std::shared_ptr<UIBarButtonItem> barItem(const std::string& title, void (SYFavouriteListViewController::*action)());
    std::shared_ptr<UIBarButtonItem> systemItem(long systemItem, void (SYFavouriteListViewController::*action)());
    void setButtons(std::shared_ptr<UIBarButtonItem> left, std::shared_ptr<UIBarButtonItem> right);
    bool showsMoreRow() const;

    std::vector<NSManagedObjectPtr> tableData_;
    std::shared_ptr<UIBarButtonItem> rightButton_;
    std::shared_ptr<UIBarButtonItem> leftButton_;
    std::shared_ptr<UITableView> tableView_;
    bool isInsideSplitView_ = false;
    int shareItemType_ = 0;
};
