// One screen page of the card grid drawn into a 768 × 1024 bitmap: 12
// picture tiles scaled into their cells and 12 two-line labels, against a
// bare Cairo fill of the same area as the floor. A page must draw well
// within a 60 Hz frame (16 ms).
// links: platform_graphics

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGGradient.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIGraphics.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIStringDrawing.h"

namespace {

constexpr int kWidth = 768;
constexpr int kHeight = 1024;

// A 400 × 300 photo-like picture, through JPEG as the network would bring it.
std::shared_ptr<UIImage> makeTile(int seed) {
    auto context = CGContext::createBitmap(400, 300, 8, 0, kCGColorSpaceModelRGB, kCGImageAlphaNoneSkipFirst);
    auto gradient = CGGradient::createWithColors(
        {CGColor::createRGB(0.1 * seed / 12.0, 0.3, 0.6, 1), CGColor::createRGB(0.9, 0.7, 0.2 + 0.05 * seed, 1)});
    context->drawLinearGradient(*gradient, CGPointMake(0, 0), CGPointMake(400, 300),
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    context->setRGBFillColor(1, 1, 1, 0.5);
    // A half-white circle shifted 10 points per seed (x 50 to 160), so the twelve tiles differ.
    context->fillEllipseInRect(CGRectMake(50 + seed * 10, 60, 120, 120));
    auto jpeg = UIImageJPEGRepresentation(UIImage::imageWithCGImage(context->createImage()), 0.8);
    return UIImage::imageWithData(*jpeg);
}

// Everything drawn is built once here, outside the timed loop, so a frame measures drawing only.
struct Page {
    std::vector<std::shared_ptr<UIImage>> tiles;
    std::vector<std::string> titles;
    std::shared_ptr<UIFont> font = UIFont::fontWithName("Lato-Bold", 16);
    std::shared_ptr<UIColor> background = UIColor::colorWithRed(0.35, 0.36, 0.35, 1);
    std::shared_ptr<UIColor> white = UIColor::whiteColor();

    Page() {
        for (int i = 0; i < 12; ++i) {
            tiles.push_back(makeTile(i));
            // Each title is far longer than two lines of a 220-point label, so every label wraps
            // and is truncated at its tail.
            titles.push_back("Card " + std::to_string(i + 1) + ": a long weekend walk along the quiet harbour at dawn");
        }
    }
};

void BM_RenderCardPage(benchmark::State& state) {
    Page page;
    auto context = CGContext::createImageContext(CGSizeMake(kWidth, kHeight), true, 1);
    // Makes the context current for setFill and drawInRect, which draw into it until the pop after
    // the loop.
    UIGraphicsPushContext(context);
    for (auto _ : state) {
        // Refilling the whole bitmap each frame covers the previous frame's drawing.
        page.background->setFill();
        context->fillRect(CGRectMake(0, 0, kWidth, kHeight));
        for (int i = 0; i < 12; ++i) {
            // Columns at 24, 268 and 512 (the last ends at 732); rows at 24, 272, 520 and 768.
            // Each cell is a 165-point picture, a 6-point gap and a 40-point label, so the last
            // row ends at 979.
            const double x = 24 + (i % 3) * 244, y = 24 + (i / 3) * 248;
            // 400 × 300 scaled into 220 × 165, the same 4:3 shape.
            page.tiles[std::size_t(i)]->drawInRect(CGRectMake(x, y, 220, 165));
            page.white->setFill();
            drawInRect(page.titles[std::size_t(i)], CGRectMake(x, y + 171, 220, 40), page.font,
                       NSLineBreakByTruncatingTail, NSTextAlignmentLeft);
        }
        benchmark::DoNotOptimize(context->cairo());
    }
    UIGraphicsPopContext();
}
BENCHMARK(BM_RenderCardPage)->Unit(benchmark::kMillisecond);

void BM_BareCairoFill(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        // The same grey as the page's background over the same area, with no tiles or text.
        cairo_set_source_rgb(cr, 0.35, 0.36, 0.35);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        benchmark::DoNotOptimize(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BareCairoFill)->Unit(benchmark::kMillisecond);

}  // namespace
