/*
 * Static helpers read and change the store's Favourite entities: fetch them, add one for a service
 * code, test membership and delete them all. The screen lists the favourites that match its item
 * type, newest order first, with an optional "More" row after the last one that pushes the
 * all-services list. Edit toggles the table's editing mode, in which rows can be deleted and
 * reordered by rewriting their UserOrder values. The list reloads from the store on every
 * appearance, so changes made in the pushed list show on return.
 */
#include "sharing/SYFavouriteListViewController.h"

#include "platform/coredata/NSFetchRequest.h"
#include "platform/coredata/NSSortDescriptor.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIImageView.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "sharing/SYAllServicesViewController.h"
#include "sharing/SYCoreController.h"
#include "sharing/SYGenericUtility.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SYTableViewCell.h"

namespace {

// A null context gives nullopt and a null predicate fetches every favourite. Sorting is by
// UserOrder descending, so the front element holds the highest order.
std::optional<std::vector<NSManagedObjectPtr>> fetchFavourites(const NSManagedObjectContextPtr& context,
                                                               NSPredicatePtr predicate) {
    if (!context) return std::nullopt;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Favourite", context));
    request.setPredicate(std::move(predicate));
    request.setSortDescriptors({NSSortDescriptor::sortDescriptorWithKey("UserOrder", false)});
    return context->executeFetchRequest(request);
}

}  // namespace

std::optional<std::vector<NSManagedObjectPtr>> SYFavouriteListViewController::getAllServiceInFavouriteMenu() {
    return fetchFavourites(SYCoreController::sharedInstance()->managedObjectContext(), nullptr);
}

// Only type 1 is filtered, to favourites whose parent service has SupportsImageSharing equal to 1;
// every other type gets all favourites.
std::optional<std::vector<NSManagedObjectPtr>> SYFavouriteListViewController::favouritesForItemType(int itemType) {
    NSPredicatePtr predicate;
    if (itemType == 1) {
        predicate = NSPredicate::predicateWithFormat("%K.%K == %d", {"ParentService", "SupportsImageSharing", 1});
    }
    return fetchFavourites(SYCoreController::sharedInstance()->managedObjectContext(), std::move(predicate));
}

void SYFavouriteListViewController::deleteAllFavouriteMenuItems() {
    auto core = SYCoreController::sharedInstance();
    const auto& context = core->managedObjectContext();
    // Each fetched favourite is deleted, and the context is saved even when the fetch failed.
    if (auto favourites = getAllServiceInFavouriteMenu()) {
        for (const auto& favourite : *favourites) context->deleteObject(favourite);
    }
    core->managedObjectContextSave();
}

bool SYFavouriteListViewController::doesFavouriteMenuContainsObject(const NSManagedObjectPtr& service,
                                                                    const NSManagedObjectContextPtr& context) {
    if (!service || !context) return false;
    NSFetchRequest request;
    request.setEntity(NSEntityDescription::entityForName("Favourite", context));
    request.setPredicate(NSPredicate::predicateWithFormat("%K == %@", {"ParentService", Value(service)}));
    // A failed count gives no value, and that is treated as not contained.
    auto count = context->countForFetchRequest(request);
    return count && *count != 0;
}

bool SYFavouriteListViewController::addService(const std::string& code, const NSManagedObjectContextPtr& context) {
    if (!context) return false;
    auto service = SYAllServicesViewController::serviceObjectForCode(code, context);
    // Returns false for an unknown code or for a service that is already a favourite.
    if (!service || doesFavouriteMenuContainsObject(service, context)) return false;
    auto favourites = fetchFavourites(context, nullptr);
    int order = 0;
    // The new order is one above the highest: with orders 0 and 3 the front is 3, so the new
    // favourite gets 4. An empty store starts at 0, and because of the descending sort the newest
    // favourite comes first.
    if (favourites && !favourites->empty()) order = favourites->front()->valueForKey("UserOrder").intValue() + 1;
    auto favourite = NSEntityDescription::insertNewObjectForEntityForName("Favourite", context);
    favourite->setValue(order, "UserOrder");
    favourite->setValue(Value(service), "ParentService");
    SYCoreController::sharedInstance()->managedObjectContextSave();
    return true;
}

// MARK: the screen

SYFavouriteListViewController::SYFavouriteListViewController(int shareItemType) : shareItemType_(shareItemType) {}

void SYFavouriteListViewController::loadView() {
    SYBaseViewController::loadView();
    auto core = SYCoreController::sharedInstance();
    // Style, colours and row height come from the shared controller, and this screen acts as the
    // table's data source and delegate.
    tableView_ = std::make_shared<UITableView>(view()->bounds(), UITableViewStyle(core->tableStyle()));
    tableView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tableView_->setSeparatorColor(core->tableCellBorderColor());
    tableView_->setBackgroundColor(core->tableCellColor());
    tableView_->setDataSource(sharedFromThis<SYFavouriteListViewController>());
    tableView_->setDelegate(sharedFromThis<SYFavouriteListViewController>());
    tableView_->setRowHeight(core->tableCellHeight());
    view()->addSubview(tableView_);
}

