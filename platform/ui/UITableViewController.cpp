/*
 * Implements the table controller. loadView builds a table the size of the main screen in the
 * stored style, and setTableView installs one given from outside. Both make this controller the
 * table's data source and delegate, so the controller must already be owned by a shared_ptr when
 * either runs. viewWillAppear loads the rows on the first appearance only, and then clears any
 * selection.
 */
#include "platform/ui/UITableViewController.h"

#include "platform/ui/UIScreen.h"

UITableViewController::UITableViewController(UITableViewStyle style) : style_(style) {}

void UITableViewController::loadView() {
    // The flexible width and height masks keep the table filling its superview when that view is
    // resized later.
    auto table = std::make_shared<UITableView>(UIScreen::mainScreen()->bounds(), style_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setView(table);
    // sharedFromThis only works once a shared_ptr owns the controller. The table keeps weak
    // references to it, so the controller's owner keeps it alive.
    auto self = sharedFromThis<UITableViewController>();
    table->setDataSource(self);
    table->setDelegate(self);
}

std::shared_ptr<UITableView> UITableViewController::tableView() {
    // Returns nullptr when the view is absent or is not a UITableView.
    return std::dynamic_pointer_cast<UITableView>(view());
}

void UITableViewController::setTableView(const std::shared_ptr<UITableView>& tableView) {
    setView(tableView);
    // A nullptr table just empties the view; there is nothing to wire up.
    if (!tableView) return;
    auto self = sharedFromThis<UITableViewController>();
    tableView->setDataSource(self);
    tableView->setDelegate(self);
}

void UITableViewController::setEditing(bool editing, bool animated) {
    // The flag is stored even when there is no table, so isEditing still answers correctly.
    editing_ = editing;
    if (auto table = tableView()) table->setEditing(editing, animated);
}

void UITableViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    auto table = tableView();
    if (!table) return;
    // Reloads only on the first appearance. Later appearances keep the rows already shown unless a
    // subclass reloads them.
    if (!loadedOnce_) {
        loadedOnce_ = true;
        table->reloadData();
    }
    if (clearsSelectionOnViewWillAppear_)
        for (const auto& path : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(path, animated);
}

// The defaults give zero rows and no cells; subclasses override both.
long UITableViewController::numberOfRowsInSection(UITableView&, long) { return 0; }

std::shared_ptr<UITableViewCell> UITableViewController::cellForRowAtIndexPath(UITableView&, const NSIndexPathPtr&) {
    return nullptr;
}
