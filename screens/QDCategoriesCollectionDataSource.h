#pragma once
// Lists category names from a categories store (the site's or the user's)
// for a popover's collection view, in lower case, one row per name. The
// list is a copy of the store's, taken when the source is made and again on
// every change of the store's "categories"; observers of the source's own
// "categories" hear each such change. maxCategories caps the rows shown (0:
// no cap). The variants mark rows as selected: one chosen name, or a set of
// ticked names.
//
// The owning collection view registers a QDPopoverCollectionViewCell kind
// under "cell". Main thread only for the collection calls; the list may be
// read from any thread. The store is held strongly.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"
#include "platform/ui/UICollectionViewDataSource.h"

class QDCategoriesStorage;
class QDPopoverCollectionViewCell;

class QDCategoriesCollectionDataSource : public NSObject, public UICollectionViewDataSource {
public:
    explicit QDCategoriesCollectionDataSource(std::shared_ptr<QDCategoriesStorage> categoriesStorage);

    const std::shared_ptr<QDCategoriesStorage>& categoriesStorage() const { return categoriesStorage_; }
    std::vector<std::string> categories() const;
    long maxCategories() const { return maxCategories_; }
    void setMaxCategories(long maxCategories) { maxCategories_ = maxCategories; }

    long numberOfSectionsInCollectionView(UICollectionView& collectionView) override;
    long numberOfItemsInSection(UICollectionView& collectionView, long section) override;
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                 const NSIndexPathPtr& indexPath) override;

    Value valueForKey(const std::string& key) const override;

protected:
    // Whether the row of this name shows as selected.
    virtual bool isCategorySelected(const std::string& category) const {
        (void)category;
        return false;
    }

private:
    void storeChanged();

    const std::shared_ptr<QDCategoriesStorage> categoriesStorage_;
    mutable std::mutex mutex_;
    std::vector<std::string> categories_;
    long maxCategories_ = 0;
    KVOToken storeObservation_;
};

// One chosen category (the categories popover).
class QDSingleCategoryCollectionDataSource final : public QDCategoriesCollectionDataSource {
public:
    using QDCategoriesCollectionDataSource::QDCategoriesCollectionDataSource;

    const std::optional<std::string>& selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(std::optional<std::string> category) { selectedCategory_ = std::move(category); }

protected:
    bool isCategorySelected(const std::string& category) const override { return selectedCategory_ == category; }

private:
    std::optional<std::string> selectedCategory_;
};

// Any number of ticked categories (the search popover); the owner adds and
// removes names.
class QDMultiCategoryCollectionDataSource final : public QDCategoriesCollectionDataSource {
public:
    using QDCategoriesCollectionDataSource::QDCategoriesCollectionDataSource;

    std::vector<std::string>& selectedCategories() { return selectedCategories_; }
    const std::vector<std::string>& selectedCategories() const { return selectedCategories_; }

protected:
    bool isCategorySelected(const std::string& category) const override;

private:
    std::vector<std::string> selectedCategories_;
};
