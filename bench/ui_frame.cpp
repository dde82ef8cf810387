// One card-grid screen as a view tree: a header of 9 buttons and 12 cells,
// each with a picture tile, a title strip and two small badges (about 60
// views and 12 images), drawn headless into a 768 × 1024 bitmap, and a
// layout pass of the same tree. Aims: a frame well under 8 ms, a layout
// pass under 0.5 ms; a bare Cairo fill of the screen is the floor to compare with.
// links: platform_host

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/host/HeadlessHost.h"
#include "platform/ui/UIWindow.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 1024;

// A 400 × 300 photo-like picture, through JPEG as the network would bring it.
std::shared_ptr<UIImage> makeTile(int seed) {
    auto context = CGContext::createBitmap(400, 300, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    // The seed shifts both colours so the 12 tiles differ: seed 0 starts at red 0 and ends at blue
    // 0.2, seed 11 starts at red about 0.092 and ends at blue 0.75.
    auto gradient = CGGradient::createWithColors(
        {CGColor::createRGB(0.1 * seed / 12.0, 0.3, 0.6, 1), CGColor::createRGB(0.9, 0.7, 0.2 + 0.05 * seed, 1)});
    context->drawLinearGradient(*gradient, CGPointMake(0, 0), CGPointMake(400, 300),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    // The gradient is encoded to JPEG at quality 0.8 and decoded again, so each cell's layer holds
    // a decoded image; this runs while the screen is built, outside the timed loops.
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithCGImage(context->createImage()), 0.8);
    return UIImage::imageWithData(*jpeg);
}

// A cell places its picture, title strip and badges in layoutSubviews.
class Cell : public UIView {
public:
    explicit Cell(const std::shared_ptr<UIImage>& tile) : UIView(CGRectMake(0, 0, 220, 220)) {
        setBackgroundColor(UIColor::whiteColor());
        picture->layer()->setContents(tile);
        picture->setClipsToBounds(true);
        title->setBackgroundColor(UIColor::colorWithWhite(0.1, 0.8));
        favourite->setBackgroundColor(UIColor::redColor());
        count->setBackgroundColor(UIColor::colorWithRed(0.2, 0.5, 0.9, 1));
        count->layer()->setCornerRadius(8);
        for (const auto& v : {picture, title, favourite, count}) addSubview(v);
    }
    // With the 220 × 220 frame the grid gives it, the picture takes the top 165 points, the title
    // strip the remaining 55, the favourite badge sits at x 180 and the count badge at 8, 8.
    void layoutSubviews() override {
        const CGRect b = bounds();
        picture->setFrame(CGRectMake(0, 0, b.size.width, 165));
        title->setFrame(CGRectMake(0, 165, b.size.width, 55));
        favourite->setFrame(CGRectMake(b.size.width - 40, 8, 32, 32));
        count->setFrame(CGRectMake(8, 8, 40, 20));
    }

private:
    // These are created by their default initialisers before the constructor body runs, so the
    // constructor can style and add them.
    std::shared_ptr<UIView> picture = std::make_shared<UIView>();
    std::shared_ptr<UIView> title = std::make_shared<UIView>();
    std::shared_ptr<UIView> favourite = std::make_shared<UIView>();
    std::shared_ptr<UIView> count = std::make_shared<UIView>();
};

// The grid lays its cells out three to a row.
class Grid : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        std::size_t i = 0;
        for (const auto& cell : subviews()) {
            // Cell i goes to column i % 3 and row i / 3, 244 apart across and 240 down: cell 5
            // lands at 512, 260, and cell 11 ends at y 960, the grid's full height.
            cell->setFrame(CGRectMake(24 + double(i % 3) * 244, 20 + double(i / 3) * 240, 220, 220));
            ++i;
        }
    }
};

class Header : public UIView {
public:
    using UIView::UIView;
    void layoutSubviews() override {
        // Nine buttons with one-point gaps: in 768 points each is (768 − 8) / 9 ≈ 84.4 wide, and
        // the last ends at 8 × 85.4 + 84.4 = 768.
        const double width = (bounds().size.width - 8) / 9;
        std::size_t i = 0;
        for (const auto& button : subviews()) {
            button->setFrame(CGRectMake(double(i) * (width + 1), 0, width, bounds().size.height));
            ++i;
        }
    }
};

struct Screen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    // Every view reached from the window, in pre-order; the views built here come to 72 (window,
    // header, 9 buttons, grid, 12 cells with 4 children each), reported as the views counter.
    std::vector<std::shared_ptr<UIView>> all;

    Screen() {
        window->setBackgroundColor(UIColor::colorWithRed(0.35, 0.36, 0.35, 1));
        auto header = std::make_shared<Header>(CGRectMake(0, 20, kWidth, 44));
        header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        header->setBackgroundColor(UIColor::blackColor());
        for (int i = 0; i < 9; ++i) {
            auto button = std::make_shared<UIView>();
            button->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
            header->addSubview(button);
        }
        auto grid = std::make_shared<Grid>(CGRectMake(0, 64, kWidth, kHeight - 64));
        grid->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        for (int i = 0; i < 12; ++i) grid->addSubview(std::make_shared<Cell>(makeTile(i)));
        window->addSubview(header);
        window->addSubview(grid);
        window->makeKeyAndVisible();
        // Laying out once before collecting means the render benchmark draws views that are
        // already placed.
        window->layoutIfNeeded();
        collect(window);
    }
    void collect(const std::shared_ptr<UIView>& view) {
        all.push_back(view);
        for (const auto& subview : view->subviews()) collect(subview);
    }
};

void BM_RenderFrame(benchmark::State& state) {
    // The screen and its decoded tiles are built before the loop, so only renderScreen is timed;
    // each pass redraws into the same opaque context at scale 1.
    Screen screen;
    auto context = CGContext::createImageContext(CGSizeMake(kWidth, kHeight), true, 1);
    for (auto _ : state) {
        HeadlessHost::renderScreen(*context);
        benchmark::DoNotOptimize(context->cairo());
    }
    state.counters["views"] = double(screen.all.size());
}
// Time is wall time and CPU covers every thread of the process, both in milliseconds.
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_LayoutPass(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        // Every view is marked dirty inside the timed loop, so each pass pays for the marks plus
        // one full layout from the window.
        for (const auto& view : screen.all) view->setNeedsLayout();
        screen.window->layoutIfNeeded();
    }
    state.counters["views"] = double(screen.all.size());
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareCairoFill(benchmark::State& state) {
    // RGB24 filled with the window's grey: one solid fill of the same area, the floor the frame is
    // compared with.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.35, 0.36, 0.35);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        benchmark::DoNotOptimize(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BareCairoFill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
