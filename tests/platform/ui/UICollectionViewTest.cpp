/*
 * Tests a collection view by checking which cells it creates, places, recycles and destroys under
 * a custom paged grid layout, a flow layout and a headered row layout, all inside a key window
 * driven by a headless touch driver. A shared Source acts as both data source and delegate. It
 * counts the cells it is asked for and logs highlight and selection callbacks. CountingCell's
 * static counters track how many cells exist and how often they are recycled. Most tests build the
 * view through makeView, which lays the view out once. The test then scrolls, taps, reloads or
 * resizes it and compares the results with values worked out from the layout's own arithmetic.
 */
#include "platform/ui/UICollectionView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/NSException.h"
#include "platform/graphics/UIColor.h"
#include "platform/host/HeadlessDriver.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UICollectionViewFlowLayout.h"
#include "platform/ui/UINib.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/TemporaryHome.h"

namespace {

using Paths = std::set<std::vector<long>>;

// Turns index paths into a set of their index vectors, so visible or selected items compare
// regardless of order; duplicate paths collapse into one entry.
Paths pathsOf(const std::vector<NSIndexPathPtr>& paths) {
    Paths result;
    for (const auto& path : paths) result.insert(path->indexes());
    return result;
}

// Attributes that carry a colour from the layout to the cell.
class TintedAttributes : public UICollectionViewLayoutAttributes {
public:
    // The colour the layout picked for the item; isEqual compares it by pointer, so two attributes
    // match only when they hold the same colour object.
    std::shared_ptr<UIColor> tint;
    // The copy must carry tint as well as the base fields; a copy without it would reach the cell
    // with no colour.
    std::shared_ptr<UICollectionViewLayoutAttributes> copy() const override {
        auto other = std::make_shared<TintedAttributes>();
        copyAttributesTo(*other);
        other->tint = tint;
        return other;
    }
    // Attributes of any other class never compare equal; the tint is checked before the base
    // fields.
    bool isEqual(const NSObject& other) const override {
        auto that = dynamic_cast<const TintedAttributes*>(&other);
        return that && that->tint == tint && UICollectionViewLayoutAttributes::isEqual(other);
    }
};

// Pages of 3 × 3 cells of 100 × 100 that follow each other to the right,
// with a coloured band (a decoration) behind each page.
class PagedGridLayout : public UICollectionViewLayout {
public:
    // Registering the decoration class up front lets the view build the "band" views this layout
    // returns.
    PagedGridLayout() { registerClassForDecorationViewOfKind<UICollectionReusableView>("band"); }

    // Reads the item count and page width from the collection view once per preparation. With no
    // view attached, both stay zero and the layout yields no elements. prepareCount lets tests
    // check when preparation happens.
    void prepareLayout() override {
        ++prepareCount;
        auto view = collectionView();
        count = view ? view->numberOfItemsInSection(0) : 0;
        pageWidth = view ? view->bounds().size.width : 0;
    }
    CGSize collectionViewContentSize() override {
        // Rounds up to whole pages: 50 items give (50 + 8) / 9 = 6 pages, so a 250-wide view has
        // content 1500 × 300.
        const long pages = (count + 8) / 9;
        return CGSizeMake(double(pages) * pageWidth, 300);
    }
    // Fills each page row by row, three columns across. Item 36 is page 4, column 0, row 0, so
    // with 300-wide pages its frame starts at x 1200, y 0. The columns always span 300 points, so
    // on a 250-wide page the third column reaches into the next page.
    CGRect frameOfItem(long item) const {
        const long page = item / 9;
        const long column = item % 3;
        const long row = (item % 9) / 3;
        return CGRectMake(double(page) * pageWidth + double(column) * 100, double(row) * 100, 100, 100);
    }
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect) override {
        // Everything, whatever the rectangle: the collection view must pick what shows.
        std::vector<UICollectionViewLayoutAttributesPtr> all;
        // Cells come first, then one band per page. Each band's page number travels in the item
        // slot of its index path.
        for (long i = 0; i < count; ++i) all.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
        for (long page = 0; page < (count + 8) / 9; ++page)
            all.push_back(layoutAttributesForDecorationViewOfKind("band", NSIndexPath::indexPathForItem(page, 0)));
        return all;
    }
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& path) override {
        // Asks for TintedAttributes so that this class, not the base one, reaches
        // CountingCell::applyLayoutAttributes.
        auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath<TintedAttributes>(path);
        attributes->setFrame(frameOfItem(path->item()));
        // Odd items are blue and even ones green; the first test checks that item 1 shows blue.
        attributes->tint = path->item() % 2 ? UIColor::blueColor() : UIColor::greenColor();
        return attributes;
    }
    UICollectionViewLayoutAttributesPtr layoutAttributesForDecorationViewOfKind(const std::string& kind,
                                                                                const NSIndexPathPtr& path) override {
        auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForDecorationViewOfKind(kind, path);
        // Each band covers one full page and the 300-point height. A z index of -1 puts it behind
        // the cells, which is why the first test expects a band as the view's first subview.
        attributes->setFrame(CGRectMake(double(path->item()) * pageWidth, 0, pageWidth, 300));
        attributes->setZIndex(-1);
        return attributes;
    }

    long count = 0;
    double pageWidth = 0;
    // The tests expect 1 after the first layout, and one more for each size change or explicit
    // invalidation.
    int prepareCount = 0;
};

