#pragma once
// SNGraphObjectTableSelection: which graph objects of a table the user has
// picked, matched by their "id" (an object received twice is picked once).
// As the table's delegate it turns taps into picks: a tap on a picked row
// unpicks it; with single selection a tap on another row replaces the pick.
// Picked rows carry a check mark. Each change made by the user (or a
// clearing) tells the delegate 0.1 s later, on the main run loop.
//
// Main thread only. Made with create(); it holds its data source and is
// that data source's selection delegate; the delegate is held weakly.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NSObject.h"
#include "platform/ui/UITableViewDelegate.h"
#include "social/SNGraphObjectTableDelegates.h"

class SNGraphObject;
class SNGraphObjectTableDataSource;
class UITableView;
class UITableViewCell;

class SNGraphObjectTableSelection : public NSObject,
                                    public UITableViewDelegate,
                                    public SNGraphObjectSelectionQueryDelegate {
    struct Passkey {};

public:
    explicit SNGraphObjectTableSelection(Passkey) {}
    ~SNGraphObjectTableSelection() override;
    static std::shared_ptr<SNGraphObjectTableSelection> create(std::shared_ptr<SNGraphObjectTableDataSource> dataSource);

    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    const std::shared_ptr<SNGraphObjectTableDataSource>& dataSource() const { return dataSource_; }
    std::shared_ptr<SNGraphObjectSelectionChangedDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<SNGraphObjectSelectionChangedDelegate>& delegate) { delegate_ = delegate; }
    // Replaced, never changed in place.
    const std::vector<std::shared_ptr<SNGraphObject>>& selection() const { return selection_; }

    void selectItem(const std::shared_ptr<SNGraphObject>& item, const std::shared_ptr<UITableViewCell>& cell,
                    bool raiseSelectionChanged);
    void deselectItem(const std::shared_ptr<SNGraphObject>& item, const std::shared_ptr<UITableViewCell>& cell,
                      bool raiseSelectionChanged);
    // Each object, with the check mark on its row when on screen; no change is raised.
    void selectItems(const std::vector<std::shared_ptr<SNGraphObject>>& items, UITableView* tableView);
    void deselectItems(const std::vector<std::shared_ptr<SNGraphObject>>& items, UITableView* tableView);
    void clearSelectionInTableView(UITableView* tableView);
    bool selectionIncludesItem(const std::shared_ptr<SNGraphObject>& item) const;
    void selectionChanged();

    bool graphObjectTableDataSourceSelectionIncludesItem(SNGraphObjectTableDataSource& dataSource,
                                                         const std::shared_ptr<SNGraphObject>& item) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;
    void didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) override;

    std::string description() const override;

private:
    std::shared_ptr<UITableViewCell> visibleCellForItem(const std::shared_ptr<SNGraphObject>& item,
                                                        UITableView* tableView) const;

    bool allowsMultipleSelection_ = true;
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource_;
    std::weak_ptr<SNGraphObjectSelectionChangedDelegate> delegate_;
    std::vector<std::shared_ptr<SNGraphObject>> selection_;
};
