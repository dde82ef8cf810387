// Scrolling the card grid: a paged collection view of 220 × 220 cells, twelve
// to a screen page (3 × 4 in portrait), each cell a picture tile with a title
// strip and two badges, as on the main screen. One frame moves the content
// offset by one step of a page turn (1/20 of the page), lays the collection
// view out (cells leaving and entering the visible rectangle are reused) and
// draws the screen headless. Aim: under 8 ms a frame; the static frame of the
// same grid (no scrolling) is the floor to compare with.
// links: platform_host

#include <benchmark/benchmark.h>

#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UICollectionView.h"
#include "platform/ui/UIWindow.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 1024;
constexpr double kHeader = 64;
// Fifty pages of twelve items make 600 items, so the content is 50 × 768 = 38,400 points wide.
constexpr long kItems = 12 * 50;

// A 400 × 300 photo-like picture, through JPEG as the network would bring it.
std::shared_ptr<UIImage> makeTile(int seed) {
    auto context = CGContext::createBitmap(400, 300, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    auto gradient = CGGradient::createWithColors(
        {CGColor::createRGB(0.1 * seed / 12.0, 0.3, 0.6, 1), CGColor::createRGB(0.9, 0.7, 0.2 + 0.05 * seed, 1)});
    context->drawLinearGradient(*gradient, CGPointMake(0, 0), CGPointMake(400, 300),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    // Encodes the drawn gradient as JPEG at quality 0.8 and builds the tile from those bytes, not
    // from the drawn bitmap.
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithCGImage(context->createImage()), 0.8);
    return UIImage::imageWithData(*jpeg);
}

// A reusable card cell: the constructor builds its four subviews once, layoutSubviews places them
// from the cell's bounds, show sets the picture, and prepareForReuse clears it before the cell is
// handed out again.
class GridCell : public UICollectionViewCell {
public:
    explicit GridCell(CGRect frame) : UICollectionViewCell(frame) {
        setBackgroundColor(UIColor::whiteColor());
        picture->setClipsToBounds(true);
        title->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.8));
        favourite->setBackgroundColor(UIColor::redColor());
        count->setBackgroundColor(UIColor::colorWithRed(0.2, 0.5, 0.9, 1));
        count->layer()->setCornerRadius(8);
        // Later subviews draw above earlier ones, so the title strip and both badges lie over the
        // picture.
        for (const auto& v : {picture, title, favourite, count}) contentView()->addSubview(v);
    }
    void show(const std::shared_ptr<UIImage>& tile) { picture->layer()->setContents(tile); }
    void prepareForReuse() override {
        UICollectionViewCell::prepareForReuse();
        // Drops the previous tile, so a reused cell holds no picture until show is called for its
        // new item.
        picture->layer()->setContents(nullptr);
    }
    // For a 220 × 220 cell: picture rows 0–165, title 165–220, favourite badge at (180, 8), count
    // badge at (8, 8).
    void layoutSubviews() override {
        UICollectionViewCell::layoutSubviews();
        const CGRect b = bounds();
        picture->setFrame(CGRectMake(0, 0, b.size.width, 165));
        title->setFrame(CGRectMake(0, 165, b.size.width, 55));
        favourite->setFrame(CGRectMake(b.size.width - 40, 8, 32, 32));
        count->setFrame(CGRectMake(8, 8, 40, 20));
    }

private:
    std::shared_ptr<UIView> picture = std::make_shared<UIView>();
    std::shared_ptr<UIView> title = std::make_shared<UIView>();
    std::shared_ptr<UIView> favourite = std::make_shared<UIView>();
    std::shared_ptr<UIView> count = std::make_shared<UIView>();
};

