/*
 * Implements a single-choice list popover whose subclasses supply the row texts, the selected
 * value, the tap action and the resizing mode. loadView sizes the root view and the list from the
 * current number of values and makes this controller the list's data source and delegate.
 * setValues swaps the values, reloads the list and resizes the popover and root view to match.
 * markSelectedValue and the cells both mark rows by comparing values with selectedValue(), and a
 * tap passes the row's value to didChoose.
 */
#include "screens/QDChoiceListPopoverViewController.h"

#include <algorithm>

#include "common/QDConfiguration.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewFlowLayout.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"

namespace {
constexpr long kTextPadding = 10;
}

CGFloat QDChoiceListPopoverViewController::listHeight(std::size_t rows) {
    // Zero rows returns early, because rows − 1 on an unsigned count of 0 would wrap around to a
    // huge gap total. For example, 3 rows give 3 × 44 + 2 × 1 = 134 points.
    if (rows == 0) return 0;
    return CGFloat(rows) * kRowHeight + CGFloat(rows - 1) * kRowSpacing;
}

void QDChoiceListPopoverViewController::loadView() {
    const CGSize size = CGSizeMake(popoverWidth(), listHeight(values_.size()));
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, size.width, size.height));
    root->setBackgroundColor(UIColor::clearColor());
    root->setAutoresizesSubviews(true);

    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    // Each item is as wide as the popover, so the flow layout puts one row on each line.
    layout->setItemSize(CGSizeMake(popoverWidth(), kRowHeight));
    layout->setMinimumInteritemSpacing(kRowSpacing);
    layout->setMinimumLineSpacing(kRowSpacing);
    collectionView_ = std::make_shared<UICollectionView>(CGRectMake(0, 0, size.width, size.height), layout);
    // The divider colour shows through the 1-point gaps between the rows.
    collectionView_->setBackgroundColor(
        QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorDropdownDarkCellDivider"));
    collectionView_->registerClass<QDDarkPopoverCollectionViewCell>("cell");
    auto self = sharedFromThis<QDChoiceListPopoverViewController>();
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    const unsigned flexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    // Exactly one of the list or the root gets the flexible mask, as the subclass chooses.
    if (listResizesWithRoot())
        collectionView_->setAutoresizingMask(flexibleSize);
    else
        root->setAutoresizingMask(flexibleSize);
    root->addSubview(collectionView_);
    setView(root);
    setContentSizeForViewInPopover(size);
}

void QDChoiceListPopoverViewController::setValues(std::vector<int> values) {
    values_ = std::move(values);
    // view() builds the view if needed, so collectionView_ exists before reloadData.
    auto root = view();
    collectionView_->reloadData();
    const CGFloat height = listHeight(values_.size());
    setContentSizeForViewInPopover(CGSizeMake(popoverWidth(), height));
    const CGRect frame = root->frame();
    // The origin is kept and only the size follows the new row count.
    root->setFrame(CGRectMake(frame.origin.x, frame.origin.y, popoverWidth(), height));
}

void QDChoiceListPopoverViewController::markSelectedValue() {
    // Does nothing before the view is built; the cells mark themselves through selectedValue()
    // when first shown.
    if (!collectionView_) return;
    for (const auto& path : collectionView_->indexPathsForSelectedItems()) collectionView_->deselectItemAtIndexPath(path, false);
    // With duplicate values only the first matching row is marked.
    auto row = std::find(values_.begin(), values_.end(), selectedValue());
    if (row == values_.end()) return;
    collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(long(row - values_.begin()), 0), false,
                                           UICollectionViewScrollPositionNone);
}

long QDChoiceListPopoverViewController::numberOfItemsInSection(UICollectionView&, long) { return long(values_.size()); }

std::shared_ptr<UICollectionViewCell> QDChoiceListPopoverViewController::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("cell", indexPath);
    auto row = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(cell);
    const long item = indexPath->item();
    // The cell goes back unfilled if it is not a popover cell or its index is past the values.
    if (!row || item < 0 || item >= long(values_.size())) return cell;
    const int value = values_[std::size_t(item)];
    row->setSelected(value == selectedValue());
    row->setLeftPadding(kTextPadding);
    row->setText(textForValue(value));
    return cell;
}

void QDChoiceListPopoverViewController::didSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& indexPath) {
    const long item = indexPath->item();
    // Taps outside the current values are ignored, so didChoose only gets a value that is in the
    // list.
    if (item < 0 || item >= long(values_.size())) return;
    didChoose(values_[std::size_t(item)]);
}
