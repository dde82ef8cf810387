#pragma once
// The sort popover behind the header's sort button: the card list's sort
// orders, the current one marked. "date added" is offered only over the
// favourites, so the list has five rows there and four elsewhere, and its
// height follows. A tap (also on the marked row) goes to the delegate, the
// grid screen, which changes the list and reloads; the popover never changes
// the list itself. Main thread only; made with std::make_shared.

#include <memory>
#include <vector>

#include "screens/QDChoiceListPopoverViewController.h"

class QDSortViewControllerDelegate {
public:
    virtual ~QDSortViewControllerDelegate() = default;
    virtual void didChangeSortType(int sort) = 0;
};

class QDSortViewController final : public QDChoiceListPopoverViewController {
public:
    QDSortViewController();

    std::shared_ptr<QDSortViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDSortViewControllerDelegate>& delegate) { delegate_ = delegate; }

    int selectedSort() const { return selectedSort_; }
    const std::vector<int>& sortTypes() const { return values(); }

    // Takes the sort of the list's description, and its rows by the card source.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;

protected:
    std::string textForValue(int value) const override;
    int selectedValue() const override { return selectedSort_; }
    void didChoose(int value) override;
    bool listResizesWithRoot() const override { return true; }

private:
    std::weak_ptr<QDSortViewControllerDelegate> delegate_;
    int selectedSort_ = 0;
};