// Pages of 3 × 4 cells side by side, as the main screen's layout arranges them.
class PagedLayout : public UICollectionViewLayout {
public:
    // Caches the item count and the view's size, which the other layout methods read instead of
    // asking the view; with no collection view both are zero.
    void prepareLayout() override {
        auto view = collectionView();
        count_ = view ? view->numberOfItemsInSection(0) : 0;
        size_ = view ? view->bounds().size : CGSizeZero;
    }
    CGSize collectionViewContentSize() override {
        // Rounds the item count up to whole pages: 600 items give 50 pages, 13 would give 2.
        return CGSizeMake(double((count_ + 11) / 12) * size_.width, size_.height);
    }
    UICollectionViewLayoutAttributesPtr layoutAttributesForItemAtIndexPath(const NSIndexPathPtr& path) override {
        const long i = path->item();
        auto attributes = UICollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(path);
        // Page offset, a 41-point margin and a 233-point pitch (220 cell plus 13 gap). Item 13 is
        // page 1, column 1, row 0: x = 768 + 41 + 233 = 1042, y = 20. Row 3 ends at y 939 inside
        // the 960-point grid; column 2 ends at 727, leaving 41 on the right.
        attributes->setFrame(CGRectMake(double(i / 12) * size_.width + 41 + double(i % 3) * 233,
                                        20 + double((i % 12) / 3) * 233, 220, 220));
        return attributes;
    }
    std::vector<UICollectionViewLayoutAttributesPtr> layoutAttributesForElementsInRect(CGRect rect) override {
        std::vector<UICollectionViewLayoutAttributesPtr> result;
        // Takes every page the rect touches, clamped at page 0; a rect ending exactly on a page
        // edge (maxX 768) also takes the next page. The inner bound drops items past count_.
        const long firstPage = std::max(0L, long(rect.origin.x / size_.width));
        const long lastPage = long(CGRectGetMaxX(rect) / size_.width);
        for (long page = firstPage; page <= lastPage; ++page)
            for (long i = page * 12; i < std::min(count_, (page + 1) * 12); ++i)
                result.push_back(layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, 0)));
        return result;
    }

private:
    long count_ = 0;
    CGSize size_;
};

// Builds twelve tiles once; item i shows tile i % 12, so every page repeats the same twelve
// pictures.
class Source : public UICollectionViewDataSource {
public:
    Source() {
        for (int i = 0; i < 12; ++i) tiles.push_back(makeTile(i));
    }
    long numberOfItemsInSection(UICollectionView&, long) override { return kItems; }
    std::shared_ptr<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& view, const NSIndexPathPtr& path) override {
        // The cast holds only because Screen registers GridCell under "cell".
        auto cell = std::static_pointer_cast<GridCell>(view.dequeueReusableCellWithReuseIdentifier("cell", path));
        cell->show(tiles[std::size_t(path->item() % 12)]);
        return cell;
    }
    std::vector<std::shared_ptr<UIImage>> tiles;
};

struct Screen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<UICollectionView> grid;

    Screen() {
        window->setBackgroundColor(UIColor::colorWithRed(0.35, 0.36, 0.35, 1));
        // Placed below the 64-point band, so the grid is 768 × 960 and its bounds give PagedLayout
        // its page size.
        grid = std::make_shared<UICollectionView>(CGRectMake(0, kHeader, kWidth, kHeight - kHeader),
                                                  std::make_shared<PagedLayout>());
        grid->registerClass<GridCell>("cell");
        grid->setDataSource(source);
        grid->setPagingEnabled(true);
        grid->setShowsHorizontalScrollIndicator(false);
        auto header = std::make_shared<UIView>(CGRectMake(0, 20, kWidth, 44));
        header->setBackgroundColor(UIColor::blackColor());
        window->addSubview(grid);
        // Added after the grid, so the black bar (y 20–64) draws above it.
        window->addSubview(header);
        window->makeKeyAndVisible();
        // Lays everything out once before timing, so the first measured frame does not carry the
        // initial layout.
        window->layoutIfNeeded();
    }
};

void BM_ScrollFrame(benchmark::State& state) {
    Screen screen;
    auto context = CGContext::createImageContext(CGSizeMake(kWidth, kHeight), true, 1);
    // 768 / 20 = 38.4 points a frame, twenty frames to a page.
    const double step = kWidth / 20.0;
    double x = 0;
    for (auto _ : state) {
        x += step;
        // The 800th step reaches exactly 30,720 and is kept; the 801st reaches 30,758.4 and resets
        // to 0, so pages 41 to 49 never come into view.
        if (x > kWidth * 40) x = 0;
        screen.grid->setContentOffset(CGPointMake(x, 0));
        screen.window->layoutIfNeeded();
        HeadlessHost::renderScreen(*context);
        benchmark::DoNotOptimize(context->cairo());
    }
    // The grid's count of live reusable views after the last frame.
    state.counters["live cells"] = double(screen.grid->liveReusableViewCount());
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The floor: the offset stays at 0, so each frame lays out and draws the first page as it stands.
void BM_StillFrame(benchmark::State& state) {
    Screen screen;
    auto context = CGContext::createImageContext(CGSizeMake(kWidth, kHeight), true, 1);
    for (auto _ : state) {
        screen.window->layoutIfNeeded();
        HeadlessHost::renderScreen(*context);
        benchmark::DoNotOptimize(context->cairo());
    }
}
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
