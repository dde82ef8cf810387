/*
 * Builds the categories popover as a 4 × 8 grid over a single-choice data source capped at 32
 * names. The controller observes the source's "categories" and reloads the grid on each change
 * once the view exists. updateViewWithCardList clears the marks, works out the one category a card
 * list is filtered by, stores it in the source and marks its row if the grid shows it. A tap
 * stores the tapped name as the selection and passes it to the weakly held delegate.
 */
#include "screens/QDCategoriesViewController.h"

#include <algorithm>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDCategories.h"
#include "common/QDConfiguration.h"
#include "common/QDQueryParameter.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDCategoriesCollectionDataSource.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDVerticalFlowLayout.h"

namespace {

constexpr CGSize kCellSize{135, 44};
constexpr CGFloat kSpacing = 1;
// Eight 44-point rows with seven 1-point gaps: 8 × 44 + 7 × 1 = 359 points.
constexpr CGFloat kHeight = QDCategoriesViewController::kRows * 44 + (QDCategoriesViewController::kRows - 1) * kSpacing;

// The one category a list of all cards is filtered by, if it is filtered by
// nothing else.
std::optional<std::string> singleCategoryOf(const QDCardListDescription& description) {
    // Any card source other than 0, any count of query parameters other than one, a parameter that
    // is not a category one, or one naming several categories gives no single category.
    if (description.cardSource() != 0) return std::nullopt;
    const auto parameters = description.queryParameters();
    if (parameters.size() != 1) return std::nullopt;
    auto category = std::dynamic_pointer_cast<QDCategoryQueryParameter>(parameters.front());
    if (!category || category->categories().size() != 1) return std::nullopt;
    return category->categories().front();
}

}  // namespace

QDCategoriesViewController::QDCategoriesViewController() : QDCategoriesViewController(QDCategories::sharedInstance()) {}

QDCategoriesViewController::QDCategoriesViewController(std::shared_ptr<QDCategoriesStorage> categories)
    : categoriesDataSource_(std::make_shared<QDSingleCategoryCollectionDataSource>(std::move(categories))) {
    // The cap matches the 32 cells the grid holds, so numberOfItemsInSection never reports more
    // rows than the layout shows.
    categoriesDataSource_->setMaxCategories(kMaxCategories);
    // The token ends the observation when this controller goes.
    categoriesObservation_ = categoriesDataSource_->addObserver("categories", NSKeyValueObservingOptionNone,
                                                                [this](const KVOChange&) {
                                                                    // collectionView_ is null until loadView, so changes
                                                                    // before then are skipped; building the view later
                                                                    // reads the current list anyway.
                                                                    if (collectionView_) collectionView_->reloadData();
                                                                });
}

void QDCategoriesViewController::loadView() {
    const CGFloat width = popoverWidth();
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, width, kHeight));
    root->setBackgroundColor(UIColor::clearColor());
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->setAutoresizesSubviews(true);

    auto layout = std::make_shared<QDVerticalFlowLayout>();
    layout->setCellSize(kCellSize);
    layout->setCellSpacing(CGSizeMake(kSpacing, kSpacing));
    layout->setNumCols(kColumns);
    layout->setMaxRows(kRows);
    collectionView_ = std::make_shared<UICollectionView>(CGRectMake(0, 0, width, kHeight), layout);
    // sharedFromThis needs this controller to be owned by a shared_ptr already, which is why it is
    // made with std::make_shared.
    collectionView_->setDelegate(sharedFromThis<QDCategoriesViewController>());
    collectionView_->setDataSource(categoriesDataSource_);
    // The divider colour shows through the 1-point gaps between the cells.
    collectionView_->setBackgroundColor(
        QDConfiguration::sharedConfiguration()->colorConfigValueForName("colorDropdownDarkCellDivider"));
    collectionView_->registerClass<QDDarkPopoverCollectionViewCell>("cell");
    root->addSubview(collectionView_);
    setView(root);
    setContentSizeForViewInPopover(CGSizeMake(width, kHeight));
}

void QDCategoriesViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long) {
    // Calling view() runs loadView on first use, so collectionView_ exists before the lines below
    // touch it.
    view();
    // Old marks and the stored choice are cleared before the early returns, so a list without a
    // single category leaves nothing marked.
    for (const auto& path : collectionView_->indexPathsForSelectedItems()) collectionView_->deselectItemAtIndexPath(path, false);
    categoriesDataSource_->setSelectedCategory(std::nullopt);
    if (!cardList || !cardList->cardListDescription()) return;
    const auto category = singleCategoryOf(*cardList->cardListDescription());
    if (!category) return;
    categoriesDataSource_->setSelectedCategory(category);
    const auto names = categoriesDataSource_->categories();
    // A name not in the list gives row equal to names.size(), which is never below the item count.
    // For example, with 10 names the row is 10 and 10 < 10 fails.
    const long row = long(std::find(names.begin(), names.end(), *category) - names.begin());
    // Only a row the grid shows can be marked: the name may lie past the
    // 32 shown, or not be in the list at all.
    if (row < collectionView_->numberOfItemsInSection(0))
        collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(row, 0), false,
                                               UICollectionViewScrollPositionNone);
}

void QDCategoriesViewController::didSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& indexPath) {
    const auto names = categoriesDataSource_->categories();
    const long item = indexPath->item();
    // The row is checked against a fresh snapshot, because the list may have changed since the
    // cell was shown.
    if (item < 0 || item >= long(names.size())) return;
    categoriesDataSource_->setSelectedCategory(names[std::size_t(item)]);
    // The stored selection is set first, so it holds even when the delegate is gone and no one is
    // told.
    if (auto delegate = delegate_.lock()) delegate->didChangeCategory(names[std::size_t(item)]);
}