class CountingCell : public UICollectionViewCell {
public:
    // alive goes up here and down in the destructor, so it counts every cell still in existence,
    // visible or waiting for reuse.
    explicit CountingCell(CGRect frame) : UICollectionViewCell(frame) { ++alive; }
    ~CountingCell() override { --alive; }
    // Counts each recycle and resets item to -1, so a reused cell cannot pass the per-cell checks
    // with a stale item number.
    void prepareForReuse() override {
        UICollectionViewCell::prepareForReuse();
        ++reused;
        item = -1;
    }
    // Colours the cell from the layout's tint; attributes of any other class leave the background
    // as it was.
    void applyLayoutAttributes(const UICollectionViewLayoutAttributesPtr& attributes) override {
        if (auto tinted = std::dynamic_pointer_cast<TintedAttributes>(attributes)) setBackgroundColor(tinted->tint);
    }
    // Shared by all cells and reset in SetUp, because statics outlive each test.
    static inline int alive = 0;
    static inline int reused = 0;
    long item = -1;
};

// Serves items as data source and records delegate callbacks as "verb item" strings in the order
// they arrive.
class Source : public UICollectionViewDataSource, public UICollectionViewDelegate {
public:
    long numberOfItemsInSection(UICollectionView&, long) override { return items; }
    // Records each request, then dequeues by the "cell" identifier. The static cast relies on the
    // identifier producing CountingCell, which every test registers either directly or through a
    // nib. The stamped item lets tests check that a cell matches its index path.
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, const NSIndexPathPtr& path) override {
        ++asked;
        askedItems.push_back(path->item());
        auto cell = std::static_pointer_cast<CountingCell>(view.dequeueReusableCellWithReuseIdentifier("cell", path));
        cell->item = path->item();
        return cell;
    }
    void didSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& path) override {
        events.push_back("select " + std::to_string(path->item()));
    }
    void didDeselectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& path) override {
        events.push_back("deselect " + std::to_string(path->item()));
    }
    void didHighlightItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& path) override {
        events.push_back("highlight " + std::to_string(path->item()));
    }
    void didUnhighlightItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& path) override {
        events.push_back("unhighlight " + std::to_string(path->item()));
    }
    // Refuses selection only for the item equal to refused; the default of -1 refuses none.
    bool shouldSelectItemAtIndexPath(UICollectionView&, const NSIndexPathPtr& path) override {
        return path->item() != refused;
    }

    long items = 0;
    long refused = -1;
    int asked = 0;
    std::vector<long> askedItems;
    std::vector<std::string> events;
};

