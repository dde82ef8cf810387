// The header's small popovers: sort, time period, go to page and
// categories, each opened over a card list as the grid opens them.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "common/QDCardList.h"
#include "common/QDCardListDescription.h"
#include "common/QDCategoriesStorage.h"
#include "common/QDQueryParameter.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UILabel.h"
#include "screens/QDCategoriesCollectionDataSource.h"
#include "screens/QDCategoriesViewController.h"
#include "screens/QDPaginationPopoverViewController.h"
#include "screens/QDPopoverCollectionViewCell.h"
#include "screens/QDSortViewController.h"
#include "screens/QDTimePeriodViewController.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/screens/ScreensTestSupport.h"

namespace {

// A list that never asks the server: its total is what the test says.
class StillCardList final : public QDCardList {
public:
    // Marked as loaded with a fixed count, so popovers can read a total straight away. doLoadPage
    // does nothing and never calls its callbacks, so no page is ever fetched.
    explicit StillCardList(int32_t count) : QDCardList(nullptr) {
        setLoaded(true);
        setCount(count);
    }

protected:
    void doLoadPage(int32_t, PageSuccess, PageFailure) override {}
};

// One object answers all four popovers. Each callback appends its argument to its own vector,
// which keeps every tap and its order, duplicates included.
class Recorder final : public QDSortViewControllerDelegate,
                       public QDTimePeriodViewControllerDelegate,
                       public QDPaginationPopoverViewControllerDelegate,
                       public QDCategoriesViewControllerDelegate {
public:
    void didChangeSortType(int sort) override { sorts.push_back(sort); }
    void didChangeTimePeriodType(int period) override { periods.push_back(period); }
    // A go without a usable page arrives as std::nullopt and is recorded like any other.
    void didGoToPage(std::optional<int> page) override { pages.push_back(page); }
    void didChangeCategory(const std::string& category) override { categories.push_back(category); }
    std::vector<int> sorts, periods;
    std::vector<std::optional<int>> pages;
    std::vector<std::string> categories;
};

// A category store held in memory. setCategories wraps the assignment in will/did change notices
// for "categories", and the last check of the categories test depends on them to see the grid
// update.
class FakeCategories final : public NSObject, public QDCategoriesStorage {
public:
    explicit FakeCategories(std::vector<std::string> names) : names_(std::move(names)) {}
    std::vector<std::string> categories() const override { return names_; }
    void setCategories(std::vector<std::string> names) {
        willChangeValueForKey("categories");
        names_ = std::move(names);
        didChangeValueForKey("categories");
    }

private:
    std::vector<std::string> names_;
};

// Keeps only the item numbers, which is enough here because every popover shows a single section.
std::vector<long> selectedRows(UICollectionView& list) {
    std::vector<long> rows;
    for (const auto& path : list.indexPathsForSelectedItems()) rows.push_back(path->item());
    return rows;
}

// Lays the list out, then asks the data source for each cell of section 0 directly, so rows
// outside the visible area are read too. A cell of another type reads as "?".
std::vector<std::string> rowTexts(UICollectionView& list) {
    list.layoutIfNeeded();
    std::vector<std::string> texts;
    for (long item = 0; item < list.numberOfItemsInSection(0); ++item) {
        auto cell = std::dynamic_pointer_cast<QDPopoverCollectionViewCell>(
            list.dataSource()->cellForItemAtIndexPath(list, NSIndexPath::indexPathForItem(item, 0)));
        texts.push_back(cell ? cell->text() : "?");
    }
    return texts;
}

class HeaderPopoverTest : public UITestFixture {
protected:
    // A hundred cards: enough for the popovers that need a total and not part of any expectation.
    std::shared_ptr<StillCardList> list = std::make_shared<StillCardList>(100);
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

}  // namespace

TEST_F(HeaderPopoverTest, SortOffersDateAddedOnlyOverTheFavourites) {
    auto sort = std::make_shared<QDSortViewController>();
    sort->setDelegate(recorder);
    struct Row {
        const char* name;
        int source, sort;
        std::vector<std::string> texts;
        CGFloat height;
        long selected;
    };
    // The sort values follow the favourites' order: 0 date added, 1 latest, 2 most favorited, 3
    // most vantled, 4 random. Without "date added", the row is the value minus one, so sort 3 over
    // all cards marks row 2, "most vantled". Five rows are 224 points high and four rows 179, 45
    // points per row.
    const std::array<Row, 3> rows{{
        {"favourites", 1, 0, {"date added", "latest", "most favorited", "most vantled", "random"}, 224, 0},
        {"all cards: the popover shrinks again", 0, 3, {"latest", "most favorited", "most vantled", "random"}, 179, 2},
        {"favourites by popularity", 1, 2, {"date added", "latest", "most favorited", "most vantled", "random"}, 224, 2},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list->cardListDescription()->setCardSource(row.source);
        list->cardListDescription()->setSort(row.sort);
        // Refreshing with a new list resizes both the preferred content size and the view's own
        // frame, which is why both are checked.
        sort->updateViewWithCardList(list, 1);
        EXPECT_EQ(rowTexts(*sort->collectionView()), row.texts);
        EXPECT_EQ(sort->contentSizeForViewInPopover(), CGSizeMake(190, row.height));
        EXPECT_EQ(sort->view()->frame().size, CGSizeMake(190, row.height));
        EXPECT_EQ(selectedRows(*sort->collectionView()), std::vector<long>{row.selected});
        EXPECT_EQ(sort->selectedSort(), row.sort);
    }
    // The marked row still tells the delegate.
    sort->didSelectItemAtIndexPath(*sort->collectionView(), NSIndexPath::indexPathForItem(2, 0));
    sort->didSelectItemAtIndexPath(*sort->collectionView(), NSIndexPath::indexPathForItem(4, 0));
    // Over the favourites, the item index is the sort value itself, so taps on items 2 and 4
    // report 2 and 4. Unlike the time period popover, the stored sort follows the last tap.
    EXPECT_EQ(recorder->sorts, (std::vector<int>{2, 4}));
    EXPECT_EQ(sort->selectedSort(), 4);
}

TEST_F(HeaderPopoverTest, TimePeriodMarksTheListsPeriodAndReportsEveryTap) {
    auto period = std::make_shared<QDTimePeriodViewController>();
    period->setDelegate(recorder);
    // Period 1 is "last week", row 1 of the four rows below.
    list->cardListDescription()->setTimePeriod(1);
    period->updateViewWithCardList(list, 1);
    EXPECT_EQ(rowTexts(*period->collectionView()),
              (std::vector<std::string>{"last day", "last week", "last month", "all time"}));
    // Four rows give the same 190 × 179 as the four-row sort popover.
    EXPECT_EQ(period->contentSizeForViewInPopover(), CGSizeMake(190, 179));
    EXPECT_EQ(selectedRows(*period->collectionView()), std::vector<long>{1});

    // Tapping the already-marked row 1 is still reported, and so is row 3.
    period->didSelectItemAtIndexPath(*period->collectionView(), NSIndexPath::indexPathForItem(1, 0));
    period->didSelectItemAtIndexPath(*period->collectionView(), NSIndexPath::indexPathForItem(3, 0));
    EXPECT_EQ(recorder->periods, (std::vector<int>{1, 3}));
    EXPECT_EQ(period->selectedTimePeriod(), 1) << "the mark waits for the next opening";
}

TEST_F(HeaderPopoverTest, GoToPageCountsScreenPages) {
    struct Row {
        int32_t cards;
        long pages;
        const char* label;
    };
    // The counts fit twelve cards per page, rounded up: 25 gives 3, 24 gives 2, 1 gives 1 and 0
    // gives 0. 12000 gives 1000, and the label prints it with a thousands separator.
    const std::array<Row, 5> rows{{{25, 3, "of 3"}, {24, 2, "of 2"}, {0, 0, "of 0"}, {1, 1, "of 1"}, {12000, 1000, "of 1,000"}}};
    auto pagination = std::make_shared<QDPaginationPopoverViewController>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cards);
        EXPECT_EQ(QDPaginationPopoverViewController::pageCountForCardCount(row.cards), row.pages);
        // The same controller is refreshed for each count, so the label is rewritten every time
        // rather than built once.
        pagination->updateViewWithCardList(std::make_shared<StillCardList>(row.cards), 1);
        EXPECT_EQ(pagination->pageCountLabel()->text(), row.label);
    }
    // The size stays 324 × 44 whatever the page count.
    EXPECT_EQ(pagination->contentSizeForViewInPopover(), CGSizeMake(324, 44));
}

