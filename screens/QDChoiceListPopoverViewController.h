#pragma once
// The body shared by the sort and time-period popovers: a single-choice list
// of values, one 44-point dark row each with 1-point divider gaps, the
// current value marked. Subclasses give the values' texts and what a tap
// does; the list's height follows the number of values (n × 44 + n − 1).
//
// Main thread only. Made with std::make_shared; the view is built on first use.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UICollectionViewDataSource.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "screens/QDPopoverViewController.h"

class UICollectionView;

class QDChoiceListPopoverViewController : public QDPopoverViewController,
                                          public UICollectionViewDataSource,
                                          public UICollectionViewDelegate {
public:
    static constexpr CGFloat kRowHeight = 44;
    static constexpr CGFloat kRowSpacing = 1;

    // Both lists are 190 points wide.
    CGFloat popoverWidth() const override { return 190; }
    // n rows of 44 points with 1-point gaps.
    static CGFloat listHeight(std::size_t rows);

    const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }
    // The values shown, in order.
    const std::vector<int>& values() const { return values_; }

    void loadView() override;
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

protected:
    explicit QDChoiceListPopoverViewController(std::vector<int> values) : values_(std::move(values)) {}

    // The row text of a value.
    virtual std::string textForValue(int value) const = 0;
    // The value marked as selected.
    virtual int selectedValue() const = 0;
    // A row was tapped.
    virtual void didChoose(int value) = 0;
    // The sort list resizes its list with the root view; the time-period
    // list lets the root view resize with its parent instead.
    virtual bool listResizesWithRoot() const = 0;

    // Shows other values (reloading the list and resizing it).
    void setValues(std::vector<int> values);
    // Marks the row of selectedValue() alone, without animation or scrolling.
    void markSelectedValue();

private:
    std::vector<int> values_;
    std::shared_ptr<UICollectionView> collectionView_;
};