class UICollectionViewTest : public UITestFixture {
protected:
    void SetUp() override {
        CountingCell::alive = 0;
        CountingCell::reused = 0;
        window = makeKeyWindow();
    }
    void TearDown() override {
        window->setHidden(true);
        UITestFixture::TearDown();
    }
    // The item count is set before the view exists, and the class is registered before the first
    // layoutIfNeeded, because that layout pass already asks the source for cells.
    std::shared_ptr<UICollectionView> makeView(CGRect frame, UICollectionViewLayoutPtr layout, long items) {
        source->items = items;
        auto view = std::make_shared<UICollectionView>(frame, std::move(layout));
        view->registerClass<CountingCell>("cell");
        view->setDataSource(source);
        view->setDelegate(source);
        window->addSubview(view);
        view->layoutIfNeeded();
        return view;
    }
    // The items whose frames intersect the visible rectangle, by the layout's own arithmetic.
    static Paths expectedVisible(const PagedGridLayout& layout, const UICollectionView& view) {
        Paths paths;
        const CGRect b = view.bounds();
        // Strict comparisons on both edges exclude frames that only touch the bounds. With bounds
        // 0..250, item 9 at x 250..350 is left out.
        for (long i = 0; i < layout.count; ++i) {
            const CGRect f = layout.frameOfItem(i);
            if (f.origin.x < CGRectGetMaxX(b) && CGRectGetMaxX(f) > b.origin.x && f.origin.y < CGRectGetMaxY(b) &&
                CGRectGetMaxY(f) > b.origin.y)
                paths.insert({0, i});
        }
        return paths;
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    HeadlessDriver driver;
};

TEST_F(UICollectionViewTest, ACustomLayoutShowsExactlyTheVisibleCellsAndReusesThemWhileScrolling) {
    auto layout = std::make_shared<PagedGridLayout>();
    auto view = makeView(CGRectMake(0, 0, 250, 300), layout, 50);
    // 50 items make 6 pages of 250.
    EXPECT_EQ(view->contentSize(), CGSizeMake(6 * 250, 300));
    EXPECT_EQ(pathsOf(view->indexPathsForVisibleItems()), expectedVisible(*layout, *view));
    // At offset 0 the 250 × 300 bounds meet page 0's three columns (0..100, 100..200, 200..300) in
    // three rows, giving 9 cells; page 1 starts at x 250 and is excluded.
    EXPECT_EQ(view->visibleCells().size(), 9u);
    EXPECT_EQ(CountingCell::reused, 0);
    // The layout's own attributes class reached the cell.
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0))->backgroundColor()->isEqual(*UIColor::blueColor()));

    int most = 0;
    // Steps of 35 points land between column edges at many different phases; the last offset tried
    // is 1225.
    for (double x = 0; x <= 5 * 250; x += 35) {
        view->setContentOffset(CGPointMake(x, 0));
        view->layoutIfNeeded();
        ASSERT_EQ(pathsOf(view->indexPathsForVisibleItems()), expectedVisible(*layout, *view)) << "at x " << x;
        for (const auto& cell : view->visibleCells()) {
            auto counting = std::static_pointer_cast<CountingCell>(cell);
            // Each visible cell's index path must match the item the source stamped on it, so a
            // recycled cell cannot show under a stale path.
            ASSERT_EQ(view->indexPathForCell(cell.get())->item(), counting->item);
            ASSERT_EQ(cell->frame(), layout->frameOfItem(counting->item));
        }
        most = std::max(most, CountingCell::alive);
    }
    // More than 30 recycles shows that scrolling reused cells rather than only creating new ones.
    EXPECT_GT(CountingCell::reused, 30);
    // At most 3 columns of the old page and 3 of the new one ever show at once.
    EXPECT_LE(most, 18 + 3);
    // Scrolling alone never prepared the layout again.
    EXPECT_EQ(layout->prepareCount, 1);
    // The page bands lie behind the cells.
    EXPECT_EQ(view->subviews().front()->className(), "UICollectionReusableView");
}

