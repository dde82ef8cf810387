#pragma once
// UITableViewController: a controller whose view is a table it is the data
// source and delegate of. Subclasses answer the table's questions. Each time
// the view is about to appear the table reloads its data (the first time)
// and the selection is cleared (clearsSelectionOnViewWillAppear), so a row
// picked before pushing another screen is unmarked on the way back.
//
// Main thread only; made with std::make_shared.

#include <memory>

#include "platform/ui/UITableView.h"
#include "platform/ui/UIViewController.h"

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit UITableViewController(UITableViewStyle style = UITableViewStylePlain);

    // The table (the controller's view, loaded on first use).
    std::shared_ptr<UITableView> tableView();
    void setTableView(const std::shared_ptr<UITableView>& tableView);

    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelectionOnViewWillAppear_ = clears; }

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    void loadView() override;
    void viewWillAppear(bool animated) override;

    // An empty table unless the subclass says more.
    long numberOfRowsInSection(UITableView& tableView, long section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;

private:
    UITableViewStyle style_;
    bool clearsSelectionOnViewWillAppear_ = true;
    bool loadedOnce_ = false;
    bool editing_ = false;
};
