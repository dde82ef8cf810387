/*
 * Fills the sort popover's choice list: each update copies the list's sort, picks the four or five
 * sort types by card source and marks the current one, and a tap records the choice and hands it
 * to the delegate.
 */
#include "screens/QDSortViewController.h"

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDSort.h"

namespace {
const std::vector<int> kNormalSortTypes{1, 2, 3, 4};
// "date added" belongs to the favourites alone.
const std::vector<int> kFavoriteSortTypes{0, 1, 2, 3, 4};
constexpr int kFavoritesSource = 1;
}  // namespace

QDSortViewController::QDSortViewController() : QDChoiceListPopoverViewController(kNormalSortTypes) {}

void QDSortViewController::updateViewWithCardList(const std::shared_ptr<QDCardList>& cardList, long) {
    if (!cardList || !cardList->cardListDescription()) return;
    const auto& description = cardList->cardListDescription();
    selectedSort_ = description->sort();
    // Builds the view first, so the rows exist when the values are set and the current sort is
    // marked.
    view();
    setValues(description->cardSource() == kFavoritesSource ? kFavoriteSortTypes : kNormalSortTypes);
    markSelectedValue();
}

std::string QDSortViewController::textForValue(int value) const { return QDSort::stringForSortType(value); }

void QDSortViewController::didChoose(int value) {
    selectedSort_ = value;
    if (auto delegate = delegate_.lock()) delegate->didChangeSortType(value);
}