TEST_F(UICollectionViewTest, TenThousandItemsKeepTheLiveCellsToAboutOneScreen) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(100, 100));
    layout->setMinimumLineSpacing(10);
    layout->setMinimumInteritemSpacing(10);
    // Uses a 768 × 1004 view with 10000 items.
    auto view = makeView(CGRectMake(0, 0, 768, 1004), layout, 10000);
    // 7 items a line, 110 points a line: at most 11 lines show at once.
    const int screen = 7 * 11;
    const double height = view->contentSize().height;
    // ceil(10000 / 7) = 1429 lines of 110 points, minus the spacing after the last line.
    EXPECT_EQ(height, std::ceil(10000 / 7.0) * 110 - 10);
    int most = 0;
    std::size_t mostViews = 0;
    // A step of 97 points is not a multiple of 110, so offsets fall at many positions within a
    // line. The loop stops where the bounds would pass the content's end.
    for (double y = 0; y + 1004 <= height; y += 97) {
        view->setContentOffset(CGPointMake(0, y));
        view->layoutIfNeeded();
        most = std::max(most, CountingCell::alive);
        // The supplementary view test shows this count includes views waiting in reuse queues, so
        // it limits pooled views as well as visible ones.
        mostViews = std::max(mostViews, view->liveReusableViewCount());
    }
    view->setContentOffset(CGPointMake(0, height - 1004));
    view->layoutIfNeeded();
    // The last item is reachable and live once the view is scrolled to the bottom.
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(9999, 0)));
    // Allows one extra line beyond a screen, since a partly visible line can show at both the top
    // and the bottom.
    EXPECT_LE(most, screen + 7);
    EXPECT_LE(mostViews, std::size_t(screen + 7));
    // Jumping a long way reuses too.
    view->setContentOffset(CGPointZero);
    view->layoutIfNeeded();
    EXPECT_LE(CountingCell::alive, screen + 7);
    // After the view is removed and released, every cell it held, queued or visible, must be
    // destroyed.
    view->removeFromSuperview();
    view.reset();
    EXPECT_EQ(CountingCell::alive, 0);  // nothing leaked
}

TEST_F(UICollectionViewTest, FlowLayoutPlacesItemsInLinesBySizeSpacingAndInsets) {
    struct Case {
        const char* name;
        UICollectionViewScrollDirection direction;
        CGSize viewSize;
        UIEdgeInsets insets;
        long item;
        CGRect expected;
        CGSize contentSize;
    };
    // For rows of three, 340 minus 10 + 10 insets leaves 320. Three 100-wide items use 300, and
    // the other 20 points split over two gaps, so columns start at x 10, 120 and 230; item 5 sits
    // in row 1, column 2, at (230, 45). For the horizontal case, two 44-high items fill a 100-high
    // column with the spare 12 points between them, so the second slot sits at y 56. Item 3 is
    // column 1, slot 2, at (101, 56), and 7 items need 4 columns.
    const std::array<Case, 4> cases{{
        {"one per row, list of a popover", UICollectionViewScrollDirectionVertical, {190, 224}, {}, 4,
         {0, 180, 190, 44}, {190, 224}},
        {"rows of three spread to the width", UICollectionViewScrollDirectionVertical, {340, 500}, {0, 10, 0, 10}, 5,
         {230, 45, 100, 44}, {340, 44 * 3 + 2}},
        {"section inset moves the first line", UICollectionViewScrollDirectionVertical, {340, 500}, {20, 10, 5, 10}, 0,
         {10, 20, 100, 44}, {340, 20 + 44 * 3 + 2 + 5}},
        {"horizontal fills columns, spread to the height", UICollectionViewScrollDirectionHorizontal, {300, 100}, {}, 3,
         {101, 56, 100, 44}, {100 * 4 + 3, 100}},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        // Only the 190-wide case uses items as wide as the view; every other case uses 100 × 44.
        layout->setItemSize(CGSizeMake(row.direction == UICollectionViewScrollDirectionVertical ? (row.viewSize.width == 190 ? 190 : 100) : 100, 44));
        layout->setMinimumLineSpacing(1);
        layout->setMinimumInteritemSpacing(1);
        layout->setSectionInset(row.insets);
        layout->setScrollDirection(row.direction);
        auto view = makeView(CGRectMake(0, 0, row.viewSize.width, row.viewSize.height), layout,
                             row.viewSize.width == 190 ? 5 : 7);
        EXPECT_EQ(view->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(row.item, 0))->frame(), row.expected);
        EXPECT_EQ(view->contentSize(), row.contentSize);
        view->removeFromSuperview();
    }
}