TEST_F(HeaderPopoverTest, GoToPageTakesDigitsOnlyAndSendsAPageOfOneOrMore) {
    auto pagination = std::make_shared<QDPaginationPopoverViewController>();
    pagination->setDelegate(recorder);
    pagination->updateViewWithCardList(list, 1);
    auto& field = *pagination->textField();
    struct Typed {
        const char* replacement;
        bool accepted;
    };
    // Only digits or an empty replacement (a deletion) pass. One non-digit anywhere, the minus
    // sign included, refuses the whole change.
    const std::array<Typed, 6> typed{{{"7", true}, {"123", true}, {"", true}, {"a", false}, {"12a", false}, {"-3", false}}};
    for (const Typed& row : typed) {
        SCOPED_TRACE(row.replacement);
        EXPECT_EQ(pagination->textFieldShouldChangeCharactersInRange(field, NSMakeRange(0, 0), row.replacement), row.accepted);
    }

    struct Go {
        const char* text;
        std::optional<int> page;
    };
    // An empty field and "000" both send std::nullopt, since neither names a page of one or more.
    // Leading zeros are dropped, so "0012" sends 12.
    const std::array<Go, 4> goes{{{"", std::nullopt}, {"000", std::nullopt}, {"3", 3}, {"0012", 12}}};
    for (const Go& row : goes) {
        field.setText(row.text);
        pagination->didPressGoButton();
    }
    // Return sends the field's page exactly as the go button does, and answers true.
    field.setText("5");
    EXPECT_TRUE(pagination->textFieldShouldReturn(field)) << "Return acts as go";
    EXPECT_EQ(recorder->pages, (std::vector<std::optional<int>>{std::nullopt, std::nullopt, 3, 12, 5}));

    // Every opening starts with an empty field.
    pagination->viewWillAppear(false);
    // viewWillAppear empties the field that held "5".
    EXPECT_EQ(field.text(), "");
}