void SYFavouriteListViewController::viewDidLoad() {
    SYBaseViewController::viewDidLoad();
    auto core = SYCoreController::sharedInstance();
    tableView_->setRowHeight(core->tableCellHeight());
    // Inside a split view the screen sets no title, buttons or back item.
    if (isInsideSplitView_) return;
    setTitle(SYLocalizedString("Share"));
    std::shared_ptr<UIBarButtonItem> close;
    if (auto navigation = menuNavigationController()) close = navigation->closeItemWithTitle(SYLocalizedString("Close"));
    // Edit is offered only when the controller allows editing; the left Close item exists only
    // under an SYNavigationController.
    setButtons(close, core->canUserEdit() ? barItem(SYLocalizedString("Edit"),
                                                    &SYFavouriteListViewController::rightButtonClicked)
                                          : nullptr);
    navigationItem()->setBackBarButtonItem(std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStylePlain));
}

void SYFavouriteListViewController::viewWillAppear(bool animated) {
    SYBaseViewController::viewWillAppear(animated);
    // The list is refetched on every appearance, so favourites added or removed in the pushed list
    // show here.
    loadDataAndReloadTable();
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false);
}

void SYFavouriteListViewController::loadDataAndReloadTable() {
    loadTableDataFromSQL();
    if (tableView_) tableView_->reloadData();
}

void SYFavouriteListViewController::loadTableDataFromSQL() {
    // Cleared first, so a failed fetch leaves an empty list rather than stale rows.
    tableData_.clear();
    if (auto favourites = favouritesForItemType(shareItemType_)) tableData_ = std::move(*favourites);
}

std::shared_ptr<SYNavigationController> SYFavouriteListViewController::menuNavigationController() const {
    // Null when the screen is not inside an SYNavigationController, which switches off Close and
    // row sharing.
    return std::dynamic_pointer_cast<SYNavigationController>(navigationController());
}

std::shared_ptr<UIBarButtonItem> SYFavouriteListViewController::barItem(
    const std::string& title, void (SYFavouriteListViewController::*action)()) {
    // The action holds the screen weakly, so a button outliving the screen does nothing.
    std::weak_ptr<SYFavouriteListViewController> weak = sharedFromThis<SYFavouriteListViewController>();
    return std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStylePlain, shared_from_this(), title,
                                             [weak, action](const std::shared_ptr<NSObject>&, UIEvent*) {
                                                 if (auto strong = weak.lock()) ((*strong).*action)();
                                             });
}

std::shared_ptr<UIBarButtonItem> SYFavouriteListViewController::systemItem(
    long systemItem, void (SYFavouriteListViewController::*action)()) {
    std::weak_ptr<SYFavouriteListViewController> weak = sharedFromThis<SYFavouriteListViewController>();
    return std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem(systemItem), shared_from_this(), "systemItem",
                                             [weak, action](const std::shared_ptr<NSObject>&, UIEvent*) {
                                                 if (auto strong = weak.lock()) ((*strong).*action)();
                                             });
}

void SYFavouriteListViewController::setButtons(std::shared_ptr<UIBarButtonItem> left,
                                               std::shared_ptr<UIBarButtonItem> right) {
    leftButton_ = std::move(left);
    rightButton_ = std::move(right);
    navigationItem()->setLeftBarButtonItem(leftButton_);
    navigationItem()->setRightBarButtonItem(rightButton_);
}

void SYFavouriteListViewController::pushAllServicesViewControllerWithEditing(bool editing) {
    auto navigation = menuNavigationController();
    // The navigation's share item decides the type when there is one; otherwise the type given at
    // construction is used.
    const int type = navigation && navigation->shareItem() ? navigation->shareItem()->type() : shareItemType_;
    auto list = std::make_shared<SYAllServicesViewController>(type);
    list->setEditingMode(editing);
    list->setIsInsidePopover(isInsidePopover());
    if (navigation) navigation->pushViewController(list, true);
    list->view()->setFrame(isViewLoaded() ? view()->frame() : CGRectZero);
}

// The first tap enters editing and swaps the buttons to Done and Add. Add calls this same method,
// which in editing mode pushes the all-services list in editing mode.
void SYFavouriteListViewController::rightButtonClicked() {
    if (!tableView_) return;
    if (!tableView_->isEditing()) {
        tableView_->setEditing(true, true);
        setButtons(systemItem(UIBarButtonSystemItemDone, &SYFavouriteListViewController::doneButtonClicked),
                   systemItem(UIBarButtonSystemItemAdd, &SYFavouriteListViewController::rightButtonClicked));
    } else {
        pushAllServicesViewControllerWithEditing(true);
    }
    tableView_->reloadData();
}

void SYFavouriteListViewController::doneButtonClicked() {
    if (!tableView_) return;
    tableView_->setEditing(false, true);
    std::shared_ptr<UIBarButtonItem> close;
    if (auto navigation = menuNavigationController()) close = navigation->closeItemWithTitle(SYLocalizedString("Close"));
    // Leaving editing restores Close and Edit; the table is reloaded so the More row comes back.
    setButtons(close, barItem(SYLocalizedString("Edit"), &SYFavouriteListViewController::rightButtonClicked));
    tableView_->reloadData();
}

