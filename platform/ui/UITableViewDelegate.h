#pragma once
// UITableViewDelegate: hears what the user does to a table's rows, besides
// the scroll view's motion. Lifting a finger on a row selects it: the
// previous selection (single selection) hears willDeselect/didDeselect,
// then the row willSelect (which may choose another row or none) and
// didSelect. Selecting in code calls none of these. Every method is
// optional. Main thread only; held weakly by the table.

#include <memory>

#include "platform/foundation/NSIndexPath.h"
#include "platform/ui/UIScrollViewDelegate.h"
#include "platform/ui/UITableViewDataSource.h"

class UITableView;

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    // The row to select instead (nullptr: none).
    virtual NSIndexPathPtr willSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual NSIndexPathPtr willDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        return indexPath;
    }
    virtual void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    virtual UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView& tableView,
                                                                      const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
        return UITableViewCellEditingStyleDelete;
    }
    virtual void accessoryButtonTappedForRowWithIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
    }
};
