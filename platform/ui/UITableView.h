#pragma once
// UITableView: a vertical list of rows in sections, each section under an
// optional title. Rows are rowHeight points high; it keeps cells only for
// the rows in its visible rectangle and hands the others back for reuse
// (dequeueReusableCellWithIdentifier), so a long list costs one screen of
// cells. Counts and titles come from the data source once per reloadData.
//
// Touches: a touch on a row highlights it; lifting the finger on it selects
// it (UITableViewDelegate.h has the order of the calls). While editing, a
// row that may be edited shows a delete control: a tap on it shows the
// Delete button, a tap on that commits the delete through the data source.
// A row that may move shows a reorder grip: dragging it moves the row, and
// the data source hears moveRowAtIndexPath once the finger lifts.
//
// Headers are drawn by the table from the titles; an index strip (the data
// source's section index titles) lies along the right edge and scrolls to
// the section touched. Row animations are not drawn: inserted, deleted and
// reloaded rows change at once. Main thread only; made with std::make_shared. The
// data source and delegate are held weakly.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSIndexPath.h"
#include "platform/ui/UIScrollView.h"
#include "platform/ui/UITableViewCell.h"
#include "platform/ui/UITableViewDataSource.h"
#include "platform/ui/UITableViewDelegate.h"

enum UITableViewStyle : long { UITableViewStylePlain, UITableViewStyleGrouped };

enum UITableViewScrollPosition : long {
    UITableViewScrollPositionNone,
    UITableViewScrollPositionTop,
    UITableViewScrollPositionMiddle,
    UITableViewScrollPositionBottom,
};

enum UITableViewRowAnimation : long {
    UITableViewRowAnimationFade,
    UITableViewRowAnimationRight,
    UITableViewRowAnimationLeft,
    UITableViewRowAnimationTop,
    UITableViewRowAnimationBottom,
    UITableViewRowAnimationNone,
    UITableViewRowAnimationMiddle,
    UITableViewRowAnimationAutomatic = 100,
};

enum UITableViewCellSeparatorStyle : long {
    UITableViewCellSeparatorStyleNone,
    UITableViewCellSeparatorStyleSingleLine,
};

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame, UITableViewStyle style = UITableViewStylePlain);
    ~UITableView() override;

    UITableViewStyle style() const { return style_; }

    std::shared_ptr<UITableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<UITableViewDataSource>& dataSource);
    std::shared_ptr<UITableViewDelegate> tableDelegate() const { return delegate_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<UITableViewDelegate>& delegate);

    CGFloat rowHeight() const { return rowHeight_; }
    void setRowHeight(CGFloat height);
    CGFloat sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(CGFloat height);
    const std::shared_ptr<UIColor>& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::shared_ptr<UIColor> color);
    UITableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(UITableViewCellSeparatorStyle style);

    // A kept cell of that identifier (after its prepareForReuse), or nullptr.
    std::shared_ptr<UITableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    long numberOfSections();
    long numberOfRowsInSection(long section);

    void reloadData();
    // The data source has already changed; the counts must agree with the
    // change, or NSInternalInconsistencyException is raised.
    void deleteRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation animation);
    void insertRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation animation);
    void reloadRowsAtIndexPaths(const std::vector<NSIndexPathPtr>& indexPaths, UITableViewRowAnimation animation);
    void beginUpdates() {}
    void endUpdates() {}

    std::vector<std::shared_ptr<UITableViewCell>> visibleCells() const;
    std::vector<NSIndexPathPtr> indexPathsForVisibleRows() const;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(const NSIndexPathPtr& indexPath) const;
    NSIndexPathPtr indexPathForCell(const UITableViewCell* cell) const;
    // Content coordinates; nullptr past the last row or on a header.
    NSIndexPathPtr indexPathForRowAtPoint(CGPoint point);
    CGRect rectForRowAtIndexPath(const NSIndexPathPtr& indexPath);
    CGRect rectForSection(long section);
    CGRect rectForHeaderInSection(long section);
    void scrollToRowAtIndexPath(const NSIndexPathPtr& indexPath, UITableViewScrollPosition position, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
    NSIndexPathPtr indexPathForSelectedRow() const;
    std::vector<NSIndexPathPtr> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const NSIndexPathPtr& indexPath, bool animated, UITableViewScrollPosition position);
    void deselectRowAtIndexPath(const NSIndexPathPtr& indexPath, bool animated);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    void setEditing(bool editing, bool animated);

    // Cells the table holds now, shown or kept for reuse.
    std::size_t liveCellCount() const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    // Not while a row is being dragged to a new place.
    bool allowsPanning() const override;

private:
    class HeaderView;
    class IndexStrip;
    struct Section {
        std::string title;
        long rows = 0;
        CGFloat top = 0;        // of the section (its header, when it has one)
        CGFloat rowsTop = 0;    // of its first row
        CGFloat bottom = 0;
    };
    enum class TouchMode { None, Row, DeleteControl, DeleteConfirmation, Reorder, Accessory };

    void refreshSectionsIfNeeded();
    void updateVisibleCells();
    void configure(UITableViewCell& cell, const NSIndexPathPtr& indexPath);
    void enqueue(const std::shared_ptr<UITableViewCell>& cell);
    void checkCountsAfterUpdate(long section, long expected);
    void userSelect(const NSIndexPathPtr& indexPath);
    void setRowSelected(const NSIndexPathPtr& indexPath, bool selected);
    NSIndexPathPtr rowOfTouch(const UITouchPtr& touch) const;
    void endReorder(CGPoint point);
    void updateIndexStrip();

    UITableViewStyle style_;
    std::weak_ptr<UITableViewDataSource> dataSource_;
    std::weak_ptr<UITableViewDelegate> delegate_;
    CGFloat rowHeight_ = 44;
    CGFloat sectionHeaderHeight_ = 22;
    std::shared_ptr<UIColor> separatorColor_;
    UITableViewCellSeparatorStyle separatorStyle_ = UITableViewCellSeparatorStyleSingleLine;
    std::vector<Section> sections_;
    bool sectionsValid_ = false;
    std::map<std::vector<long>, std::shared_ptr<UITableViewCell>> shown_;
    std::map<long, std::shared_ptr<HeaderView>> headers_;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> reuseQueues_;
    std::set<NSIndexPathPtr, NSIndexPathLess> selected_;
    std::shared_ptr<IndexStrip> indexStrip_;
    std::vector<std::string> indexTitles_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    bool editing_ = false;
    bool updatingCells_ = false;
    // The touch being followed on the rows.
    TouchMode touchMode_ = TouchMode::None;
    NSIndexPathPtr touchedRow_;
    NSIndexPathPtr confirmingDelete_;
    CGFloat reorderGrab_ = 0;
};

using UITableViewPtr = std::shared_ptr<UITableView>;
