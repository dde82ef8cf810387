#pragma once
// What the saved pages table shows: one row per saved page, in the order the
// server lists them, each with four cells: the page's name, "undo homepage"
// for the page that is the user's homepage (matched by id) or "make
// homepage", "edit" and "delete". No header views. The form fills both
// properties, from confirmed server replies only. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "common/QDSavedPage.h"
#include "platform/ui/UICollectionViewDataSource.h"

class QDSavedPagesDataSource : public UICollectionViewDataSource {
public:
    static constexpr long kNameColumn = 0;
    static constexpr long kHomepageColumn = 1;
    static constexpr long kEditColumn = 2;
    static constexpr long kDeleteColumn = 3;
    static constexpr const char* kCellIdentifier = "cell";

    std::vector<QDSavedPagePtr>& savedPages() { return savedPages_; }
    const std::vector<QDSavedPagePtr>& savedPages() const { return savedPages_; }
    void setSavedPages(std::vector<QDSavedPagePtr> pages) { savedPages_ = std::move(pages); }
    const QDSavedPagePtr& homepage() const { return homepage_; }
    void setHomepage(QDSavedPagePtr page) { homepage_ = std::move(page); }

    // The page of a row; nullptr for a row out of range.
    QDSavedPagePtr pageAtRow(long row) const;
    bool isHomepage(const QDSavedPage& page) const;
    // The text of a cell of a row; "" for a page without a name.
    std::string textForColumn(long column, const QDSavedPage& page) const;

    long numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;

private:
    std::vector<QDSavedPagePtr> savedPages_;
    QDSavedPagePtr homepage_;
};
