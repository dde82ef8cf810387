#pragma once
// UITableViewDataSource: the rows a table view shows. It answers the counts
// and makes each visible row's cell, reusing one the table kept
// (dequeueReusableCellWithIdentifier) or making a new one. Optional answers
// give section titles, the index strip at the right edge, and what editing
// may do (delete, reorder). Main thread only; held weakly by the table.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSIndexPath.h"

class UITableView;
class UITableViewCell;

enum UITableViewCellEditingStyle : long {
    UITableViewCellEditingStyleNone,
    UITableViewCellEditingStyleDelete,
    UITableViewCellEditingStyleInsert,
};

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;

    virtual long numberOfSectionsInTableView(UITableView& tableView) {
        (void)tableView;
        return 1;
    }
    virtual long numberOfRowsInSection(UITableView& tableView, long section) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) = 0;

    // Empty: the section has no header.
    virtual std::string titleForHeaderInSection(UITableView& tableView, long section) {
        (void)tableView;
        (void)section;
        return "";
    }
    // Empty: no index strip.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(UITableView& tableView) {
        (void)tableView;
        return {};
    }
    // The section a touch on the index strip goes to; by default the title's position.
    virtual long sectionForSectionIndexTitle(UITableView& tableView, const std::string& title, long index) {
        (void)tableView;
        (void)title;
        return index;
    }

    // Editing: rows are editable unless the source says otherwise; they move
    // only when it says so.
    virtual bool canEditRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
        return true;
    }
    virtual bool canMoveRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)indexPath;
        return false;
    }
    // The user dragged a row from one place to another; the source updates its data.
    virtual void moveRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& from, const NSIndexPathPtr& to) {
        (void)tableView;
        (void)from;
        (void)to;
    }
    // The user confirmed a delete (or insert); the source updates its data and the table.
    virtual void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                    const NSIndexPathPtr& indexPath) {
        (void)tableView;
        (void)style;
        (void)indexPath;
    }
};