TEST_F(UICollectionViewTest, TouchesHighlightAndSelectWithTheDelegateHearingEachOnce) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(190, 44));
    layout->setMinimumLineSpacing(1);
    // Items are 44 high with 1 point between lines, so item n spans y 45n to 45n + 44, and a tap
    // at y 45n + 22 lands on item n.
    auto view = makeView(CGRectMake(0, 0, 190, 224), layout, 5);

    driver.tap(CGPointMake(95, 22));  // item 0
    EXPECT_EQ(source->events, (std::vector<std::string>{"highlight 0", "unhighlight 0", "select 0"}));
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0))->isSelected());

    // Single selection: the new item replaces the old one, whose deselection is told first.
    source->events.clear();
    driver.tap(CGPointMake(95, 45 + 22));  // item 1
    EXPECT_EQ(source->events, (std::vector<std::string>{"highlight 1", "unhighlight 1", "deselect 0", "select 1"}));
    EXPECT_EQ(pathsOf(view->indexPathsForSelectedItems()), (Paths{{0, 1}}));
    EXPECT_FALSE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0))->isSelected());

    // A refused item stays unselected.
    source->refused = 2;
    source->events.clear();
    // Taps item 2, which the source now refuses; the earlier selection of item 1 survives.
    driver.tap(CGPointMake(95, 90 + 22));
    EXPECT_EQ(pathsOf(view->indexPathsForSelectedItems()), (Paths{{0, 1}}));

    // Multiple selection: taps toggle.
    view->setAllowsMultipleSelection(true);
    source->events.clear();
    driver.tap(CGPointMake(95, 135 + 22));  // item 3
    driver.tap(CGPointMake(95, 45 + 22));   // item 1 again: off
    EXPECT_EQ(source->events, (std::vector<std::string>{"highlight 3", "unhighlight 3", "select 3", "highlight 1",
                                                        "unhighlight 1", "deselect 1"}));
    EXPECT_EQ(pathsOf(view->indexPathsForSelectedItems()), (Paths{{0, 3}}));

    // Selecting in code tells the delegate nothing; the state follows the item through reloads.
    source->events.clear();
    // Item 4 is added in code on top of item 3, which a tap selected, since multiple selection is
    // on.
    view->selectItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0), false, UICollectionViewScrollPositionNone);
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_TRUE(source->events.empty());
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(4, 0))->isSelected());
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0))->isSelected());
    // Selections of items that went away are dropped.
    source->items = 2;
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
}

TEST_F(UICollectionViewTest, ADragOverTheCellsScrollsWithoutSelecting) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(190, 44));
    auto view = makeView(CGRectMake(0, 0, 190, 224), layout, 50);
    // Drags 150 points upward over the cells; the view must scroll by more than 100 points and
    // select nothing.
    driver.drag(CGPointMake(95, 200), CGPointMake(95, 50), 300);
    EXPECT_GT(view->contentOffset().y, 100);
    EXPECT_TRUE(view->indexPathsForSelectedItems().empty());
    EXPECT_EQ(std::count(source->events.begin(), source->events.end(), "select 3"), 0);
}

TEST_F(UICollectionViewTest, ReloadingSomeItemsAsksTheDataSourceOnlyForThose) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(100, 100));
    auto view = makeView(CGRectMake(0, 0, 330, 330), layout, 30);
    // The first layout asks the source for exactly the nine cells on screen.
    EXPECT_EQ(source->asked, 9);
    source->askedItems.clear();
    view->reloadItemsAtIndexPaths({NSIndexPath::indexPathForItem(4, 0), NSIndexPath::indexPathForItem(25, 0)});
    view->layoutIfNeeded();
    EXPECT_EQ(source->askedItems, std::vector<long>{4});  // 25 is off screen

    source->askedItems.clear();
    view->reloadData();
    view->layoutIfNeeded();
    // A full reload asks again for all nine visible items.
    EXPECT_EQ(source->askedItems.size(), 9u);
    EXPECT_EQ(CountingCell::alive, 9);  // the same cells served again
}