TEST_F(HeaderPopoverTest, CategoriesMarkOnlyTheOneCategoryOfAllCards) {
    std::vector<std::string> names;
    // Forty names, more than the 32 cells the grid shows.
    for (int i = 0; i < 40; ++i) names.push_back("Theme " + std::to_string(i));
    auto store = std::make_shared<FakeCategories>(names);
    auto categories = std::make_shared<QDCategoriesViewController>(store);
    categories->setDelegate(recorder);
    categories->updateViewWithCardList(list, 1);
    // The popover is 543 × 359 whatever the number of categories.
    EXPECT_EQ(categories->contentSizeForViewInPopover(), CGSizeMake(543, 359));
    EXPECT_EQ(categories->collectionView()->numberOfItemsInSection(0), 32) << "a 4 x 8 grid at most";

    using Parameters = std::vector<QDQueryParameterPtr>;
    // Builds the category filter the card list carries; the store has no part in it.
    auto category = [](std::vector<std::string> names) { return std::make_shared<QDCategoryQueryParameter>(std::move(names)); };
    struct Row {
        const char* name;
        int source;
        Parameters parameters;
        std::vector<long> selected;
        std::optional<std::string> selectedCategory;
    };
    // Only an all-cards list whose only parameter is a single-category filter yields a selected
    // category. Favourites, two categories or any extra parameter yield none. A row is marked only
    // when the name is among the first 32 store entries.
    const std::array<Row, 7> rows{{
        {"one category", 0, {category({"Theme 5"})}, {5}, "Theme 5"},
        {"no filter", 0, {}, {}, std::nullopt},
        {"favourites", 1, {category({"Theme 5"})}, {}, std::nullopt},
        {"two categories", 0, {category({"Theme 5", "Theme 6"})}, {}, std::nullopt},
        {"a category and keywords", 0, {category({"Theme 5"}), std::make_shared<QDIncludeKeywordsQueryParameter>("sea")}, {}, std::nullopt},
        // Beyond the rows shown, or not in the store: named, but no row to mark.
        {"past the 32 shown", 0, {category({"Theme 35"})}, {}, "Theme 35"},
        {"unknown to the store", 0, {category({"Elsewhere"})}, {}, "Elsewhere"},
    }};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list->cardListDescription()->setCardSource(row.source);
        // Replacing the parameters does not redraw the popover; updateViewWithCardList has to run
        // again before the marks are read.
        list->cardListDescription()->replaceQueryParameters(row.parameters);
        categories->updateViewWithCardList(list, 1);
        EXPECT_EQ(selectedRows(*categories->collectionView()), row.selected);
        EXPECT_EQ(categories->categoriesDataSource()->selectedCategory(), row.selectedCategory);
    }

    // The store's spelling reaches the grid, the list's lower case does not.
    categories->didSelectItemAtIndexPath(*categories->collectionView(), NSIndexPath::indexPathForItem(7, 0));
    // Item 7 reports "Theme 7" exactly as the store spells it, while its cell shows the
    // lower-cased text.
    EXPECT_EQ(recorder->categories, std::vector<std::string>{"Theme 7"});
    EXPECT_EQ(rowTexts(*categories->collectionView())[7], "theme 7");

    // A new list from the store shows at once.
    store->setCategories({"Ocean", "Sky"});
    // No updateViewWithCardList call comes between the store change and this read: the controller
    // picks up the store's change notice by itself, and the grid shrinks to the two new names.
    EXPECT_EQ(rowTexts(*categories->collectionView()), (std::vector<std::string>{"ocean", "sky"}));
}
