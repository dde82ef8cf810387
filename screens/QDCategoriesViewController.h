#pragma once
// The categories popover behind the header's categories button: the site's
// categories in a 4 × 8 grid (at most 32), the one the list is filtered by
// marked. A tap hands the chosen name, in the store's spelling, to the
// delegate, the grid screen, which shows that category's cards. Only a list
// of all cards filtered by exactly one category opens with a row marked; a
// category the grid does not show marks nothing. The grid reloads at once
// when the store's list changes while the popover is open.
//
// Main thread only; made with std::make_shared; the view is built on first use.

#include <memory>
#include <string>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/ui/UICollectionViewDelegate.h"
#include "screens/QDPopoverViewController.h"

class QDCategoriesStorage;
class QDSingleCategoryCollectionDataSource;
class UICollectionView;

class QDCategoriesViewControllerDelegate {
public:
    virtual ~QDCategoriesViewControllerDelegate() = default;
    virtual void didChangeCategory(const std::string& category) = 0;
};

class QDCategoriesViewController final : public QDPopoverViewController, public UICollectionViewDelegate {
public:
    static constexpr int kColumns = 4;
    static constexpr int kRows = 8;
    static constexpr long kMaxCategories = kColumns * kRows;

    // Over the site's shared categories.
    QDCategoriesViewController();
    explicit QDCategoriesViewController(std::shared_ptr<QDCategoriesStorage> categories);

    std::shared_ptr<QDCategoriesViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QDCategoriesViewControllerDelegate>& delegate) { delegate_ = delegate; }

    CGFloat popoverWidth() const override { return 543; }
    const std::shared_ptr<QDSingleCategoryCollectionDataSource>& categoriesDataSource() const {
        return categoriesDataSource_;
    }
    const std::shared_ptr<UICollectionView>& collectionView() const { return collectionView_; }

    void loadView() override;
    // Marks the list's one category, if it shows exactly one; the page is not used.
    void updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long page) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView, const NSIndexPathPtr& indexPath) override;

private:
    std::weak_ptr<QDCategoriesViewControllerDelegate> delegate_;
    std::shared_ptr<QDSingleCategoryCollectionDataSource> categoriesDataSource_;
    std::shared_ptr<UICollectionView> collectionView_;
    KVOToken categoriesObservation_;
};