TEST_F(UICollectionViewTest, PointsAndScrollingFindItemsOnScreenOrNot) {
    auto layout = std::make_shared<PagedGridLayout>();
    auto view = makeView(CGRectMake(0, 0, 300, 300), layout, 50);
    // (150, 250) is page 0, column 1, row 2, so the item is 2 × 3 + 1 = 7.
    EXPECT_EQ(view->indexPathForItemAtPoint(CGPointMake(150, 250))->item(), 7);
    // x 1250 falls on page 4 (1200..1500), column 0, row 0, so the item is 36; the lookup works
    // for items off screen.
    EXPECT_EQ(view->indexPathForItemAtPoint(CGPointMake(300 * 4 + 50, 50))->item(), 36);  // off screen
    // (1750, 250) is page 5, column 2, row 2, which would be item 53, beyond the 50 items.
    EXPECT_EQ(view->indexPathForItemAtPoint(CGPointMake(300 * 5 + 250, 250)), nullptr);  // past the last item

    view->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(36, 0), UICollectionViewScrollPositionLeft, false);
    view->layoutIfNeeded();
    // Left alignment puts item 36's left edge, at x 1200, at the view's left edge.
    EXPECT_EQ(view->contentOffset(), CGPointMake(1200, 0));
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(36, 0)));
    EXPECT_FALSE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    // Near the end the offset stays inside the content.
    view->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(49, 0), UICollectionViewScrollPositionCenteredHorizontally, false);
    // Item 49 is page 5, column 1, row 1, spanning x 1600..1700. Centring it gives 1650 − 150 =
    // 1500, which is also the last offset inside the 1800-wide content.
    EXPECT_EQ(view->contentOffset(), CGPointMake(1500, 0));
}

TEST_F(UICollectionViewTest, TheLayoutIsPreparedAgainWhenTheSizeChangesNotWhenScrolling) {
    auto layout = std::make_shared<PagedGridLayout>();
    auto view = makeView(CGRectMake(0, 0, 300, 300), layout, 50);
    EXPECT_EQ(layout->prepareCount, 1);
    view->setContentOffset(CGPointMake(120, 0));
    view->layoutIfNeeded();
    EXPECT_EQ(layout->prepareCount, 1);
    // Widening the frame changes the bounds, which must trigger a new preparation, and pageWidth
    // becomes 400.
    view->setFrame(CGRectMake(0, 0, 400, 300));
    view->layoutIfNeeded();
    EXPECT_EQ(layout->prepareCount, 2);
    EXPECT_EQ(view->contentSize(), CGSizeMake(6 * 400, 300));
    // An explicit invalidation also prepares the layout again on the next layout pass.
    layout->invalidateLayout();
    view->layoutIfNeeded();
    EXPECT_EQ(layout->prepareCount, 3);
}

TEST_F(UICollectionViewTest, CellsComeFromRegisteredInterfaceFilesAndUnknownIdentifiersRaise) {
    int built = 0;
    // The nib builder counts its calls, so the test can tell how many cells came from the
    // interface file.
    UINib::registerNib("TestCollectionCell", [&](const std::shared_ptr<NSObject>&) {
        ++built;
        auto cell = std::make_shared<CountingCell>(CGRectMake(0, 0, 10, 10));
        cell->setTag(77);
        return std::vector<std::shared_ptr<NSObject>>{cell};
    });
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(100, 100));
    source->items = 3;
    // Built by hand instead of through makeView, so the nib can take the place of the class
    // registration.
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 330, 100), layout);
    view->registerNib(UINib::nibWithNibName("TestCollectionCell"), "cell");
    view->setDataSource(source);
    window->addSubview(view);
    view->layoutIfNeeded();
    // Three 100-wide items fit in the 330 × 100 view, and each one is built from the nib.
    EXPECT_EQ(built, 3);
    for (const auto& cell : view->visibleCells()) {
        EXPECT_EQ(cell->tag(), 77);
        // The nib builds a 10 × 10 cell, but it is shown at the layout's 100 × 100 item size.
        EXPECT_EQ(cell->bounds().size, CGSizeMake(100, 100));
        EXPECT_EQ(cell->reuseIdentifier(), "cell");
    }
    // Dequeuing an identifier that was never registered raises an NSException.
    EXPECT_THROW(view->dequeueReusableCellWithReuseIdentifier("nothing", NSIndexPath::indexPathForItem(0, 0)), NSException);
}

