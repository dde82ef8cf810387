/*
 * Feeds a one-section collection view with category names copied from a categories store, and lets
 * subclasses decide which rows show as selected. The constructor takes the first copy and, when
 * the store is an NSObject, observes its "categories" key. Each change recopies the list under the
 * mutex and announces "categories" again on this source. Every read goes through categories(),
 * which returns a copy, so counts and cells work from snapshots. Cells are dequeued under "cell"
 * and get the lowercased name, a 10-point left padding and the state from isCategorySelected.
 */
#include "screens/QDCategoriesCollectionDataSource.h"

#include <algorithm>

#include "common/QDCategoriesStorage.h"
#include "platform/foundation/NSString.h"
#include "platform/ui/UICollectionView.h"
#include "screens/QDPopoverCollectionViewCell.h"

namespace {
constexpr long kTextPadding = 10;
}

QDCategoriesCollectionDataSource::QDCategoriesCollectionDataSource(std::shared_ptr<QDCategoriesStorage> categoriesStorage)
    : categoriesStorage_(std::move(categoriesStorage)) {
    // With no store the list stays empty and nothing is observed, so storeChanged, which
    // dereferences the store, is never reached.
    if (!categoriesStorage_) return;
    categories_ = categoriesStorage_->categories();
    // The stores are observable objects; a plain storage is only read once.
    if (auto observable = std::dynamic_pointer_cast<NSObject>(categoriesStorage_)) {
        // The token ends the observation when this source goes, so the raw
        // pointer never outlives it.
        storeObservation_ = observable->addObserver("categories", NSKeyValueObservingOptionNone,
                                                    [this](const KVOChange&) { storeChanged(); });
    }
}

void QDCategoriesCollectionDataSource::storeChanged() {
    willChangeValueForKey("categories");
    {
        // The lock is held only for the copy and released before didChangeValueForKey, so an
        // observer that reads categories() while being notified does not block on this
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        categories_ = categoriesStorage_->categories();
    }
    didChangeValueForKey("categories");
}

// Returns a copy, so callers can go through the list without holding the lock while the store
// replaces it.
std::vector<std::string> QDCategoriesCollectionDataSource::categories() const {
    std::lock_guard lock(mutex_);
    return categories_;
}

Value QDCategoriesCollectionDataSource::valueForKey(const std::string& key) const {
    // Only "categories" is answered here, as an array built from a fresh snapshot; other keys go
    // to the base.
    if (key != "categories") return NSObject::valueForKey(key);
    Value::Array names;
    for (const auto& name : categories()) names.emplace_back(name);
    return Value(std::move(names));
}

long QDCategoriesCollectionDataSource::numberOfSectionsInCollectionView(UICollectionView&) { return 1; }

long QDCategoriesCollectionDataSource::numberOfItemsInSection(UICollectionView&, long) {
    const long count = long(categories().size());
    // A cap of 0 means no cap: with 40 names and a cap of 32 this gives 32, and with a cap of 0 it
    // gives 40.
    return maxCategories_ != 0 ? std::min(count, maxCategories_) : count;
}

std::shared_ptr<UICollectionViewCell> QDCategoriesCollectionDataSource::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPathPtr& indexPath) {
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier("cell", indexPath);
    auto row = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(cell);
    // One snapshot serves both the text and the selection test, so both use the same name even if
    // the store changes meanwhile.
    const auto names = categories();
    const long item = indexPath->item();
    // The cell goes back unfilled if it is not a popover cell, or if the list shrank since the
    // count was reported.
    if (!row || item < 0 || item >= long(names.size())) return cell;
    row->setText(NSString::lowercaseString(names[std::size_t(item)]));
    row->setLeftPadding(kTextPadding);
    // Selection is tested against the name as the store spells it, not the lowercased text.
    row->setSelected(isCategorySelected(names[std::size_t(item)]));
    return cell;
}

bool QDMultiCategoryCollectionDataSource::isCategorySelected(const std::string& category) const {
    // A linear search of the owner's names; a name listed twice still counts once.
    return std::find(selectedCategories_.begin(), selectedCategories_.end(), category) != selectedCategories_.end();
}