bool SYFavouriteListViewController::showsMoreRow() const {
    // The More row is hidden while editing and appears only when the controller asks for it.
    return !(tableView_ && tableView_->isEditing()) && SYCoreController::sharedInstance()->shouldDisplayMore();
}

long SYFavouriteListViewController::numberOfRowsInSection(UITableView&, long) {
    // For example, 3 favourites plus More give 4 rows, with More at row 3.
    return long(tableData_.size()) + (showsMoreRow() ? 1 : 0);
}

std::shared_ptr<UITableViewCell> SYFavouriteListViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                      const NSIndexPathPtr& indexPath) {
    auto cell = std::dynamic_pointer_cast<SYTableViewCell>(
        tableView.dequeueReusableCellWithIdentifier(SYTableViewCell::kReuseIdentifier));
    if (!cell) {
        cell = std::make_shared<SYTableViewCell>();
        cell->setFrame(CGRectMake(0, 0, tableView.bounds().size.width, 44.0));
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        cell->setSelectionStyle(UITableViewCellSelectionStyleGray);
    }
    const long row = indexPath->row();
    // A row equal to the favourites count is the More row; a missing bundled icon falls back to
    // the kit's symbol image.
    if (row == long(tableData_.size())) {
        auto icon = UIImage::imageNamed("SharelyMoreIcon.gif");
        if (!icon) icon = UIImage::imageNamed("SYResources.bundle/images/sharelySymbol.gif");
        cell->iconImageView()->setImage(icon);
        cell->serviceLabel()->setText(SYLocalizedString("More . . ."));
        cell->setEditingAccessoryType(UITableViewCellAccessoryNone);
    } else if (row < long(tableData_.size())) {
        auto service = tableData_[std::size_t(row)]->objectForKey("ParentService");
        cell->serviceLabel()->setText(service ? service->valueForKey("Name").stringValue() : std::string());
        // When the service has no image data, the icon is cleared.
        const Value image = service ? service->valueForKey("Image") : Value();
        cell->iconImageView()->setImage(image.ifData() ? UIImage::imageWithData(*image.ifData()) : nullptr);
    }
    cell->setBackgroundColor(SYCoreController::sharedInstance()->tableCellColor());
    return cell;
}

bool SYFavouriteListViewController::canEditRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr&) {
    // Rows become deletable only while the table is in editing mode.
    return tableView.isEditing();
}

bool SYFavouriteListViewController::canMoveRowAtIndexPath(UITableView&, const NSIndexPathPtr&) {
    return SYCoreController::sharedInstance()->canUserMove();
}

void SYFavouriteListViewController::moveRowAtIndexPath(UITableView&, const NSIndexPathPtr& from,
                                                       const NSIndexPathPtr& to) {
    const auto count = long(tableData_.size());
    // Moves that involve the More row or lie past the data are ignored.
    if (from->row() >= count || to->row() >= count) return;
    // The two rows swap places; the rows between keep theirs. The change is
    // saved with the context's next save.
    auto& source = tableData_[std::size_t(from->row())];
    auto& destination = tableData_[std::size_t(to->row())];
    // For example, orders [5, 4, 3] with row 0 moved to row 2 give row 0 the value 3 and row 2 the
    // value 5; the refetch then lists them as [old row 2, row 1, old row 0].
    const Value sourceOrder = source->valueForKey("UserOrder");
    source->setValue(destination->valueForKey("UserOrder"), "UserOrder");
    destination->setValue(sourceOrder, "UserOrder");
    // The list is refetched so that tableData_ follows the rewritten orders.
    loadTableDataFromSQL();
}

void SYFavouriteListViewController::commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle,
                                                       const NSIndexPathPtr& indexPath) {
    // The More row cannot be deleted.
    if (indexPath->row() >= long(tableData_.size())) return;
    auto core = SYCoreController::sharedInstance();
    auto favourite = tableData_[std::size_t(indexPath->row())];
    favourite->setValue(0, "UserOrder");
    core->managedObjectContext()->deleteObject(favourite);
    // The list is refetched before the row is removed, because the table checks that its row count
    // has dropped by exactly one.
    loadTableDataFromSQL();
    tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationMiddle);
    core->managedObjectContextSave();
}

void SYFavouriteListViewController::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const long row = indexPath->row();
    // The More row pushes the all-services list without editing.
    if (row == long(tableData_.size())) {
        pushAllServicesViewControllerWithEditing(false);
        return;
    }
    if (row > long(tableData_.size())) return;
    auto service = tableData_[std::size_t(row)]->objectForKey("ParentService");
    auto navigation = menuNavigationController();
    if (!service || !navigation) return;
    // Shares through the tapped favourite's parent service, using this screen's navigation and
    // popover state.
    SYAllServicesViewController::shareService(service, *navigation, isInsidePopover(), true);
}