// One row of column cells under one header per column, as the forms' tables are laid out.
class HeaderedRowLayout : public UICollectionViewLayout {
public:
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect) override {
        std::vector<UICollectionViewLayoutAttributesPtr> all;
        auto view = collectionView();
        // Column count is read from the view on each call; with no view attached, the layout
        // returns nothing.
        const long columns = view ? view->numberOfItemsInSection(0) : 0;
        for (long c = 0; c < columns; ++c) {
            // A header's index path carries only its column index; a cell uses item c of section
            // 0.
            all.push_back(layoutAttributesForSupplementaryViewOfKind("header", NSIndexPath::indexPathWithIndex(c)));
            all.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(c, 0)));
        }
        return all;
    }
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& path) override {
        auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(path);
        // Columns repeat every 101 points (100 wide plus a 1-point gap), and cells sit at y 45,
        // just under the 44-high headers.
        attributes->setFrame(CGRectMake(double(path->item()) * 101, 45, 100, 44));
        return attributes;
    }
    UICollectionViewLayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind,
                                                                                   const NSIndexPathPtr& path) override {
        auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, path);
        attributes->setFrame(CGRectMake(double(path->indexAtPosition(0)) * 101, 0, 100, 44));
        return attributes;
    }
    // 4 columns × 101 = 404 wide; 44 + 1 + 44 = 89 high.
    CGSize collectionViewContentSize() override { return CGSizeMake(404, 89); }
};

class HeaderSource : public Source {
public:
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                              const std::string& kind,
                                                                              const NSIndexPathPtr& path) override {
        // Returning null asks the view to show no header for this element.
        if (!withHeaders) return nullptr;
        auto header = view.dequeueReusableSupplementaryViewOfKind(kind, "header", path);
        // A tag of 100 plus the column lets the test find each header among the view's subviews.
        header->setTag(100 + path->indexAtPosition(0));
        return header;
    }
    bool withHeaders = true;
};

TEST_F(UICollectionViewTest, SupplementaryViewsShowOnlyWhenTheDataSourceGivesThem) {
    auto headers = std::make_shared<HeaderSource>();
    headers->items = 4;
    auto view = std::make_shared<UICollectionView>(CGRectMake(0, 0, 404, 89), std::make_shared<HeaderedRowLayout>());
    view->registerClass<CountingCell>("cell");
    view->registerClassForSupplementaryViewOfKind<UICollectionReusableView>("header", "header");
    view->setDataSource(headers);
    window->addSubview(view);
    view->layoutIfNeeded();
    std::vector<long> tags;
    for (const auto& subview : view->subviews())
        if (subview->tag() >= 100) tags.push_back(subview->tag());
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<long>{100, 101, 102, 103}));
    // Column 2's header starts at 2 × 101 = 202.
    EXPECT_EQ(view->viewWithTag(102)->frame(), CGRectMake(202, 0, 100, 44));
    EXPECT_EQ(view->visibleCells().size(), 4u);

    headers->withHeaders = false;
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_EQ(view->viewWithTag(100), nullptr);
    EXPECT_EQ(view->visibleCells().size(), 4u);
    EXPECT_EQ(view->liveReusableViewCount(), 4u + 4u);  // the headers wait in their queue
    // Dequeuing for a kind with no registered class raises an NSException.
    EXPECT_THROW(view->dequeueReusableSupplementaryViewOfKind("footer", "header", NSIndexPath::indexPathWithIndex(0)),
                 NSException);
}

TEST_F(UICollectionViewTest, ScreenshotOfAGrid) {
    auto layout = std::make_shared<PagedGridLayout>();
    // The view sits at (84, 200) in the window, so the screen position of content x is 84 − offset
    // + x.
    auto view = makeView(CGRectMake(84, 200, 600, 300), layout, 50);
    view->setBackgroundColor(UIColor::colorWithWhite(0.3, 1));
    view->setContentOffset(CGPointMake(150, 0));
    view->flashScrollIndicators();
    view->layoutIfNeeded();
    TemporaryHome home;
    const std::string path = home.path() + "/collection.png";
    // Writes the screenshot into a temporary home that is cleaned up after the test.
    ASSERT_TRUE(HeadlessHost::writeScreenshot(path, 1));
    auto image = HeadlessHost::screenshot(1);
    // Item 1 (blue) lies at content x 100..200: on screen at 84 - 150 + 100 = 34..134, so x 100 is inside.
    EXPECT_EQ(pixelAt(*image, 100, 250), 0xFF0000FFu);
    // A copy is kept only when this environment variable names a directory.
    if (const char* keep = std::getenv("QUINDARA_KEEP_SCREENSHOTS")) {
        std::string copy = std::string(keep) + "/collection.png";
        HeadlessHost::writeScreenshot(copy, 1);
    }
}

}  // namespace
