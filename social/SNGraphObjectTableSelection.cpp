/*
 * Keeps the picked graph objects in selection_, finds them through SNUtility::graphObjectInArray,
 * and shows each pick as a check mark on the row's cell when a cell is given. Table taps come in
 * through didSelectRowAtIndexPath and didDeselectRowAtIndexPath, which ask the data source for the
 * object at the index path and then call selectItem or deselectItem. The batch operations find
 * on-screen cells the same way. selectionChanged calls the delegate later, from a timer. The
 * object must be made by create, because the timer callback and the data source registration both
 * need it to be shared.
 */
#include "social/SNGraphObjectTableSelection.h"

#include <fmt/format.h>

#include "platform/foundation/NSTimer.h"
#include "platform/ui/UITableView.h"
#include "social/SNGraphObject.h"
#include "social/SNGraphObjectTableDataSource.h"
#include "social/SNUtility.h"

namespace {
// Seconds that each selectionChanged call waits before calling the delegate; every call schedules
// its own timer, so two quick changes give two delegate calls.
constexpr double kSelectionChangedDelay = 0.1;
}  // namespace

// Passkey is private, so create is the only way to build one; registration waits until the shared
// pointer exists. A null data source is accepted, but then the selection is never registered and
// no index path resolves to an object.
std::shared_ptr<SNGraphObjectTableSelection> SNGraphObjectTableSelection::create(
    std::shared_ptr<SNGraphObjectTableDataSource> dataSource) {
    auto selection = std::make_shared<SNGraphObjectTableSelection>(Passkey{});
    selection->dataSource_ = std::move(dataSource);
    if (selection->dataSource_) selection->dataSource_->setSelectionDelegate(selection);
    return selection;
}

// Clears the selection delegate that create set on the data source.
SNGraphObjectTableSelection::~SNGraphObjectTableSelection() {
    if (dataSource_) dataSource_->setSelectionDelegate(nullptr);
}

bool SNGraphObjectTableSelection::selectionIncludesItem(const std::shared_ptr<SNGraphObject>& item) const {
    return SNUtility::graphObjectInArray(selection_, item) != nullptr;
}

// A null item is ignored entirely. Picking an item that is already picked adds nothing, but the
// cell is still checked and the change is still raised if asked.
void SNGraphObjectTableSelection::selectItem(const std::shared_ptr<SNGraphObject>& item,
                                             const std::shared_ptr<UITableViewCell>& cell, bool raiseSelectionChanged) {
    if (!item) return;
    if (!selectionIncludesItem(item)) {
        auto selection = selection_;
        selection.push_back(item);
        selection_ = std::move(selection);
    }
    if (cell) cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    if (raiseSelectionChanged) selectionChanged();
}

void SNGraphObjectTableSelection::deselectItem(const std::shared_ptr<SNGraphObject>& item,
                                               const std::shared_ptr<UITableViewCell>& cell,
                                               bool raiseSelectionChanged) {
    // Erases the stored entry that graphObjectInArray matched, not item itself, so an equal object
    // held under another pointer is still removed.
    if (auto selected = SNUtility::graphObjectInArray(selection_, item)) {
        auto selection = selection_;
        selection.erase(std::find(selection.begin(), selection.end(), selected));
        selection_ = std::move(selection);
    }
    if (cell) cell->setAccessoryType(UITableViewCellAccessoryNone);
    if (raiseSelectionChanged) selectionChanged();
}

// Null when there is no table or data source, when the data source has no index path for the item,
// or when the table gives no cell for that path.
std::shared_ptr<UITableViewCell> SNGraphObjectTableSelection::visibleCellForItem(
    const std::shared_ptr<SNGraphObject>& item, UITableView* tableView) const {
    if (!tableView || !dataSource_) return nullptr;
    auto indexPath = dataSource_->indexPathForItem(item);
    return indexPath ? tableView->cellForRowAtIndexPath(indexPath) : nullptr;
}

void SNGraphObjectTableSelection::selectItems(const std::vector<std::shared_ptr<SNGraphObject>>& items,
                                              UITableView* tableView) {
    // Copied first because callers pass selection_ itself, and each select or deselect replaces
    // selection_ while the loop runs.
    const auto copy = items;
    for (const auto& item : copy) selectItem(item, visibleCellForItem(item, tableView), false);
}

void SNGraphObjectTableSelection::deselectItems(const std::vector<std::shared_ptr<SNGraphObject>>& items,
                                                UITableView* tableView) {
    // Same copy as in selectItems; clearSelectionInTableView and didSelectRowAtIndexPath pass
    // selection_ here.
    const auto copy = items;
    for (const auto& item : copy) deselectItem(item, visibleCellForItem(item, tableView), false);
}

// An empty selection raises nothing; otherwise every item is deselected silently and one change is
// raised at the end.
void SNGraphObjectTableSelection::clearSelectionInTableView(UITableView* tableView) {
    if (selection_.empty()) return;
    deselectItems(selection_, tableView);
    selectionChanged();
}

// With no delegate no timer is scheduled. The timer holds only a weak pointer, so a selection
// destroyed within the delay is skipped. The delegate is read again when the timer fires, so a
// delegate set in the meantime is the one called.
void SNGraphObjectTableSelection::selectionChanged() {
    if (delegate_.expired()) return;
    std::weak_ptr<SNGraphObjectTableSelection> weakSelf = sharedFromThis<SNGraphObjectTableSelection>();
    NSTimer::scheduledTimerWithTimeInterval(kSelectionChangedDelay, false, [weakSelf](const std::shared_ptr<NSTimer>&) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->graphObjectTableSelectionDidChange(*self);
    });
}

bool SNGraphObjectTableSelection::graphObjectTableDataSourceSelectionIncludesItem(
    SNGraphObjectTableDataSource&, const std::shared_ptr<SNGraphObject>& item) {
    return selectionIncludesItem(item);
}

// Rows with no object are ignored. Example with single selection: A is picked and B is tapped. A
// is unchecked silently, then B is checked with one raised change. Tapping B again unpicks it.
void SNGraphObjectTableSelection::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
    auto item = dataSource_ ? dataSource_->itemAtIndexPath(indexPath) : nullptr;
    if (!item) return;
    auto cell = tableView.cellForRowAtIndexPath(indexPath);
    if (selectionIncludesItem(item)) {
        deselectItem(item, cell, true);
        return;
    }
    if (!allowsMultipleSelection_) deselectItems(selection_, &tableView);
    selectItem(item, cell, true);
}

// Only single selection reacts here, and no change is raised.
void SNGraphObjectTableSelection::didDeselectRowAtIndexPath(UITableView& tableView, const NSIndexPathPtr& indexPath) {
    if (allowsMultipleSelection_ || !dataSource_) return;
    if (auto item = dataSource_->itemAtIndexPath(indexPath))
        deselectItem(item, tableView.cellForRowAtIndexPath(indexPath), false);
}

// The delegate shows as a null address once it is gone. Each item is printed by its "id", for
// example "selection: [12, 34]"; items are never null because selectItem rejects null.
std::string SNGraphObjectTableSelection::description() const {
    std::string text = fmt::format("<{}: {}, allowsMultipleSelection: {}, delegate: {}, selection: [", className(),
                                   static_cast<const void*>(this), allowsMultipleSelection_ ? "YES" : "NO",
                                   static_cast<const void*>(delegate_.lock().get()));
    bool first = true;
    for (const auto& item : selection_) {
        if (!first) text += ", ";
        first = false;
        Value identifier = item->objectForKey("id");
        text += identifier.isNull() ? "<SNGraphObject>" : identifier.stringValue();
    }
    return text + "]>";
}
