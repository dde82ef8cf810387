/*
 * Feeds the saved pages table. Each saved page is one section, and its four items are the columns,
 * whose text textForColumn builds from the page. Lookups check bounds, so an out-of-range section
 * gets an empty cell.
 */
#include "screens/QDSavedPagesDataSource.h"

#include "platform/ui/UICollectionView.h"
#include "screens/QDTableCell.h"

QDSavedPagePtr QDSavedPagesDataSource::pageAtRow(long row) const {
    // A row is valid only if it lies in 0..size-1: with three pages, rows -1 and 3 both give
    // nullptr.
    if (row < 0 || row >= long(savedPages_.size())) return nullptr;
    return savedPages_[std::size_t(row)];
}

bool QDSavedPagesDataSource::isHomepage(const QDSavedPage& page) const {
    // With no homepage set this is false. Pages are compared by id, so a separate object for the
    // same page still counts as the homepage.
    return homepage_ && homepage_->pageId() == page.pageId();
}

std::string QDSavedPagesDataSource::textForColumn(long column, const QDSavedPage& page) const {
    switch (column) {
        case kNameColumn: {
            auto description = page.cardListDescription();
            return description ? description->forcedTitle().value_or("") : "";
        }
        case kHomepageColumn: return isHomepage(page) ? "undo homepage" : "make homepage";
        case kEditColumn: return "edit";
        case kDeleteColumn: return "delete";
        default: return "";
    }
}

long QDSavedPagesDataSource::numberOfSectionsInCollectionView(UICollectionView&) { return long(savedPages_.size()); }

// Always 4, one item for each column constant from 0 to 3.
long QDSavedPagesDataSource::numberOfItemsInSection(UICollectionView&, long) { return 4; }

std::shared_ptr<UICollectionViewCell> QDSavedPagesDataSource::cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                                     const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath);
    // The section picks the page and the item picks the column.
    auto page = pageAtRow(indexPath->section());
    // A cell that is not a QDTableCell is returned without any text set.
    if (auto table = std::dynamic_pointer_cast<QDTableCell>(cell))
        table->setText(page ? textForColumn(indexPath->item(), *page) : "");
    return cell;
}
