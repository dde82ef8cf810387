// The popovers' lists of names: the site's or the user's categories (with
// one or many chosen) and the user's tags, shown in lower case and following
// their stores.
#include "screens/QDCategoriesCollectionDataSource.h"

#include <gtest/gtest.h>

#include <array>

#include "common/QDCategoriesStorage.h"
#include "common/QDUserTags.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UICollectionViewFlowLayout.h"
#include "screens/QDPopoverCollectionViewCellVariants.h"
#include "screens/QDUserTagsCollectionDataSource.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A categories store whose list the test sets.
class FakeCategories final : public NSObject, public QDCategoriesStorage {
public:
    explicit FakeCategories(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> categories() const override { return names_; }
    // Brackets the swap in will/did change notices for "categories", so whatever observes this
    // store hears one change per call; FollowsItsStoreAndTellsItsObservers counts on exactly that.
    void setCategories(std::vector<std::string> names) {
        willChangeValueForKey("categories");
        names_ = std::move(names);
        didChangeValueForKey("categories");
    }

private:
    std::vector<std::string> names_;
};

// Gives count distinct names, "Category 0" up to "Category count-1"; numbered(40) is the list the
// cap table trims.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("Category " + std::to_string(i));
    return names;
}

// A 543 by 359 view with a flow layout, with the dark popover cell registered as "cell" before the
// source is attached.
std::shared_ptr<UICollectionView> listFor(const std::shared_ptr<UICollectionViewDataSource>& source) {
    auto list = std::make_shared<UICollectionView>(CGRectMake(0, 0, 543, 359), std::make_shared<UICollectionViewFlowLayout>());
    list->registerClass<QDDarkPopoverCollectionViewCell>("cell");
    list->setDataSource(source);
    return list;
}

// Asks the source itself for the cell of the item in section 0 and casts it; the result is null
// when the cell isn't a popover cell, so callers check it before use.
std::shared_ptr<QDPopoverCollectionViewCell> rowOf(UICollectionView& list, UICollectionViewDataSource& source, long item) {
    return std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(
        source.cellForItemAtIndexPath(list, NSIndexPath::indexPathForItem(item, 0)));
}

}  // namespace

// Each row gives a cap and the rows expected from 40 names. A cap of 32 gives 32, a cap of 0 gives
// all 40, and a cap of 50 also gives 40, so a cap above the count never adds rows.
TEST(QDCategoriesCollectionDataSource, CapsTheRowsOnlyWhenAskedTo) {
    auto store = std::make_shared<FakeCategories>(numbered(40));
    struct Row {
        const char* name;
        long maxCategories;
        long rows;
    };
    const std::array<Row, 3> rows{{{"the popover's 32", 32, 32}, {"no cap", 0, 40}, {"a cap above the count", 50, 40}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh source per row, so one row's cap can't carry over into the next.
        auto source = std::make_shared<QDSingleCategoryCollectionDataSource>(store);
        source->setMaxCategories(row.maxCategories);
        auto list = listFor(source);
        EXPECT_EQ(source->numberOfItemsInSection(*list, 0), row.rows);
    }
}

TEST(QDCategoriesCollectionDataSource, ShowsLowerCaseAndMarksBySpelling) {
    auto store = std::make_shared<FakeCategories>(std::vector<std::string>{"Black & White", "Ocean", "ÉTÉ"});
    auto single = std::make_shared<QDSingleCategoryCollectionDataSource>(store);
    auto multi = std::make_shared<QDMultiCategoryCollectionDataSource>(store);
    single->setSelectedCategory("Ocean");
    // "été" is the shown text of item 2, not the store's "ÉTÉ", so that row stays unmarked in the
    // multi list while "Black & White" is marked.
    multi->selectedCategories() = {"Black & White", "été"};
    // One view serves both sources: rowOf asks each source directly, and both read the same three
    // names in the same order.
    auto list = listFor(single);

    struct Row {
        long item;
        const char* text;
        bool singleSelected, multiSelected;
    };
    // The name of the store's spelling counts, not the one shown.
    const std::array<Row, 3> rows{{{0, "black & white", false, true}, {1, "ocean", true, false}, {2, "été", false, false}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto singleRow = rowOf(*list, *single, row.item);
        auto multiRow = rowOf(*list, *multi, row.item);
        ASSERT_TRUE(singleRow && multiRow);
        EXPECT_EQ(singleRow->text(), row.text);
        // The 10-point left padding is checked on the single list only.
        EXPECT_EQ(singleRow->leftPadding(), 10);
        EXPECT_EQ(singleRow->isSelected(), row.singleSelected);
        EXPECT_EQ(multiRow->isSelected(), row.multiSelected);
    }
}

TEST(QDCategoriesCollectionDataSource, FollowsItsStoreAndTellsItsObservers) {
    auto store = std::make_shared<FakeCategories>(numbered(2));
    auto source = std::make_shared<QDMultiCategoryCollectionDataSource>(store);
    int heard = 0;
    // The token is kept for the whole test; the handler only counts notices for the source's
    // "categories".
    auto token = source->addObserver("categories", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++heard; });
    store->setCategories({"Ocean"});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(source->categories(), std::vector<std::string>{"Ocean"});
    // No selection was ever made, and a store change adds none.
    EXPECT_TRUE(source->selectedCategories().empty());
    // Drops the only reference to the source; the next store change must reach no handler, so the
    // count stays at 1.
    source.reset();
    store->setCategories({"Sky"});  // no source left to tell
    EXPECT_EQ(heard, 1);
}

TEST(QDUserTagsCollectionDataSource, ListsTheUsersTagsAndFollowsTheStore) {
    auto store = QDUserTags::create();
    store->setUserTags({"Hall Wall", "blue"});
    auto source = std::make_shared<QDUserTagsCollectionDataSource>(store);
    auto list = listFor(source);
    EXPECT_EQ(source->numberOfItemsInSection(*list, 0), 2);

    // Same rule as for categories: "hall wall" differs from the store's "Hall Wall" only in
    // capitals and doesn't mark row 0, while "blue" matches row 1 exactly.
    source->selectedUserTags() = {"hall wall", "blue"};
    auto first = rowOf(*list, *source, 0), second = rowOf(*list, *source, 1);
    EXPECT_EQ(first->text(), "hall wall");
    EXPECT_FALSE(first->isSelected()) << "ticked with other capitals";
    EXPECT_TRUE(second->isSelected());

    int heard = 0;
    auto token = source->addObserver("userTags", NSKeyValueObservingOptionNone, [&](const KVOChange&) { ++heard; });
    // Emptying the store gives one "userTags" notice and leaves zero rows.
    store->setUserTags({});
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(source->numberOfItemsInSection(*list, 0), 0);
}
